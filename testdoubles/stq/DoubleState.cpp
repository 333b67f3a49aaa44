/*
 * Keeps the process-wide record that the double's objects share: a text log, scheduled throws, two
 * switches and a count of live objects. Operations pass through Enter, which logs the call, fires
 * a due throw or tells the caller whether to stop with an empty result. The exported functions set
 * that state up from outside and read it back. One mutex guards the shared state, while the quiet
 * depth is kept per thread.
 */
#include "DoubleState.h"

#include "stq_interface.h"

#include <cstring>
#include <vector>

namespace stqdbl {

namespace {

struct ScheduledThrow {
    const void* object;
    std::string operation;
    int32_t remaining;
    int32_t code;
};

std::string gLog;
std::vector<ScheduledThrow> gThrows;
bool gDryRun = false;
bool gLogging = true;
int32_t gLive = 0;
// A depth, not a flag, because Quiet scopes nest: an object released quietly may release others in
// its destructor.
thread_local int32_t tQuiet = 0;

} // namespace

std::recursive_mutex& Lock()
{
    static std::recursive_mutex lock;
    return lock;
}

bool DryRun()
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    return gDryRun && tQuiet == 0;
}

Quiet::Quiet()
{
    ++tQuiet;
}

Quiet::~Quiet()
{
    --tQuiet;
}

bool Enter(const void* object, const char* kind, const char* operation)
{
    if (tQuiet > 0)
        return false;
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Nothing to log and nothing scheduled: the name is not even built, so
    // a call costs the same however many calls came before.
    if (!gLogging && gThrows.empty())
        return gDryRun;
    std::string name = std::string(kind) + "." + operation;
    if (gLogging) {
        gLog += name;
        gLog += '\n';
    }
    // A null object matches every object. Matching entries count down until one fires: with
    // remaining 2, the first match leaves 1 and the second throws.
    for (auto it = gThrows.begin(); it != gThrows.end(); ++it) {
        if ((it->object && it->object != object) || it->operation != name)
            continue;
        if (--it->remaining == 0) {
            // Copied out because erase invalidates the entry, which fires once.
            int32_t code = it->code;
            gThrows.erase(it);
            throw qx::stq::Exception(code);
        }
    }
    return gDryRun;
}

void LiveAdd(int32_t delta)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    gLive += delta;
}

int32_t LiveObjects()
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    return gLive;
}

// gLive stays, since objects still alive will subtract themselves later.
void ResetState()
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    gLog.clear();
    gThrows.clear();
    gDryRun = false;
    gLogging = true;
}

} // namespace stqdbl

using namespace stqdbl;

STQDBL_EXPORT int32_t StqDblLiveObjects()
{
    return LiveObjects();
}

STQDBL_EXPORT int32_t StqDblCallLog(char* buffer, int32_t size)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (buffer && size > 0) {
        size_t n = gLog.size() < static_cast<size_t>(size - 1) ? gLog.size() : static_cast<size_t>(size - 1);
        std::memcpy(buffer, gLog.data(), n);
        buffer[n] = 0;
    }
    // The full length without the terminator, even after a cut: a 10-character log with size 5
    // yields 4 characters and a zero, and returns 10.
    return static_cast<int32_t>(gLog.size());
}

STQDBL_EXPORT void StqDblClearLog()
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    gLog.clear();
}

STQDBL_EXPORT void StqDblThrowAt(const void* object, const char* operation, int32_t nth, int32_t code)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    gThrows.push_back({object, operation, nth, code});
}

STQDBL_EXPORT void StqDblLogCalls(int32_t on)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    gLogging = on != 0;
}

STQDBL_EXPORT void StqDblDryRun(int32_t on)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    gDryRun = on != 0;
}
