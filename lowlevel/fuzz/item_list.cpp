// Toolbox item lists driven by a caller that chooses every size, count and
// position, against a model of the list (the items as a byte string).
//
// Precondition (the unit's callers'): a list is used by one caller at a
// time; item pointers handed in point to n readable items (fuzz bytes, or
// items of the list itself); out buffers hold n items. Everything else (item
// size, positions, counts, growth settings, heap failures) is the caller's
// free choice and comes from the fuzz input.
//
// Invariants: after every call the header holds the magic and the item
// size, 0 <= count <= capacity and the block is 28 + capacity x item size
// bytes long; the items are the model's; a call is refused exactly when its
// arguments are outside the list's rules or the heap refused (or the size
// would pass 32 bits), and a refused call changes nothing; growth follows
// the growth rule; what is read out, found, visited or compared is the model's.
#include "fuzz_check.h"
#include "limited_heap.h"
#include "toolbox.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace toolbox;

namespace {

using Bytes = std::vector<uint8_t>;

// The reference points into the list's block, which a growing or shrinking call may move, so take
// it anew after such a call.
const ItemListHeader& Header(ItemList list)
{
    return *static_cast<const ItemListHeader*>(list->block);
}

// Positions count from 1, as in the list. With 4-byte items, position 3 starts at byte 8, and
// Range(2, 3) is bytes 4 to 15. Nothing here checks a position, so callers first bring it into
// range with CheckedFirst or a bound of their own.
struct Model {
    int32_t itemSize;
    Bytes items;
    int32_t Count() const { return static_cast<int32_t>(items.size() / size_t(itemSize)); }
    size_t Offset(int32_t position) const { return size_t(position - 1) * size_t(itemSize); }
    Bytes Range(int32_t first, int32_t n) const
    {
        return Bytes(items.begin() + Offset(first), items.begin() + Offset(first + n));
    }
};

// Holds a list and its model side by side. Each operation draws its arguments from the input,
// calls the list, works out the expected outcome from the model and then brings the model up to
// date; Step ends by comparing the two. Whatever an expectation needs from the old state, such as
// the capacity or the bytes handed in, has to be read before the list call.
class Run {
public:
    Run(FuzzedDataProvider& in, int32_t itemSize) : in_(in), list_(ItemListNew(itemSize)), model_{itemSize, {}} {}
    ~Run() { ItemListDispose(list_); }
    // A copy would dispose of the same list twice.
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    bool Ready() const { return list_ != nullptr; }
    void Step();

private:
    int32_t Count() const { return model_.Count(); }
    int32_t Size() const { return model_.itemSize; }
    int32_t Capacity() const { return Header(list_).capacity; }
    bool SmallItems() const { return Size() <= 64; }
    // Lists short enough for the walks over every item and the sorts, some
    // of which take time that grows with the square of the count.
    bool Short() const { return Count() <= 512; }

