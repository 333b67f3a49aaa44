#include "double_state.h"
#include "zwrt_controls.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zwdbl {
namespace {

struct Hook {
    std::string service;
    int32_t callsLeft;          // runs at the call that brings this to 0
    void (*fn)(void* context);
    void* context;
};

struct Calls {
    std::map<std::string, int32_t, std::less<>> counts;
    std::map<std::string, int32_t, std::less<>> failAt; // calls left until the failing one
    std::vector<Hook> hooks;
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

namespace {

// Counts the call; true when it is to fail. due receives a hook that is due.
bool Count(const char* service, Hook* due)
{
    std::lock_guard guard(StateLock());
    Calls& c = TheCalls();
    std::string_view name(service);
    auto count = c.counts.find(name);
    if (count == c.counts.end())
        c.counts.emplace(name, 1);
    else
        ++count->second;
    for (auto h = c.hooks.begin(); h != c.hooks.end(); ++h) {
        if (h->service == name && --h->callsLeft == 0) {
            *due = *h;
            c.hooks.erase(h);
            break;
        }
    }
    auto it = c.failAt.find(name);
    if (it == c.failAt.end())
        return false;
    if (--it->second > 0)
        return false;
    c.failAt.erase(it);
    return true;
}

} // namespace

bool Enter(const char* service)
{
    Hook due{};
    bool fail = Count(service, &due);
    if (due.fn)
        due.fn(due.context);   // on the caller's thread, before the service does its work
    return fail;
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
    auto it = counts.find(std::string_view(service));
    return it == counts.end() ? 0 : it->second;
}

// At the nth call from now of the service, fn(context) runs on the calling
// thread before the service does its work.
ZWDBL_EXPORT void ZwDblHookCall(const char* service, int32_t nth, void (*fn)(void*), void* context)
{
    std::lock_guard guard(zwdbl::StateLock());
    if (nth > 0 && fn)
        zwdbl::TheCalls().hooks.push_back({service, nth, fn, context});
}

ZWDBL_EXPORT void ZwDblFailCall(const char* service, int32_t nth)
{
    std::lock_guard guard(zwdbl::StateLock());
    if (nth > 0)
        zwdbl::TheCalls().failAt[service] = nth;
    else
        zwdbl::TheCalls().failAt.erase(service);
}
