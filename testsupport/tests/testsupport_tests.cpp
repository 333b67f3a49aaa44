// The test support itself: children, their debugger output and exit codes,
// and the export-table reader on good and broken images.
#include "pe_exports.h"
#include "zwtest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

// Runs in the child. The second text has no newline, which shows that calls are kept apart by
// event and not by line.
ZW_SCENARIO(WritesToTheDebugger)
{
    OutputDebugStringA("first line\n");
    OutputDebugStringA("second");
    return 7;
}

TEST(ChildProcess, ScenarioExitCodeAndDebuggerOutputReachTheParent)
{
    auto child = zwtest::ChildProcess::Scenario("WritesToTheDebugger", {.captureDebugOutput = true});
    ASSERT_TRUE(child->Started());
    // Wait comes before DebugOutput because it joins the debugger thread, after which the list is
    // complete.
    EXPECT_EQ(child->Wait(), 7u);
    EXPECT_EQ(child->DebugOutput(), (std::vector<std::string>{"first line\n", "second"}));
}

// The child finds no function under this name, and RunScenarioFromCommandLine answers 97, which
// differs from the -1 of a timeout.
TEST(ChildProcess, UnknownScenarioEndsWithItsOwnCode)
{
    EXPECT_EQ(zwtest::RunScenario("NoSuchScenario"), 97);
}

TEST(PeExports, ReadsTheExportsOfABuiltModule)
{
    auto exports = zwtest::ReadPeExports(zwtest::ExeDir() + "\\zwbindprobe.dll");
    ASSERT_TRUE(exports);
    std::vector<std::string> names;
    for (const auto& e : *exports) {
        names.push_back(e.name);
        EXPECT_NE(e.rva, 0u);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ProbeEntry", "ProbeRecord", "SetZWRTModule"}));
    // ProbeEntry is expected with ordinal 0, so its real ordinal is not compared. Missing names
    // come first, then the unexpected ones sorted by name.
    EXPECT_EQ(zwtest::CompareExports(zwtest::ExeDir() + "\\zwbindprobe.dll", {{"ProbeEntry"}, {"Extra"}}),
              "missing: Extra\nunexpected: ProbeRecord @2\nunexpected: SetZWRTModule @3\n");
}

TEST(PeExports, BrokenImagesAreRefusedNotOverread)
{
    std::ifstream in(zwtest::ExeDir() + "\\zwbindprobe.dll", std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(image.size(), 1024u);
    EXPECT_FALSE(zwtest::ParsePeExports({}));
    // 100 bytes still hold the 64-byte header with its magic, so a later check has to refuse this
    // image.
    EXPECT_FALSE(zwtest::ParsePeExports(std::vector<uint8_t>(image.begin(), image.begin() + 100)));
    auto badMagic = image;
    badMagic[0] = 'X';
    EXPECT_FALSE(zwtest::ParsePeExports(badMagic));
    auto farHeader = image;
    // Stored low byte first, this makes the header offset 0x7FFFFFFF, far past the end of the
    // image.
    farHeader[0x3C] = 0xFF, farHeader[0x3D] = 0xFF, farHeader[0x3E] = 0xFF, farHeader[0x3F] = 0x7F;
    EXPECT_FALSE(zwtest::ParsePeExports(farHeader));
    // Every truncation is either refused or read within the bytes given.
    for (size_t cut = 0; cut < image.size(); cut += 97)
        zwtest::ParsePeExports(std::vector<uint8_t>(image.begin(), image.begin() + cut));
}
