// The view's saved state as the browser's view-state stream hands it back,
// as RestoreViewState reads it.
//
// Precondition (the reader's): the bytes are what a read of the stream gave,
// with their count; nothing else is known of them. The fuzz input is the
// stream's contents, read whole and as the view reads it: its first 24
// bytes, or fewer when the stream is shorter.
//
// Invariants: a state is accepted only when it holds a whole header that
// begins with the module's class id and whose sort key, the little-endian
// int32 behind it, is one of 0 to 6; the key handed out is that one; a
// refused state leaves the key as it was; a header written with the key
// that was read reads back the same key, and one written with a key outside
// 0 to 6 is refused.
#include "fuzz_check.h"
#include "view_state.h"

#include <cstdint>
#include <cstring>

using namespace zwshell;

namespace {

constexpr int32_t kUntouched = 0x5A5A5A5A;

void CheckRead(const uint8_t* data, size_t size)
{
    int32_t key = kUntouched;
    bool accepted = ReadViewStateSortKey(data, size, &key);
    bool ours = size >= kViewStateHeaderSize && std::memcmp(data, kViewStateClassId, sizeof kViewStateClassId) == 0;
    if (!accepted) {
        FUZZ_CHECK(key == kUntouched);
        if (ours) { // then only the key can be what refused it
            int32_t stored;
            std::memcpy(&stored, data + 16, 4);
            FUZZ_CHECK(stored < 0 || stored > kHighestSortKey);
        }
        return;
    }
    FUZZ_CHECK(ours);
    int32_t stored;
    std::memcpy(&stored, data + 16, 4);
    FUZZ_CHECK(key == stored && key >= 0 && key <= kHighestSortKey);

    int32_t count;
    std::memcpy(&count, data + 20, 4);
    uint8_t header[kViewStateHeaderSize];
    WriteViewStateHeader(header, key, count);
    FUZZ_CHECK(std::memcmp(header, data, kViewStateHeaderSize) == 0);
    int32_t again = kUntouched;
    FUZZ_CHECK(ReadViewStateSortKey(header, sizeof header, &again) && again == key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckRead(data, size);
    CheckRead(data, size < kViewStateHeaderSize ? size : kViewStateHeaderSize);

    // A key outside what the folder knows is never restored.
    if (size >= 4) {
        int32_t key;
        std::memcpy(&key, data, 4);
        uint8_t header[kViewStateHeaderSize];
        WriteViewStateHeader(header, key, 0);
        int32_t read = kUntouched;
        FUZZ_CHECK(ReadViewStateSortKey(header, sizeof header, &read) == (key >= 0 && key <= kHighestSortKey));
    }
    int32_t key = kUntouched;
    FUZZ_CHECK(!ReadViewStateSortKey(nullptr, size, &key) && key == kUntouched);
    return 0;
}
