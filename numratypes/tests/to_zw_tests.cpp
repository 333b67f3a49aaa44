// Package objects to Zorwell values, written into the engine double's handles.
#include "test_values.h"
#include "zwrt_controls.h"

#include <gtest/gtest.h>

using namespace numtest;
using numradbl::Package;

namespace {

// Fixture for the conversions that write package objects into host values, which return 1 on
// success and 0 on failure. The package builds the inputs and the engine double supplies the
// handle functions and counts their calls. Resetting the double before each test lets the exact
// call counts below start from a known state.
class ToZW : public ::testing::Test {
protected:
    Package package;
    EngineDouble engine{GetModuleHandleA(nullptr)};
    void SetUp() override { engine.Reset(); }
};

// The package builds its objects as numradbl structures, while the library takes them as et_
// types. These casts change only the pointer type, so they hold only while both declarations keep
// the same layout.
const et_matrix* M(numradbl::Matrix* m) { return reinterpret_cast<const et_matrix*>(m); }
const et_string* S(numradbl::String* s) { return reinterpret_cast<const et_string*>(s); }
// Passes the address of the handle variable, not the handle itself. The conversion stores a new
// handle through this pointer, which is how a null variable comes back filled although the
// parameter type is const char*.
const char* Slot(HostHandle& h) { return reinterpret_cast<const char*>(&h); }

} // namespace

TEST_F(ToZW, ScalarsTakeElementZero)
{
    // Room for one complex number, real part first. The 9s make an untouched half stand out from a
    // written 0.
    double value[2] = {9, 9};
    auto* data = reinterpret_cast<const char*>(value);
    // A real destination takes 3.5 from 3.5 + 1.5i; dropping the imaginary part does not count as
    // a failure.
    EXPECT_EQ(NumraToZWReal(data, M(package.MakeComplexMatrix(1, 1, {3.5}, {1.5}))), 1);
    EXPECT_EQ(value[0], 3.5);
    // A real matrix has no imaginary part to copy, so the complex conversion must write a 0 into
    // value[1] rather than leave the old content there.
    EXPECT_EQ(NumraToZWComplex(data, M(package.MakeMatrix(1, 1, {-2}))), 1);
    EXPECT_EQ(value[0], -2.0);
    EXPECT_EQ(value[1], 0.0);
    // Of the 1 x 2 matrix only element 0, 4 + 6i, is used; the 5 and 7 are ignored.
    EXPECT_EQ(NumraToZWComplex(data, M(package.MakeComplexMatrix(1, 2, {4, 5}, {6, 7}))), 1);
    EXPECT_EQ(value[1], 6.0);
    // A matrix without elements has no element 0: nothing is written.
    EXPECT_EQ(NumraToZWReal(data, M(package.MakeMatrix(0, 1, {}))), 0);
    EXPECT_EQ(NumraToZWComplex(data, nullptr), 0);
    // The 4 comes from the 1 x 2 conversion above, so neither failing call has written to the
    // buffer.
    EXPECT_EQ(value[0], 4.0);
}

