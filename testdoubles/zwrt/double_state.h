// Book-keeping shared by every service of the engine double: call counts,
// scheduled failures and the lock that guards them.
#pragma once

#include <cstdint>
#include <mutex>

#define ZWDBL_EXPORT extern "C" __declspec(dllexport)

namespace zwdbl {

// Counts one call of the named service; true when this call is to fail.
bool Enter(const char* service);

// Forgets counts and scheduled failures.
void ResetCalls();

std::mutex& StateLock();

constexpr int32_t kArgErr = 1;   // bad or dead handle
constexpr int32_t kFullErr = 2;  // out of memory
constexpr int32_t kNotFoundErr = 7;
constexpr int32_t kReadOnlyErr = 8;
constexpr int32_t kBadArchiveErr = 15;

} // namespace zwdbl
