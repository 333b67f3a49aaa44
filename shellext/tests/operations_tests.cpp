// Entry operations that the view and the transfers call directly: rename
// with its checks and messages, copy and move between libraries, tests and
// removal by path. The module's units run in this program against the
// engine double beside it.
#include "archive_controls.h"
#include "archive_fixture.h"
#include "context_menu.h"
#include "dllsearch.h"
#include "engine_paths.h"
#include "entry_operations.h"
#include "library_folder.h"
#include "module.h"
#include "shell_client.h"
#include "test_files.h"
#include "zwrt_controls.h"
#include "zwtest.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace shelltest;

namespace {

// The module's state as its process attach makes it, with the strings of the real module.
bool StartModule()
{
    // The static runs the setup once per process, and later callers get the stored result. A
    // failed start is therefore not tried again.
    static bool started = [] {
        CoInitialize(nullptr);
        zwshell::InitArchiveLock();
        // Loading as a data file gives access to the strings without running the module's entry
        // point, so the units linked into this program keep their own state.
        zwshell::SetModuleInstance(LoadLibraryExA((zwtest::ExeDir() + "\\ZWShellExt.dll").c_str(), nullptr,
                                                  LOAD_LIBRARY_AS_DATAFILE));
        return zwshell::ModuleInstance() && zwshell::BindRuntime() == 0;
    }();
    return started;
}

// Carries one rename case from the test to its child process. Both derive the path from the
// program's folder, so the file must be written before the child starts.
std::string CaseFile() { return zwtest::ExeDir() + "\\rename-case.txt"; }

std::vector<FixtureEntry> Library()
{
    // The entries differ in contents, flags and seconds, so a mix-up between them shows in the
    // comparisons.
    return {{"a.vi", "aaaa", 0, 100}, {"top.vi", "tt", 0x10, 200}, {"longer_name.ctl", "ll", 0, 300},
            {"z.vit", "zz", 0, 400, false}};
}

// Renames the entry of the case file's library: exit code 0 on S_OK, 1 on E_FAIL.
int RenameFromCaseFile()
{
    // The file has three lines: the library, the old name and the new name. Exit codes from 10
    // upward mark a broken setup or an unexpected result, which keeps them apart from the 0 and 1
    // of the rename itself.
    std::istringstream in(ReadText(CaseFile()));
    std::string library, from, to;
    std::getline(in, library);
    std::getline(in, from);
    std::getline(in, to);
    if (!StartModule())
        return 10;
    auto folder = new (std::nothrow) zwshell::LibraryFolder();
    // This reference holds the folder until the Release at the end.
    folder->AddRef();
    LPITEMIDLIST id = ILCreateFromPathW(Wide(library).c_str());
    folder->Initialize(id);
    ILFree(id);
    auto items = ItemsNamed(folder, {Wide(from)});
    if (items.size() != 1)
        return 11;
    IContextMenu* menu = nullptr;
    folder->GetUIObjectOf(nullptr, 1, const_cast<LPCITEMIDLIST*>(items.data()), IID_IContextMenu, nullptr,
                          reinterpret_cast<void**>(&menu));
    FreeItems(items);
    if (!menu)
        return 12;
    // The menu was created in this process and is not behind a proxy, so the interface pointer can
    // be cast to its class to reach a method outside IContextMenu.
    HRESULT hr = static_cast<zwshell::ItemContextMenu*>(menu)->RenameSelectedEntry(Wide(to).c_str());
    // Menu and folder go before the count below, so an archive still open then was left open by
    // the operation and not held by a living object.
    menu->Release();
    folder->Release();
    if (ArchiveDouble(zwshell::EngineModule()).OpenArchives() != 0)
        return 13;
    return hr == S_OK ? 0 : hr == E_FAIL ? 1 : 14;
}

} // namespace

ZW_SCENARIO(RenameFromCaseFile) { return RenameFromCaseFile(); }

namespace {

// One rename and its expected outcome. The names are listed in archive order, because a renamed
// entry must keep its place.
struct RenameCase {
    const char* name;
    std::string from, to;
    bool readOnly;
    const char* boxText; // caption "Rename"; null for none
    int exitCode;
    std::vector<std::string> names;
};

const char kBadCharacters[] = "A filename cannot contain any of the following characters: \n\t\\ / : * ? \" \" < > |";
// The names of Library() in order. The transfer tests use them too, so both lists have to change
// together.
const std::vector<std::string> kUnchanged = {"a.vi", "top.vi", "longer_name.ctl", "z.vit"};

class Rename : public ::testing::TestWithParam<RenameCase> {};

} // namespace

