// The item context menu as Explorer uses it: its items and their states,
// and the commands carried out on fixture archives, read back afterwards.
#include "archive_controls.h"
#include "archive_fixture.h"
#include "shell_client.h"
#include "test_files.h"
#include "zwrt_controls.h"
#include "zwtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

using namespace shelltest;

namespace {

// The first menu id handed to the extension. A menu id is this plus the command offset, so 5071 in
// the expected lists is the command invoked as 71.
constexpr UINT kFirst = 5000;

// The parent test and its child process both derive this path from the program's folder, which is
// how the case reaches the child.
std::string CaseFile() { return zwtest::ExeDir() + "\\context-menu-case.txt"; }

UINT State(HMENU menu, UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND); }

// Holds the context menu for a selection together with the folder it came from. Make must succeed
// before Invoke is used, because Invoke goes through the menu pointer unchecked.
struct Menu {
    ComPtr<IShellFolder> folder;
    ComPtr<IContextMenu> menu;
    bool Make(const ShellExtension& shell, const std::string& library, const std::vector<std::wstring>& names)
    {
        if (!shell.OpenFolder(library, folder))
            return false;
        // A name that the listing lacks makes the counts differ, and Make then fails instead of
        // testing a smaller selection.
        auto items = ItemsNamed(folder.p, names);
        HRESULT hr = items.size() == names.size()
                         ? folder->GetUIObjectOf(nullptr, UINT(items.size()), const_cast<LPCITEMIDLIST*>(items.data()),
                                                 IID_IContextMenu, nullptr, menu.OutVoid())
                         : E_FAIL;
        // The identifiers are freed on success and failure alike, so the menu object has to work
        // without the caller's copies.
        FreeItems(items);
        return SUCCEEDED(hr);
    }
    HRESULT Invoke(UINT offset)
    {
        CMINVOKECOMMANDINFO info = {sizeof info};
        // The verb is the bare offset from the first menu id, not the id itself: 71, not 5071.
        info.lpVerb = MAKEINTRESOURCEA(offset);
        return menu->InvokeCommand(&info);
    }
};

// Five entries with different extensions, since the menu's items and states depend on them. Flag
// 0x10 on top.vi is the one that command 73 toggles.
std::vector<FixtureEntry> Library()
{
    return {{"a.vi", "aaaa"}, {"top.vi", "tt", 0x10}, {"b.vit", "bb"}, {"c.ctl", "cc"}, {"d.rtm", "dd"}};
}

class ContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(shell_.Module(), nullptr);
        WriteArchive(library_, Library());
    }
    // Runs after the test body has released its menus and folders and while shell_ is still alive,
    // so whatever the engine still holds here was left behind by the extension.
    void TearDown() override { EXPECT_EQ(EngineLeftovers(shell_.Engine()), ""); }
    uint32_t FlagsOf(const std::string& name) { return EntryFlags(library_, name); }
    ShellExtension shell_;
    TempFolder temp_{"menu"};
    // Built from temp_, so it must stay declared after it.
    std::string library_ = temp_ / "lib.zar";
};

} // namespace

TEST_F(ContextMenuTest, ItemsAndStatesBySelection)
{
    const UINT kTemplate[] = {5008, 5001, 0, 5012, 5010, 0, 5071, 5072, 5073};
    const std::vector<UINT> withNew(std::begin(kTemplate), std::end(kTemplate));
    // The first id, 5008, is expected only for a selected template; the rest of the list is the
    // same for every selection.
    const std::vector<UINT> withoutNew(withNew.begin() + 1, withNew.end());
    struct Case {
        std::vector<std::wstring> selected;
        std::vector<UINT> ids;
        UINT defaultId;
        // MF_ENABLED and MF_UNCHECKED are both zero, so the first case demands that neither the
        // grayed nor the checked bit is set.
        UINT topLevelState;
    } cases[] = {
        {{L"a.vi"}, withoutNew, 5001, MF_ENABLED | MF_UNCHECKED},
        {{L"top.vi"}, withoutNew, 5001, MF_ENABLED | MF_CHECKED},
        {{L"b.vit"}, withNew, 5008, MF_GRAYED},
        {{L"a.vi", L"top.vi"}, withoutNew, 5001, MF_GRAYED},
        {{L"c.ctl"}, withoutNew, 5001, MF_GRAYED},
    };
    for (auto& c : cases) {
        Menu m;
        ASSERT_TRUE(m.Make(shell_, library_, c.selected));
        HMENU menu = CreatePopupMenu();
        HRESULT hr = m.menu->QueryContextMenu(menu, 0, kFirst, kFirst + 999, CMF_NORMAL);
        // The code in the result is the highest offset used plus one: 73 + 1 = 74. The caller uses
        // it to place the next extension's ids.
        EXPECT_EQ(hr, MAKE_HRESULT(SEVERITY_SUCCESS, 0, 74)) << Narrow(c.selected[0]);
        EXPECT_EQ(MenuIds(menu), c.ids) << Narrow(c.selected[0]);
        EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), c.defaultId) << Narrow(c.selected[0]);
        // The mask drops other state bits, which would otherwise break the comparison.
        EXPECT_EQ(State(menu, kFirst + 73) & (MF_GRAYED | MF_CHECKED), c.topLevelState) << Narrow(c.selected[0]);
        DestroyMenu(menu);
    }
}

