#include "double_state.h"
#include "zwrt_controls.h"

#include <map>
#include <string>
#include <unordered_map>

namespace zwdbl {
namespace {

struct Counter {
    int32_t count = 0;
    int32_t failAt = 0; // calls left until the failing one; 0: none
};

// Counters by service name, never removed, and found again by the address
// of the name that the double's services pass (their literals), so that a
// call costs the same however many came before.
struct Calls {
    std::map<std::string, Counter> byName;
    std::unordered_map<const char*, Counter*> byLiteral;

    Counter& of(const char* service)
    {
        Counter*& c = byLiteral[service];
        if (!c)
            c = &byName[service];
        return *c;
    }
};

Calls& TheCalls()
{
    static Calls calls;
    return calls;
}

} // namespace

std::mutex& StateLock()
{
    static std::mutex lock;
    return lock;
}

bool Enter(const char* service)
{
    std::lock_guard guard(StateLock());
    return EnterLocked(service);
}

bool EnterLocked(const char* service)
{
    Counter& c = TheCalls().of(service);
    ++c.count;
    if (c.failAt == 0 || --c.failAt > 0)
        return false;
    return true;
}

void ResetCalls()
{
    std::lock_guard guard(StateLock());
    for (auto& [name, c] : TheCalls().byName)
        c = Counter{};
}

} // namespace zwdbl

ZWDBL_EXPORT int32_t ZwDblCallCount(const char* service)
{
    std::lock_guard guard(zwdbl::StateLock());
    auto& byName = zwdbl::TheCalls().byName;
    auto it = byName.find(service);
    return it == byName.end() ? 0 : it->second.count;
}

ZWDBL_EXPORT void ZwDblFailCall(const char* service, int32_t nth)
{
    std::lock_guard guard(zwdbl::StateLock());
    zwdbl::TheCalls().byName[service].failAt = nth > 0 ? nth : 0;
}
