// Book-keeping of the storage-interface double: the call log, scheduled
// throws, dry runs and the count of live objects.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#define STQDBL_EXPORT extern "C" __declspec(dllexport)

namespace stqdbl {

std::recursive_mutex& Lock();

// Logs "kind.operation"; throws qx::stq::Exception when a scheduled throw
// is due; true when the call is a dry run (the caller returns an empty
// result). Inside a Quiet scope it does none of this and returns false.
bool Enter(const void* object, const char* kind, const char* operation);

// Whether operations only log and return an empty result.
bool DryRun();

// What the double does inside itself (an object releasing the objects it
// holds) is neither logged nor made to fail.
class Quiet {
public:
    Quiet();
    ~Quiet();
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
};

void LiveAdd(int32_t delta);
int32_t LiveObjects();

void ResetState();

} // namespace stqdbl