    // One draw in sixteen may be any 32-bit value. The others stay near the list: with 3 items
    // they run from -2 to 5, which takes in the special positions -1 and 0 and two positions
    // beyond the end.
    int32_t Position()
    {
        if (in_.ConsumeIntegralInRange(0, 15) == 0)
            return in_.ConsumeIntegral<int32_t>();
        return in_.ConsumeIntegralInRange(-2, Count() + 2);
    }
    int32_t Amount()
    {
        if (in_.ConsumeIntegralInRange(0, 15) == 0)
            return in_.ConsumeIntegral<int32_t>();
        return in_.ConsumeIntegralInRange(-1, 6);
    }
    // The first position of an n-item range after the 0/-1 rule, or 0.
    int32_t CheckedFirst(int32_t position, int32_t n) const
    {
        if (n < 1)
            return 0;
        // 0 stands for the last item and -1 for the first. In a list of 5, position 4 with n = 2
        // ends at 5 and passes; with n = 3 it would end at 6 and gives 0. In an empty list both
        // special positions give 0 as well. The sum is taken in 64 bits because position and n can
        // both be near INT32_MAX.
        int32_t first = position == 0 ? Count() : position == -1 ? 1 : position;
        return first >= 1 && int64_t(first) + n - 1 <= Count() ? first : 0;
    }
    // Items to hand in: none, fresh bytes, or a range of the list itself.
    const void* Source(int32_t n, Bytes& fresh)
    {
        // Kind 1 hands in the list's own items, which the call itself may shift or move to another
        // block. When n does not suit the list, kind 1 falls through to fresh bytes.
        const int kind = in_.ConsumeIntegralInRange(0, 2);
        if (kind == 1 && n >= 1 && n <= Count()) {
            const int32_t from = in_.ConsumeIntegralInRange(1, Count() - n + 1);
            return ItemListItemPtr(list_, from);
        }
        if (kind == 0 || n < 1 || int64_t(n) * Size() > 4096)
            return nullptr;
        fresh = in_.ConsumeBytes<uint8_t>(size_t(n) * size_t(Size()));
        // ConsumeBytes returns fewer bytes when the input runs out; the rest become zeros, so that
        // n whole items are readable.
        fresh.resize(size_t(n) * size_t(Size()));
        return fresh.data();
    }
    Bytes Snapshot(const void* items, int32_t n) const
    {
        // The 1 MiB bound cuts off no real source: fresh bytes stop at 4096, and a range of the
        // list lies in a block of at most 256 KiB.
        if (!items || n < 1 || int64_t(n) * Size() > 1 << 20)
            return {};
        auto p = static_cast<const uint8_t*>(items);
        return Bytes(p, p + size_t(n) * size_t(Size()));
    }
    // A position, a count and the items to hand in, with their bytes as
    // they were before the call.
    struct Request {
        // items may point into fresh, so a Request must stay in place and outlive the list call; a
        // copy would still point into the first one's buffer.
        int32_t position, n;
        Bytes fresh;
        const void* items;
        Bytes source;
    };
    void Take(Request& r)
    {
        r.position = Position();
        r.n = in_.ConsumeBool() ? 1 : Amount();
        r.items = Source(r.n, r.fresh);
        // Copied before the call, since an insert or replace from the list's own items may
        // overwrite them.
        r.source = Snapshot(r.items, r.n);
    }
    // The capacity that a growth by n makes, after the growth rule.
    int64_t GrownCapacity(int32_t n) const
    {
        const ItemListHeader& h = Header(list_);
        // Worked example: capacity 10, growth 50 percent, minimum 4. The increment is 10 x 150 /
        // 100 = 15. Then n = 0 gives 25, n = -3 gives 10 + 15 + 3 = 28, and n = 3 grows by exactly
        // 3 to 13. A percentage below -100 makes the product negative, and the 0 in the maximum
        // stops the list from shrinking.
        int64_t increment = int64_t(h.capacity) * (100 + int64_t(h.growthPercent)) / 100;
        increment = std::max<int64_t>({increment, h.minimumGrowth, 0});
        // n is widened before the minus, because INT32_MIN has no 32-bit opposite.
        int64_t growth = n == 0 ? increment : n < 0 ? increment - int64_t(n) : n;
        return int64_t(h.capacity) + growth;
    }
    bool Fits(int64_t capacity) const
    {
        // With 24-byte items, 178956969 items take 4294967284 bytes with the overhead and fit; one
        // more passes UINT32_MAX.
        return capacity <= INT32_MAX && int64_t(kItemListOverhead) + capacity * Size() <= int64_t(UINT32_MAX);
    }
    // The capacity that an insert of n items needs.
    int64_t CapacityForInsert(int32_t n, int32_t capacity) const
    {
        // An insert that lacks room grows by the increment plus n, hence the negative argument.
        // One that has room needs no more than the present capacity, which fits, so only a heap
        // refusal can then excuse a failure.
        return int64_t(Count()) + n > capacity ? GrownCapacity(-n) : int64_t(Count()) + n;
    }
    void CheckList() const;
    void CheckRefusal(bool refused, int64_t capacityNeeded) const;

    void Insert();
    void Grow();
    void Reserve();
    void Replace();
    void Remove();
    void Get();
    void ItemPointer();
    void Find();
    void RemoveDuplicates();
    void Compact();
    void CopyAndEqual();
    void Append();
    void Apply();
    void SortAndSearch();

