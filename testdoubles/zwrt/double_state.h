// Book-keeping shared by every service of the engine double: call counts,
// scheduled failures and the lock that guards them.
#pragma once

#include <cstdint>
#include <mutex>

#define ZWDBL_EXPORT extern "C" __declspec(dllexport)

struct HostPathRec;

namespace zwdbl {

// Counts one call of the named service; true when this call is to fail.
// service is the service's own name text, which lives as long as the process.
bool Enter(const char* service);
// The same for a caller that holds StateLock() for its whole work.
bool EnterLocked(const char* service);
// The same for a service that goes on under the state lock: lock holds it
// on entry and on return (a hook due at this call runs without it).
bool EnterHolding(const char* service, std::unique_lock<std::mutex>& lock);

// Forgets counts and scheduled failures.
void ResetCalls();

std::mutex& StateLock();

constexpr int32_t kArgErr = 1;   // bad or dead handle
constexpr int32_t kFullErr = 2;  // out of memory
constexpr int32_t kNotFoundErr = 7;
constexpr int32_t kReadOnlyErr = 8;
constexpr int32_t kBadArchiveErr = 15;

// Engine seconds count from 1904-01-01; file times from 1601-01-01.
constexpr uint64_t kSecondsFrom1601To1904 = 9435484800ull;

// The text of one of the double's paths.
const char* PathText(const HostPathRec* path);

} // namespace zwdbl