TEST_F(ToZW, MatricesFillOrCreateTheArrayHandle)
{
    // The embedded table stops at two dimensions, so a 3-D descriptor has to be built here.
    Bytes real3d = Arr(3, Scalar(kDbl));
    // A 1-D destination takes its length from the row count alone: the 1 x 4 matrix yields one
    // element, the 4 x 1 matrix four. Dimensions beyond the second get size 1, so a 2 x 1 matrix
    // arrives as 2 x 1 x 1.
    struct Case {
        const char* name;
        const short* td;
        int dims;
        numradbl::Matrix* m;
        std::vector<int32_t> sizes;
        std::vector<Complex> elements; // real parts alone for real destinations
    } cases[] = {
        {"1 x 4 into 1-D", LibraryTd(kRealVector), 1, package.MakeMatrix(1, 4, {1, 2, 3, 4}), {1}, {1}},
        {"4 x 1 into 1-D", LibraryTd(kRealVector), 1, package.MakeMatrix(4, 1, {1, 2, 3, 4}), {4}, {1, 2, 3, 4}},
        {"real 2 x 2 into complex", LibraryTd(kComplexMatrix), 2, package.MakeMatrix(2, 2, {1, 2, 3, 4}), {2, 2},
         {1, 2, 3, 4}},
        {"complex into complex", LibraryTd(kComplexVector), 1, package.MakeComplexMatrix(2, 1, {1, 2}, {3, 4}),
         {2}, {{1, 3}, {2, 4}}},
        {"complex into real loses imaginary", LibraryTd(kRealMatrix), 2,
         package.MakeComplexMatrix(1, 2, {1, 2}, {3, 4}), {1, 2}, {1, 2}},
        {"empty", LibraryTd(kRealMatrix), 2, package.MakeMatrix(0, 3, {}), {0, 3}, {}},
        {"into 3-D: one page", Td(real3d), 3, package.MakeMatrix(2, 1, {5, 6}), {2, 1, 1}, {5, 6}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The low byte of the element code follows an 8-byte fixed part and 4 bytes per dimension:
        // byte 12 for 1-D, 16 for 2-D and 20 for 3-D. It decides whether the result is read back
        // as complex or real.
        bool complex = reinterpret_cast<const uint8_t*>(c.td)[8 + 4 * c.dims] == kCpx;
        HostHandle fresh = nullptr;
        HostHandle existing = RealArray({1}, {99});
        // Each case runs twice, once into a null handle and once into a one-element array holding
        // 99. Both must end with the same sizes and elements, so nothing of the old array may
        // survive.
        for (HostHandle* slot : {&fresh, &existing}) {
            HostHandle before = *slot;
            ASSERT_EQ(NumraToZWMatrix(c.td, Slot(*slot), M(c.m)), 1);
            ASSERT_NE(*slot, nullptr);
            if (before) {
                EXPECT_EQ(*slot, before) << "the handle is resized in place";
            }
            EXPECT_EQ(DimsOf(*slot, c.dims), c.sizes);
            if (complex) {
                EXPECT_EQ(ComplexesOf(*slot, c.dims), c.elements);
            } else {
                // The expected values are stored as complex for both kinds of destination; a real
                // one is compared with their real parts.
                std::vector<double> reals;
                for (Complex e : c.elements)
                    reals.push_back(e.real());
                EXPECT_EQ(RealsOf(*slot, c.dims), reals);
            }
        }
    }
    // Each of the 7 cases creates one handle for the null slot, and RealArray creates one for the
    // existing slot, which makes 14. A conversion that replaced an existing handle instead of
    // resizing it would raise this count.
    EXPECT_EQ(engine.CallCount("DSNewHandle"), 7 + 7 /* existing */);
    // Only the existing handles are resized, once per case; a new handle is not resized after its
    // creation.
    EXPECT_EQ(engine.CallCount("DSSetHSzClr"), 7);
}

TEST_F(ToZW, MatricesThatCannotBeWrittenLeaveTheValueAlone)
{
    // A 1-D destination would need 3 elements for the 3 rows, but 3 x 0 holds none. The 0 x 3
    // matrix of the previous test succeeds because its row count asks for nothing.
    numradbl::Matrix* noCols = package.MakeMatrix(3, 0, {});
    numradbl::Matrix* negative = package.MakeMatrix(1, 1, {1});
    // The fields are damaged after construction, so that the package builds an ordinary object
    // first and the conversion alone meets the bad value.
    negative->rows = -1;
    numradbl::Matrix* noPlane = package.MakeMatrix(2, 2, {1, 2, 3, 4});
    // The sizes still promise 4 elements, so the missing plane must be noticed before any copying
    // starts.
    noPlane->re = nullptr;
    Bytes strings = Arr(1, Str());
    struct Case {
        const char* name;
        const short* td;
        numradbl::Matrix* m;
    } cases[] = {
        {"rows beyond the elements", LibraryTd(kRealVector), noCols},
        {"negative rows", LibraryTd(kRealMatrix), negative},
        {"no plane", LibraryTd(kRealMatrix), noPlane},
        {"null matrix", LibraryTd(kRealMatrix), nullptr},
        {"string destination", Td(strings), package.MakeMatrix(1, 1, {1})},
        {"null descriptor", nullptr, package.MakeMatrix(1, 1, {1})},
    };
    // Taken before the loop: a handle that a failing conversion created and then abandoned would
    // leave the later count higher, even though the slot itself stays null.
    int32_t live = engine.LiveHandles();
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostHandle slot = nullptr;
        EXPECT_EQ(NumraToZWMatrix(c.td, Slot(slot), M(c.m)), 0);
        EXPECT_EQ(slot, nullptr);
    }
    EXPECT_EQ(engine.LiveHandles(), live);
}

