// Book-keeping of the storage-interface double: the call log, scheduled
// throws, dry runs and the count of live objects.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#define STQDBL_EXPORT extern "C" __declspec(dllexport)

namespace stqdbl {

std::recursive_mutex& Lock();

// Logs the operation; throws qx::stq::Exception when a scheduled throw is
// due; true when the call is a dry run (the caller returns an empty result).
bool Enter(const void* object, const char* operation);

void LiveAdd(int32_t delta);
int32_t LiveObjects();

void ResetState();

} // namespace stqdbl