TEST_F(ContextMenuTest, MergesAboveExistingItemsWithASeparator)
{
    Menu m;
    ASSERT_TRUE(m.Make(shell_, library_, {L"b.vit"}));
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, L"Properties");
    m.menu->QueryContextMenu(menu, 0, kFirst, kFirst + 999, CMF_NORMAL);
    // Zeros are separators. The last one divides the extension's items from id 1, which was in the
    // menu before.
    EXPECT_EQ(MenuIds(menu), (std::vector<UINT>{5008, 5001, 0, 5012, 5010, 0, 5071, 5072, 5073, 0, 1}));
    wchar_t text[64];
    GetMenuStringW(menu, kFirst + 12, text, 64, MF_BYCOMMAND);
    EXPECT_STREQ(text, L"Cut\tCtrl+X");
    DestroyMenu(menu);
}

TEST_F(ContextMenuTest, OnlyItsOwnCommandOffsetsAreCarriedOut)
{
    Menu m;
    ASSERT_TRUE(m.Make(shell_, library_, {L"a.vi"}));
    // Offsets 10, 12 and 72 do appear in the menu as 5010, 5012 and 5072, yet InvokeCommand
    // refuses them; 0 and 74 lie just outside the range in use.
    for (UINT offset : {0u, 10u, 12u, 72u, 74u})
        EXPECT_EQ(m.Invoke(offset), E_INVALIDARG) << offset;
    CMINVOKECOMMANDINFO info = {sizeof info};
    // A verb given as text is refused too, even though opening exists as offset 1.
    info.lpVerb = "open";
    EXPECT_EQ(m.menu->InvokeCommand(&info), E_INVALIDARG);
    void* out = nullptr;
    EXPECT_EQ(m.menu->GetCommandString(1, GCS_VERBA, nullptr, nullptr, 0), E_NOTIMPL);
    EXPECT_EQ(m.menu->QueryInterface(IID_IShellFolder, &out), E_NOINTERFACE);
}

TEST_F(ContextMenuTest, DeleteListThatCannotGrowRemovesNothingAndKeepsNoCopy)
{
    Menu m;
    ASSERT_TRUE(m.Make(shell_, library_, {L"a.vi"}));
    // The walk lists a.vi first, then fails to put its copy on the delete list.
    EngineDouble(shell_.Engine()).FailCall("HObjListInsert", 2);
    // The command reports S_OK in spite of the failure, so only the read-back below shows that
    // nothing was removed. No one answers a confirmation box here, so the command has to give up
    // before it asks.
    EXPECT_EQ(m.Invoke(71), S_OK);
    EngineDouble(shell_.Engine()).FailCall("HObjListInsert", 0);
    EXPECT_EQ(ReadArchive(library_).entries.size(), 5u);
}

TEST_F(ContextMenuTest, TopLevelTogglesOnlyViEntries)
{
    struct Case { std::wstring name; std::string entry; uint32_t after1, after2; } cases[] = {
        {L"a.vi", "a.vi", 0x10, 0}, {L"top.vi", "top.vi", 0, 0x10}, {L"c.ctl", "c.ctl", 0, 0}};
    // The same menu object is invoked twice, so the second call must go by the flag in the
    // library, not by one remembered from the first. For a.vi the flag goes 0, 0x10, 0; for c.ctl
    // the command succeeds and changes nothing.
    for (auto& c : cases) {
        Menu m;
        ASSERT_TRUE(m.Make(shell_, library_, {c.name}));
        EXPECT_EQ(m.Invoke(73), S_OK);
        EXPECT_EQ(FlagsOf(c.entry), c.after1) << c.entry;
        EXPECT_EQ(m.Invoke(73), S_OK);
        EXPECT_EQ(FlagsOf(c.entry), c.after2) << c.entry;
    }
    // Nothing else changed.
    auto entries = ReadArchive(library_).entries;
    // Each entry was toggled twice, so the library must be back at its initial flags.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].contents, "aaaa");
    EXPECT_EQ(entries[1].flags, 0x10u);
}