TEST_F(ToZW, StringsCopyTheirBytesWithMoveBlock)
{
    for (std::string text : {"hello", ""}) {
        SCOPED_TRACE(text);
        // Restarts the call counts for each text, so the expected counts of 1 apply to a single
        // round.
        engine.Reset();
        HostHandle slot = nullptr;
        ASSERT_EQ(NumraToZWString(Slot(slot), S(package.MakeString(text))), 1);
        EXPECT_EQ(TextOf(slot), text);
        // A string handle points to a 32-bit length followed by the characters, without relying on
        // a terminator. For the empty text the handle still exists and its length is 0.
        EXPECT_EQ(*static_cast<int32_t*>(*slot), int32_t(text.size()));
        // One block move is expected for the empty text as well, so the copy is not skipped at
        // length 0.
        EXPECT_EQ(engine.CallCount("MoveBlock"), 1);
        // The second write goes into the handle made by the first and has to enlarge it, for
        // example from 5 to 11 characters. This is the single resize counted below; the first
        // write into a null handle adds none.
        ASSERT_EQ(NumraToZWString(Slot(slot), S(package.MakeString("longer text"))), 1);
        EXPECT_EQ(TextOf(slot), "longer text");
        EXPECT_EQ(engine.CallCount("DSSetHSzClr"), 1);
    }
    HostHandle slot = nullptr;
    EXPECT_EQ(NumraToZWString(Slot(slot), nullptr), 0);
}