    FuzzedDataProvider& in_;
    ItemList list_;
    Model model_;
};

void Run::CheckList() const
{
    const ItemListHeader& h = Header(list_);
    FUZZ_CHECK(h.magic == kItemListMagic && h.itemSize == Size());
    FUZZ_CHECK(h.count == Count() && 0 <= h.count && h.count <= h.capacity);
    // Multiplied in 64 bits, so that a product that wrapped in the list's own 32-bit arithmetic
    // would show up here.
    FUZZ_CHECK(list_->size == kItemListOverhead + uint64_t(h.capacity) * uint64_t(h.itemSize));
    FUZZ_CHECK(ItemListCount(list_) == Count() && ItemListItemSize(list_) == Size());
    FUZZ_CHECK(ItemListData(list_) == static_cast<char*>(list_->block) + sizeof(ItemListHeader));
    // An empty vector's data pointer may be null, which memcmp must not be given even for zero
    // bytes.
    FUZZ_CHECK(model_.items.empty() ||
               std::memcmp(ItemListData(list_), model_.items.data(), model_.items.size()) == 0);
}

// A refused call that needed this capacity: the heap refused, or the block
// would not fit in 32 bits.
void Run::CheckRefusal(bool refused, int64_t capacityNeeded) const
{
    FUZZ_CHECK(refused || !Fits(capacityNeeded));
}

void Run::Insert()
{
    Request r;
    Take(r);
    const int32_t position = r.position, n = r.n;
    const void* items = r.items;
    const int32_t capacity = Capacity();
    // The request has to be settled by TakeRefusal right after the call; left pending, it would
    // hit a later allocation that expects to succeed.
    if (in_.ConsumeIntegralInRange(0, 7) == 0)
        limitedheap::RefuseNext();
    const int32_t result = n == 1 && in_.ConsumeBool() ? ItemListInsert(list_, items, position)
                                                       : ItemListInsertN(list_, items, position, n);
    const bool refused = limitedheap::TakeRefusal();
    // Positions run from -1 to Count() + 1, one past the end for appending. The sum is widened
    // like the others.
    const bool valid = n >= 1 && position >= -1 && int64_t(position) <= int64_t(Count()) + 1;
    if (!result) {
        // Step's CheckList shows that the items stayed as they were; the capacity needs its own
        // check, because the model does not hold it.
        FUZZ_CHECK(Capacity() == capacity);
        if (valid)
            CheckRefusal(refused, CapacityForInsert(n, capacity));
        return;
    }
    FUZZ_CHECK(valid);
    // With 4 items, -1 becomes 1, 0 and 5 become 5, and 3 stays 3. In an empty list -1, 0 and 1
    // all become 1.
    const int32_t at = position == -1 || position == 0 || position == Count() + 1
                           ? (position == -1 && Count() > 0 ? 1 : Count() + 1)
                           : position;
    // Null items insert n zeroed items.
    const Bytes inserted = items ? r.source : Bytes(size_t(n) * size_t(Size()), 0);
    model_.items.insert(model_.items.begin() + model_.Offset(at), inserted.begin(), inserted.end());
}

void Run::Grow()
{
    const int32_t n = in_.ConsumeBool() ? in_.ConsumeIntegralInRange(-8, 8) : in_.ConsumeIntegral<int32_t>();
    // Worked out before the call, which changes the capacity that the rule starts from.
    const int64_t expected = GrownCapacity(n);
    const int32_t capacity = Capacity();
    if (in_.ConsumeIntegralInRange(0, 7) == 0)
        limitedheap::RefuseNext();
    const int32_t result = ItemListGrow(list_, n);
    const bool refused = limitedheap::TakeRefusal();
    if (result) {
        FUZZ_CHECK(Capacity() == expected);
    } else {
        FUZZ_CHECK(Capacity() == capacity);
        CheckRefusal(refused, expected);
    }
}

void Run::Reserve()
{
    const int32_t n = Amount();
    const int32_t capacity = Capacity();
    const int64_t room = int64_t(capacity) - Count();
    // Only the missing part is asked for, and as a positive number, so the growth is exact:
    // capacity 10, count 8 and n = 5 leave room for 2, lack 3 and end at 13. A negative n is met
    // by any list.
    const int64_t expected = room >= n ? capacity : GrownCapacity(int32_t(n - room));
    const int32_t result = ItemListReserve(list_, n);
    const bool refused = limitedheap::TakeRefusal();
    if (result) {
        FUZZ_CHECK(Capacity() == expected && Capacity() - Count() >= n);
    } else {
        FUZZ_CHECK(Capacity() == capacity);
        CheckRefusal(refused, expected);
    }
}

void Run::Replace()
{
    Request r;
    Take(r);
    if (r.n == 1 && in_.ConsumeBool())
        ItemListReplace(list_, r.items, r.position);
    else
        ItemListReplaceN(list_, r.items, r.position, r.n);
    // Null items or a range outside the list must leave the list alone, so the model is left alone
    // too. Replace reports nothing; CheckList finds any difference.
    const int32_t first = r.items ? CheckedFirst(r.position, r.n) : 0;
    if (first)
        std::copy(r.source.begin(), r.source.end(), model_.items.begin() + model_.Offset(first));
}

void Run::Remove()
{
    const int32_t position = Position();
    const int32_t n = in_.ConsumeBool() ? 1 : Amount();
    const bool withOut = in_.ConsumeBool();
    const int32_t first = CheckedFirst(position, n);
    // Sized only for a range that passed, since a refused n may be negative or huge. The 0xA5
    // filling makes bytes that the list failed to write stand out.
    Bytes out(first ? size_t(n) * size_t(Size()) : 0, 0xA5);
    void* target = withOut && first ? out.data() : nullptr;
    if (n == 1 && in_.ConsumeBool())
        ItemListRemove(list_, target, position);
    else
        ItemListRemoveN(list_, target, position, n);
    if (!first)
        return;
    // Compared before the erase below, while the model still has the removed items.
    if (target)
        FUZZ_CHECK(out == model_.Range(first, n));
    model_.items.erase(model_.items.begin() + model_.Offset(first), model_.items.begin() + model_.Offset(first + n));
}

void Run::Get()
{
    const int32_t position = Position();
    const int32_t n = in_.ConsumeBool() ? 1 : Amount();
    const int32_t first = CheckedFirst(position, n);
    // A refused get still receives a real buffer, 16 bytes of 0xA5, and must leave every one of
    // them untouched.
    Bytes out(first ? size_t(n) * size_t(Size()) : 16, 0xA5);
    const Bytes before = out;
    if (n == 1 && in_.ConsumeBool())
        ItemListGet(list_, out.data(), position);
    else
        ItemListGetN(list_, out.data(), position, n);
    FUZZ_CHECK(first ? out == model_.Range(first, n) : out == before);
}

void Run::ItemPointer()
{
    const int32_t position = Position();
    const int32_t first = CheckedFirst(position, 1);
    void* p = ItemListItemPtr(list_, position);
    FUZZ_CHECK(p == (first ? static_cast<char*>(ItemListData(list_)) + model_.Offset(first) : nullptr));
}

void Run::Find()
{
    // No block can hold an item this large, so the list is empty; going on would only build a key
    // of up to 2 GiB.
    if (size_t(Size()) > limitedheap::kLimit)
        return;
    const int32_t start = Position();
    Bytes key;
    if (Count() > 0 && in_.ConsumeBool())
        key = model_.Range(in_.ConsumeIntegralInRange(1, Count()), 1);
    else
        key = in_.ConsumeBytes<uint8_t>(size_t(Size()));
    key.resize(size_t(Size()));
    // The answer is the first equal item at or after the start. For items A B A and key A, start 2
    // and start 0 (the last item) both give 3; start 4 is outside the list and gives 0.
    int32_t expected = 0;
    if (const int32_t first = CheckedFirst(start, 1))
        for (int32_t i = first; i <= Count() && !expected; ++i)
            if (model_.Range(i, 1) == key)
                expected = i;
    FUZZ_CHECK(ItemListFind(list_, key.data(), start, nullptr) == expected);
    FUZZ_CHECK(ItemListFind(list_, nullptr, start, nullptr) == 0);
}

void Run::RemoveDuplicates()
{
    ItemListRemoveDuplicates(list_, nullptr);
    // The first of each set of equal items stays, in the old order: A B A C B becomes A B C.
    Bytes kept;
    for (int32_t i = 1; i <= Count(); ++i) {
        const Bytes item = model_.Range(i, 1);
        bool seen = false;
        for (size_t at = 0; at < kept.size() && !seen; at += size_t(Size()))
            seen = std::equal(item.begin(), item.end(), kept.begin() + at);
        if (!seen)
            kept.insert(kept.end(), item.begin(), item.end());
    }
    model_.items = kept;
}

void Run::Compact()
{
    const int32_t capacity = Capacity();
    if (in_.ConsumeBool())
        limitedheap::RefuseNext();
    ItemListCompact(list_);
    const bool refused = limitedheap::TakeRefusal();
    // With capacity 10 and 6 items, a refusal leaves 10 and a success leaves 6. A list already at
    // its count ends there either way.
    FUZZ_CHECK(Capacity() == (refused && capacity != Count() ? capacity : Count()));
}

void Run::CopyAndEqual()
{
    if (in_.ConsumeIntegralInRange(0, 3) == 0)
        limitedheap::RefuseNext();
    ItemList copy = ItemListCopy(list_);
    const bool refused = limitedheap::TakeRefusal();
    if (!copy) {
        FUZZ_CHECK(refused);
        return;
    }
    const ItemListHeader& h = Header(copy);
    // The copy is cut to its count, so its capacity may differ from the original's; the two must
    // still compare equal.
    FUZZ_CHECK(h.count == Count() && h.capacity == Count() && h.itemSize == Size());
    FUZZ_CHECK(h.growthPercent == Header(list_).growthPercent && h.minimumGrowth == Header(list_).minimumGrowth);
    FUZZ_CHECK(ItemListEqual(list_, copy) == 1 && ItemListEqual(copy, copy) == 1);
    if (Count() > 0) {
        // Flipping one bit in the copy shows that equality reads the items. It also shows that the
        // copy has its own block, because CheckList later finds the original unchanged.
        static_cast<uint8_t*>(ItemListItemPtr(copy, in_.ConsumeIntegralInRange(1, Count())))[0] ^= 1;
        FUZZ_CHECK(ItemListEqual(list_, copy) == 0);
    }
    ItemListDispose(copy);
}

void Run::Append()
{
    const int kind = in_.ConsumeIntegralInRange(0, 2);
    // Size() % 7 + 1 differs from Size() for every size: 6 gives 7, 7 gives 1 and 24 gives 4.
    ItemList other = kind == 0   ? nullptr
                     : kind == 1 ? list_
                                 : ItemListNew(in_.ConsumeBool() ? Size() : Size() % 7 + 1);
    Bytes added;
    if (kind == 1) {
        // Taken before the call, as the list appended to itself doubles while it is being read.
        added = model_.items;
    } else if (other && Header(other).itemSize == Size() && SmallItems()) {
        const int32_t n = in_.ConsumeIntegralInRange(0, 4);
        Bytes fresh = in_.ConsumeBytes<uint8_t>(size_t(n) * size_t(Size()));
        fresh.resize(size_t(n) * size_t(Size()));
        if (n > 0 && ItemListInsertN(other, fresh.data(), 0, n))
            added = fresh;
    }
    const int32_t otherCount = ItemListCount(other);
    const bool sameSize = other && Header(other).itemSize == Size();
    // Building the other list may have met a refusal of its own, which must not excuse a failed
    // append.
    limitedheap::TakeRefusal();
    if (in_.ConsumeIntegralInRange(0, 3) == 0)
        limitedheap::RefuseNext();
    const int32_t result = ItemListAppend(list_, other);
    const bool refused = limitedheap::TakeRefusal();
    // A null or empty list appends successfully whatever its item size, so this case comes before
    // the size check.
    if (otherCount == 0) {
        FUZZ_CHECK(result == 1);
    } else if (!sameSize) {
        FUZZ_CHECK(result == 0);
    } else if (result) {
        model_.items.insert(model_.items.end(), added.begin(), added.end());
        // A successful append leaves no spare room; the growth rule plays no part.
        FUZZ_CHECK(Capacity() == Count());
    } else {
        CheckRefusal(refused, int64_t(Count()) + otherCount);
    }
    // Appended to itself, the list still belongs to the Run, whose destructor disposes of it.
    if (other != list_)
        ItemListDispose(other);
}

// What an apply function sees, and the calls it makes back into the list.
struct Visits {
    ItemList list;
    std::vector<int32_t> results; // returned by the calls, in order
    bool removeEach;
    std::vector<std::pair<int32_t, Bytes>> seen;
    size_t calls = 0;
    int32_t itemSize;
};

int32_t Visit(int32_t position, void* item, void* userData)
{
    auto& v = *static_cast<Visits*>(userData);
    FUZZ_CHECK(item == ItemListItemPtr(v.list, position));
    auto p = static_cast<const uint8_t*>(item);
    // The bytes are copied before the removal below, after which item no longer shows the visited
    // one.
    v.seen.emplace_back(position, Bytes(p, p + v.itemSize));
    // Once the eight prepared results are used up, 0 lets the walk go on.
    const int32_t result = v.calls < v.results.size() ? v.results[v.calls] : 0;
    ++v.calls;
    if (v.removeEach)
        ItemListRemove(v.list, nullptr, position);
    return result;
}

void Run::Apply()
{
    const bool forward = in_.ConsumeBool();
    Visits visits{list_, {}, in_.ConsumeIntegralInRange(0, 3) == 0, {}, 0, Size()};
    for (int i = 0; i < 8; ++i)
        visits.results.push_back(in_.ConsumeIntegralInRange(-2, 2));
    const int32_t result = ItemListApply(list_, forward ? 1 : 0, Visit, &visits);

    // The same walk over the model: positions read anew before each call.
    std::vector<std::pair<int32_t, Bytes>> expected;
    int32_t last = 0;
    size_t calls = 0;
    // Mirrors Visit on the model, removal included, and returns whether the walk continues: a
    // negative result stops it.
    auto visit = [&](int32_t i) {
        expected.emplace_back(i, model_.Range(i, 1));
        last = calls < visits.results.size() ? visits.results[calls] : 0;
        ++calls;
        if (visits.removeEach)
            model_.items.erase(model_.items.begin() + model_.Offset(i), model_.items.begin() + model_.Offset(i + 1));
        return last >= 0;
    };
    // Count() is read again at each turn. When every visit removes its item, a forward walk over A
    // B C D sees A at 1 and C at 2, then stops with B and D left; a backward walk sees all four.
    if (forward) {
        for (int32_t i = 1; i <= Count(); ++i)
            if (!visit(i))
                break;
    } else {
        for (int32_t i = Count(); i >= 1 && i <= Count(); --i)
            if (!visit(i))
                break;
    }
    // The walk returns the last visit's result, or 0 if nothing was visited.
    FUZZ_CHECK(visits.seen == expected && result == last);
    FUZZ_CHECK(ItemListApply(list_, 1, nullptr, nullptr) == 0);
}

// Orders items as strings of unsigned bytes, the order expected of the list when its comparison is
// null.
bool ItemLess(const Bytes& a, const Bytes& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

std::vector<Bytes> ModelItems(const Model& m)
{
    std::vector<Bytes> items;
    for (int32_t i = 1; i <= m.Count(); ++i)
        items.push_back(m.Range(i, 1));
    return items;
}

void Run::SortAndSearch()
{
    std::vector<Bytes> items = ModelItems(model_);
    const bool sorted = std::is_sorted(items.begin(), items.end(), ItemLess);
    FUZZ_CHECK(ItemListIsSorted(list_, nullptr) == (sorted ? 1 : 0));
    switch (in_.ConsumeIntegralInRange(0, 4)) {
    case 0:
        ItemListQuickSort(list_, nullptr);
        break;
    case 1:
        ItemListHeapSort(list_, nullptr);
        break;
    case 2:
        ItemListInsertionSort(list_, nullptr);
        break;
    default: {
        // Binary search and sorted insert need a sorted list. Leaving here is fine for the model,
        // as nothing has been changed yet.
        if (!sorted || !SmallItems())
            return;
        // The Count() test also keeps items.size() - 1 from wrapping round on an empty list.
        Bytes item = in_.ConsumeBool() && Count() > 0 ? items[in_.ConsumeIntegralInRange<size_t>(0, items.size() - 1)]
                                                      : in_.ConsumeBytes<uint8_t>(size_t(Size()));
        item.resize(size_t(Size()));
        const int32_t found = ItemListBinarySearch(list_, item.data(), nullptr);
        const bool present = std::binary_search(items.begin(), items.end(), item, ItemLess);
        // Any one of several equal items is a right answer, so the bytes at the found position are
        // compared, not the position.
        FUZZ_CHECK(present ? found >= 1 && model_.Range(found, 1) == item : found == 0);
        const int32_t capacity = Capacity();
        if (!ItemListInsertSorted(list_, item.data(), nullptr)) {
            CheckRefusal(limitedheap::TakeRefusal(), CapacityForInsert(1, capacity));
            return;
        }
        // Where the new item lands among its equals does not matter, because they are the same
        // bytes.
        items.insert(std::upper_bound(items.begin(), items.end(), item, ItemLess), item);
        break;
    }
    }
    // Equal items are equal bytes, so the sorted list is one byte string.
    std::sort(items.begin(), items.end(), ItemLess);
    model_.items.clear();
    for (const Bytes& item : items)
        model_.items.insert(model_.items.end(), item.begin(), item.end());
    FUZZ_CHECK(ItemListIsSorted(list_, nullptr) == 1);
}

void Run::Step()
{
    switch (in_.ConsumeIntegralInRange(0, 15)) {
    case 0:
    case 1:
    case 2: Insert(); break;
    case 3: Grow(); break;
    case 4: Reserve(); break;
    case 5: ItemListSetGrowth(list_, Amount(), in_.ConsumeBool() ? in_.ConsumeIntegralInRange(-300, 300) : in_.ConsumeIntegral<int32_t>()); break;
    case 6: Replace(); break;
    case 7: Remove(); break;
    case 8: Get(); break;
    case 9: ItemPointer(); break;
    case 10:
        // The guarded operations compare or move items repeatedly; without the limit a long list
        // would make a single step very slow.
        if (Short())
            Find();
        break;
    case 11:
        if (Short())
            RemoveDuplicates();
        break;
    case 12:
        if (in_.ConsumeBool()) {
            Compact();
        } else {
            ItemListClear(list_);
            model_.items.clear();
        }
        break;
    case 13: CopyAndEqual(); Append(); break;
    case 14:
        if (Short())
            Apply();
        break;
    default:
        if (Short())
            SortAndSearch();
        break;
    }
    // Drops any refusal still pending or unread, so that each step judges only its own calls.
    limitedheap::TakeRefusal();
    CheckList();
}

void NullListDoesNothing()
{
    int32_t v = 1;
    // Item sizes below 1 get no list. The calls after this pass otherwise valid arguments, so the
    // null list alone decides their results.
    FUZZ_CHECK(ItemListNew(0) == nullptr && ItemListNew(-1) == nullptr);
    FUZZ_CHECK(ItemListInsert(nullptr, &v, 0) == 0 && ItemListGrow(nullptr, 1) == 0 && ItemListCount(nullptr) == 0);
    FUZZ_CHECK(ItemListItemPtr(nullptr, 1) == nullptr && ItemListFind(nullptr, &v, 1, nullptr) == 0);
    FUZZ_CHECK(ItemListCopy(nullptr) == nullptr && ItemListEqual(nullptr, nullptr) == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int32_t itemSize = in.ConsumeIntegralInRange(1, 24);
    // Mostly small items, so that lists grow long; one input in sixteen may choose any positive
    // size, which brings the 32-bit limits within reach of small counts.
    if (in.ConsumeIntegralInRange(0, 15) == 0)
        itemSize = in.ConsumeIntegralInRange<int32_t>(1, INT32_MAX);
    Run run(in, itemSize);
    if (!run.Ready()) {
        // The refusal state is global and outlives this input, so it is cleared before the next
        // one starts.
        limitedheap::TakeRefusal();
        return 0;
    }
    // The step limit bounds the time for one input; without the test for remaining bytes, spent
    // input would keep repeating the same default draws.
    for (int step = 0; step < 48 && in.remaining_bytes() > 0; ++step)
        run.Step();
    NullListDoesNothing();
    return 0;
}
