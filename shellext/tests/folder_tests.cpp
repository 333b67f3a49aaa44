// The library folder and its enumerator as Explorer uses them, over
// archives written by the fixture writer.
#include "archive_controls.h"
#include "archive_fixture.h"
#include "shell_client.h"
#include "test_files.h"
#include "zwrt_controls.h"
#include "zwtest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace shelltest;

namespace {

// Drives the extension's folder object through its shell interfaces and checks the exact items,
// codes and ordering it returns. The fixture-based tests write an archive, open it as a folder and
// list it; afterwards the engine double is asked whether anything was left open or allocated.
// Damaged archives run through one parameterised test that also checks that a later listing on
// another thread still works. The last tests control the engine's client, to see a listing fail or
// wait.
const SHCONTF kAll = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;

class LibraryFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(shell_.Module(), nullptr); }
    // Runs while folder_ is still held, so the engine's resources must be back after each walk,
    // not just when the folder is released.
    void TearDown() override
    {
        // Every walk closed its archive and gave its paths, lists and records back.
        EXPECT_EQ(EngineLeftovers(shell_.Engine()), "");
        // One test makes the library read-only, and Windows refuses to delete a file in that
        // state.
        SetFileAttributesA(library_.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    void Open(const std::vector<FixtureEntry>& entries, const FixtureFaults& faults = {})
    {
        WriteArchive(library_, entries, faults);
        ASSERT_TRUE(shell_.OpenFolder(library_, folder_));
    }
    // CompareIDs puts its result in the low 16 bits of a success code. The cast to short restores
    // the sign: 0xFFFF becomes -1, where a plain int would read 65535.
    int Compare(LPARAM key, const std::wstring& a, const std::wstring& b)
    {
        auto items = ItemsNamed(folder_.p, {a, b});
        EXPECT_EQ(items.size(), 2u);
        HRESULT hr = folder_->CompareIDs(key, items[0], items[1]);
        FreeItems(items);
        EXPECT_TRUE(SUCCEEDED(hr));
        return short(HRESULT_CODE(hr));
    }

    // Members are destroyed in reverse order, so the folder is released before shell_ goes.
    // library_ is built from temp_ and must stay below it.
    ShellExtension shell_;
    TempFolder temp_{"folder"};
    std::string library_ = temp_ / "lib.zar";
    ComPtr<IShellFolder> folder_;
};

} // namespace

TEST_F(LibraryFolderTest, ItemIdentifierHoldsTheEntryExactly)
{
    Open({{"abc.vi", std::string(1234, 'x'), 0x10, EngineSeconds(2004, 1, 1, 12, 0, 0)}});
    auto items = ListItems(folder_.p, kAll);
    ASSERT_EQ(items.size(), 1u);
    // Little-endian: length 0x20, size 0x04D2 = 1234, DOS date 0x3021 = (2004 - 1980) << 9 | 1 <<
    // 5 | 1, DOS time 0x6000 = 12 << 11, then flags 0x10. The name begins at offset 16 and takes
    // 14 bytes with its null; two padding bytes bring the item to 32.
    const uint8_t expected[] = {0x20, 0, 0, 0, 0xD2, 0x04, 0, 0, 0x21, 0x30, 0x00, 0x60, 0x10, 0, 0, 0, 'a', 0, 'b',
                                0,    'c', 0, '.', 0, 'v', 0, 'i', 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(items[0], expected, sizeof expected), 0);
    // The 32 bytes of the item plus the two-byte zero that ends the list.
    EXPECT_EQ(ILGetSize(items[0]), 34u);
    FreeItems(items);
}

