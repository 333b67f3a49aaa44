// This program carries the engine services itself: with the version "7.1"
// the module binds against it and loads no engine file; with another
// version it searches and loads zwrt.dll.
#include "archive_fixture.h"
#include "shell_client.h"
#include "test_files.h"
#include "zwrt_controls.h"
#include "zwtest.h"

#include <gtest/gtest.h>

#ifdef OWN_VERSION
extern "C" {
__declspec(dllexport) const char* gZWRTVersion = OWN_VERSION;
}
#endif

using namespace shelltest;

TEST(ExecutableEngine, VersionDecidesWhetherTheExecutableIsTheEngine)
{
    ShellExtension shell;
    ASSERT_NE(shell.Module(), nullptr);
    TempFolder temp("exe");
    WriteArchive(temp / "e.zar", {{"a.vi", "1"}, {"b.vi", "2"}});
    ComPtr<IShellFolder> folder;
    ASSERT_TRUE(shell.OpenFolder(temp / "e.zar", folder));
    EXPECT_EQ(ItemNames(folder.p), (std::vector<std::wstring>{L"a.vi", L"b.vi"}));
    EngineDouble self(GetModuleHandleA(nullptr));
#ifdef OWN_VERSION
    EXPECT_NE(GetModuleHandleA("zwrt.dll"), nullptr);
    EXPECT_EQ(self.CallCount("OpenArchive"), 0);
#else
    EXPECT_EQ(GetModuleHandleA("zwrt.dll"), nullptr);
    EXPECT_EQ(self.CallCount("OpenArchive"), 1);
    EXPECT_EQ(self.CallCount("InitUIThreadClient"), 1);
#endif
}