TEST_P(Rename, ChecksThenRewritesTheDirectory)
{
    const RenameCase& c = GetParam();
    TempFolder temp("rename");
    std::string library = temp / "lib.zar";
    WriteArchive(library, Library());
    if (c.readOnly)
        SetFileAttributesA(library.c_str(), FILE_ATTRIBUTE_READONLY);
    WriteText(CaseFile(), library + "\n" + c.from + "\n" + c.to + "\n");
    // The rename may stop at a modal box, so it runs in a child process while this one finds the
    // box and answers it.
    auto child = zwtest::ChildProcess::Scenario("RenameFromCaseFile");
    if (c.boxText) {
        HWND box = zwtest::WaitForMessageBox(child->Pid(), "Rename");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(zwtest::MessageBoxText(box), c.boxText);
        EXPECT_TRUE(zwtest::HasButton(box, IDOK));
        // The child cannot finish while the box is open, so the button has to be pressed before
        // waiting for the exit code.
        zwtest::PressButton(box, IDOK);
    }
    EXPECT_EQ(child->Wait(), DWORD(c.exitCode));
    // Windows does not delete a file that is marked read-only, so the mark is taken off before the
    // folder is cleaned up.
    SetFileAttributesA(library.c_str(), FILE_ATTRIBUTE_NORMAL);

    ArchiveContents after = ReadArchive(library);
    std::vector<std::string> names;
    for (auto& e : after.entries)
        names.push_back(e.name);
    EXPECT_EQ(names, c.names);
    // Every entry keeps its contents, flags and date under its (new) name.
    auto before = Library();
    // Guards the indexing below, which pairs entries by position.
    ASSERT_EQ(after.entries.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after.entries[i].contents, before[i].contents) << names[i];
        EXPECT_EQ(after.entries[i].flags, before[i].flags) << names[i];
        EXPECT_EQ(after.entries[i].seconds, before[i].seconds) << names[i];
    }
    if (c.exitCode == 0) {
        // Finds the place of the renamed entry. The old name must be one from Library(), since
        // nothing else ends the loop.
        size_t renamed = 0;
        while (before[renamed].name != c.from)
            ++renamed;
        // A successful rename leaves exactly one record, under the new name: renaming a.vi to B
        // gives B.vi. A refused one leaves none.
        EXPECT_EQ(after.records, (std::vector<std::string>{names[renamed]}));
    } else {
        EXPECT_TRUE(after.records.empty());
    }
}

// The cases mark the borders of the rules. B without an extension becomes B.vi; A.VI is allowed
// because it differs from a.vi in case alone, while TOP.VI is refused because it collides with
// another entry whatever its case. A longer and a shorter name change the size of the name field
// and must leave the neighbouring entries intact.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rename,
    ::testing::Values(
        RenameCase{"KeepsTheExtension", "a.vi", "B", false, nullptr, 0, {"B.vi", "top.vi", "longer_name.ctl", "z.vit"}},
        RenameCase{"OtherCaseOfItself", "a.vi", "A.VI", false, nullptr, 0, {"A.VI", "top.vi", "longer_name.ctl", "z.vit"}},
        RenameCase{"GrowsTheNameField", "a.vi", "a_much_longer_name.vi", false, nullptr, 0,
                   {"a_much_longer_name.vi", "top.vi", "longer_name.ctl", "z.vit"}},
        RenameCase{"ShrinksTheNameField", "longer_name.ctl", "s.ctl", false, nullptr, 0,
                   {"a.vi", "top.vi", "s.ctl", "z.vit"}},
        RenameCase{"ChangedExtension", "a.vi", "b.ctl", false, "You are not allowed to modify a filename extension.", 1,
                   kUnchanged},
        RenameCase{"NameOfAnotherEntry", "a.vi", "TOP.VI", false, "Name already exists", 1, kUnchanged},
        RenameCase{"ReservedCharacters", "a.vi", "x:y.vi", false, kBadCharacters, 1, kUnchanged},
        RenameCase{"PathSeparator", "a.vi", "..\\up.vi", false, kBadCharacters, 1, kUnchanged},
        RenameCase{"ReadOnlyLibrary", "a.vi", "b.vi", true, "Cannot modify a read-only file", 1, kUnchanged}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

class Transfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartModule());
        WriteArchive(source_, Library());
        WriteArchive(destination_, {{"other.vi", "oo"}});
    }
    // Checked after each test, including those whose copy fails: an error path must close the
    // archives it opened.
    void TearDown() override { EXPECT_EQ(ArchiveDouble(zwshell::EngineModule()).OpenArchives(), 0); }
    // Copies an entry into the destination library and, with removeAfter 1, takes it out of the
    // source. The name x is just there to form a complete entry path, as only the library part of
    // dest is used.
    MgErr Copy(const std::string& entry, int removeAfter)
    {
        zwshell::EntryPaths dest;
        dest.Make((destination_ + "\\x").c_str());
        return zwshell::CopyEntryBetweenLibraries(entry.c_str(), dest.library, removeAfter);
    }
    // Returns the names in archive order, so comparisons also catch a changed order.
    std::vector<std::string> Names(const std::string& library)
    {
        std::vector<std::string> names;
        for (auto& e : ReadArchive(library).entries)
            names.push_back(e.name);
        return names;
    }
    TempFolder temp_{"transfer"};
    std::string source_ = temp_ / "src.zar";
    std::string destination_ = temp_ / "dst.zar";
};

} // namespace

