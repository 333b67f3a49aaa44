// Zorwell values to package objects, through the package double.
#include "test_values.h"

#include <gtest/gtest.h>

using namespace numtest;
using numradbl::Matrix;
using numradbl::Package;
using numradbl::String;

namespace {

// The test framework makes a new fixture for each test, so the object numbers in the log start
// again at M1, S1 and so on. Faults recorded by the package double fail the test at its end, even
// if the checks in the body passed.
class ToNumra : public ::testing::Test {
protected:
    Package package;
    // Initialised from package, so it has to be declared after it.
    const _NumraAPI* api = Api(package);

    void ExpectNoFaults() { EXPECT_TRUE(package.Faults().empty()) << package.Faults().front(); }
    void TearDown() override
    {
        if (!package.Faults().empty())
            ADD_FAILURE() << package.Faults().front();
    }
};

// Takes a reference because the converters want the address of the variable that holds the handle.
// With a parameter by value the result would point to a dead copy.
const char* Slot(HostHandle& h)
{
    return reinterpret_cast<const char*>(&h);
}

} // namespace

TEST_F(ToNumra, ScalarsBecomeOneByOneMatrices)
{
    // The real conversion reads the first double only, the complex one both.
    double value[2] = {2.5, -4.0};
    auto* real = As<Matrix>(ZWToNumraReal(reinterpret_cast<const char*>(value), api));
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->isReal, 1);
    EXPECT_EQ(real->re[0], 2.5);
    auto* complex = As<Matrix>(ZWToNumraComplex(reinterpret_cast<const char*>(value), api));
    ASSERT_NE(complex, nullptr);
    EXPECT_EQ(complex->re[0], 2.5);
    EXPECT_EQ(complex->im[0], -4.0);
    // One package call for each scalar, with rows, columns and isReal as arguments. The null cases
    // come after this check, so they have no part in it.
    EXPECT_EQ(package.Log(), (std::vector<std::string>{"newMatrix(1,1,1) -> M1", "newMatrix(1,1,0) -> M2"}));
    EXPECT_EQ(ZWToNumraReal(nullptr, api), nullptr);
    EXPECT_EQ(ZWToNumraComplex(nullptr, api), nullptr);
}

TEST_F(ToNumra, ArraysBecomeMatricesInStorageOrder)
{
    // The library's own table has arrays of one and two dimensions only, so the descriptor with
    // three is built here.
    Bytes real3d = Arr(3, Scalar(kDbl));
    // A vector of n becomes n x 1, and with two dimensions the first is the rows. The elements
    // keep their storage order, without a transpose: the 2 x 3 case expects 1 to 6 as stored. An
    // empty array keeps its shape, 0 x 3 or 0 x 1. With three dimensions only the first rows times
    // columns elements are taken, here 4 of 8.
    struct Case {
        const char* name;
        const short* td;
        HostHandle value;
        int rows, cols, isReal;
        std::vector<double> re, im;
    } cases[] = {
        {"1-D real of 3", LibraryTd(kRealVector), RealArray({3}, {1, 2, 3}), 3, 1, 1, {1, 2, 3}, {}},
        {"2-D complex 2 x 3", LibraryTd(kComplexMatrix),
         ComplexArray({2, 3}, {{1, -1}, {2, -2}, {3, -3}, {4, -4}, {5, -5}, {6, -6}}), 2, 3, 0,
         {1, 2, 3, 4, 5, 6}, {-1, -2, -3, -4, -5, -6}},
        {"1 x n", LibraryTd(kRealMatrix), RealArray({1, 4}, {1, 2, 3, 4}), 1, 4, 1, {1, 2, 3, 4}, {}},
        {"n x 1", LibraryTd(kRealMatrix), RealArray({4, 1}, {4, 3, 2, 1}), 4, 1, 1, {4, 3, 2, 1}, {}},
        {"empty 2-D", LibraryTd(kRealMatrix), RealArray({0, 3}, {}), 0, 3, 1, {}, {}},
        {"empty 1-D complex", LibraryTd(kComplexVector), ComplexArray({0}, {}), 0, 1, 0, {}, {}},
        {"3-D: the first page", Td(real3d), RealArray({2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8}), 2, 2, 1,
         {1, 2, 3, 4}, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* m = As<Matrix>(ZWToNumraMatrix(c.td, Slot(c.value), api));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->kind, numradbl::kMatrix);
        EXPECT_EQ(m->rows, c.rows);
        EXPECT_EQ(m->cols, c.cols);
        EXPECT_EQ(m->isReal, c.isReal);
        EXPECT_EQ(Plane(m->re, c.rows * c.cols), c.re);
        // The imaginary plane is compared only for complex matrices; for a real one it has no
        // elements to look at.
        if (!c.isReal) {
            EXPECT_EQ(Plane(m->im, c.rows * c.cols), c.im);
        }
        // The general entry must choose the same conversion from the descriptor and build an equal
        // matrix.
        auto* viaType = As<Matrix>(ZWToNumraType(c.td, Slot(c.value), api));
        ASSERT_NE(viaType, nullptr);
        EXPECT_EQ(Plane(viaType->re, c.rows * c.cols), c.re);
    }
}

