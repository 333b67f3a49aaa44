// Generators as a host uses them: the test generator DLL's generators work
// for a component of this host and write to streams that the host opens.
#include "recording_component.h"
#include "test_generator.h"
#include "zwtest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns a pointer into the integer type that arguments and answers are recorded in, so that
// pointers and ints can be compared in one list.
std::intptr_t P(const void* p)
{
    return reinterpret_cast<std::intptr_t>(p);
}

// Writable, because the operations take char*. The tests compare its address, not its text, so a
// forwarder that passed on a copy of the string would fail.
char kName[] = "name";

// One row per forwarding method of ZWModGen: how to call it, and what the component must see as a
// result.
struct Forwarder {
    const char* operation;
    std::function<std::intptr_t(ZWModGen&)> call;
    std::vector<std::intptr_t> args; // as the component must receive them
    // False only for ChangeDecoratedName, which returns void; its lambda supplies a constant 0
    // that says nothing about the forwarder.
    bool hasResult = true;
};

// The arguments differ from row to row and within a row, so that a swapped or dropped one shows:
// RequestEnvironmentPort must arrive as 13, 14, -15 and the address of kName. Negative numbers and
// 0x7FFFFFFF check that sign and full int range survive.
const std::vector<Forwarder>& Forwarders()
{
    static const std::vector<Forwarder> table = {
        {"GetModName", [](ZWModGen& g) { return P(g.GetModName()); }, {}},
        {"GetDecoratedName", [](ZWModGen& g) { return P(g.GetDecoratedName()); }, {}},
        {"ChangeDecoratedName", [](ZWModGen& g) { g.ChangeDecoratedName(kName); return std::intptr_t(0); },
         {P(kName)}, false},
        {"GetResID", [](ZWModGen& g) { return std::intptr_t(g.GetResID()); }, {}},
        {"GetNumPorts", [](ZWModGen& g) { return std::intptr_t(g.GetNumPorts()); }, {}},
        {"GetZWPortNumber", [](ZWModGen& g) { return std::intptr_t(g.GetZWPortNumber(-3)); }, {-3}},
        {"GetPortName", [](ZWModGen& g) { return P(g.GetPortName(4)); }, {4}},
        {"GetPortConnection", [](ZWModGen& g) { return P(g.GetPortConnection(0x7FFFFFFF)); }, {0x7FFFFFFF}},
        {"GetPortDirection", [](ZWModGen& g) { return std::intptr_t(g.GetPortDirection(5)); }, {5}},
        {"GetPortWidth", [](ZWModGen& g) { return std::intptr_t(g.GetPortWidth(6)); }, {6}},
        {"GetNumFrames", [](ZWModGen& g) { return std::intptr_t(g.GetNumFrames()); }, {}},
        {"GetFrameData", [](ZWModGen& g) { return P(g.GetFrameData(7)); }, {7}},
        {"GetPortDataFromZWPortNumber", [](ZWModGen& g) { return P(g.GetPortDataFromZWPortNumber(-8)); }, {-8}},
        {"GetPortData", [](ZWModGen& g) { return P(g.GetPortData(9)); }, {9}},
        {"GetNumGenerics", [](ZWModGen& g) { return std::intptr_t(g.GetNumGenerics()); }, {}},
        {"GetGenericData", [](ZWModGen& g) { return P(g.GetGenericData(10)); }, {10}},
        {"RequestResource", [](ZWModGen& g) { return std::intptr_t(g.RequestResource(11, -12)); }, {11, -12}},
        {"RequestEnvironmentPort",
         [](ZWModGen& g) { return std::intptr_t(g.RequestEnvironmentPort(13, 14, -15, kName)); },
         {13, 14, -15, P(kName)}},
    };
    return table;
}

