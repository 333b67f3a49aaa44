// Signals, VXI interrupts and triggers of the driver double: jamming a
// signal, asserting an interrupt and sourcing a trigger raise the event on
// the delivery thread; enqueued signals wait in the local signal queue for
// SignalDeq and WaitForSignal.
#include "driver_state.h"
#include "events.h"

#include <array>
#include <deque>

namespace qxdbl {
namespace {

constexpr int kLevels = 7;

struct Interrupts {
    std::deque<uint16_t> signals;
    std::array<uint32_t, kLevels + 1> statusIds{};   // last asserted, by level
};

std::mutex g_lock;
Interrupts g_interrupts;

// The oldest queued signal into *signal; a time-out when there is none.
int16_t TakeSignal(uint16_t* signal)
{
    std::lock_guard guard(g_lock);
    if (g_interrupts.signals.empty())
        return kTimeout;
    *signal = g_interrupts.signals.front();
    g_interrupts.signals.pop_front();
    return 0;
}

} // namespace

void ResetInterrupts()
{
    std::lock_guard guard(g_lock);
    g_interrupts = Interrupts{};
}

} // namespace qxdbl

using namespace qxdbl;

// (signal): delivered to the signal handler.
QXDBL_BEHAVIOUR(SignalJam)
{
    if (status == 0)
        RaiseLater(kSignalEvent, call.args[0] & 0xFFFF);
    return StatusWord(status);
}

// (signal): queued for SignalDeq and WaitForSignal.
QXDBL_BEHAVIOUR(SignalEnq)
{
    std::lock_guard guard(g_lock);
    g_interrupts.signals.push_back(static_cast<uint16_t>(call.args[0]));
    return StatusWord(status);
}

// (la, mask, signal*)
QXDBL_BEHAVIOUR(SignalDeq)
{
    return StatusWord(Answered(status, TakeSignal(Pointer<uint16_t>(call.args[2]))));
}

// (la, mask, time-out, signal*, mask*)
QXDBL_BEHAVIOUR(WaitForSignal)
{
    int16_t own = TakeSignal(Pointer<uint16_t>(call.args[3]));
    if (own == 0)
        *Pointer<uint32_t>(call.args[4]) = call.args[1];
    return StatusWord(Answered(status, own));
}

// (controller, level, status id): delivered to the VXI interrupt handler.
QXDBL_BEHAVIOUR(AssertVXIint)
{
    uint16_t level = static_cast<uint16_t>(call.args[1]);
    if (level < 1 || level > kLevels)
        return StatusWord(Answered(status, kInvalid));
    {
        std::lock_guard guard(g_lock);
        g_interrupts.statusIds[level] = call.args[2];
    }
    if (status == 0)
        RaiseLater(kVXIintEvent, call.args[0] & 0xFFFF, level, call.args[2]);
    return StatusWord(status);
}

// (controller, level, status id*): the id last asserted at the level.
QXDBL_BEHAVIOUR(AcknowledgeVXIint)
{
    uint16_t level = static_cast<uint16_t>(call.args[1]);
    if (level < 1 || level > kLevels)
        return StatusWord(Answered(status, kInvalid));
    std::lock_guard guard(g_lock);
    *Pointer<uint32_t>(call.args[2]) = g_interrupts.statusIds[level];
    return StatusWord(status);
}

// (controller, line, protocol, time-out): delivered to the trigger handler.
QXDBL_BEHAVIOUR(SrcTrig)
{
    if (status == 0)
        RaiseLater(kTrigEvent, call.args[0] & 0xFFFF, call.args[1] & 0xFFFF, call.args[2] & 0xFFFF);
    return StatusWord(status);
}