// Carries out one command of the case file: library, command, selected names.
// The archive lock keeps walks apart: while a deleting walk asks for its
// confirmation, a listing of the same library on another thread waits, and
// then sees the library as the deletion left it.
TEST_F(ContextMenuTest, ListingWaitsForADeletingWalkToEnd)
{
    ComPtr<IShellFolder> folder;
    ASSERT_TRUE(shell_.OpenFolder(library_, folder));
    Menu m;
    ASSERT_TRUE(m.Make(shell_, library_, {L"a.vi"}));
    // Invoke does not return until its box is answered, so it needs a thread of its own while this
    // one finds and presses the button.
    std::thread deleting([&] { EXPECT_EQ(m.Invoke(71), S_OK); });
    HWND box = zwtest::WaitForMessageBox(GetCurrentProcessId(), "Confirm Delete");
    if (!box) {
        // Joined before FAIL returns, because destroying a thread that is still joinable ends the
        // process.
        deleting.join();
        FAIL() << "no confirmation box";
    }
    std::vector<std::wstring> names;
    HANDLE listed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread listing([&] {
        names = ItemNames(folder.p);
        SetEvent(listed);
    });
    // The event must still be unset after half a second. A listing that did not wait for the walk
    // would normally be done by then.
    EXPECT_EQ(WaitForSingleObject(listed, 500), DWORD(WAIT_TIMEOUT)) << "listed while the deletion was under way";
    zwtest::PressButton(box, IDYES);
    deleting.join();
    // names belongs to the listing thread until this join, so it is read only afterwards.
    listing.join();
    CloseHandle(listed);
    // a.vi is missing, so the listing ran after the deletion and not on an earlier state of the
    // library.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"top.vi", L"b.vit", L"c.ctl", L"d.rtm"}));
}

// Runs in a child process, so its message box can be found by process id and answered from the
// parent while Invoke waits. The file holds the library path, the command offset and then one name
// on each line.
ZW_SCENARIO(InvokeFromCaseFile)
{
    std::istringstream in(ReadText(CaseFile()));
    std::string library, name;
    UINT command = 0;
    std::getline(in, library);
    in >> command;
    // Reading the number leaves its line end behind; it is dropped before the names are read by
    // line.
    in.ignore();
    std::vector<std::wstring> names;
    while (std::getline(in, name))
        if (!name.empty())
            names.push_back(Wide(name));
    ShellExtension shell;
    Menu m;
    ZW_REQUIRE(m.Make(shell, library, names));
    ZW_REQUIRE(m.Invoke(command) == S_OK);
    // The archive must be closed on every way out, after a refusal and a declined question as
    // well.
    ZW_REQUIRE(ArchiveDouble(shell.Engine()).OpenArchives() == 0);
    return 0;
}

namespace {

// One message box case: what is selected and invoked, the box expected, the button pressed and the
// library's state afterwards.
struct BoxCase {
    const char* name;
    UINT command;
    std::vector<std::string> selected;
    bool readOnly;
    const char* caption;
    const char* text;
    int answer;
    // Compared in directory order.
    std::vector<std::string> remaining;
    uint32_t topFlags; // flags of top.vi afterwards
};

class ContextMenuBox : public ::testing::TestWithParam<BoxCase> {};

const char kDeleteQuestion[] = "Are you sure you want to delete the selected file(s) permanently?";
const char kReadOnly[] = "Cannot modify a read-only file";
const std::vector<std::string> kAllNames = {"a.vi", "top.vi", "b.vit", "c.ctl", "d.rtm"};

} // namespace

