// Failures injected at every allocation: the package's constructors for
// conversions to package objects, the engine's handles for conversions to
// Zorwell values. Each gives the failure result, passes no missing object
// on to the package and leaves only live handles in the value.
#include "test_values.h"
#include "zwrt_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace numtest;
using numradbl::Package;

namespace {

struct ToNumraCase {
    const char* name;
    const short* td;
    std::function<void(Value&)> fill;
    size_t size;
};

// Every constructor call that passes on an object passes a made one.
void ExpectNoMissingArguments(const Package& package)
{
    for (const std::string& line : package.Log()) {
        std::string call = line.substr(0, line.find(" -> "));
        EXPECT_EQ(call.find("null"), std::string::npos) << line;
    }
}

} // namespace

TEST(PackageFailure, EveryAllocationStepGivesNull)
{
    const ToNumraCase cases[] = {
        {"real", LibraryTd(kRealScalar), [](Value& v) { v.Put(0, 1.0); }, 8},
        {"matrix", LibraryTd(kComplexMatrix), [](Value& v) { v.Put(0, ComplexArray({1, 2}, {{1, 2}, {3, 4}})); }, 4},
        {"string", LibraryTd(kString), [](Value& v) { v.Put(0, Text("abc")); }, 4},
        {"string array", LibraryTd(kStringArray), [](Value& v) { v.Put(0, TextArray({"a", "b", "c"})); }, 4},
        {"state-space", LibraryTd(kStateSpace),
         [](Value& v) {
             v.Put(4, TextArray({"u"}));
             v.Put(8, TextArray({"y"}));
             for (size_t at : {32, 36, 40, 44})
                 v.Put(at, RealArray({1, 1}, {1}));
             v.Put(48, TextArray({"x"}));
         },
         56},
        {"transfer function", LibraryTd(kTransferFunction),
         [](Value& v) {
             v.Put(0, RealArray({1}, {1}));
             v.Put(4, RealArray({2}, {1, 1}));
         },
         16},
        {"zero-pole-gain", LibraryTd(kZeroPoleGain),
         [](Value& v) {
             v.Put(8, ComplexArray({1}, {{1, 0}}));
             v.Put(12, ComplexArray({1}, {{2, 0}}));
         },
         24},
    };
    for (const ToNumraCase& c : cases) {
        SCOPED_TRACE(c.name);
        Value value(c.size);
        c.fill(value);
        int steps;
        {
            Package package;
            ASSERT_NE(ZWToNumraType(c.td, value.Data(), Api(package)), nullptr);
            steps = package.Allocations();
        }
        for (int nth = 1; nth <= steps; ++nth) {
            SCOPED_TRACE(nth);
            Package package;
            package.FailAllocation(nth);
            EXPECT_EQ(ZWToNumraType(c.td, value.Data(), Api(package)), nullptr);
            EXPECT_TRUE(package.Faults().empty());
            ExpectNoMissingArguments(package);
        }
    }
}

namespace {

class EngineFailure : public ::testing::Test {
protected:
    Package package;
    EngineDouble engine{GetModuleHandleA(nullptr)};
    void SetUp() override { engine.Reset(); }

    // Every handle in the value is live, and the value holds every handle
    // made since `live` was taken (none is lost).
    void ExpectOnlyLiveHandles(const short* td, const char* data, int32_t live)
    {
        std::vector<HostHandle> held = HandlesIn(td, data);
        std::set<HostHandle> distinct(held.begin(), held.end());
        EXPECT_EQ(distinct.size(), held.size());
        for (HostHandle h : held)
            EXPECT_EQ(DSCheckHandle(h), 0);
        EXPECT_EQ(engine.LiveHandles() - live, int32_t(held.size()));
    }
};

} // namespace

