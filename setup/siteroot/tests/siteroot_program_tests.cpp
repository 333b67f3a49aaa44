// siteroot run with real arguments; its output and the file it writes are
// compared byte for byte.
#include "setup_testing.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using setuptest::Exists;
using setuptest::ReadBytes;
using setuptest::RunProgram;

// Runs siteroot with the arguments behind its name in the folder cwd.
setuptest::ProgramRun Siteroot(const std::string& arguments, const std::string& cwd)
{
    // The program name is always the first word, and no space follows it when there are no
    // arguments.
    return RunProgram("siteroot.exe", arguments.empty() ? "siteroot.exe" : "siteroot.exe " + arguments, cwd);
}

class SiterootProgram : public ::testing::Test {
protected:
    // Gives a path below the folder that most of these tests also pass to siteroot as its working
    // folder.
    std::string In(const std::string& relative) const { return work_.Path() + "\\" + relative; }
    setuptest::TempFolder work_;
};

TEST_F(SiterootProgram, WritesTheScriptIntoAFolderWithSpaces)
{
    const std::string site = "C:\\Program Files\\Site";
    // Remembers whether the test made the folder, because only then may it be removed at the end.
    const bool created = CreateDirectoryA(site.c_str(), nullptr) != FALSE;
    ASSERT_TRUE(created || Exists(site));
    // A stale, longer file is cut to the new line.
    ASSERT_TRUE(setuptest::WriteBytes(site + "\\globalvars.js", std::string(200, 'x')));

    // Two backslashes before the closing quote keep one in the argument.
    setuptest::ProgramRun run = Siteroot("first \"C:\\Program Files\\Site\\\\\" third", work_.Path());

    // The file is read and everything cleaned up before the first check of the run, since a failed
    // ASSERT leaves the test at once and would leave the folder behind.
    std::optional<std::string> script = ReadBytes(site + "\\globalvars.js");
    DeleteFileA((site + "\\globalvars.js").c_str());
    if (created)
        RemoveDirectoryA(site.c_str());

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    // The echoed lines end in "\r\n" because stdout is in text mode; the path of the file comes
    // last and has no line end.
    EXPECT_EQ(run.output, "siteroot.exe\r\nfirst\r\nC:\\Program Files\\Site\\\r\nthird\r\n"
                          "C:\\Program Files\\Site\\globalvars.js");
    EXPECT_EQ(script, "siteRoot=\"file:/C|/%50%72%6f%67%72%61%6d%20%46%69%6c%65%73/%53%69%74%65/\";\n");
}

TEST_F(SiterootProgram, WritesRelativeAndDriveOnlyFolders)
{
    struct Case {
        const char* folder;    // the second argument
        const char* createDirs[2]; // made below the working folder first, or null
        const char* file;      // where the script lands, below the working folder
        const char* script;
    };
    // "C:" has no backslash, so the file lands in the current folder of drive C, which requires
    // the temporary folder to be on that drive. In the last case ';' and '\'' stand before the
    // first slash and are still encoded, as "%3b" and "%27".
    const Case cases[] = {
        {"C:", {nullptr, nullptr}, "globalvars.js", "siteRoot=\"file:/C|\";\n"},
        {"sub\\dir\\", {"sub", "sub\\dir"}, "sub\\dir\\globalvars.js", "siteRoot=\"file:/sub/%64%69%72/\";\n"},
        {"a;b'c\\", {"a;b'c", nullptr}, "a;b'c\\globalvars.js", "siteRoot=\"file:/a%3bb%27c/\";\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        setuptest::TempFolder work;
        // Parents come first in the list, because CreateDirectoryA makes one level at a time.
        for (const char* dir : {c.createDirs[0], c.createDirs[1]}) {
            if (dir) {
                ASSERT_TRUE(CreateDirectoryA((work.Path() + "\\" + dir).c_str(), nullptr)) << dir;
            }
        }
        // The folder is passed without quotes, so the cases must not contain spaces.
        setuptest::ProgramRun run = Siteroot(std::string("1 ") + c.folder + " 3", work.Path());
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.output, std::string("siteroot.exe\r\n1\r\n") + c.folder + "\r\n3\r\n" + c.folder +
                                  "globalvars.js");
        EXPECT_EQ(ReadBytes(work.Path() + "\\" + c.file), c.script);
    }
}

