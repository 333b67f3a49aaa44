// The library that the view tests open, and the checks after each test:
// no archive, engine block or archive lock left behind.
#pragma once

#include "archive_controls.h"
#include "archive_fixture.h"
#include "shell_client.h"
#include "test_files.h"
#include "view_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shelltest {

// Six entries: a top-level one, a template, a hidden one without a date, a
// run-time menu with no type icon, and sizes around the kilobyte.
inline std::vector<FixtureEntry> ViewLibrary()
{
    uint32_t when = EngineSeconds(2004, 3, 1, 10, 30, 0);
    return {{"beta.vi", std::string(1024, 'b'), 0, when},   {"alpha.vi", std::string(1, 'a'), 0, when},
            {"top.vi", std::string(1536, 't'), 0x10, when}, {"zeta.vit", std::string(1025, 'z'), 0, when},
            {"hidden.ctl", "", 0x04, 0},                    {"menu.rtm", std::string(3000, 'm'), 0x02, when}};
}

// True when another thread can list a library: no walk kept the archive lock.
bool ArchiveLockIsFree(const ShellExtension& shell, const std::string& library);

class LibraryViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(shell_.Module(), nullptr);
        WriteArchive(library_, ViewLibrary());
    }
    void TearDown() override
    {
        host_.Close();
        SetFileAttributesA(library_.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(EngineLeftovers(shell_.Engine()), "");
        EXPECT_TRUE(ArchiveLockIsFree(shell_, library_));
    }
    // The entries of the library file, in directory order.
    std::vector<std::string> ArchiveNames() const { return EntryNames(library_); }
    uint32_t FlagsOf(const std::string& name) const { return EntryFlags(library_, name); }

    ShellExtension shell_;
    TempFolder temp_{"view"};
    std::string library_ = temp_ / "lib.zar";
    ViewHost host_{shell_};
};

} // namespace shelltest