TEST_F(ToZW, StringVectorsOfOneRowOrColumnBecomeStringArrays)
{
    // A null vector is a valid empty list and still gets an array handle, whereas a null string
    // fails in the test above. The 2 x 3 vector has no single direction to read along, so it is
    // refused and the slot stays null.
    struct Case {
        const char* name;
        numradbl::String* vector;
        int result;
        std::vector<std::string> texts;
    } cases[] = {
        {"null vector: empty array", nullptr, 1, {}},
        {"one row", package.MakeStringVector(1, 3, {"a", "", "ccc"}), 1, {"a", "", "ccc"}},
        {"one column", package.MakeStringVector(2, 1, {"x", "y"}), 1, {"x", "y"}},
        {"2 x 3", package.MakeStringVector(2, 3, {"1", "2", "3", "4", "5", "6"}), 0, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostHandle slot = nullptr;
        EXPECT_EQ(NumraToZWStringArray(LibraryTd(kStringArray), Slot(slot), S(c.vector)), c.result);
        if (c.result) {
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(TextsOf(slot), c.texts);
        } else {
            EXPECT_EQ(slot, nullptr);
        }
    }
    // Shrinking from three texts to two must replace both the count and the contents, with no old
    // text left at the end.
    HostHandle existing = TextArray({"old1", "old2", "old3"});
    ASSERT_EQ(NumraToZWStringArray(LibraryTd(kStringArray), Slot(existing), S(package.MakeStringVector(1, 2, {"n1", "n2"}))), 1);
    EXPECT_EQ(TextsOf(existing), (std::vector<std::string>{"n1", "n2"}));
}

TEST_F(ToZW, TypeDispatchesByDescriptorAndObjectKind)
{
    // The scalar cases need a buffer of their own: a double takes 8 bytes and a complex 16, more
    // than the 4 bytes that a handle occupies in these layouts.
    double scalar[2] = {0, 0};
    HostHandle slot = nullptr;
    char* data = reinterpret_cast<char*>(&slot);
    // All objects are passed as the same externType pointer, so the conversion has to recognise
    // the kind from the object itself before it reads any fields.
    auto* matrix = reinterpret_cast<const externType*>(package.MakeMatrix(1, 1, {1}));
    auto* text = reinterpret_cast<const externType*>(package.MakeString("t"));
    auto* vector = reinterpret_cast<const externType*>(package.MakeStringVector(1, 1, {"t"}));
    // The embedded model clusters have 7, 3 and 4 elements, so a cluster of 5 matches none of
    // them.
    Bytes five = Clu({Scalar(kDbl), Scalar(kDbl), Scalar(kDbl), Scalar(kDbl), Scalar(kDbl)});
    struct Case {
        const char* name;
        const short* td;
        char* data;
        const externType* object;
        int result;
    } cases[] = {
        {"double", LibraryTd(kRealScalar), reinterpret_cast<char*>(scalar), matrix, 1},
        {"complex", LibraryTd(kComplexScalar), reinterpret_cast<char*>(scalar), matrix, 1},
        {"double from a string", LibraryTd(kRealScalar), reinterpret_cast<char*>(scalar), text, 0},
        {"string from a matrix", LibraryTd(kString), data, matrix, 0},
        {"string", LibraryTd(kString), data, text, 1},
        {"matrix", LibraryTd(kRealMatrix), data, matrix, 1},
        {"string array", LibraryTd(kStringArray), data, vector, 1},
        {"string array from a matrix", LibraryTd(kStringArray), data, matrix, 0},
        {"state-space from a matrix", LibraryTd(kStateSpace), data, matrix, 0},
        {"cluster of 5", Td(five), data, matrix, 0},
        {"null object", LibraryTd(kRealScalar), data, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the handle left by an earlier successful case, which would otherwise look like a
        // write by a failing one.
        slot = nullptr;
        EXPECT_EQ(NumraToZWType(c.td, c.data, c.object), c.result);
        // Cases that write to the scalar buffer are left out, as they say nothing about the slot.
        if (!c.result && c.data == data) {
            EXPECT_EQ(slot, nullptr);
        }
    }
}

TEST_F(ToZW, ZeroPoleGainWritesTheRealPartOfTheGainProduct)
{
    // The gain is the real part of a times b, not of a quotient: i times i gives -1, where i
    // divided by i would give 1. For (3 + 2i)(0.5 + 4i) it is 3 x 0.5 - 2 x 4 = -6.5.
    struct Case {
        Complex a, b;
        double k;
    } cases[] = {{{2, 0}, {1, 0}, 2}, {{0, 1}, {0, 1}, -1}, {{3, 2}, {0.5, 4}, 1.5 - 8}};
    for (const Case& c : cases) {
        // The cluster holds the gain at 0, the zeros handle at 8, the poles handle at 12 and the
        // delay at 16. The delay starts at 7 to prove that the conversion writes the 0 itself.
        Value value(24);
        value.Put(16, 7.0);
        auto* zeros = package.MakeComplexMatrix(1, 1, {-1}, {0});
        auto* poles = package.MakeComplexMatrix(2, 1, {-2, -3}, {1, -1});
        auto* model = package.MakeZeroPole(package.MakeRootPolynomial(c.a.real(), c.a.imag(), zeros),
                                           package.MakeRootPolynomial(c.b.real(), c.b.imag(), poles));
        ASSERT_EQ(NumraToZWZeroPoleGain(LibraryTd(kZeroPoleGain), value.Data(),
                                        reinterpret_cast<const et_zero_pole*>(model)),
                  1);
        EXPECT_EQ(value.DoubleAt(0), c.k);
        EXPECT_EQ(value.DoubleAt(16), 0.0);
        // The separate planes {-2, -3} and {1, -1} are joined by position into -2 + i and -3 - i.
        EXPECT_EQ(ComplexesOf(value.HandleAt(12), 1), (std::vector<Complex>{{-2, 1}, {-3, -1}}));
    }
}

TEST_F(ToZW, TransferFunctionWhoseNumeratorFailsStillGetsZeroDelay)
{
    // Two handles at 0 and 4 are followed by the delay at 8. Its starting value of 3 shows that
    // the delay is written even though the call as a whole returns 0.
    Value value(16);
    value.Put(8, 3.0);
    auto* model = package.MakeNumDen(package.MakePolynomial(nullptr),
                                     package.MakePolynomial(package.MakeMatrix(2, 1, {1, 2})));
    EXPECT_EQ(NumraToZWTransferFunction(LibraryTd(kTransferFunction), value.Data(),
                                        reinterpret_cast<const et_num_den*>(model)),
              0);
    EXPECT_EQ(value.DoubleAt(8), 0.0);
    EXPECT_EQ(value.HandleAt(4), nullptr) << "the denominator follows only a written numerator";
}

TEST_F(ToZW, StateSpaceFillsEverySlot)
{
    // The 56 bytes are packed: five handles fill 0 to 19, so the sampling time starts at 20, not
    // on a multiple of 8. The notes handle follows at 28, A to D at 32 to 44, the state names at
    // 48 and the transport delay at 52.
    Value value(56);
    auto* model = package.MakeStateSpace(0.25, package.MakeMatrix(2, 2, {1, 2, 3, 4}),
                                         package.MakeMatrix(2, 1, {5, 6}), package.MakeMatrix(1, 2, {7, 8}),
                                         package.MakeMatrix(1, 1, {9}), package.MakeStringVector(1, 1, {"u"}),
                                         package.MakeStringVector(1, 3, {"y1", "y2", "y3"}),
                                         package.MakeStringVector(2, 1, {"x1", "x2"}));
    ASSERT_EQ(NumraToZWStateSpace(LibraryTd(kStateSpace), value.Data(),
                                  reinterpret_cast<const et_state_space*>(model)),
              1);
    EXPECT_EQ(TextOf(value.HandleAt(0)), "");
    // Reading the length through the handle also proves that the empty model name has a real
    // handle rather than a null one.
    EXPECT_EQ(*static_cast<int32_t*>(*value.HandleAt(0)), 0);
    EXPECT_EQ(TextsOf(value.HandleAt(4)), (std::vector<std::string>{"u"}));
    EXPECT_EQ(TextsOf(value.HandleAt(8)), (std::vector<std::string>{"y1", "y2", "y3"}));
    // The delay vectors get one zero per name: one for the single input, three for the outputs.
    EXPECT_EQ(RealsOf(value.HandleAt(12), 1), (std::vector<double>{0}));
    EXPECT_EQ(RealsOf(value.HandleAt(16), 1), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(value.DoubleAt(20), 0.25);
    EXPECT_EQ(TextOf(value.HandleAt(28)), "");
    EXPECT_EQ(RealsOf(value.HandleAt(32), 2), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(DimsOf(value.HandleAt(36), 2), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(RealsOf(value.HandleAt(44), 2), (std::vector<double>{9}));
    EXPECT_EQ(TextsOf(value.HandleAt(48)), (std::vector<std::string>{"x1", "x2"}));
    // The 3 can only come from the output names, as no matrix in this model has a side of 3.
    EXPECT_EQ(DimsOf(value.HandleAt(52), 2), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(RealsOf(value.HandleAt(52), 2), (std::vector<double>{0, 0, 0}));

    // A failing matrix skips the rest of the matrices and the state names,
    // but the transport delay is still written.
    Value second(56);
    // The matrices are written in the order A, B, C, D. With C missing, B at 36 is already
    // present, while D at 44 and the state names at 48 stay null.
    model->c = nullptr;
    EXPECT_EQ(NumraToZWStateSpace(LibraryTd(kStateSpace), second.Data(),
                                  reinterpret_cast<const et_state_space*>(model)),
              0);
    EXPECT_NE(second.HandleAt(36), nullptr);
    EXPECT_EQ(second.HandleAt(44), nullptr);
    EXPECT_EQ(second.HandleAt(48), nullptr);
    EXPECT_NE(second.HandleAt(52), nullptr);
}

TEST_F(ToZW, ModelDescriptorsAreWalkedByTheirSizeFields)
{
    // Laid out like the embedded state-space descriptor, with other labels
    // and complex matrices: the parts are found by walking, not by offset.
    Bytes names = Arr(1, Str());
    Bytes complexMatrix = Arr(2, Scalar(kCpx), "complex");
    // The longer or shorter labels move the later parts to other offsets than in the embedded
    // table, while the number and order of the elements stay the same. The value layout is still
    // 56 bytes, as labels take no room in it.
    Bytes td = Clu({Clu({Str("n"), names, names, Arr(1, Scalar(kDbl)), Arr(1, Scalar(kDbl)), Scalar(kDbl), Str()}),
                    complexMatrix, complexMatrix, complexMatrix, complexMatrix, names, Arr(2, Scalar(kDbl))});
    // The three null name vectors do not make the conversion fail; they count as empty lists.
    auto* model = package.MakeStateSpace(0.5, package.MakeMatrix(1, 1, {1}), package.MakeMatrix(1, 1, {2}),
                                         package.MakeMatrix(1, 1, {3}), package.MakeComplexMatrix(1, 1, {4}, {5}),
                                         nullptr, nullptr, nullptr);
    Value value(56);
    ASSERT_EQ(NumraToZWStateSpace(Td(td), value.Data(), reinterpret_cast<const et_state_space*>(model)), 1);
    // The destination's element type decides: the real A arrives as 1 + 0i in the complex matrix.
    EXPECT_EQ(ComplexesOf(value.HandleAt(32), 2), (std::vector<Complex>{{1, 0}}));
    EXPECT_EQ(ComplexesOf(value.HandleAt(44), 2), (std::vector<Complex>{{4, 5}}));

    // A cluster whose stated size ends inside its elements writes nothing.
    Bytes truncated = LibraryTdBytes(kStateSpace);
    // The size is a 16-bit field with the low byte first, so both bytes must change to turn 436
    // into 200. The first element, the properties cluster, runs from 6 to 226 and therefore
    // crosses the stated end.
    truncated[0] = 200;
    truncated[1] = 0;
    Value untouched(56);
    EXPECT_EQ(NumraToZWStateSpace(Td(truncated), untouched.Data(), reinterpret_cast<const et_state_space*>(model)),
              0);
    // Even the leading names must stay unwritten, so the descriptor has to be rejected before the
    // first handle is created.
    EXPECT_EQ(HandlesIn(LibraryTd(kStateSpace), untouched.Data()).size(), 0u);
}