TEST_F(LibraryFolderTest, ListsEveryEntryWithSizeAndLowFlags)
{
    // 0x12340000 has only high bits and must be listed as flags 0. The 70000 bytes exceed 16 bits;
    // a size cut to 16 bits would read 4464.
    Open({{"a.vi", "12345", 0x12340000}, {"b.ctl", "", 0x10, 0, false}, {"c.vit", std::string(70000, 'c')}});
    auto items = ListItems(folder_.p, kAll);
    ASSERT_EQ(items.size(), 3u);
    struct Expect { const wchar_t* name; uint32_t size, flags; bool dated; } expected[] = {
        {L"a.vi", 5, 0, true}, {L"b.ctl", 0, 0x10, false}, {L"c.vit", 70000, 0, true}};
    for (size_t i = 0; i < 3; ++i) {
        Item item = ReadItem(items[i]);
        EXPECT_EQ(item.name, expected[i].name);
        EXPECT_EQ(item.size, expected[i].size);
        EXPECT_EQ(item.flags, expected[i].flags);
        // b.ctl's time (1904) has no DOS form: listed with date and time 0.
        EXPECT_EQ(item.date != 0, expected[i].dated) << Narrow(item.name);
        if (!expected[i].dated) {
            EXPECT_EQ(item.time, 0);
        }
    }
    FreeItems(items);
}

TEST_F(LibraryFolderTest, FiltersHiddenEntriesAndFolders)
{
    // Either flag, 0x02 or 0x04, hides an entry by itself.
    Open({{"shown.vi", "x"}, {"hidden2.vi", "x", 0x02}, {"hidden4.vi", "x", 0x04}});
    EXPECT_EQ(ItemNames(folder_.p), (std::vector<std::wstring>{L"shown.vi"}));
    EXPECT_EQ(ItemNames(folder_.p, kAll | SHCONTF_INCLUDEHIDDEN),
              (std::vector<std::wstring>{L"shown.vi", L"hidden2.vi", L"hidden4.vi"}));
    // Entries count as non-folders, so asking for folders alone gives an empty list.
    EXPECT_TRUE(ItemNames(folder_.p, SHCONTF_FOLDERS).empty());
    EXPECT_EQ(ItemNames(folder_.p, SHCONTF_NONFOLDERS).size(), 1u);
}

