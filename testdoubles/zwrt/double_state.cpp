#include "double_state.h"
#include "zwrt_controls.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace zwdbl {
namespace {

struct Counter {
    int32_t count = 0;
    int32_t failAt = 0; // calls left until the failing one; 0: none
};

struct Hook {
    std::string service;
    int32_t callsLeft;          // runs at the call that brings this to 0
    void (*fn)(void* context);
    void* context;
};

// Counters by service name, never removed, and found again by the address
// of the name that the double's services pass (their literals), so that a
// call costs the same however many came before.
struct Calls {
    std::map<std::string, Counter> byName;
    std::unordered_map<const char*, Counter*> byLiteral;
    std::vector<Hook> hooks;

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

// Counts the call, with the state lock held; true when it is to fail. A
// hook that is due at this call is moved into due, when the caller can run
// one (due not null).
bool Count(const char* service, Hook* due)
{
    Calls& calls = TheCalls();
    Counter& c = calls.of(service);
    ++c.count;
    if (due && !calls.hooks.empty()) {
        for (auto h = calls.hooks.begin(); h != calls.hooks.end(); ++h) {
            if (h->service == service && --h->callsLeft == 0) {
                *due = *h;
                calls.hooks.erase(h);
                break;
            }
        }
    }
    if (c.failAt == 0 || --c.failAt > 0)
        return false;
    return true;
}

} // namespace

std::mutex& StateLock()
{
    static std::mutex lock;
    return lock;
}

bool Enter(const char* service)
{
    std::unique_lock lock(StateLock());
    return EnterHolding(service, lock);
}

bool EnterLocked(const char* service)
{
    return Count(service, nullptr);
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
    for (auto& [name, c] : TheCalls().byName)
        c = Counter{};
    TheCalls().hooks.clear();
}

} // namespace zwdbl

ZWDBL_EXPORT int32_t ZwDblCallCount(const char* service)
{
    std::lock_guard guard(zwdbl::StateLock());
    auto& byName = zwdbl::TheCalls().byName;
    auto it = byName.find(service);
    return it == byName.end() ? 0 : it->second.count;
}

// At the nth call from now of the service, fn(context) runs on the calling
// thread before the service does its work (services that keep the state
// lock for their whole work run no hooks).
ZWDBL_EXPORT void ZwDblHookCall(const char* service, int32_t nth, void (*fn)(void*), void* context)
{
    std::lock_guard guard(zwdbl::StateLock());
    if (nth > 0 && fn)
        zwdbl::TheCalls().hooks.push_back({service, nth, fn, context});
}

ZWDBL_EXPORT void ZwDblFailCall(const char* service, int32_t nth)
{
    std::lock_guard guard(zwdbl::StateLock());
    zwdbl::TheCalls().byName[service].failAt = nth > 0 ? nth : 0;
}
