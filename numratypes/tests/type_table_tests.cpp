// The embedded type table against descriptors built here from the layout
// rules, and the element positions that callers rely on.
#include "test_values.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace numtest;

namespace {

// Takes one snapshot of the library's table. The count starts at -1, so a call that left it unset
// could not pass for an empty table.
struct TypeList {
    short** tds = nullptr;
    char** names = nullptr;
    int count = -1;
    TypeList() { getNumraTypeList(&tds, &names, &count); }
    Bytes BytesOf(int i) const
    {
        auto p = reinterpret_cast<const uint8_t*>(tds[i]);
        // A descriptor starts with its own 16-bit total size, which includes these two bytes, so
        // its length is taken from the data itself. The index is not checked here; callers must
        // keep it below count.
        return Bytes(p, p + *reinterpret_cast<const uint16_t*>(p));
    }
};

// Builds the expected descriptors in the order of the embedded table, since the comparison goes by
// index. The expectation comes from the layout helpers alone and never reads the library's bytes.
std::vector<std::pair<std::string, Bytes>> ExpectedTable()
{
    // The element types inside the models carry labels of their own, unlike those of the plain
    // vector and matrix entries. These labels change the bytes and the sizes, so the two forms
    // cannot be exchanged.
    Bytes numeric = Scalar(kDbl, "Numeric");
    Bytes names = Str("String");
    auto vec = [&](const char* label) { return Arr(1, numeric, label); };
    auto mat = [&](const char* label) { return Arr(2, numeric, label); };
    auto nameArray = [&](const char* label) { return Arr(1, names, label); };
    Bytes properties = Clu({Str("Model name"), nameArray("Input names"), nameArray("Output names"),
                            vec("Input Delays"), vec("Output Delays"), Scalar(kDbl, "Sampling Time"), Str("Notes")},
                           "properties");
    return {
        {"Real Scalar", Scalar(kDbl)},
        {"Complex Scalar", Scalar(kCpx)},
        {"Real Vector", Arr(1, Scalar(kDbl))},
        {"Complex Vector", Arr(1, Scalar(kCpx))},
        {"Real Matrix", Arr(2, Scalar(kDbl))},
        {"Complex Matrix", Arr(2, Scalar(kCpx))},
        {"String", Str()},
        {"String Array", Arr(1, Str())},
        {"State-Space Model (MIMO)",
         Clu({properties, mat("A"), mat("B"), mat("C"), mat("D"), nameArray("StateNames"), mat("Transport Delay")},
             "State-Space Model")},
        {"Transfer Function (SISO)", Clu({vec("numerator"), vec("denominator"), Scalar(kDbl, "delay")}, "Cluster")},
        {"Zero-Pole-Gain Model (SISO)",
         Clu({Scalar(kDbl, "k"), Arr(1, Scalar(kCpx, "Numeric"), "z"), Arr(1, Scalar(kCpx, "Numeric"), "p"),
              Scalar(kDbl, "delay")},
             "Cluster")},
    };
}

// A label is a length byte followed by that many characters, with no terminator. The offset must
// point at the length byte.
std::string LabelAt(const Bytes& b, size_t offset)
{
    return std::string(reinterpret_cast<const char*>(&b[offset + 1]), b[offset]);
}

// Joins the bytes with the low one first, so the result does not depend on the alignment of the
// offset.
uint16_t Word(const Bytes& b, size_t offset)
{
    return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8));
}

} // namespace

TEST(TypeList, HoldsElevenNamedDescriptorsByteForByte)
{
    TypeList list;
    auto expected = ExpectedTable();
    // Must stop the test on a mismatch, because the loop below reads 11 entries without further
    // checks.
    ASSERT_EQ(list.count, 11);
    // Written out by hand as a second check on the builders. A plain 2-D array, for example, takes
    // 6 bytes of header, 2 x 4 for the dimensions and 4 for the element type, 18 in all.
    const int sizes[] = {4, 4, 14, 14, 18, 18, 8, 18, 436, 90, 78};
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_STREQ(list.names[i], expected[i].first.c_str());
        EXPECT_EQ(expected[i].second.size(), size_t(sizes[i]));
        EXPECT_EQ(list.BytesOf(i), expected[i].second);
        // Callers read descriptors through short pointers, so each must start at an even address.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(list.tds[i]) % 2, 0u);
    }
}

