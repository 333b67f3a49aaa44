// The bytes of the values that the storage setters take from the engine, read
// as the setters read them: a scalar's data checked against its type's width
// (DataObjSetProperty) and a numeric run's big-endian count and elements
// (DataObjSetArray), with the widths from the value-type table.
//
// Precondition (the engine's): a value's block is as large as the engine's
// handle size says; nothing else is known of it: its own byte count and a
// run's count may claim anything, and the block may be shorter than a count.
// The type code is the caller's free choice.
//
// Invariants: the table gives every storage type code its width, its text
// flag and its scalar and run operations (expected as the type rules give
// them, not as the table lists them), and no other code anything; a scalar is
// accepted exactly when both its block and its own count hold the type's
// width; a run exactly when its block holds the 4-byte count and count x width
// bytes behind it (the product in 64 bits, the count below 2^31), and then its
// elements start behind the count and its last element ends in the block.
#include "ValueBytes.h"
#include "ValueTypes.h"
#include "fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace zwstorage;

namespace {

// What each code must be: its width, whether it is text, and which of the
// scalar getter and setter and the run getter and setter it has.
struct Expected {
    int32_t code;
    int32_t size;
    bool text, get, set, copyRun, fillRun;
};
constexpr Expected kCodes[] = {
    {1, 1, false, true, true, false, true},    {2, 2, false, true, true, true, true},
    {3, 4, false, true, true, true, true},     {4, 8, false, false, true, false, false},
    {5, 1, false, true, true, true, true},     {6, 2, false, true, true, false, true},
    {7, 4, false, true, true, false, true},    {8, 8, false, false, true, false, false},
    {9, 4, false, true, true, true, true},     {10, 8, false, true, true, true, true},
    {23, 0, true, false, false, false, false}, {24, 0, true, false, false, false, false},
    {30, 16, false, true, true, true, true},
};

const Expected* ExpectedOf(int32_t code)
{
    for (const Expected& e : kCodes)
        if (e.code == code)
            return &e;
    return nullptr;
}

void CheckType(const ValueType* t, const Expected* e)
{
    FUZZ_CHECK((t == nullptr) == (e == nullptr));
    if (!t)
        return;
    FUZZ_CHECK(t->code == e->code && t->size == e->size && t->text() == e->text);
    FUZZ_CHECK((t->get != nullptr) == e->get && (t->set != nullptr) == e->set);
    FUZZ_CHECK((t->copyRun != nullptr) == e->copyRun && (t->fillRun != nullptr) == e->fillRun);
}

// A copy of the bytes at their exact size, so that a read past them is seen.
std::unique_ptr<uint8_t[]> Block(const std::vector<uint8_t>& bytes)
{
    auto block = std::make_unique<uint8_t[]>(bytes.size());
    if (!bytes.empty())
        std::memcpy(block.get(), bytes.data(), bytes.size());
    return block;
}

// Reads the bytes as their user would, so that a read outside the block is seen.
volatile uint8_t g_sink;
void Touch(const uint8_t* bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        g_sink = bytes[i];
}

// A count that claims about what the bytes hold, or beyond it, or anything.
uint32_t Claim(FuzzedDataProvider& in, int64_t held, int32_t width)
{
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return uint32_t(std::max<int64_t>(0, held / width + in.ConsumeIntegralInRange(-1, 1)));
    case 1:
        return in.PickValueInArray<uint32_t>({0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x40000000u, 0x20000000u,
                                              0x10000000u, uint32_t(0x100000000ull / uint32_t(width))});
    default: return in.ConsumeIntegral<uint32_t>();
    }
}

void CheckScalar(FuzzedDataProvider& in, const ValueType& t)
{
    std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 24));
    int32_t count = int32_t(bytes.size()) - 4;
    if (in.ConsumeBool())
        count = in.ConsumeBool() ? t.size + in.ConsumeIntegralInRange(-1, 1) : in.ConsumeIntegral<int32_t>();
    if (bytes.size() >= 4)
        std::memcpy(bytes.data(), &count, 4);
    auto block = Block(bytes);
    const int32_t blockSize = int32_t(bytes.size());

    const bool held = HoldsValueBytes(block.get(), blockSize, t.size);
    FUZZ_CHECK(held == (blockSize >= 4 && blockSize - 4 >= t.size && count >= t.size));
    if (held)
        Touch(block.get() + 4, size_t(t.size));   // what the setter reads
}

void CheckRun(FuzzedDataProvider& in, const ValueType& t)
{
    const int32_t dataBytes = in.ConsumeIntegralInRange(-4, 200);   // the block's size less 4
    std::vector<uint8_t> bytes(size_t(std::max(0, dataBytes + 4)));
    std::vector<uint8_t> fill = in.ConsumeBytes<uint8_t>(bytes.size());
    std::copy(fill.begin(), fill.end(), bytes.begin());
    const uint32_t claimed = Claim(in, int64_t{dataBytes} - 4, t.size);
    if (dataBytes >= 4) {
        const uint8_t bigEndian[4] = {uint8_t(claimed >> 24), uint8_t(claimed >> 16), uint8_t(claimed >> 8),
                                      uint8_t(claimed)};
        std::memcpy(bytes.data() + 4, bigEndian, 4);
    }
    auto block = Block(bytes);
    const uint8_t* data = block.get() + 4;   // as the export hands in a value's data

    NumericRun run{nullptr, -1};
    const bool read = ReadNumericRun(data, dataBytes, t.size, &run);
    const bool fits = dataBytes >= 4 && claimed <= 0x7FFFFFFFu &&
                      uint64_t{claimed} * uint64_t(t.size) <= uint64_t(dataBytes - 4);
    FUZZ_CHECK(read == fits);
    if (!read)
        return;
    FUZZ_CHECK(run.elements == data + 4 && run.count == int32_t(claimed));
    const size_t runBytes = size_t(run.count) * size_t(t.size);
    FUZZ_CHECK(run.elements + runBytes <= block.get() + bytes.size());
    Touch(run.elements, runBytes);   // what the container's setter reads
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    while (in.remaining_bytes() > 0) {
        const int32_t code = in.ConsumeBool() ? in.PickValueInArray(kCodes).code
                                              : (in.ConsumeBool() ? in.ConsumeIntegralInRange(-2, 45)
                                                                  : in.ConsumeIntegral<int32_t>());
        const ValueType* t = FindValueType(code);
        CheckType(t, ExpectedOf(code));
        if (!t || t->text())
            continue;
        CheckScalar(in, *t);
        if (t->fillRun)
            CheckRun(in, *t);
    }
    FUZZ_CHECK(SwapInt32(0x01020304u) == 0x04030201u);
    return 0;
}