// Binds a fresh generator to a fresh component for each row, so that the log holds the calls of
// that one forwarder alone.
TEST(ZwModGenForwarders, PassArgumentsAndResultsUnchanged)
{
    // Keeps the table in step with the class: a forwarder added to ZWModGen needs a row here and a
    // new count.
    ASSERT_EQ(Forwarders().size(), 18u);
    int index = 0;
    for (const Forwarder& f : Forwarders()) {
        SCOPED_TRACE(f.operation);
        // Distinct answers per operation, negative ones included.
        ++index;
        // Odd rows get a positive answer and even rows a negative one: row 1 expects 0x5A5A0001,
        // row 2 -0x5A5A0000 + 2. Both fit in 32 bits, so an int result loses nothing. As pointers
        // these values refer to no object, so they may be compared but not dereferenced.
        const std::intptr_t answer = (index % 2 ? 0x5A5A0000 : -0x5A5A0000) + index;
        RecordingComponent component(answer);
        // Declared after the component and so destroyed before it; the generator's pointer to the
        // component stays valid for its whole life.
        std::unique_ptr<ZWModGen> generator(NewBareGenerator(&component));
        const std::intptr_t result = f.call(*generator);
        // The log must hold exactly one entry, so a forwarder that asked twice or called a second
        // operation would fail too.
        EXPECT_EQ(component.calls, (std::vector<ComponentCall>{{f.operation, f.args}}));
        if (f.hasResult) {
            EXPECT_EQ(result, answer);
        }
    }
}

// Runs the same table on a generator that has no component, where pointer results must be null and
// int results 0.
TEST(ZwModGenForwarders, AnswerNullOrZeroWithoutComponent)
{
    std::unique_ptr<ZWModGen> generator(NewUnboundGenerator());
    for (const Forwarder& f : Forwarders()) {
        SCOPED_TRACE(f.operation);
        // For ChangeDecoratedName the 0 comes from the lambda, so this row only shows that the
        // call returns.
        EXPECT_EQ(f.call(*generator), 0);
    }
    // The same rule for an object of the base class itself, built by its default constructor.
    ZWModGen direct;
    EXPECT_EQ(direct.GetModName(), nullptr);
    EXPECT_EQ(direct.RequestEnvironmentPort(1, 2, 3, kName), 0);
}

// A file in the temporary folder, removed with the object.
class TempFile {
public:
    // Only chooses a path; the file comes into being when a stream opens it. The process id
    // separates test processes that run at the same time and the counter separates objects within
    // one, giving names such as zwmodgen_1234_1.txt. GetTempPathA ends its result with a
    // backslash, so none is added.
    TempFile()
    {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        static int counter = 0;
        path_ = std::string(dir) + "zwmodgen_" + std::to_string(GetCurrentProcessId()) + "_" +
                std::to_string(++counter) + ".txt";
    }
    // Windows refuses to delete a file that is still open through an ordinary stream, so streams
    // on this path must be closed before the object goes.
    ~TempFile() { DeleteFileA(path_.c_str()); }
    const std::string& Path() const { return path_; }

    // Reads the file through a handle of its own, so it sees what has reached the file and not
    // what a stream still buffers. Binary mode keeps line ends as they were written. A file that
    // cannot be opened gives an empty string, just as an empty file does.
    std::string Bytes() const
    {
        std::string bytes;
        if (FILE* f = std::fopen(path_.c_str(), "rb")) {
            char buffer[256];
            size_t n;
            // With an element size of 1, fread returns a byte count: a file of 600 bytes gives
            // 256, 256, 88 and then 0, which ends the loop.
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                bytes.append(buffer, n);
            std::fclose(f);
        }
        return bytes;
    }

private:
    std::string path_;
};

using PrintOperation = int (ZWModGen::*)(std::ofstream&);

// Pairs an operation with the name that its notice must contain. A pointer to a virtual member
// still dispatches on the object, so calling through print reaches a generator's override where
// there is one.
struct PrintCase {
    const char* function;
    PrintOperation print;
};

const PrintCase kPrints[] = {
    {"ModPrintDeclaration", &ZWModGen::ModPrintDeclaration},
    {"ModPrintInstantiation", &ZWModGen::ModPrintInstantiation},
    {"ModPrintImplementation", &ZWModGen::ModPrintImplementation},
};

// Runs one print operation into a fresh binary file; gives the result and
// what the file held before the stream was closed and after.
struct Printed {
    int result;
    // Whether the operation left the stream open and without error, as a caller that goes on
    // writing to it needs.
    bool openAfterward;
    // Stays empty as long as the operation neither flushes the stream nor writes more than its
    // buffer holds.
    std::string beforeClose;
    std::string written;
};

