// Book-keeping of the driver double: the call log, scripted statuses and the
// behaviours that give single entries more than a logged status.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>

#define QXDBL_EXPORT extern "C" __declspec(dllexport)

namespace qxdbl {

constexpr int kMaxWords = 8;

struct Call {
    const char* entry;
    int count;
    uint32_t args[kMaxWords];
    DWORD thread;
};

// Decides what an entry returns; status is the scripted status of this call
// (0 when none is scripted).
using Behaviour = uint32_t (*)(const Call& call, int16_t status);

struct BehaviourRegistrar {
    BehaviourRegistrar(const char* entry, Behaviour behaviour);
};

// QXDBL_BEHAVIOUR(Entry) { ... } gives one entry its own behaviour.
#define QXDBL_BEHAVIOUR(entry)                                                        \
    static uint32_t qxdbl_behaviour_##entry(const ::qxdbl::Call& call, int16_t status); \
    static ::qxdbl::BehaviourRegistrar qxdbl_register_##entry(#entry, qxdbl_behaviour_##entry); \
    static uint32_t qxdbl_behaviour_##entry(const ::qxdbl::Call& call, int16_t status)

// Logs the call, takes its scripted status and runs the entry's behaviour.
uint32_t Dispatch(const char* entry, int count, const uint32_t* args);

// A status as the driver returns it: the low 16 bits, with junk above them.
uint32_t StatusWord(int16_t status);
// A 16-bit argument word as the driver pushes it: junk in the upper half.
uint32_t Word16(uint16_t value);

// The status an entry answers: the scripted one when there is one, else its own.
int16_t Answered(int16_t scripted, int16_t own);

template <typename T>
uint32_t Word(T* pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// A pointer argument word as a pointer.
template <typename T>
T* Pointer(uint32_t word)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}

inline int16_t Int16Of(uint32_t word)
{
    return static_cast<int16_t>(word);
}

std::mutex& StateLock();

// The double's own statuses (see qxvxint_controls.h).
enum : int16_t {
    kInvalid = -10,    // an argument the driver does not take
    kNoDevice = -11,   // no device at the logical address
    kTimeout = -12,    // no reply, response or signal in time
    kBusError = -13,   // the bus did not respond
    kBusy = -15,       // the servant already reads
};

// Resets of the single units, run by QxDblReset.
void ResetEvents();
void ResetBus();
void ResetDevices();
void ResetServant();
void ResetSharedMemory();
void ResetInterrupts();

} // namespace qxdbl