TEST_F(ToNumra, ArraysThatCannotBeReadGiveNullWithoutCallingThePackage)
{
    Bytes stringElement = Arr(2, Str());
    Bytes noDims = Arr(0, Scalar(kDbl));
    Bytes real3d = Arr(3, Scalar(kDbl));
    Bytes truncated = Arr(2, Scalar(kDbl));
    // The full descriptor has 18 bytes and its element begins at 6 + 4 * 2 = 14, so a stated size
    // of 10 puts the element outside.
    truncated[0] = 10; // the stated size ends before the element
    // A sound value, so in the rows that use it the descriptor alone is the reason for the null
    // result.
    HostHandle good = RealArray({2, 2}, {1, 2, 3, 4});
    HostHandle null = nullptr;
    // In the overflow row 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32 bits and would pass
    // for an empty array if the product were not checked. In the row with dimensions 2, 2, 0 the
    // first page would need 4 elements, but the array holds none.
    struct Case {
        const char* name;
        const short* td;
        HostHandle value;
    } cases[] = {
        {"null handle", LibraryTd(kRealMatrix), null},
        {"negative dimension", LibraryTd(kRealMatrix), RealArray({-1, 2}, {})},
        {"overflowing dimensions", LibraryTd(kComplexMatrix), RealArray({0x10000, 0x10000}, {})},
        {"3-D with an empty page dimension", Td(real3d), RealArray({2, 2, 0}, {})},
        {"string elements", Td(stringElement), good},
        {"no dimensions", Td(noDims), good},
        {"element outside the stated size", Td(truncated), good},
        {"null descriptor", nullptr, good},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZWToNumraMatrix(c.td, Slot(c.value), api), nullptr);
    }
    EXPECT_EQ(ZWToNumraMatrix(LibraryTd(kRealMatrix), nullptr, api), nullptr);
    EXPECT_EQ(ZWToNumraMatrix(LibraryTd(kRealMatrix), Slot(good), nullptr), nullptr);
    // Each refusal happens before the first package call, so there is no half-built object left
    // behind.
    EXPECT_TRUE(package.Log().empty());
}

TEST_F(ToNumra, StringsBecomePackageStrings)
{
    // A null handle is a valid empty string here, unlike a null array handle, which gives no
    // object.
    struct Case {
        const char* name;
        HostHandle value;
        std::string text;
    } cases[] = {
        {"text", Text("hello"), "hello"},
        {"empty", Text(""), ""},
        {"null handle", nullptr, ""},
        {"embedded zero", Text(std::string("a\0b", 3)), std::string("a\0b", 3)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        package.ClearLog();
        auto* s = As<String>(ZWToNumraString(Slot(c.value), api));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->length, int(c.text.size()));
        // Compares one character more than the text, so that the terminator is covered as well.
        // The comparison goes by length, because the case with a zero inside would end early as a
        // C string.
        EXPECT_EQ(std::string(s->text, c.text.size() + 1), c.text + '\0');
        EXPECT_EQ(package.Log().front(), "newString(" + std::to_string(c.text.size()) + ") -> " + package.NameOf(s));
    }
    // Text builds a sound block, and the length word at its start is then overwritten with a
    // negative one.
    HostHandle negative = Text("abc");
    *static_cast<int32_t*>(*negative) = -3;
    EXPECT_EQ(ZWToNumraString(Slot(negative), api), nullptr);
}