// The file is read twice around the close: the first reading shows whether the operation flushed,
// the second gives the complete text. The TempFile is declared before the stream, so the stream is
// gone when the file is deleted.
Printed Print(ZWModGen& generator, PrintOperation print)
{
    TempFile file;
    // Without the binary flag Windows would write "\n" as "\r\n", and the byte comparisons in the
    // tests would fail.
    std::ofstream out(file.Path(), std::ios::out | std::ios::binary);
    Printed printed{};
    printed.result = (generator.*print)(out);
    printed.openAfterward = out.is_open() && out.good();
    printed.beforeClose = file.Bytes();
    out.close();
    printed.written = file.Bytes();
    return printed;
}

// Runs three kinds of generator through three print operations, nine cases in all. A component
// that returns a null name must lead to the same UNNAMED text as no component.
TEST(ZwModGenNotices, NameTheComponentAndTheMissingFunction)
{
    char moduleName[] = "Counter_8bit";
    struct Generator {
        const char* label;
        std::function<std::intptr_t()> answer; // the component's GetModName
        bool bound;
        std::string expectedName;
    };
    const Generator generators[] = {
        {"named component", [&] { return P(moduleName); }, true, "Counter_8bit"},
        {"component without name", [] { return std::intptr_t(0); }, true, "UNNAMED"},
        {"no component", [] { return std::intptr_t(0); }, false, "UNNAMED"},
    };
    for (const Generator& g : generators) {
        for (const PrintCase& c : kPrints) {
            SCOPED_TRACE(std::string(g.label) + ", " + c.function);
            // Built in the unbound case as well, but then not handed to the generator.
            RecordingComponent component(g.answer());
            std::unique_ptr<ZWModGen> generator(g.bound ? NewBareGenerator(&component) : NewUnboundGenerator());
            const Printed printed = Print(*generator, c.print);
            EXPECT_EQ(printed.result, -1);
            EXPECT_TRUE(printed.openAfterward);
            EXPECT_EQ(printed.beforeClose, "") << "the stream was flushed";
            // For example "UNNAMED: this module generator has not provided the function
            // ModPrintDeclaration." and a single line feed.
            EXPECT_EQ(printed.written, g.expectedName + ": this module generator has not provided the function " +
                                           c.function + ".\n");
            // The name must be asked for exactly once, even when the answer is null, and nothing
            // else may be asked.
            if (g.bound) {
                EXPECT_EQ(component.calls, (std::vector<ComponentCall>{{"GetModName", {}}}));
            }
        }
    }
}

// ModInfo must give -1 without consulting the component: the log stays empty, and the component's
// answer 5 does not turn up as the result.
TEST(ZwModGenNotices, ModInfoProvidesNothing)
{
    RecordingComponent component(5);
    std::unique_ptr<ZWModGen> bare(NewBareGenerator(&component));
    EXPECT_EQ(bare->ModInfo(), -1);
    std::unique_ptr<ZWModGen> unbound(NewUnboundGenerator());
    EXPECT_EQ(unbound->ModInfo(), -1);
    EXPECT_TRUE(component.calls.empty());
}

// Uses a generator that overrides ModInfo and ModPrintDeclaration but not ModPrintImplementation,
// which must still reach the base class and its notice.
TEST(ZwModGenNotices, OverridesReplaceOnlyTheirOwnOperations)
{
    char moduleName[] = "Mux";
    RecordingComponent component(P(moduleName));
    std::unique_ptr<ZWModGen> generator(NewDeclaringGenerator(&component));
    // The component gives one stored value to each operation, so where the generator expects a
    // number it gets the address of moduleName cut to int. The port count in the declaration below
    // is that same number.
    EXPECT_EQ(generator->ModInfo(), static_cast<int>(P(moduleName)));

    const Printed declaration = Print(*generator, &ZWModGen::ModPrintDeclaration);
    EXPECT_EQ(declaration.result, 0);
    EXPECT_EQ(declaration.written, "module Mux ports " + std::to_string(static_cast<int>(P(moduleName))) + "\n");

    const Printed implementation = Print(*generator, &ZWModGen::ModPrintImplementation);
    EXPECT_EQ(implementation.result, -1);
    EXPECT_EQ(implementation.written, "Mux: this module generator has not provided the function ModPrintImplementation.\n");
}

