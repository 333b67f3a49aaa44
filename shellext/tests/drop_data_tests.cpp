// The parsers of drop data over hostile bytes: counts beyond the block,
// missing terminators, offsets outside it; and the blocks that are built.
#include "drop_data.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zwshell;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes v at byte offset at, lowest byte first whatever the host's byte order. For 0x40000000 the
// four bytes are 00 00 00 40.
void Put32(Bytes& b, size_t at, uint32_t v)
{
    // The block grows only when the four bytes do not fit, so the same helper starts an empty
    // block and patches a field of a finished one without touching the rest.
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// Appends at the end of the block and never at an offset, so callers must have written or sized
// what comes before. Passing false for terminate leaves out the closing zero unit, which is how
// the unterminated cases are made.
void PutUnits(Bytes& b, const std::u16string& text, bool terminate = true)
{
    for (char16_t c : text) {
        // Units go low byte first, as in UTF-16LE.
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    if (terminate)
        b.insert(b.end(), {0, 0});
}

// A descriptor block of these names with the given count.
Bytes Descriptors(uint32_t count, const std::vector<std::u16string>& names)
{
    // A 4 byte count is followed by descriptors of 592 bytes. Their name field starts at byte 72
    // and has room for 260 units: 72 + 2 * 260 = 592. The second name therefore starts at 4 + 592
    // + 72 = 668.
    Bytes b(4 + 592 * names.size(), 0);
    Put32(b, 0, count);
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t k = 0; k < names[i].size() && k < 260; ++k) {
            // The block was zeroed, so a name below 260 units is terminated by what is left of its
            // field. One of exactly 260 units fills the field and has no terminator.
            b[4 + 592 * i + 72 + 2 * k] = uint8_t(names[i][k]);
            b[4 + 592 * i + 72 + 2 * k + 1] = uint8_t(names[i][k] >> 8);
        }
    return b;
}

// The 20 byte header that precedes a dropped file list: the offset of the list at byte 0 and the
// flag for wide names at byte 16. The bytes between stay zero.
Bytes DropHeader(uint32_t offset, bool wide)
{
    Bytes b(20, 0);
    Put32(b, 0, offset);
    Put32(b, 16, wide ? 1 : 0);
    return b;
}

// Lays out the count, the library path and the names by hand, each text closed by a zero unit. As
// in Descriptors, the count need not match the names.
Bytes EntryListBytes(uint32_t count, const std::u16string& library, const std::vector<std::u16string>& names)
{
    Bytes b;
    Put32(b, 0, count);
    PutUnits(b, library);
    for (auto& name : names)
        PutUnits(b, name);
    return b;
}

} // namespace

TEST(DropData, GroupDescriptorCountMustFitTheBlockAndNamesTheirField)
{
    std::vector<DescribedFile> files;
    // The temporary block lives until the end of the full expression, so its pointer is valid
    // throughout the call. The size passed, 1188, is exactly the two descriptors.
    EXPECT_TRUE(ParseGroupDescriptor(Descriptors(2, {u"a.vi", u"b.ctl"}).data(), 4 + 2 * 592, files));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].name, u"b.ctl");

    // Three descriptors would need 1780 bytes where 1188 are given. The huge count times 592 is a
    // multiple of 2^32, so a product kept in 32 bits would be 0 and seem to fit. The short block
    // has 595 of its 596 bytes.
    struct Case {
        const char* what;
        Bytes bytes;
    } hostile[] = {
        {"count beyond the block", Descriptors(3, {u"a.vi", u"b.ctl"})},
        {"huge count", Descriptors(0x40000000, {u"a.vi"})},
        {"one byte short", [] { Bytes b = Descriptors(1, {u"a.vi"}); b.pop_back(); return b; }()},
        {"unterminated name", Descriptors(1, {std::u16string(260, u'x')})},
        {"no count", Bytes(3, 0)},
    };
    for (auto& c : hostile)
        EXPECT_FALSE(ParseGroupDescriptor(c.bytes.data(), c.bytes.size(), files)) << c.what;
    // Trailing bytes, as a rounded-up block has, are no fault.
    Bytes padded = Descriptors(1, {u"a.vi"});
    // 596 bytes become 608, which is still too little for a second descriptor; the count alone
    // decides how many are read.
    padded.resize(padded.size() + 12);
    EXPECT_TRUE(ParseGroupDescriptor(padded.data(), padded.size(), files));
}