TEST_F(ToNumra, StringArraysBecomeStringVectors)
{
    HostHandle value = TextArray({"a", std::nullopt, "xyz"});
    auto* v = As<String>(ZWToNumraStringArray(LibraryTd(kStringArray), Slot(value), api));
    ASSERT_NE(v, nullptr);
    // Only the product is checked, which leaves open whether the vector lies as a row or a column.
    ASSERT_EQ(v->rows * v->cols, 3);
    EXPECT_STREQ(v->texts[0], "a");
    EXPECT_STREQ(v->texts[1], "");
    EXPECT_STREQ(v->texts[2], "xyz");
    // The vector is made first. Then each element gets a temporary string that is released before
    // the next one is made, so at most one is alive at a time. The texts checked above are read
    // after those releases.
    EXPECT_EQ(package.Log(), (std::vector<std::string>{
                                 "newStringVector(3,1,0) -> V1", "newString(1) -> S1", "releaseString(S1)",
                                 "newString(0) -> S2", "releaseString(S2)", "newString(3) -> S3",
                                 "releaseString(S3)"}));

    Bytes twoD = Arr(2, Str());
    HostHandle null = nullptr;
    // The element handles start at byte 4, so the one at byte 8 belongs to "bad", whose length
    // becomes -1.
    HostHandle badElement = TextArray({"ok", "bad"});
    *static_cast<int32_t*>(**reinterpret_cast<HostHandle*>(static_cast<char*>(*badElement) + 8)) = -1;
    package.ClearLog();
    EXPECT_EQ(ZWToNumraStringArray(Td(twoD), Slot(value), api), nullptr);
    // The general entry must refuse a string array of two dimensions too, and not try it as a
    // matrix.
    EXPECT_EQ(ZWToNumraType(Td(twoD), Slot(value), api), nullptr);
    EXPECT_EQ(ZWToNumraStringArray(LibraryTd(kStringArray), Slot(null), api), nullptr);
    EXPECT_EQ(ZWToNumraStringArray(LibraryTd(kStringArray), Slot(badElement), api), nullptr);
    EXPECT_EQ(ZWToNumraStringArray(LibraryTd(kRealVector), Slot(value), api), nullptr);
    // The good element "ok" stands before the bad one, yet nothing is logged: the whole array is
    // checked before the package is called.
    EXPECT_TRUE(package.Log().empty());
}

