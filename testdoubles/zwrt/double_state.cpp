#include "double_state.h"
#include "zwrt_controls.h"

#include <map>
#include <string>
#include <string_view>

namespace zwdbl {
namespace {

// Looked up by the service's name without making a string of it: a call
// of a service costs the same however often it was called before.
struct Calls {
    std::map<std::string, int32_t, std::less<>> counts;
    std::map<std::string, int32_t, std::less<>> failAt; // calls left until the failing one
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
    std::string_view name(service);
    auto counted = c.counts.find(name);
    if (counted == c.counts.end())
        counted = c.counts.emplace(std::string(name), 0).first;
    ++counted->second;
    if (c.failAt.empty())
        return false;
    auto it = c.failAt.find(name);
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