TEST_F(LibraryFolderTest, NextHandsOutSeveralItemsPerCall)
{
    Open({{"a.vi", "1"}, {"b.vi", "2"}, {"c.vi", "3"}});
    ComPtr<IEnumIDList> list;
    ASSERT_EQ(folder_->EnumObjects(nullptr, kAll, list.Out()), S_OK);
    // Starts as nulls because the fourth slot is never filled, and CoTaskMemFree accepts null.
    LPITEMIDLIST ids[4] = {};
    ULONG fetched = 0;
    EXPECT_EQ(list->Next(2, ids, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    // Only one of three entries is left for a request of two: S_FALSE still hands out an item,
    // which the caller must free.
    EXPECT_EQ(list->Next(2, ids + 2, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(ReadItem(ids[2]).name, L"c.vi");
    // Without a place for the count, a caller asking for more than one item could not tell how
    // many it received.
    EXPECT_EQ(list->Next(2, ids, nullptr), E_INVALIDARG);
    EXPECT_EQ(list->Reset(), S_OK);
    EXPECT_EQ(list->Skip(1), E_NOTIMPL);
    for (auto id : ids)
        CoTaskMemFree(id);
}

TEST_F(LibraryFolderTest, ComparesByKey)
{
    Open({{"a.vi", std::string(10, 'a')}, {"b.vi", std::string(5, 'b')}, {"c.vi", std::string(5, 'c'), 0x10},
          {"d.ctl", "", 0, EngineSeconds(2001, 1, 1, 0, 0, 0)}, {"e.ctl", "", 0, EngineSeconds(2003, 1, 1, 0, 0, 0)},
          {"B.VI", std::string(5, 'B')}});
    // Only the sign of the result is compared. Keys 3 and 5 both put the date of 2001 before that
    // of 2003, and keys 4 and 6 both put the entry with flag 0x10 first.
    struct Case { LPARAM key; const wchar_t *a, *b; int sign; } cases[] = {
        {1, L"a.vi", L"b.vi", 1},   // sizes
        {1, L"b.vi", L"c.vi", -1},  // equal sizes: names decide
        {0, L"B.VI", L"a.vi", 1},   // names without case: b after a, though 'B' is below 'a'
        {0, L"b.vi", L"B.VI", 0},   // the same name in another case
        {1, L"b.vi", L"B.VI", 0},   // equal sizes, names equal without case
        {2, L"a.vi", L"d.ctl", 1},  // type names decide, not the names
        {2, L"d.ctl", L"a.vi", -1},
        {2, L"a.vi", L"b.vi", -1},  // the same type: names decide
        {6, L"a.vi", L"c.vi", 1},   // top-level items first (descending)
        {4, L"c.vi", L"a.vi", -1},
        {3, L"d.ctl", L"e.ctl", -1},
        {5, L"e.ctl", L"d.ctl", 1},
        {0, L"b.vi", L"a.vi", 1},
    };
    for (auto& c : cases) {
        int result = Compare(c.key, c.a, c.b);
        // Reduces a result to -1, 0 or 1: 7 gives 1 - 0, and -3 gives 0 - 1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign)
            << c.key << " " << shelltest::Narrow(c.a) << " " << shelltest::Narrow(c.b);
    }
}

TEST_F(LibraryFolderTest, AttributesFollowTheLibraryFile)
{
    Open({{"a.vi", "1"}});
    auto items = ListItems(folder_.p, kAll);
    ASSERT_EQ(items.size(), 1u);
    // The answer replaces the value passed in instead of masking it: SFGAO_FOLDER is gone
    // afterwards, and bits that were not asked for are set.
    SFGAOF attributes = SFGAO_FOLDER;
    EXPECT_EQ(folder_->GetAttributesOf(1, const_cast<LPCITEMIDLIST*>(&items[0]), &attributes), S_OK);
    EXPECT_EQ(attributes, 0x133u);
    SetFileAttributesA(library_.c_str(), FILE_ATTRIBUTE_READONLY);
    // The same items give another answer once the file is read-only, so the file's state is read
    // at the call and not kept from the listing.
    EXPECT_EQ(folder_->GetAttributesOf(1, const_cast<LPCITEMIDLIST*>(&items[0]), &attributes), S_OK);
    EXPECT_EQ(attributes, 0x40000u);
    FreeItems(items);
}

TEST_F(LibraryFolderTest, DisplayNameIsTheUnicodeName)
{
    Open({{"abc.vi", "1"}});
    auto items = ListItems(folder_.p, kAll);
    ASSERT_EQ(items.size(), 1u);
    STRRET name = {};
    ASSERT_EQ(folder_->GetDisplayNameOf(items[0], SHGDN_NORMAL, &name), S_OK);
    ASSERT_EQ(name.uType, UINT(STRRET_WSTR));
    // With STRRET_WSTR the caller owns the string, so it is copied before it is freed.
    std::wstring text = name.pOleStr;
    CoTaskMemFree(name.pOleStr);
    EXPECT_TRUE(text == L"abc.vi" || text == L"abc") << Narrow(text);
    FreeItems(items);
}

TEST_F(LibraryFolderTest, MalformedItemsFromOutsideAreRefused)
{
    Open({{"a.vi", "1"}});
    // Its length of 7 is smaller than the 16 bytes that come before a name.
    uint8_t tooShort[] = {7, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The length of 20 leaves room for two name units, both filled with 'x'. The zeros behind them
    // lie outside the item, so a reader that ignored the length would wrongly find a terminator
    // there.
    uint8_t unterminated[24] = {20, 0};
    std::memset(unterminated + 16, 'x', 4);
    STRRET name = {};
    for (auto bytes : {tooShort, unterminated}) {
        auto id = reinterpret_cast<LPCITEMIDLIST>(bytes);
        EXPECT_EQ(folder_->GetDisplayNameOf(id, SHGDN_NORMAL, &name), E_INVALIDARG);
        EXPECT_EQ(folder_->CompareIDs(0, id, id), E_INVALIDARG);
        void* out = nullptr;
        EXPECT_EQ(folder_->GetUIObjectOf(nullptr, 1, &id, IID_IExtractIconW, nullptr, &out), E_INVALIDARG);
        // The same bad item gives a different code for a context menu than for an icon.
        EXPECT_EQ(folder_->GetUIObjectOf(nullptr, 1, &id, IID_IContextMenu, nullptr, &out), E_OUTOFMEMORY);
    }
}

TEST_F(LibraryFolderTest, UiObjectsByInterfaceAndCount)
{
    Open({{"a.vi", "1"}, {"b.vi", "2"}});
    auto items = ListItems(folder_.p, kAll);
    auto ids = const_cast<LPCITEMIDLIST*>(items.data());
    void* out = nullptr;
    // An icon is given for exactly one item, while a menu takes several but not zero.
    EXPECT_EQ(folder_->GetUIObjectOf(nullptr, 2, ids, IID_IExtractIconW, nullptr, &out), E_INVALIDARG);
    EXPECT_EQ(folder_->GetUIObjectOf(nullptr, 0, ids, IID_IContextMenu, nullptr, &out), E_INVALIDARG);
    EXPECT_EQ(folder_->GetUIObjectOf(nullptr, 1, ids, IID_IStream, nullptr, &out), E_NOINTERFACE);
    ComPtr<IExtractIconW> icon;
    EXPECT_EQ(folder_->GetUIObjectOf(nullptr, 1, ids, IID_IExtractIconW, nullptr, icon.OutVoid()), S_OK);
    ComPtr<IContextMenu> menu;
    EXPECT_EQ(folder_->GetUIObjectOf(nullptr, 2, ids, IID_IContextMenu, nullptr, menu.OutVoid()), S_OK);
    CLSID id = {};
    ComPtr<IPersistFolder> persist;
    ASSERT_EQ(folder_->QueryInterface(IID_IPersistFolder, persist.OutVoid()), S_OK);
    EXPECT_EQ(persist->GetClassID(&id), S_OK);
    EXPECT_EQ(shell_.CanUnload(), S_FALSE);
    FreeItems(items);
}

TEST(LibraryFolderObjects, FolderInterfacesGiveSeparateObjects)
{
    ShellExtension shell;
    ComPtr<IShellFolder> a;
    ComPtr<IPersistFolder> b;
    ASSERT_EQ(shell.Create(IID_IShellFolder, a.OutVoid()), S_OK);
    ASSERT_EQ(shell.Create(IID_IPersistFolder, b.OutVoid()), S_OK);
    ComPtr<IShellFolder> bFolder;
    ASSERT_EQ(b->QueryInterface(IID_IShellFolder, bFolder.OutVoid()), S_OK);
    EXPECT_NE(a.p, bFolder.p);
    EXPECT_EQ(shell.CanUnload(), S_FALSE);
    // b and bFolder are two references to one object, so all three pointers must be released
    // before the module may unload.
    a.Reset();
    b.Reset();
    bFolder.Reset();
    EXPECT_EQ(shell.CanUnload(), S_OK);
}

// listed holds the names that must still come out, and first the code that ListItems must report
// for the walk.
struct BrokenCase {
    const char* name;
    FixtureFaults faults;
    std::vector<std::wstring> listed;
    HRESULT first;
};

class BrokenArchive : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenArchive, ListsWhatIsValidOrNothing)
{
    const BrokenCase& c = GetParam();
    ShellExtension shell;
    TempFolder temp("broken");
    WriteArchive(temp / "b.zar", {{"one.vi", "1"}, {"two.vi", "22"}, {"three.vi", "333"}}, c.faults);
    ComPtr<IShellFolder> folder;
    ASSERT_TRUE(shell.OpenFolder(temp / "b.zar", folder));
    HRESULT first = S_OK;
    auto items = ListItems(folder.p, kAll, &first);
    FreeItems(items);
    EXPECT_EQ(first, c.first);
    // A second walk over the same folder, which must not be disturbed by how the first one ended.
    EXPECT_EQ(ItemNames(folder.p), c.listed);
    EXPECT_EQ(ArchiveDouble(shell.Engine()).OpenArchives(), 0);
    // The archive lock was left: another thread can list another library.
    WriteArchive(temp / "good.zar", {{"g.vi", "g"}});
    ComPtr<IShellFolder> good;
    ASSERT_TRUE(shell.OpenFolder(temp / "good.zar", good));
    std::vector<std::wstring> names;
    // A lock left held by this thread might let the same thread in again, so only a different
    // thread can reveal it; join() would then never return.
    std::thread other([&] { names = ItemNames(good.p); });
    other.join();
    EXPECT_EQ(names, std::vector<std::wstring>{L"g.vi"});
}

// A count of 9 lists the three real entries, while a negative count is an empty library and not an
// error. Content faults use zero-based indexes: with entry 1 short, one.vi is still listed
// although the walk reports E_UNEXPECTED; with entry 0 missing, nothing is.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenArchive,
    ::testing::Values(
        BrokenCase{"CountTooHigh", {.count = 9}, {L"one.vi", L"two.vi", L"three.vi"}, S_OK},
        BrokenCase{"CountNegative", {.count = -5}, {}, S_FALSE},
        BrokenCase{"NamePastTheBlock", {.cutDirectory = 6}, {L"one.vi", L"two.vi"}, S_OK},
        BrokenCase{"ShortContents", {.shortContentsOf = 1}, {L"one.vi"}, E_UNEXPECTED},
        BrokenCase{"MissingContents", {.missingContentsOf = 0}, {}, E_UNEXPECTED},
        BrokenCase{"NotAnArchive", {.notAnArchive = true}, {}, E_UNEXPECTED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LibraryFolderClient, NotReadyClientListsNothing)
{
    ShellExtension shell;
    TempFolder temp("client");
    WriteArchive(temp / "c.zar", {{"a.vi", "1"}});
    ArchiveDouble(shell.Engine()).ClientResults(0, 9);
    ComPtr<IShellFolder> folder;
    ASSERT_TRUE(shell.OpenFolder(temp / "c.zar", folder));
    HRESULT first = S_OK;
    auto items = ListItems(folder.p, kAll, &first);
    // Restored before the checks, so that the engine double does not carry the failing result into
    // later tests.
    ArchiveDouble(shell.Engine()).ClientResults(0, 0);
    EXPECT_EQ(first, E_UNEXPECTED);
    EXPECT_TRUE(items.empty());
}

// A listing started before the engine has stored its client waits for it.
ZW_SCENARIO(ListingWaitsForTheClient)
{
    HMODULE engine = LoadLibraryA("zwrt.dll");
    ZW_REQUIRE(engine != nullptr);
    // The hold must be in place before the extension is created, or the client might already be
    // stored when the listing starts.
    ArchiveDouble(engine).HoldClient(true);
    ShellExtension shell;
    ZW_REQUIRE(shell.Module() != nullptr);
    TempFolder temp("wait");
    WriteArchive(temp / "w.zar", {{"a.vi", "1"}});
    ComPtr<IShellFolder> folder;
    ZW_REQUIRE(shell.OpenFolder(temp / "w.zar", folder));
    std::vector<std::wstring> names;
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread lister([&] {
        names = ItemNames(folder.p);
        SetEvent(done);
    });
    // The timeout is the expected outcome: after 300 ms the listing must still be waiting. Only
    // then is the client let through.
    ZW_REQUIRE(WaitForSingleObject(done, 300) == WAIT_TIMEOUT);
    ArchiveDouble(engine).HoldClient(false);
    lister.join();
    // names is written by the other thread and read only after join(), so it needs no lock.
    ZW_REQUIRE(names == std::vector<std::wstring>{L"a.vi"});
    return 0;
}

TEST(LibraryFolderClient, ListingWaitsUntilTheClientIsStored)
{
    EXPECT_EQ(zwtest::RunScenario("ListingWaitsForTheClient"), 0);
}
