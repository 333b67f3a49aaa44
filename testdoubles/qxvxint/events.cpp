// Handler setters and getters of the driver double, and the calls of the
// installed handlers. Each event type has its own argument list; 16-bit
// arguments are pushed with junk in their upper half, as a driver may.
#include "driver_state.h"
#include "events.h"

#include <array>

namespace qxdbl {
namespace {

struct EventShape {
    int words;             // arguments of the handler
    bool wide[3];          // 32-bit arguments; the others are 16-bit
};

// Index: event type - 1.
constexpr std::array<EventShape, kEventTypes> kShapes{{
    {1, {false}},
    {0, {false}},
    {1, {false}},
    {1, {false}},
    {0, {false}},
    {3, {false, false, false}},
    {1, {false}},
    {2, {false, true}},
    {2, {false, true}},
    {1, {true}},
    {2, {false, true}},
    {1, {false}},
    {3, {false, false, true}},
}};

std::array<uint32_t, kEventTypes + 1> g_handlers{};  // by type; 0 = none

using Handler0 = void(__stdcall*)();
using Handler1 = void(__stdcall*)(uint32_t);
using Handler2 = void(__stdcall*)(uint32_t, uint32_t);
using Handler3 = void(__stdcall*)(uint32_t, uint32_t, uint32_t);

// Installs the handler (the last argument) when the scripted status lets it.
uint32_t SetHandler(int type, const Call& call, int16_t status)
{
    if (status >= 0) {
        std::lock_guard guard(StateLock());
        g_handlers[type] = call.args[call.count - 1];
    }
    return StatusWord(status);
}

uint32_t GetHandler(int type)
{
    std::lock_guard guard(StateLock());
    return g_handlers[type];
}

} // namespace

bool Deliver(int type, const uint32_t args[3])
{
    if (type < 1 || type > kEventTypes)
        return false;
    uint32_t handler = GetHandler(type);
    if (!handler)
        return false;
    const EventShape& shape = kShapes[type - 1];
    uint32_t w[3];
    for (int i = 0; i < 3; ++i)
        w[i] = shape.wide[i] ? args[i] : Word16(static_cast<uint16_t>(args[i]));
    void* fn = reinterpret_cast<void*>(handler);
    switch (shape.words) {
    case 0: reinterpret_cast<Handler0>(fn)(); break;
    case 1: reinterpret_cast<Handler1>(fn)(w[0]); break;
    case 2: reinterpret_cast<Handler2>(fn)(w[0], w[1]); break;
    default: reinterpret_cast<Handler3>(fn)(w[0], w[1], w[2]); break;
    }
    return true;
}

void ClearHandlers()
{
    std::lock_guard guard(StateLock());
    g_handlers.fill(0);
}

void ResetEvents()
{
    ClearHandlers();
}

} // namespace qxdbl

// One behaviour per setter and getter.
#define QXDBL_HANDLER_PAIR(type, setter, getter)                        \
    QXDBL_BEHAVIOUR(setter) { return qxdbl::SetHandler(type, call, status); } \
    QXDBL_BEHAVIOUR(getter) { return qxdbl::GetHandler(type); }

QXDBL_HANDLER_PAIR(1, SetACfailHandler, GetACfailHandler)
QXDBL_HANDLER_PAIR(2, SetBusErrorHandler, GetBusErrorHandler)
QXDBL_HANDLER_PAIR(3, SetSysfailHandler, GetSysfailHandler)
QXDBL_HANDLER_PAIR(4, SetSysresetHandler, GetSysresetHandler)
QXDBL_HANDLER_PAIR(5, SetSoftResetHandler, GetSoftResetHandler)
QXDBL_HANDLER_PAIR(6, SetTrigHandler, GetTrigHandler)
QXDBL_HANDLER_PAIR(7, SetWSScmdHandler, GetWSScmdHandler)
QXDBL_HANDLER_PAIR(8, SetWSSrdHandler, GetWSSrdHandler)
QXDBL_HANDLER_PAIR(9, SetWSSwrtHandler, GetWSSwrtHandler)
QXDBL_HANDLER_PAIR(10, SetWSSLcmdHandler, GetWSSLcmdHandler)
QXDBL_HANDLER_PAIR(11, SetWSSEcmdHandler, GetWSSEcmdHandler)
QXDBL_HANDLER_PAIR(12, SetSignalHandler, GetSignalHandler)
QXDBL_HANDLER_PAIR(13, SetVXIintHandler, GetVXIintHandler)

// The handler installed for an event type (0 when none).
QXDBL_EXPORT uint32_t QxDblHandler(int32_t type)
{
    return type >= 1 && type <= qxdbl::kEventTypes ? qxdbl::GetHandler(type) : 0;
}