TEST(TypeList, SameConstantTablesOnEveryCall)
{
    TypeList first, second;
    // The pointers are compared, not the contents: repeated calls must hand out the same tables
    // rather than fresh copies.
    EXPECT_EQ(first.tds, second.tds);
    EXPECT_EQ(first.names, second.names);
    EXPECT_EQ(second.count, 11);
    HMODULE module = GetModuleHandleA("NumraTypes.dll");
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_NE(VirtualQuery(first.tds, &info, sizeof info), 0u);
    // For memory mapped from a module the allocation base equals the module handle, so this shows
    // that the table lies in the DLL's image and not on a heap.
    EXPECT_EQ(info.AllocationBase, module);
    EXPECT_EQ(info.Protect & (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE), 0u) << "constant data";
}

TEST(TypeList, ElementPositionsThatCallersRelyOn)
{
    TypeList list;
    Bytes ss = list.BytesOf(8), tf = list.BytesOf(9), zpg = list.BytesOf(10);
    EXPECT_EQ(Word(ss, 0), 436);
    EXPECT_EQ(Word(ss, 2), 0x4050);
    EXPECT_EQ(Word(ss, 4), 7);
    EXPECT_EQ(list.BytesOf(4)[16], kDbl) << "element code of the real matrix at 8 + 4 x 2";
    EXPECT_EQ(list.BytesOf(2)[12], kDbl) << "element code of the real vector at 8 + 4";

    struct Element {
        const Bytes* td;
        size_t offset;
        uint16_t type;
        std::string label; // the element's own label, behind its type data
    };
    // Each offset is the previous one plus that element's even size. "Model name" at 12 takes 8
    // bytes of string type, 1 length byte, 10 characters and 1 fill byte, 20 in all, so the next
    // element starts at 32. A nested cluster's own label follows its last member: "Notes" ends at
    // 214, where "properties" begins.
    const Element elements[] = {
        {&ss, 6, 0x4050, "properties"},    {&ss, 12, 0x4030, "Model name"},  {&ss, 32, 0x4040, "Input names"},
        {&ss, 70, 0x4040, "Output names"}, {&ss, 110, 0x4040, "Input Delays"}, {&ss, 146, 0x4040, "Output Delays"},
        {&ss, 182, 0x400A, "Sampling Time"}, {&ss, 200, 0x4030, "Notes"},   {&ss, 226, 0x4040, "A"},
        {&ss, 254, 0x4040, "B"},           {&ss, 282, 0x4040, "C"},          {&ss, 310, 0x4040, "D"},
        {&ss, 338, 0x4040, "StateNames"},  {&ss, 376, 0x4040, "Transport Delay"},
        {&tf, 6, 0x4040, "numerator"},     {&tf, 38, 0x4040, "denominator"}, {&tf, 72, 0x400A, "delay"},
        {&zpg, 6, 0x400A, "k"},            {&zpg, 12, 0x4040, "z"},          {&zpg, 36, 0x4040, "p"},
        {&zpg, 60, 0x400A, "delay"},
    };
    for (const Element& e : elements) {
        SCOPED_TRACE(e.label);
        const Bytes& b = *e.td;
        EXPECT_EQ(Word(b, e.offset + 2), e.type);
        size_t size = Word(b, e.offset);
        // Position of the length byte if the element has no fill byte. "Input names" at 32 with
        // size 38 gives 32 + 38 - 1 - 11 = 58, which is exact. "Model name" gives 21, but its fill
        // byte puts the label at 20, hence the second try one byte earlier.
        size_t labelAt = e.offset + size - 1 - e.label.size();
        // The label is the last thing of the element, before a fill byte.
        bool found = LabelAt(b, labelAt) == e.label || LabelAt(b, labelAt - 1) == e.label;
        EXPECT_TRUE(found);
    }
    // The outer label follows the last element directly: 418 plus 1 length byte and 17 characters
    // gives the full 436 bytes.
    EXPECT_EQ(LabelAt(ss, 418), "State-Space Model");
    EXPECT_EQ(LabelAt(tf, 82), "Cluster");
    EXPECT_EQ(LabelAt(zpg, 70), "Cluster");
}
