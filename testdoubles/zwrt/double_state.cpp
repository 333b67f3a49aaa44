#include "double_state.h"
#include "zwrt_controls.h"

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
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
    // Each service passes its own name text: its counter, found by the
    // text's address without comparing names again.
    std::unordered_map<const char*, int32_t*> countOf;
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

// Counts the call, with the state lock held; true when it is to fail. due
// receives a hook that is due.
bool Count(const char* service, Hook* due)
{
    Calls& c = TheCalls();
    int32_t*& counter = c.countOf[service];
    if (!counter)
        counter = &c.counts.try_emplace(std::string(service), 0).first->second;
    ++*counter;
    if (c.hooks.empty() && c.failAt.empty())
        return false;
    std::string_view name(service);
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
    std::unique_lock lock(StateLock());
    bool fail = EnterHolding(service, lock);
    return fail;
}

bool EnterHolding(const char* service, std::unique_lock<std::mutex>& lock)
{
    Hook due{};
    bool fail = Count(service, &due);
    if (due.fn) {
        lock.unlock();
        due.fn(due.context);   // on the caller's thread, before the service does its work
        lock.lock();
    }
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
