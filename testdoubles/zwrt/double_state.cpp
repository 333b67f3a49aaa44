#include "double_state.h"
#include "zwrt_controls.h"

#include <map>
#include <string>

namespace zwdbl {
namespace {

struct Calls {
    std::map<std::string, int32_t> counts;
    std::map<std::string, int32_t> failAt; // calls left until the failing one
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
    Calls& c = TheCalls();
    ++c.counts[service];
    auto it = c.failAt.find(service);
    if (it == c.failAt.end())
        return false;
    if (--it->second > 0)
        return false;
    c.failAt.erase(it);
    return true;
}

void ResetCalls()
{
    std::lock_guard guard(StateLock());
    TheCalls() = {};
}

} // namespace zwdbl

ZWDBL_EXPORT int32_t ZwDblCallCount(const char* service)
{
    std::lock_guard guard(zwdbl::StateLock());
    auto& counts = zwdbl::TheCalls().counts;
    auto it = counts.find(service);
    return it == counts.end() ? 0 : it->second;
}

ZWDBL_EXPORT void ZwDblFailCall(const char* service, int32_t nth)
{
    std::lock_guard guard(zwdbl::StateLock());
    if (nth > 0)
        zwdbl::TheCalls().failAt[service] = nth;
    else
        zwdbl::TheCalls().failAt.erase(service);
}
