// Program lifetime of the engine double: cleanup procedures, which run when
// a test ends the program, and occurrences, which tests can wait on.
#include "double_state.h"
#include "zwrt_api.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <utility>
#include <vector>

namespace {

using Registration = std::pair<HostCleanupProc, int32_t>;

std::vector<Registration>& Cleanups()
{
    static std::vector<Registration> list;
    return list;
}

std::map<int32_t, int32_t>& Occurrences()
{
    static std::map<int32_t, int32_t> counts;
    return counts;
}

std::condition_variable& OccurSignal()
{
    static std::condition_variable signal;
    return signal;
}

} // namespace

ZWDBL_EXPORT int32_t RTSetCleanupProc(HostCleanupProc proc, int32_t value, int32_t mode)
{
    std::unique_lock guard(zwdbl::StateLock());
    zwdbl::EnterHolding("RTSetCleanupProc", guard);
    auto& list = Cleanups();
    auto it = std::find(list.begin(), list.end(), Registration{proc, value});
    if (mode == kHostCleanupRegister) {
        if (it != list.end())
            return 0;
        list.emplace_back(proc, value);
        return 1;
    }
    if (mode == kHostCleanupRemove && it != list.end()) {
        list.erase(it);
        return 1;
    }
    return 0;
}

ZWDBL_EXPORT MgErr Occur(HostOccurrence occurrence)
{
    zwdbl::Enter("Occur");
    {
        std::lock_guard guard(zwdbl::StateLock());
        ++Occurrences()[occurrence];
    }
    OccurSignal().notify_all();
    return 0;
}

// Runs every registered cleanup procedure once, as the engine does when a
// program stops; returns how many ran.
ZWDBL_EXPORT int32_t ZwDblEndProgram()
{
    std::vector<Registration> list;
    {
        std::lock_guard guard(zwdbl::StateLock());
        list.swap(Cleanups());
    }
    for (auto& [proc, value] : list)
        proc(value);
    return static_cast<int32_t>(list.size());
}

ZWDBL_EXPORT int32_t ZwDblOccurCount(int32_t occurrence)
{
    std::lock_guard guard(zwdbl::StateLock());
    auto it = Occurrences().find(occurrence);
    return it == Occurrences().end() ? 0 : it->second;
}

// 1 once the occurrence has fired count times, 0 when the time ran out.
ZWDBL_EXPORT int32_t ZwDblWaitOccur(int32_t occurrence, int32_t count, int32_t timeoutMs)
{
    std::unique_lock lock(zwdbl::StateLock());
    return OccurSignal().wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return Occurrences()[occurrence] >= count; })
               ? 1 : 0;
}

namespace zwdbl {
void ResetLifetime()
{
    std::lock_guard guard(StateLock());
    Cleanups().clear();
    Occurrences().clear();
}
} // namespace zwdbl