TEST_F(SiterootProgram, EchoesWhatItHasAndWritesNothingWithoutAllArguments)
{
    ASSERT_TRUE(CreateDirectoryA(In("sub").c_str(), nullptr));
    // In the first three cases argc is too small and the program ends after the echo. The last one
    // has all three arguments, so the file name is printed, but the empty folder text stops it
    // before a file is opened.
    const std::pair<const char*, const char*> cases[] = {
        {"", "siteroot.exe\r\n"},
        {"one", "siteroot.exe\r\none\r\n"},
        {"one sub\\", "siteroot.exe\r\none\r\nsub\\\r\n"},
        {"one \"\" three", "siteroot.exe\r\none\r\n\r\nthree\r\nglobalvars.js"}, // empty folder text
    };
    for (auto [arguments, output] : cases) {
        SCOPED_TRACE(arguments);
        setuptest::ProgramRun run = Siteroot(arguments, work_.Path());
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.output, output);
        // Checks both places a file could land in: the working folder for the empty text, and
        // "sub" for the two-argument case.
        EXPECT_FALSE(Exists(In("globalvars.js")));
        EXPECT_FALSE(Exists(In("sub\\globalvars.js")));
    }
}

TEST_F(SiterootProgram, IgnoresArgumentsBeyondTheThird)
{
    ASSERT_TRUE(CreateDirectoryA(In("sub").c_str(), nullptr));
    // "d" and "e" are argv[4] and argv[5]; they are neither echoed nor used.
    setuptest::ProgramRun run = Siteroot("a sub\\ c d e", work_.Path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.output, "siteroot.exe\r\na\r\nsub\\\r\nc\r\nsub\\globalvars.js");
    EXPECT_EQ(ReadBytes(In("sub\\globalvars.js")), "siteRoot=\"file:/sub/\";\n");
}

TEST_F(SiterootProgram, MissingFolderWritesNoFileAndStillEndsWithZero)
{
    setuptest::ProgramRun run = Siteroot("a missing\\ c", work_.Path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    // The output is the same as for a successful run, because the path is printed before the file
    // is opened. Opening it for writing does not create the missing folder.
    EXPECT_EQ(run.output, "siteroot.exe\r\na\r\nmissing\\\r\nc\r\nmissing\\globalvars.js");
    EXPECT_FALSE(Exists(In("missing")));
}

// Folder names in code page 932: U+8868 is 0x95 0x5C, U+793A is 0x8E 0xA6.
class Cp932SiterootProgram : public SiterootProgram {
protected:
    // A fatal failure in SetUp keeps the test body from running, so under another code page the
    // test fails here with the hint instead of with confusing byte differences.
    void SetUp() override { ASSERT_EQ(GetACP(), 932u) << "run with the locale ja_JP.UTF-8"; }

    std::wstring WideIn(const std::wstring& relative) const
    {
        // Widens byte by byte, which is right for ASCII alone. workPath_ must be set before the
        // first call.
        return std::wstring(workPath_.begin(), workPath_.end()) + L"\\" + relative;
    }
    std::string workPath_; // ASCII
};

TEST_F(Cp932SiterootProgram, EncodesEachByteOfDoubleByteCharacters)
{
    struct Case {
        const char* folder;
        const wchar_t* createDirs[2];
        const wchar_t* file;
        const char* script;
    };
    // The same two characters appear after a slash and before the first one: encoded as four bytes
    // in the first case, raw in the second. The byte 0x5C inside U+8868 must not turn into a slash
    // in either.
    const Case cases[] = {
        {"sub\\\x95\x5C\x8E\xA6\\", {L"sub", L"sub\\\u8868\u793A"}, L"sub\\\u8868\u793A\\globalvars.js",
         "siteRoot=\"file:/sub/%95%5c%8e%a6/\";\n"},
        {"\x95\x5C\x8E\xA6\\", {L"\u8868\u793A", nullptr}, L"\u8868\u793A\\globalvars.js",
         "siteRoot=\"file:/\x95\x5C\x8E\xA6/\";\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        setuptest::TempFolder work;
        workPath_ = work.Path();
        for (const wchar_t* dir : c.createDirs) {
            if (dir) {
                // Folders are created through the wide call, so the expected names do not depend
                // on a code page conversion, while siteroot gets them as ANSI bytes.
                ASSERT_TRUE(CreateDirectoryW(WideIn(dir).c_str(), nullptr)) << GetLastError();
            }
        }
        setuptest::ProgramRun run = Siteroot(std::string("x ") + c.folder + " z", work.Path());
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.output, std::string("siteroot.exe\r\nx\r\n") + c.folder + "\r\nz\r\n" + c.folder +
                                  "globalvars.js");
        EXPECT_EQ(ReadBytes(WideIn(c.file)), c.script);
    }
}

} // namespace
