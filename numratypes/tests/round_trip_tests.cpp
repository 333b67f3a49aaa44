// Zorwell value -> package object -> Zorwell value, for every type, through
// both doubles.
#include "test_values.h"
#include "zwrt_controls.h"

#include <gtest/gtest.h>

using namespace numtest;

namespace {

// Converts there and back into a fresh value of the same size.
Value RoundTrip(const short* td, Value& value, size_t size, const short* backTd = nullptr)
{
    // The package lives only as long as this call. The returned value does not depend on it,
    // because its contents are plain bytes and engine handles.
    numradbl::Package package;
    externType* object = ZWToNumraType(td, value.Data(), Api(package));
    EXPECT_NE(object, nullptr);
    // A fresh Value is all zero, so each handle slot starts as null. If the first conversion
    // fails, the value goes back in that state and the caller's own checks fail as well.
    Value back(size);
    if (object) {
        // A different descriptor for the way back makes the library write the same object as
        // another array type.
        EXPECT_EQ(NumraToZWType(backTd ? backTd : td, back.Data(), object), 1);
    }
    EXPECT_TRUE(package.Faults().empty());
    return back;
}

} // namespace

// Each row is converted to a matrix object and back, then compared by dimensions and by elements.
// Two rows change the type on the way: complex into real turns 1+9i into 1, and real into complex
// turns 5 into 5+0i.
TEST(RoundTrip, ScalarsAndArrays)
{
    struct Case {
        const char* name;
        int type;
        int dims;
        HostHandle value;
        int backType; // -1: the same
        std::vector<int32_t> sizes;
        std::vector<Complex> elements;
    } cases[] = {
        {"real vector", kRealVector, 1, RealArray({3}, {1, 2, 3}), -1, {3}, {1, 2, 3}},
        {"complex vector", kComplexVector, 1, ComplexArray({2}, {{1, 2}, {3, 4}}), -1, {2}, {{1, 2}, {3, 4}}},
        {"1 x n", kRealMatrix, 2, RealArray({1, 3}, {1, 2, 3}), -1, {1, 3}, {1, 2, 3}},
        {"n x 1", kRealMatrix, 2, RealArray({3, 1}, {1, 2, 3}), -1, {3, 1}, {1, 2, 3}},
        {"empty", kRealMatrix, 2, RealArray({0, 0}, {}), -1, {0, 0}, {}},
        {"complex matrix", kComplexMatrix, 2, ComplexArray({2, 2}, {{1, -1}, {2, -2}, {3, -3}, {4, -4}}), -1,
         {2, 2}, {{1, -1}, {2, -2}, {3, -3}, {4, -4}}},
        {"complex into real", kComplexMatrix, 2, ComplexArray({1, 2}, {{1, 9}, {2, 9}}), kRealMatrix, {1, 2},
         {1, 2}},
        {"real into complex", kRealVector, 1, RealArray({2}, {5, 6}), kComplexVector, {2}, {5, 6}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An array value is just its 4-byte handle; the elements live in the block behind it.
        Value value(4);
        value.Put(0, c.value);
        int backType = c.backType < 0 ? c.type : c.backType;
        Value back = RoundTrip(LibraryTd(c.type), value, 4, LibraryTd(backType));
        HostHandle h = back.HandleAt(0);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(DimsOf(h, c.dims), c.sizes);
        // The reader must follow the type written back, not the one read, since a complex element
        // takes 16 bytes and a real one 8.
        if (backType == kComplexVector || backType == kComplexMatrix) {
            EXPECT_EQ(ComplexesOf(h, c.dims), c.elements);
        } else {
            std::vector<double> reals;
            for (Complex e : c.elements)
                reals.push_back(e.real());
            EXPECT_EQ(RealsOf(h, c.dims), reals);
        }
    }

    // Scalars lie in the value itself, without a handle: 8 bytes for a real, 16 for a complex with
    // the imaginary part at offset 8.
    Value real(8), complex(16);
    real.Put(0, -0.75);
    complex.Put(0, 1.25);
    complex.Put(8, -2.5);
    EXPECT_EQ(RoundTrip(LibraryTd(kRealScalar), real, 8).DoubleAt(0), -0.75);
    Value backComplex = RoundTrip(LibraryTd(kComplexScalar), complex, 16);
    EXPECT_EQ(backComplex.DoubleAt(0), 1.25);
    EXPECT_EQ(backComplex.DoubleAt(8), -2.5);
}

TEST(RoundTrip, StringsAndStringArrays)
{
    // TextOf reads a null handle as empty text, so the second case accepts either a null handle or
    // a block of length 0.
    for (std::string text : {"some text", ""}) {
        Value value(4);
        value.Put(0, Text(text));
        EXPECT_EQ(TextOf(RoundTrip(LibraryTd(kString), value, 4).HandleAt(0)), text);
    }
    Value texts(4);
    // The null element comes back as empty text, because a package string vector has a text at
    // that place.
    texts.Put(0, TextArray({"one", std::nullopt, "three"}));
    EXPECT_EQ(TextsOf(RoundTrip(LibraryTd(kStringArray), texts, 4).HandleAt(0)),
              (std::vector<std::string>{"one", "", "three"}));
    // Unlike an empty string, an empty array must come back as a real block with count 0, since
    // TextsOf follows the handle without a null check.
    Value empty(4);
    empty.Put(0, TextArray({}));
    EXPECT_EQ(TextsOf(RoundTrip(LibraryTd(kStringArray), empty, 4).HandleAt(0)), std::vector<std::string>{});
}

TEST(RoundTrip, Models)
{
    // The offsets are those of a packed cluster, which is why the sampling time, a double, sits at
    // 20. The slots at 0, 12 and 28 stay null, so the conversion has to work without them.
    Value ss(56);
    ss.Put(4, TextArray({"u1", "u2"}));
    ss.Put(8, TextArray({"y"}));
    ss.Put(20, 0.01);
    ss.Put(32, RealArray({2, 2}, {1, 2, 3, 4}));
    ss.Put(36, RealArray({2, 2}, {5, 6, 7, 8}));
    ss.Put(40, RealArray({1, 2}, {9, 10}));
    ss.Put(44, RealArray({1, 2}, {0, 0}));
    ss.Put(48, TextArray({"x1", "x2"}));
    Value ssBack = RoundTrip(LibraryTd(kStateSpace), ss, 56);
    EXPECT_EQ(TextsOf(ssBack.HandleAt(4)), (std::vector<std::string>{"u1", "u2"}));
    EXPECT_EQ(TextsOf(ssBack.HandleAt(8)), (std::vector<std::string>{"y"}));
    EXPECT_EQ(ssBack.DoubleAt(20), 0.01);
    // These are the four matrices A to D; shape and elements are compared apart, as 1 x 2 and 2 x
    // 1 hold the same elements.
    for (size_t at : {32, 36, 40, 44}) {
        EXPECT_EQ(DimsOf(ssBack.HandleAt(at), 2), DimsOf(ss.HandleAt(at), 2)) << at;
        EXPECT_EQ(RealsOf(ssBack.HandleAt(at), 2), RealsOf(ss.HandleAt(at), 2)) << at;
    }
    EXPECT_EQ(TextsOf(ssBack.HandleAt(48)), (std::vector<std::string>{"x1", "x2"}));
    // Nothing was put at 52 on the way in. The initial state is built by the library with one row
    // for each state name, so two names give 2 by 1.
    EXPECT_EQ(DimsOf(ssBack.HandleAt(52), 2), (std::vector<int32_t>{2, 1}));

    // Numerator at 0, denominator at 4 and the delay as a double at 8.
    Value tf(16);
    tf.Put(0, RealArray({2}, {1, 3}));
    tf.Put(4, RealArray({3}, {1, 2, 1}));
    tf.Put(8, 0.5);
    Value tfBack = RoundTrip(LibraryTd(kTransferFunction), tf, 16);
    EXPECT_EQ(RealsOf(tfBack.HandleAt(0), 1), (std::vector<double>{1, 3}));
    EXPECT_EQ(RealsOf(tfBack.HandleAt(4), 1), (std::vector<double>{1, 2, 1}));
    EXPECT_EQ(tfBack.DoubleAt(8), 0.0) << "the delay is not carried";

    // The gain travels as a plain double at 0, the roots as complex arrays at 8 and 12. The root
    // -1 stays complex although its imaginary part is 0.
    Value zpg(24);
    zpg.Put(0, 2.5);
    zpg.Put(8, ComplexArray({1}, {{-1, 0}}));
    zpg.Put(12, ComplexArray({2}, {{-2, 1}, {-2, -1}}));
    Value zpgBack = RoundTrip(LibraryTd(kZeroPoleGain), zpg, 24);
    EXPECT_EQ(zpgBack.DoubleAt(0), 2.5);
    EXPECT_EQ(ComplexesOf(zpgBack.HandleAt(8), 1), (std::vector<Complex>{{-1, 0}}));
    EXPECT_EQ(ComplexesOf(zpgBack.HandleAt(12), 1), (std::vector<Complex>{{-2, 1}, {-2, -1}}));
}