// The generator does not own its component: deleting the generator must run the derived destructor
// and leave the component able to answer.
TEST(ZwModGenLifetime, DestroyingTheGeneratorLeavesTheComponent)
{
    // Declared before the component, whose destructor writes to it at the end of the test.
    bool componentDestroyed = false;
    RecordingComponent component(21, &componentDestroyed);
    // The count runs on across tests, so only the difference is checked.
    const int before = GeneratorsDestroyed();
    ZWModGen* generator = NewBareGenerator(&component);
    delete generator; // through the base's virtual destructor
    EXPECT_EQ(GeneratorsDestroyed(), before + 1);
    EXPECT_FALSE(componentDestroyed);
    EXPECT_EQ(component.GetResID(), 21);
    EXPECT_EQ(component.calls, (std::vector<ComponentCall>{{"GetResID", {}}}));
}

// Copying and assigning a generator copy the pointer, not the component, so all three objects end
// up asking the same one.
TEST(ZwModGenLifetime, CopiesWorkForTheSameComponent)
{
    RecordingComponent component(33);
    std::unique_ptr<ZWModGen> generator(NewBareGenerator(&component));

    // Copies only the ZWModGen part of the generator, which is enough for the forwarders.
    ZWModGen copy(*generator);
    EXPECT_EQ(copy.GetNumPorts(), 33);

    RecordingComponent other(44);
    ZWModGen assigned(&other);
    EXPECT_EQ(&(assigned = *generator), &assigned);
    EXPECT_EQ(assigned.GetPortWidth(2), 33);

    // Both calls land in the one log in the order they were made, and the component that assigned
    // had before is never asked.
    EXPECT_EQ(component.calls, (std::vector<ComponentCall>{{"GetNumPorts", {}}, {"GetPortWidth", {2}}}));
    EXPECT_TRUE(other.calls.empty());
    EXPECT_EQ(generator->GetResID(), 33);
}

// Copying the base part must leave an implementer's own data alone. Assigning through the
// ZWComponent reference runs the base's non-virtual assignment, so first still answers 1 and not
// 2. The copy-constructed object has a log of its own, which is why first has one call and not
// two.
TEST(ZwComponentBase, CopyingCopiesNothing)
{
    RecordingComponent first(1), second(2);
    ZWComponent& base = first;
    EXPECT_EQ(&(base = second), &base);
    RecordingComponent copy(first); // through the base's copy constructor
    EXPECT_EQ(first.GetResID(), 1);
    EXPECT_EQ(copy.GetResID(), 1);
    EXPECT_EQ(first.calls.size(), 1u);
}

// The pure operations' slots in the library's table of ZWComponent lead to
// the runtime's handler for pure calls, which ends the process with abort.
ZW_SCENARIO(CallsPureSlotOfComponentTable)
{
    // Only finds a library that is already loaded; it does not load one.
    HMODULE library = GetModuleHandleA("zwmodgen.dll");
    ZW_REQUIRE(library != nullptr);
    // The exported symbol is data, not a function: the address found is that of the table itself,
    // which is then read as an array of pointers.
    auto table = reinterpret_cast<void* const*>(GetProcAddress(library, "_ZTV11ZWComponent"));
    ZW_REQUIRE(table != nullptr);
    // offset to top, type, two destructor entries, then GetModName.
    auto getModName = reinterpret_cast<char* (*)()>(table[4]);
    ZW_REQUIRE(getModName != nullptr);
    // Expected not to return. If it did, the scenario would end with 0, which the test below tells
    // apart from an abort.
    getModName();
    return 0;
}

// An abort would end the whole test run, so the call is made in a scenario. The Windows C
// runtime's abort ends a process with exit code 3, the value expected here.
TEST(ZwComponentBase, PureSlotsLeadToTheRuntimeHandler)
{
    EXPECT_EQ(zwtest::RunScenario("CallsPureSlotOfComponentTable"), 3);
}

} // namespace
