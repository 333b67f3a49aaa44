// The engine's arrays and strings in the handle slots of the values that
// callers hand to the conversions, read as the conversions read them before
// they touch an element.
//
// Precondition (the engine's): a handle's block holds what its leading
// sizes state: one int32 size per dimension and then that many elements, or
// an int32 byte count and then that many bytes. The fuzz input gives the
// dimension count, the element size and the leading sizes; the block is
// made exactly as long as the sizes state when the reader accepts them.
//
// Invariants: an array is refused exactly when a dimension size is negative
// or the block that its first dimensions state would pass the largest
// engine block (so that no count can overflow); otherwise the element count is the product of the sizes and the elements
// start behind the sizes, so the last element's last byte is the block's
// last; a string's length is never negative.
#include "fuzz_check.h"
#include "host_value.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <vector>

using namespace numratypes;

namespace {

constexpr size_t kLargestBlockMade = 1 << 16;

void CheckArray(FuzzedDataProvider& in)
{
    const int dims = in.ConsumeIntegralInRange(0, 8);
    const int elementSize = in.PickValueInArray({1, 4, 8, 16});
    std::vector<int32_t> sizes;
    for (int i = 0; i < dims; ++i)
        sizes.push_back(in.ConsumeBool() ? in.ConsumeIntegralInRange(-2, 40) : in.ConsumeIntegral<int32_t>());

    // What the sizes state, without the reader's arithmetic. The elements of
    // the first dimensions alone must fit, so that the count cannot overflow.
    bool negative = false, tooLarge = false;
    long double elements = 1;
    for (int32_t size : sizes) {
        negative = negative || size < 0;
        elements *= size;
        tooLarge = tooLarge || 4.0L * dims + elements * elementSize > kMaxBlock;
    }
    const long double bytes = 4.0L * dims + elements * elementSize;

    // The sizes, and a spare byte so that even no sizes make a block.
    std::vector<uint8_t> header(4 * size_t(dims) + 1);
    if (dims > 0)
        std::memcpy(header.data(), sizes.data(), 4 * size_t(dims));
    const void* block = header.data();
    HostHandle handle = const_cast<void**>(&block);
    std::optional<ArrayBlock> array = ReadArray(&handle, dims, elementSize);
    if (negative || tooLarge) {
        FUZZ_CHECK(!array);
        return;
    }
    FUZZ_CHECK(array && array->dims == dims && static_cast<long double>(array->elements) == elements);
    for (int i = 0; i < dims; ++i)
        FUZZ_CHECK(array->Size(i) == sizes[size_t(i)]);
    if (bytes > kLargestBlockMade)
        return;
    // The block as the engine would hold it: the elements end where it ends.
    std::vector<uint8_t> whole(header.begin(), header.end() - 1);
    whole.resize(size_t(bytes), 0x5A);
    block = whole.data();
    array = ReadArray(&handle, dims, elementSize);
    FUZZ_CHECK(array && array->Elements() == whole.data() + 4 * size_t(dims));
    if (array->elements > 0)
        FUZZ_CHECK(array->Elements()[size_t(array->elements) * size_t(elementSize) - 1] == 0x5A);
}

void CheckString(FuzzedDataProvider& in)
{
    const int32_t count = in.ConsumeIntegral<int32_t>();
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &count, 4);
    const void* block = bytes.data();
    HostHandle handle = const_cast<void**>(&block);
    std::optional<int32_t> length = StringLength(&handle);
    FUZZ_CHECK(count < 0 ? !length : length == count);
    FUZZ_CHECK(!length || StringBytes(&handle) == bytes.data() + 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    CheckArray(in);
    CheckString(in);

    // A null handle is no array and the empty string; a handle without a block is neither.
    HostHandle none = nullptr;
    FUZZ_CHECK(!ReadArray(&none, 1, 4) && StringLength(&none) == 0);
    const void* noBlock = nullptr;
    HostHandle empty = const_cast<void**>(&noBlock);
    FUZZ_CHECK(!ReadArray(&empty, 1, 4) && !StringLength(&empty));
    return 0;
}