TEST_F(Transfer, CopyKeepsTheSourceAndCarriesTheEntry)
{
    EXPECT_EQ(Copy(source_ + "\\top.vi", 0), 0);
    EXPECT_EQ(Names(source_), kUnchanged);
    auto dst = ReadArchive(destination_);
    ASSERT_EQ(dst.entries.size(), 2u);
    // The copy is added behind other.vi, which was there first.
    const FixtureEntry& e = dst.entries[1];
    EXPECT_EQ(e.name, "top.vi");
    EXPECT_EQ(e.contents, "tt");
    EXPECT_EQ(e.flags, 0x10u);
    EXPECT_EQ(e.seconds, 200u);
    // Library() gives top.vi no values for these three fields, yet the copy has to arrive with
    // them as well.
    EXPECT_EQ(e.word1, 0x01020304u);
    EXPECT_EQ(e.word2, 7u);
    EXPECT_EQ(e.word7, 9u);
}

TEST_F(Transfer, MoveRemovesTheSourceEntry)
{
    // The 1 asks for removal after the copy; the entry must then exist in the destination and
    // nowhere else.
    EXPECT_EQ(Copy(source_ + "\\z.vit", 1), 0);
    EXPECT_EQ(Names(source_), (std::vector<std::string>{"a.vi", "top.vi", "longer_name.ctl"}));
    EXPECT_EQ(Names(destination_), (std::vector<std::string>{"other.vi", "z.vit"}));
    EXPECT_EQ(ReadArchive(destination_).entries[1].contents, "zz");
}

TEST_F(Transfer, FailedMovesKeepTheSource)
{
    // The paths fail for different reasons: empty, no separator, an entry that is not there, a
    // library that is not there, and a name of 300 characters, more than a length byte can count.
    // Removal is requested for all of them, so a source touched after a failed copy would show.
    for (std::string bad : {std::string(""), std::string("nobackslash"), source_ + "\\missing.vi",
                            temp_ / "absent.zar\\a.vi", source_ + "\\" + std::string(300, 'n')})
        EXPECT_NE(Copy(bad, 1), 0) << bad;
    EXPECT_EQ(Names(source_), kUnchanged);
    EXPECT_EQ(Names(destination_), (std::vector<std::string>{"other.vi"}));
}

