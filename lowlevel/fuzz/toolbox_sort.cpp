// The toolbox's sorts and binary search over arrays whose item size, count,
// alignment and comparison the caller chooses.
//
// Precondition (the unit's callers'): the array holds count items of the
// item size; the comparison takes two item addresses (string items are
// pointers to NUL-terminated texts). A comparison need not be consistent:
// floats that are not numbers compare below everything in either order, and
// a caller's own function may answer anything.
//
// Invariants: every sort leaves the same items, only reordered; with a
// consistent comparison they are in order, and the insertion sort keeps
// equal items in their order (it equals a stable sort); over sorted items a
// binary search finds an item equal to the key, or else no item is equal
// and the key belongs at the insertion point it reports.
#include "fuzz_check.h"
#include "toolbox.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace toolbox;

namespace {

using Bytes = std::vector<uint8_t>;

// A caller's comparison by the first byte only: many items compare equal.
int32_t CompareFirstByte(const void* a, const void* b)
{
    return int32_t(*static_cast<const uint8_t*>(a)) - int32_t(*static_cast<const uint8_t*>(b));
}

// A caller's comparison that answers without regard to the items.
uint32_t g_noise = 0;
int32_t CompareNoise(const void*, const void*)
{
    g_noise = g_noise * 1103515245u + 12345u;
    return int32_t(g_noise >> 16) % 3 - 1;
}

struct Order {
    CompareFn compare;
    int32_t minimumSize; // the bytes that the comparison reads
    bool strings;        // items are pointers to texts
    bool consistent;
};

constexpr Order kOrders[] = {
    {nullptr, 1, false, true},
    {CompareInts, 4, false, true},
    {CompareShorts, 2, false, true},
    {CompareFloats, 4, false, true},
    {CompareDoubles, 8, false, true},
    {CompareStrings, int32_t(sizeof(char*)), true, true},
    {CompareStringsNoCase, int32_t(sizeof(char*)), true, true},
    {CompareFirstByte, 1, false, true},
    {CompareNoise, 1, false, false},
};

// count items of the item size, offset from the start of the storage by
// 0 to 3 bytes, so that they need not be aligned.
class Items {
public:
    Items(int32_t itemSize, size_t alignment, const Bytes& raw)
        : count(int32_t(raw.size() / size_t(itemSize))), size_(itemSize), offset_(alignment)
    {
        storage.assign(offset_, 0xEE);
        storage.insert(storage.end(), raw.begin(), raw.end());
    }
    int32_t count;
    Bytes storage;
    void* Base() { return storage.data() + offset_; }
    const uint8_t* At(int32_t i) const { return storage.data() + offset_ + size_t(i) * size_t(size_); }
    Bytes Item(int32_t i) const { return Bytes(At(i), At(i) + size_); }
    std::vector<Bytes> All() const
    {
        std::vector<Bytes> all;
        for (int32_t i = 0; i < count; ++i)
            all.push_back(Item(i));
        return all;
    }

private:
    int32_t size_;
    size_t offset_;
};

bool HasNotANumber(const Items& items, CompareFn compare)
{
    for (int32_t i = 0; i < items.count; ++i) {
        if (compare == CompareFloats) {
            float f;
            std::memcpy(&f, items.At(i), 4);
            if (std::isnan(f))
                return true;
        } else if (compare == CompareDoubles) {
            double d;
            std::memcpy(&d, items.At(i), 8);
            if (std::isnan(d))
                return true;
        }
    }
    return false;
}

int32_t Compare(const Order& order, int32_t size, const void* a, const void* b)
{
    return order.compare ? order.compare(a, b) : CompareItemBytes(a, b, size);
}

void CheckSameItems(std::vector<Bytes> before, std::vector<Bytes> after)
{
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    FUZZ_CHECK(before == after);
}

void CheckSearch(const Order& order, int32_t size, Items& sorted, const Bytes& key)
{
    const int32_t r = ArrayBinarySearch(sorted.Base(), sorted.count, size, key.data(), order.compare);
    if (r >= 0) {
        FUZZ_CHECK(r < sorted.count && Compare(order, size, key.data(), sorted.At(r)) == 0);
        return;
    }
    const int32_t at = -r - 1;
    FUZZ_CHECK(at >= 0 && at <= sorted.count);
    for (int32_t i = 0; i < sorted.count; ++i) {
        const int32_t c = Compare(order, size, key.data(), sorted.At(i));
        FUZZ_CHECK(c != 0 && (i < at ? c > 0 : c < 0));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const Order& order = kOrders[in.ConsumeIntegralInRange<size_t>(0, std::size(kOrders) - 1)];
    const int32_t itemSize = order.strings ? order.minimumSize : in.ConsumeIntegralInRange(order.minimumSize, 40);
    const size_t alignment = in.ConsumeIntegralInRange<size_t>(0, 3);
    const int32_t count = in.ConsumeIntegralInRange(0, 256);
    g_noise = in.ConsumeIntegral<uint32_t>();

    // String items point into texts kept here.
    std::vector<std::string> texts;
    Bytes raw;
    if (order.strings) {
        for (int32_t i = 0; i < count; ++i)
            texts.push_back(in.ConsumeRandomLengthString(12));
        for (const std::string& text : texts) {
            const char* p = text.c_str();
            raw.insert(raw.end(), reinterpret_cast<const uint8_t*>(&p), reinterpret_cast<const uint8_t*>(&p + 1));
        }
    } else {
        const size_t bytes = size_t(count) * size_t(itemSize);
        raw = in.ConsumeBytes<uint8_t>(bytes);
        for (size_t i = 0, n = raw.size(); n > 0 && raw.size() < bytes; ++i) // repeat rather than pad with zeros
            raw.push_back(raw[i % n]);
        raw.resize(raw.empty() ? 0 : bytes);
    }
    const Items original(itemSize, alignment, raw);
    const bool consistent = order.consistent && !HasNotANumber(original, order.compare);
    const std::vector<Bytes> before = original.All();

    using Sort = void (*)(void*, int32_t, int32_t, CompareFn);
    for (Sort sort : {Sort(ArrayQuickSort), Sort(ArrayHeapSort), Sort(ArrayInsertionSort)}) {
        Items sorted = original;
        sort(sorted.Base(), sorted.count, itemSize, order.compare);
        const std::vector<Bytes> after = sorted.All();
        CheckSameItems(before, after);
        if (!consistent)
            continue;
        for (int32_t i = 0; i + 1 < sorted.count; ++i)
            FUZZ_CHECK(Compare(order, itemSize, sorted.At(i), sorted.At(i + 1)) <= 0);
        if (sort != Sort(ArrayInsertionSort))
            continue;
        std::vector<Bytes> stable = before;
        std::stable_sort(stable.begin(), stable.end(), [&](const Bytes& a, const Bytes& b) {
            return Compare(order, itemSize, a.data(), b.data()) < 0;
        });
        FUZZ_CHECK(after == stable);
        // Keys: some items, and the rest of the input as one more.
        for (int32_t i = 0; i < sorted.count; i += 1 + sorted.count / 8)
            CheckSearch(order, itemSize, sorted, sorted.Item(i));
        if (!order.strings) {
            Bytes key = in.ConsumeBytes<uint8_t>(size_t(itemSize));
            key.resize(size_t(itemSize));
            CheckSearch(order, itemSize, sorted, key);
        }
    }
    FUZZ_CHECK(ArrayBinarySearch(nullptr, 0, itemSize, raw.data(), order.compare) == -1);
    return 0;
}
