// Item identifiers that Explorer hands back to the folder, as ReadItemId
// checks them before any field is used.
//
// Precondition (ReadItemId's): the identifier's cb word is readable and the
// identifier holds cb bytes, the size that ReadItemId passes as available.
// The fuzz input is the identifier; it is checked with its own size as
// available and, when cb fits in the input, with cb as ReadItemId does.
//
// Invariants: an accepted identifier has an even cb of 20 to 540 bytes
// within what was available; its name of (cb - 20) / 2 units holds no 0
// unit and ends in one, in front of the padding; the fields are the bytes at
// their places; an identifier laid out anew from the fields reads back the same.
#include "fuzz_check.h"
#include "item_id_bytes.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace zwshell;

namespace {

uint16_t Unit(const uint8_t* name, size_t i)
{
    return static_cast<uint16_t>(name[2 * i] | name[2 * i + 1] << 8);
}

void CheckAccepted(const uint8_t* data, size_t available, const ItemIdBytes& item)
{
    const uint16_t cb = ItemIdCb(data);
    FUZZ_CHECK(cb >= 20 && cb % 2 == 0 && cb <= 20 + 2 * kMaxItemName && cb <= available);
    FUZZ_CHECK(item.nameLength == (cb - 20u) / 2);
    const uint8_t* name = data + kItemNameOffset;
    for (size_t i = 0; i < item.nameLength; ++i)
        FUZZ_CHECK(Unit(name, i) != 0);
    FUZZ_CHECK(Unit(name, item.nameLength) == 0);
    FUZZ_CHECK(kItemNameOffset + 2 * (item.nameLength + 1) + 2 == cb);

    uint32_t size, flags;
    uint16_t date, time;
    std::memcpy(&size, data + 4, 4);
    std::memcpy(&date, data + 8, 2);
    std::memcpy(&time, data + 10, 2);
    std::memcpy(&flags, data + 12, 4);
    FUZZ_CHECK(item.size == size && item.date == date && item.time == time && item.flags == flags);
}

// The identifier list of one item, laid out from its fields.
std::vector<uint8_t> LayOut(const uint8_t* data, const ItemIdBytes& item)
{
    const size_t cb = 20 + 2 * item.nameLength;
    std::vector<uint8_t> bytes(cb + 2, 0);
    bytes[0] = static_cast<uint8_t>(cb);
    bytes[1] = static_cast<uint8_t>(cb >> 8);
    std::memcpy(&bytes[4], &item.size, 4);
    std::memcpy(&bytes[8], &item.date, 2);
    std::memcpy(&bytes[10], &item.time, 2);
    std::memcpy(&bytes[12], &item.flags, 4);
    std::memcpy(&bytes[kItemNameOffset], data + kItemNameOffset, 2 * item.nameLength);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ItemIdBytes item{};
    if (ParseItemIdBytes(data, size, item)) {
        CheckAccepted(data, size, item);
        std::vector<uint8_t> again = LayOut(data, item);
        ItemIdBytes reread{};
        FUZZ_CHECK(ParseItemIdBytes(again.data(), again.size(), reread));
        FUZZ_CHECK(reread.size == item.size && reread.date == item.date && reread.time == item.time &&
                   reread.flags == item.flags && reread.nameLength == item.nameLength);
        FUZZ_CHECK(std::memcmp(again.data() + kItemNameOffset, data + kItemNameOffset, 2 * item.nameLength) == 0);
    }
    if (size >= 2 && ItemIdCb(data) <= size) {
        const bool accepted = ParseItemIdBytes(data, ItemIdCb(data), item);
        if (accepted)
            CheckAccepted(data, ItemIdCb(data), item);
    }
    FUZZ_CHECK(!ParseItemIdBytes(nullptr, size, item));
    return 0;
}