TEST_P(ContextMenuBox, AsksOrRefusesThenActs)
{
    const BoxCase& c = GetParam();
    TempFolder temp("menubox");
    std::string library = temp / "lib.zar";
    WriteArchive(library, Library());
    // Set only after the library has been written, since a read-only file cannot be opened for
    // writing.
    if (c.readOnly)
        SetFileAttributesA(library.c_str(), FILE_ATTRIBUTE_READONLY);
    std::string caseText = library + "\n" + std::to_string(c.command) + "\n";
    for (auto& s : c.selected)
        caseText += s + "\n";
    // Must be complete before the child starts, because the child reads it at once.
    WriteText(CaseFile(), caseText);

    auto child = zwtest::ChildProcess::Scenario("InvokeFromCaseFile");
    HWND box = zwtest::WaitForMessageBox(child->Pid(), c.caption);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(zwtest::MessageBoxText(box), c.text);
    // A box with only an OK button would also close, so the presence of Yes shows that this is a
    // real question.
    if (c.answer == IDNO) {
        EXPECT_TRUE(zwtest::HasButton(box, IDYES));
    }
    zwtest::PressButton(box, c.answer);
    // The scenario returns 0 only when Invoke gave S_OK, so declining and the read-only refusal
    // both count as success for the caller.
    EXPECT_EQ(child->Wait(), 0u);
    // Windows does not delete a read-only file, so the attribute is taken off before the temporary
    // folder goes.
    SetFileAttributesA(library.c_str(), FILE_ATTRIBUTE_NORMAL);

    std::vector<std::string> names;
    // Stays 0 when top.vi is missing, which differs from the 0x10 that each case expects.
    uint32_t topFlags = 0;
    for (auto& e : ReadArchive(library).entries) {
        names.push_back(e.name);
        if (e.name == "top.vi")
            topFlags = e.flags;
    }
    EXPECT_EQ(names, c.remaining);
    EXPECT_EQ(topFlags, c.topFlags);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContextMenuBox,
    ::testing::Values(
        BoxCase{"DeleteConfirmed", 71, {"a.vi", "c.ctl"}, false, "Confirm Delete", kDeleteQuestion, IDYES,
                {"top.vi", "b.vit", "d.rtm"}, 0x10},
        BoxCase{"DeleteDeclined", 71, {"a.vi"}, false, "Confirm Delete", kDeleteQuestion, IDNO, kAllNames, 0x10},
        BoxCase{"DeleteReadOnly", 71, {"a.vi"}, true, "Delete", kReadOnly, IDOK, kAllNames, 0x10},
        BoxCase{"TopLevelReadOnly", 73, {"top.vi"}, true, "Top Level", kReadOnly, IDOK, kAllNames, 0x10}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

class OpenCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(open_.Registered());
        WriteArchive(library_, Library());
    }
    static std::string Recorded() { return RecordedOpenCommand::Recorded(); }
    static std::string WaitForRecordOf(const std::string& text) { return RecordedOpenCommand::WaitForRecordOf(text); }
    RecordedOpenCommand open_;
    ShellExtension shell_;
    TempFolder temp_{"open"};
    std::string library_ = temp_ / "lib.zar";
};

} // namespace

TEST_F(OpenCommand, OpenAndNewStartTheRegisteredProgram)
{
    // Both commands pass the library path and the entry name as one quoted argument; command 8
    // puts /n in front of it.
    struct Case { UINT command; std::wstring entry; std::string parameters; } cases[] = {
        {1, L"a.vi", "\"" + library_ + "\\a.vi\""},
        {8, L"b.vit", "/n \"" + library_ + "\\b.vit\""},
    };
    for (auto& c : cases) {
        // Removes the record of the previous case, so the line found below comes from this
        // command.
        DeleteFileA(Recorded().c_str());
        Menu m;
        ASSERT_TRUE(m.Make(shell_, library_, {c.entry}));
        EXPECT_EQ(m.Invoke(c.command), S_OK);
        std::string line = WaitForRecordOf(c.parameters);
        EXPECT_NE(line.find(c.parameters), std::string::npos) << line;
        // The placeholder of the registered command must have been replaced, not passed on.
        EXPECT_EQ(line.find("%1"), std::string::npos) << line;
    }
}

TEST_F(OpenCommand, RunTimeMenusAndUnsafeNamesAreNotOpened)
{
    std::vector<FixtureEntry> entries = Library();
    // A name that steps out of its folder, which Invoke must not turn into a path to open.
    entries.push_back({"..\\up.vi", "u"});
    WriteArchive(library_, entries);
    for (const wchar_t* name : {L"d.rtm", L"..\\up.vi"}) {
        Menu m;
        ASSERT_TRUE(m.Make(shell_, library_, {name}));
        // The refusal is silent: S_OK comes back although nothing starts, so the return value
        // proves nothing and the record has to.
        EXPECT_EQ(m.Invoke(1), S_OK);
    }
    // An openable entry shows that the program does run when asked; once
    // its launch is recorded, the record holds that launch alone.
    Menu other;
    ASSERT_TRUE(other.Make(shell_, library_, {L"a.vi"}));
    EXPECT_EQ(other.Invoke(1), S_OK);
    const std::string opened = "\"" + library_ + "\\a.vi\"";
    std::string record = WaitForRecordOf(opened);
    EXPECT_NE(record.find(opened), std::string::npos) << record;
    // One line for each launch, so a single newline means that only a.vi was opened.
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 1) << record;
    EXPECT_EQ(record.find("d.rtm"), std::string::npos) << record;
    EXPECT_EQ(record.find("up.vi"), std::string::npos) << record;
}