// Conversions into a value whose slots are empty, with the n-th new
// handle failing; `fatal` tells for each DSNewHandle call, in order,
// whether its failure fails the conversion.
TEST_F(EngineFailure, EveryNewHandleStepIntoAnEmptyValue)
{
    auto* model = package.MakeStateSpace(
        1.0, package.MakeMatrix(1, 1, {1}), package.MakeMatrix(1, 1, {2}), package.MakeMatrix(1, 1, {3}),
        package.MakeMatrix(1, 1, {4}), package.MakeStringVector(1, 2, {"u1", "u2"}),
        package.MakeStringVector(1, 1, {"y"}), package.MakeStringVector(1, 1, {"x"}));
    auto* tf = package.MakeNumDen(package.MakePolynomial(package.MakeMatrix(1, 1, {1})),
                                  package.MakePolynomial(package.MakeMatrix(2, 1, {1, 2})));
    auto* zpg = package.MakeZeroPole(package.MakeRootPolynomial(2, 0, package.MakeComplexMatrix(1, 1, {1}, {0})),
                                     package.MakeRootPolynomial(1, 0, package.MakeComplexMatrix(1, 1, {2}, {0})));
    struct Case {
        const char* name;
        const short* td;
        const void* object;
        size_t size;
        std::vector<bool> fatal;
    } cases[] = {
        {"matrix", LibraryTd(kRealMatrix), package.MakeMatrix(2, 2, {1, 2, 3, 4}), 4, {true}},
        {"string", LibraryTd(kString), package.MakeString("abc"), 4, {true}},
        {"string array", LibraryTd(kStringArray), package.MakeStringVector(1, 3, {"a", "bb", "c"}), 4,
         {true, true, true, true}},
        // model name, inputs (outer, 2 texts), outputs (outer, 1 text), the two delay
        // arrays, notes, A to D, state names (outer, 1 text), transport delay
        {"state-space", LibraryTd(kStateSpace), model, 56,
         {false, true, true, true, true, true, false, false, false, true, true, true, true, true, true, false}},
        {"transfer function", LibraryTd(kTransferFunction), tf, 16, {true, true}},
        {"zero-pole-gain", LibraryTd(kZeroPoleGain), zpg, 24, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t nth = 1; nth <= c.fatal.size() + 1; ++nth) {
            SCOPED_TRACE(nth);
            Value value(c.size);
            engine.Reset();
            int32_t live = engine.LiveHandles();
            engine.FailCall("DSNewHandle", int32_t(nth));
            int result = NumraToZWType(c.td, value.Data(), static_cast<const externType*>(c.object));
            EXPECT_EQ(engine.CallCount("DSNewHandle") >= int32_t(nth), nth <= c.fatal.size())
                << "the steps of the conversion";
            EXPECT_EQ(result, nth <= c.fatal.size() && c.fatal[nth - 1] ? 0 : 1);
            ExpectOnlyLiveHandles(c.td, value.Data(), live);
            engine.FailCall("DSNewHandle", 0);
        }
    }
}

TEST_F(EngineFailure, FailedResizeKeepsTheOldValue)
{
    HostHandle matrix = RealArray({1, 2}, {5, 6});
    HostHandle texts = TextArray({"old"});
    engine.FailCall("DSSetHSzClr", 1);
    EXPECT_EQ(NumraToZWMatrix(LibraryTd(kRealMatrix), reinterpret_cast<const char*>(&matrix),
                              reinterpret_cast<const et_matrix*>(package.MakeMatrix(3, 3, {}))),
              0);
    EXPECT_EQ(RealsOf(matrix, 2), (std::vector<double>{5, 6}));
    engine.FailCall("DSSetHSzClr", 1);
    EXPECT_EQ(NumraToZWStringArray(LibraryTd(kStringArray), reinterpret_cast<const char*>(&texts),
                                   reinterpret_cast<const et_string*>(package.MakeStringVector(1, 2, {"a", "b"}))),
              0);
    EXPECT_EQ(TextsOf(texts), (std::vector<std::string>{"old"}));
}