TEST_F(ToNumra, TypeDispatchesByDescriptor)
{
    double scalar[2] = {1.5, 2.5};
    HostHandle text = Text("t"), texts = TextArray({"t"}), vector = RealArray({1}, {7});
    // An array whose elements are clusters has no package object, although the array itself is
    // well formed.
    Bytes clusters = Arr(1, Clu({Scalar(kDbl)}));
    Bytes five = Clu({Scalar(kDbl), Scalar(kDbl), Scalar(kDbl), Scalar(kDbl), Scalar(kDbl)});
    Bytes unknown = Scalar(0x03);
    // Room for the five doubles of the largest cluster below, 5 * 8 bytes.
    char wide[40] = {};
    struct Case {
        const char* name;
        const short* td;
        const char* data;
        int kind; // -1: null
    } cases[] = {
        {"double", LibraryTd(kRealScalar), reinterpret_cast<const char*>(scalar), numradbl::kMatrix},
        {"complex", LibraryTd(kComplexScalar), reinterpret_cast<const char*>(scalar), numradbl::kMatrix},
        {"string", LibraryTd(kString), Slot(text), numradbl::kString},
        {"string array", LibraryTd(kStringArray), Slot(texts), numradbl::kString},
        {"real vector", LibraryTd(kRealVector), Slot(vector), numradbl::kMatrix},
        {"array of clusters", Td(clusters), Slot(vector), -1},
        {"cluster of 5", Td(five), wide, -1},
        {"unknown code", Td(unknown), wide, -1},
        {"null descriptor", nullptr, wide, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        externType* object = ZWToNumraType(c.td, c.data, api);
        if (c.kind < 0) {
            EXPECT_EQ(object, nullptr);
        } else {
            ASSERT_NE(object, nullptr);
            // The value behind the returned pointer is the object's kind, so it can be read before
            // the object's type is known.
            EXPECT_EQ(int(*object), c.kind);
        }
    }
}

namespace {

struct StateSpaceValue {
    Value v{56};
    // Fills the slots the conversion does not use as well, such as the texts at 0 and 28 and the
    // array at 12, to show that they do no harm. The state names are a parameter because the tests
    // vary them, and the other slots stay the same.
    StateSpaceValue(HostHandle states)
    {
        v.Put(0, Text("model"));
        v.Put(4, TextArray({"u1", "u2"}));
        v.Put(8, TextArray({"y"}));
        v.Put(12, RealArray({2}, {0.5, 0.5}));
        v.Put(20, 0.125);
        v.Put(28, Text("notes"));
        v.Put(32, RealArray({2, 2}, {1, 2, 3, 4}));
        v.Put(36, RealArray({2, 2}, {5, 6, 7, 8}));
        v.Put(40, RealArray({1, 2}, {9, 10}));
        v.Put(44, RealArray({1, 2}, {11, 12}));
        v.Put(48, states);
        v.Put(52, RealArray({2, 1}, {0, 0}));
    }
};

} // namespace

TEST_F(ToNumra, StateSpaceModelsTakeMatricesNamesAndAZeroInitialState)
{
    StateSpaceValue model(TextArray({"x1", "x2"}));
    // The descriptor may be null here: a state-space cluster has fixed offsets, and only the
    // general entry needs a descriptor to choose by.
    auto* ss = As<numradbl::StateSpace>(ZWToNumraStateSpace(nullptr, model.v.Data(), api));
    ASSERT_NE(ss, nullptr);
    // The arguments are the sampling time, the matrices A to D, the initial state as M5, then the
    // input, output and state names.
    EXPECT_EQ(package.Log().back(), "newStateSpace(0.125,M1,M2,M3,M4,M5,V1,V2,V3) -> X1");
    EXPECT_EQ(Plane(ss->b->re, 4), (std::vector<double>{5, 6, 7, 8}));
    EXPECT_EQ(ss->c->rows, 1);
    EXPECT_EQ(ss->c->cols, 2);
    EXPECT_EQ(Plane(ss->x0->re, 2), (std::vector<double>{0, 0}));
    EXPECT_EQ(ss->x0->rows, 2);
    EXPECT_EQ(ss->x0->cols, 1);
    EXPECT_STREQ(ss->inputs->texts[1], "u2");
    EXPECT_STREQ(ss->outputs->texts[0], "y");
    EXPECT_STREQ(ss->states->texts[0], "x1");

    package.ClearLog();
    // An empty array of state names is accepted. A is still 2 x 2 and the cluster holds a 2 x 1
    // initial state, yet the result has 0 rows, so the rows follow the number of names.
    StateSpaceValue noStates(TextArray({}));
    ss = As<numradbl::StateSpace>(ZWToNumraType(LibraryTd(kStateSpace), noStates.v.Data(), api));
    ASSERT_NE(ss, nullptr);
    EXPECT_EQ(ss->x0->rows, 0);
    EXPECT_EQ(ss->x0->cols, 1);

    // The three name arrays are required: a null handle stops the model, where an empty array does
    // not.
    for (size_t nulled : {4, 8, 48}) {
        SCOPED_TRACE(nulled);
        StateSpaceValue missing(TextArray({"x1"}));
        missing.v.Put(nulled, HostHandle(nullptr));
        package.ClearLog();
        EXPECT_EQ(ZWToNumraStateSpace(nullptr, missing.v.Data(), api), nullptr);
        // Other objects may have been made before the missing array was noticed, so the test rules
        // out only the final call instead of asking for an empty log.
        for (const std::string& line : package.Log())
            EXPECT_EQ(line.find("newStateSpace"), std::string::npos);
    }
}

TEST_F(ToNumra, TransferFunctionsTakeTwoPolynomialsInX)
{
    Value tf(16);
    tf.Put(0, RealArray({2}, {1, 2}));
    tf.Put(4, RealArray({3}, {1, 0, 4}));
    tf.Put(8, 0.5);
    auto* nd = As<numradbl::NumDen>(ZWToNumraTransferFunction(nullptr, tf.Data(), api));
    ASSERT_NE(nd, nullptr);
    // The order matters, since the numbers in the names come from it. The zero gain matrix and
    // three empty texts are made first, then for each polynomial its variable text and its
    // coefficients. The gains have 2 rows, as M1 shows, whatever the number of coefficients.
    EXPECT_EQ(package.Log(), (std::vector<std::string>{
                                 "newMatrix(2,1,1) -> M1", "newString(0) -> S1", "newString(0) -> S2",
                                 "newString(0) -> S3", "newString(1) -> S4", "newMatrix(2,1,1) -> M2",
                                 "newPolynomial(S4,M2) -> P1", "newString(1) -> S5", "newMatrix(3,1,1) -> M3",
                                 "newPolynomial(S5,M3) -> P2", "newNumDen(0,0,P1,P2,M1,S1,S2,S3) -> N1"}));
    EXPECT_STREQ(nd->numerator->variable->text, "x");
    EXPECT_EQ(Plane(nd->denominator->coefficients->re, 3), (std::vector<double>{1, 0, 4}));
    EXPECT_EQ(Plane(nd->gains->re, 2), (std::vector<double>{0, 0}));
    EXPECT_STREQ(nd->texts[2]->text, "");

    for (size_t nulled : {0, 4}) {
        // The copy has its own slots but shares the handles, so setting one slot to null leaves tf
        // intact for the next round.
        Value missing = tf;
        missing.Put(nulled, HostHandle(nullptr));
        package.ClearLog();
        EXPECT_EQ(ZWToNumraTransferFunction(nullptr, missing.Data(), api), nullptr);
        // Both handles are checked before anything is made, even when only the denominator is
        // missing.
        EXPECT_TRUE(package.Log().empty());
    }
}

TEST_F(ToNumra, ZeroPoleGainModelsCarryTheGainInTheNumerator)
{
    Value zpg(24);
    zpg.Put(0, 2.5);
    zpg.Put(8, ComplexArray({1}, {{-1, 0}}));
    zpg.Put(12, ComplexArray({2}, {{-2, 1}, {-2, -1}}));
    auto* model = As<numradbl::ZeroPole>(ZWToNumraType(LibraryTd(kZeroPoleGain), zpg.Data(), api));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->kind, numradbl::kZeroPole);
    // The model's gain goes to the numerator as a real number, and the denominator gets the
    // neutral 1 + 0i, so the quotient keeps the gain 2.5.
    EXPECT_EQ(model->numerator->gainRe, 2.5);
    EXPECT_EQ(model->numerator->gainIm, 0.0);
    EXPECT_EQ(model->denominator->gainRe, 1.0);
    EXPECT_EQ(model->denominator->gainIm, 0.0);
    // The two poles -2+i and -2-i are split into planes, which leaves 1 and -1 as the imaginary
    // parts in stored order.
    EXPECT_EQ(Plane(model->denominator->roots->im, 2), (std::vector<double>{1, -1}));
    EXPECT_EQ(package.Log().back(), "newZeroPole(0,0,R1,R2,M1,S1,S2,S3) -> Z1");

    // Done last because it changes the shared value. The numerator's roots are still there, so the
    // missing denominator alone causes the null result.
    zpg.Put(12, HostHandle(nullptr));
    EXPECT_EQ(ZWToNumraZeroPoleGain(nullptr, zpg.Data(), api), nullptr);
}