TEST(DropData, BuiltGroupDescriptorReadsBackAndRefusesNamesThatDoNotFit)
{
    std::vector<DescribedFile> files(2);
    files[0].name = u"a.vi";
    // Above 32 bits and with a nonzero low part, so losing or swapping the halves of the size
    // shows. The write time has different halves for the same reason.
    files[0].size = 0x100000005ull;
    files[0].writeTime = 0x0123456789ABCDEFull;
    // The longest name that fits: 259 units and the terminator fill the 260 unit field.
    files[1].name = std::u16string(259, u'n');
    Bytes block;
    ASSERT_TRUE(BuildGroupDescriptor(files, block));
    EXPECT_EQ(block.size(), 4u + 2 * 592);
    std::vector<DescribedFile> back;
    ASSERT_TRUE(ParseGroupDescriptor(block.data(), block.size(), back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, u"a.vi");
    EXPECT_EQ(back[0].size, 0x100000005ull);
    EXPECT_EQ(back[0].writeTime, 0x0123456789ABCDEFull);
    // The test sets neither flags nor attributes, so these values come from the code under test
    // and pin what a built block carries for a file.
    EXPECT_EQ(back[0].flags, 0x64u);
    EXPECT_EQ(back[0].attributes, 0x80u);
    EXPECT_EQ(back[1].name.size(), 259u);
    files[1].name.push_back(u'n'); // 260 units leave no room for the terminator
    EXPECT_FALSE(BuildGroupDescriptor(files, block));
}

TEST(DropData, DropFilesOffsetAndTerminatorsAreChecked)
{
    auto wide = [](uint32_t offset, const std::vector<std::u16string>& names, bool endList) {
        Bytes b = DropHeader(offset, true);
        // Filler between the header and the list: with offset 24, bytes 20 to 23 are 0xEE. A
        // parser that assumed the list follows the header directly would read them as a name. The
        // offset must be at least 20, or this resize would cut the header.
        b.resize(offset, 0xEE);
        for (auto& n : names)
            PutUnits(b, n);
        // One more zero unit after the last name's terminator ends the list; without it the list
        // runs into the end of the block.
        if (endList)
            b.insert(b.end(), {0, 0});
        return b;
    };
    auto ansi = [](const std::vector<std::string>& names, bool endList) {
        Bytes b = DropHeader(20, false);
        for (auto& n : names) {
            b.insert(b.end(), n.begin(), n.end());
            b.push_back(0);
        }
        if (endList)
            b.push_back(0);
        return b;
    };
    DroppedFiles files;
    Bytes good = wide(24, {u"C:\\a.vi", u"C:\\b.ctl"}, true);
    ASSERT_TRUE(ParseDropFiles(good.data(), good.size(), files));
    EXPECT_TRUE(files.wide);
    EXPECT_EQ(files.wideNames, (std::vector<std::u16string>{u"C:\\a.vi", u"C:\\b.ctl"}));
    Bytes narrow = ansi({"C:\\a.vi"}, true);
    ASSERT_TRUE(ParseDropFiles(narrow.data(), narrow.size(), files));
    EXPECT_FALSE(files.wide);
    EXPECT_EQ(files.ansiNames, (std::vector<std::string>{"C:\\a.vi"}));
    // Only the closing zero unit follows the header, which is a valid list of no files. The same
    // object held names from the earlier parses, so a count of 0 also shows that none is carried
    // over.
    Bytes empty = wide(20, {}, true);
    ASSERT_TRUE(ParseDropFiles(empty.data(), empty.size(), files));
    EXPECT_EQ(files.Count(), 0u);

    // The good block has 60 bytes: 24 up to the list, 16 and 18 for the names and 2 for its end.
    // Offset 60 thus leaves no list at all, and 0xFFFFFFF0 would wrap in 32 bits once 16 is added.
    // The odd byte makes a block of 37 bytes, whose last byte is only half a terminator.
    struct Case {
        const char* what;
        Bytes bytes;
    } hostile[] = {
        {"offset inside the header", [&] { Bytes b = good; Put32(b, 0, 8); return b; }()},
        {"offset beyond the block", [&] { Bytes b = good; Put32(b, 0, uint32_t(b.size())); return b; }()},
        {"offset far beyond", [&] { Bytes b = good; Put32(b, 0, 0xFFFFFFF0u); return b; }()},
        {"list without its end", wide(20, {u"C:\\a.vi"}, false)},
        {"name without its end", [&] { Bytes b = DropHeader(20, true); PutUnits(b, u"C:\\a.vi", false); return b; }()},
        {"odd byte after a name", [&] { Bytes b = wide(20, {u"C:\\a.vi"}, false); b.push_back(0); return b; }()},
        {"ANSI list without its end", ansi({"C:\\a.vi"}, false)},
        {"header only", DropHeader(20, true)},
        {"short header", Bytes(19, 0)},
    };
    for (auto& c : hostile)
        EXPECT_FALSE(ParseDropFiles(c.bytes.data(), c.bytes.size(), files)) << c.what;
}

TEST(DropData, EntryListRoundTripAndHostileLists)
{
    EntryList list{u"C:\\libs\\a.zar", {u"a.vi", u"b.ctl"}};
    Bytes built = BuildEntryList(list);
    // Comparing with bytes laid out by hand keeps a mistake that builder and parser share from
    // passing the round trip below.
    EXPECT_EQ(built, EntryListBytes(2, u"C:\\libs\\a.zar", {u"a.vi", u"b.ctl"}));
    EntryList back;
    ASSERT_TRUE(ParseEntryList(built.data(), built.size(), back));
    EXPECT_EQ(back.library, list.library);
    EXPECT_EQ(back.names, list.names);

    // The length cases are one unit over the limits: 260 for the path and 256 for a name. The
    // empty name comes second, after a good one, so checking the first name alone is not enough.
    struct Case {
        const char* what;
        Bytes bytes;
    } hostile[] = {
        {"count beyond the block", EntryListBytes(3, u"C:\\a.zar", {u"a.vi", u"b.vi"})},
        {"huge count", EntryListBytes(0xFFFFFFFF, u"C:\\a.zar", {u"a.vi"})},
        {"unterminated name", [] { Bytes b = EntryListBytes(1, u"C:\\a.zar", {}); PutUnits(b, u"a.vi", false); return b; }()},
        {"unterminated path", [] { Bytes b(4, 0); b[0] = 1; PutUnits(b, u"C:\\a.zar", false); return b; }()},
        {"empty path", EntryListBytes(1, u"", {u"a.vi"})},
        {"path too long", EntryListBytes(1, std::u16string(260, u'p'), {u"a.vi"})},
        {"empty name", EntryListBytes(2, u"C:\\a.zar", {u"a.vi", u""})},
        {"name too long", EntryListBytes(1, u"C:\\a.zar", {std::u16string(256, u'n')})},
        {"no count", Bytes(3, 1)},
    };
    for (auto& c : hostile)
        EXPECT_FALSE(ParseEntryList(c.bytes.data(), c.bytes.size(), back)) << c.what;
    // The other side of the limits: 259 units for the path and 255 for a name must still be
    // accepted.
    Bytes longest = EntryListBytes(1, std::u16string(259, u'p'), {std::u16string(255, u'n')});
    EXPECT_TRUE(ParseEntryList(longest.data(), longest.size(), back));
}