TEST_F(Transfer, MoveKeepsTheSourceWhenTheDestinationCannotBeWritten)
{
    // Another program holds the destination open for reading only: it can be
    // read, but its changes cannot be written back when it is closed.
    HANDLE holder = CreateFileA(destination_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    MgErr err = Copy(source_ + "\\z.vit", 1);
    // Closed before the checks, so that the handle does not get in the way of reading the library
    // back.
    CloseHandle(holder);
    EXPECT_NE(err, 0);
    EXPECT_EQ(Names(source_), kUnchanged);
    EXPECT_EQ(Names(destination_), (std::vector<std::string>{"other.vi"}));
}

TEST_F(Transfer, ExistsAndRemoveByPath)
{
    EXPECT_EQ(zwshell::EntryExists((source_ + "\\a.vi").c_str()), 1);
    EXPECT_EQ(zwshell::EntryExists((source_ + "\\nope.vi").c_str()), 0);
    // A text that is no entry path counts as not existing instead of as an error.
    EXPECT_EQ(zwshell::EntryExists("nothing"), 0);
    zwshell::RemoveEntryByPath((source_ + "\\a.vi").c_str());
    // Removing by a path that names no entry must do nothing; the list at the end shows that just
    // a.vi is gone.
    zwshell::RemoveEntryByPath("nothing");
    EXPECT_EQ(zwshell::EntryExists((source_ + "\\a.vi").c_str()), 0);
    EXPECT_EQ(Names(source_), (std::vector<std::string>{"top.vi", "longer_name.ctl", "z.vit"}));
}

TEST_F(Transfer, AcceptedTypesAndSameLibrary)
{
    // The extension decides, whatever its case and with or without a folder in front. A bare vi
    // has no dot and so no extension, and is refused.
    for (auto [path, accepted] : {std::pair{L"x\\a.VI", 1}, {L"a.ctl", 1}, {L"a.ctt", 1}, {L"a.vit", 1},
                                  {L"a.rtm", 1}, {L"a.txt", 0}, {L"vi", 0}})
        EXPECT_EQ(zwshell::AcceptedEntryType(path), accepted) << Narrow(path);
    zwshell::EntryPaths entry, other;
    ASSERT_TRUE(entry.Make((source_ + "\\a.vi").c_str()));
    ASSERT_TRUE(other.Make((destination_ + "\\a.vi").c_str()));
    // The first argument is the path of an entry, the second that of a library; the answer is 1
    // when the entry lies in that library.
    EXPECT_EQ(zwshell::SameLibrary(entry.full, entry.library), 1);
    EXPECT_EQ(zwshell::SameLibrary(entry.full, other.library), 0);
}

TEST_F(Transfer, UnsafeEntryNamesAreListedButNeverCopied)
{
    WriteArchive(source_, {{"..\\evil.vi", "e"}, {"ok.vi", "o"}});
    ShellExtension shell;
    ComPtr<IShellFolder> folder;
    ASSERT_TRUE(shell.OpenFolder(source_, folder));
    // The listing shows the name with its parent folder step as it is stored.
    EXPECT_EQ(ItemNames(folder.p), (std::vector<std::wstring>{L"..\\evil.vi", L"ok.vi"}));
    // Asks for a move, so the count of two below also shows that the refused entry was not removed
    // from the source.
    EXPECT_NE(Copy(source_ + "\\..\\evil.vi", 1), 0);
    EXPECT_EQ(Names(destination_), (std::vector<std::string>{"other.vi"}));
    EXPECT_EQ(Names(source_).size(), 2u);
}

namespace {

// Selects the entries named in the slots' table and hands out their slot.
struct ExtractSlots {
    // Maps entry names to the place for their contents. A null value means wanted but not filled
    // yet.
    std::map<std::wstring, HGLOBAL> slots;
    // Hands out the address of the value stored in the map, which stays valid because a std::map
    // does not move its elements. The lookup uses find, since operator[] would add a slot for each
    // unknown name; 0 tells the caller to skip the entry.
    static intptr_t Select(const wchar_t* name, uint32_t, uint16_t, uint16_t, uint32_t, void* userData)
    {
        auto self = static_cast<ExtractSlots*>(userData);
        auto it = self->slots.find(name);
        return it == self->slots.end() ? 0 : reinterpret_cast<intptr_t>(&it->second);
    }
};

// Uses the handle itself as the address of the data, which holds for fixed global blocks; a
// movable one would have to be locked first. The size must not exceed the block.
std::string BlockText(HGLOBAL block, size_t size) { return std::string(static_cast<const char*>(block), size); }

} // namespace

TEST_F(Transfer, ExtractionCopiesTheContentsOfSelectedEntries)
{
    // Covers a compressed entry, one stored as it is, one that nobody asks for, and one whose name
    // leads out of the folder.
    WriteArchive(source_, {{"packed.vi", "compressed bytes"}, {"plain.ctl", "plain bytes", 0, 0, false},
                           {"skipped.vi", "not asked"}, {"..\\evil.vi", "never"}});
    ExtractSlots slots;
    // The entry with the parent folder step is requested on purpose, so that its empty slot
    // afterwards shows a refusal and not a missing request.
    slots.slots = {{L"packed.vi", nullptr}, {L"plain.ctl", nullptr}, {L"..\\evil.vi", nullptr}};
    EXPECT_EQ(zwshell::ExtractEntries(Wide(source_).c_str(), true, ExtractSlots::Select, &slots, 0), 1);
    ASSERT_NE(slots.slots[L"packed.vi"], nullptr);
    ASSERT_NE(slots.slots[L"plain.ctl"], nullptr);
    // The lengths are those of the fixture texts: 16 characters here and 11 in the next check.
    EXPECT_EQ(BlockText(slots.slots[L"packed.vi"], 16), "compressed bytes");
    EXPECT_EQ(BlockText(slots.slots[L"plain.ctl"], 11), "plain bytes");
    EXPECT_EQ(slots.slots[L"..\\evil.vi"], nullptr);
    // The filled blocks belong to the caller, who has to free them; a slot that stayed null has
    // nothing to free.
    for (auto& [name, block] : slots.slots)
        if (block)
            GlobalFree(block);
    // The extraction freed its own handles and none of the archive's.
    EXPECT_EQ(EngineDouble(zwshell::EngineModule()).BadFrees(), 0);
}
