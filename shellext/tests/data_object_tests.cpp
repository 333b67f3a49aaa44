// The item data object as consumers use it: the group descriptor byte for
// byte, each entry's contents, the media it refuses, its format enumerator,
// the deletion after a move, and a consumer in another process reading it
// through the OLE clipboard. Every library is read back after each case.
#include "archive_controls.h"
#include "archive_fixture.h"
#include "dllsearch.h"
#include "library_folder.h"
#include "shell_client.h"
#include "test_files.h"
#include "transfer_support.h"
#include "zwrt_controls.h"
#include "zwtest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace shelltest;

namespace {

// Registered format numbers are known only at run time, so these are looked up when the program
// starts.
const CLIPFORMAT kDescriptor = DescriptorFormat();
const CLIPFORMAT kContents = FormatNamed(L"FileContents");
const CLIPFORMAT kPreferred = FormatNamed(L"Preferred DropEffect");

std::vector<FixtureEntry> Library()
{
    // The entries cover long and short, compressed and plain contents. The given seconds are even,
    // because the DOS times in the items count in steps of two seconds.
    return {{"a.vi", std::string(1500, 'a'), 0, EngineSeconds(2005, 6, 7, 8, 9, 10)},
            {"b.ctl", "bee contents", 0x10, EngineSeconds(2006, 1, 2, 3, 4, 6), false},
            {"c.vit", "cee"},
            {"d.vi", "dee"}};
}

// Returns GetData's raw result for checking refusals. After a success the caller has to release
// the medium.
HRESULT Get(IDataObject* data, CLIPFORMAT format, LONG index, STGMEDIUM* medium, DWORD tymed = TYMED_HGLOBAL,
            DWORD aspect = DVASPECT_CONTENT, DVTARGETDEVICE* device = nullptr)
{
    FORMATETC request = {format, device, aspect, index, tymed};
    *medium = STGMEDIUM{};
    return data->GetData(&request, medium);
}

class DataObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(shell_.Module(), nullptr);
        WriteArchive(library_, Library());
        ASSERT_TRUE(shell_.OpenFolder(library_, folder_));
    }
    // The order matters: the data object and the folder keep the module in use, so both go before
    // CanUnload is asked. The attribute is reset for the test that makes the library read-only.
    void TearDown() override
    {
        data_.Reset();
        folder_.Reset();
        SetFileAttributesA(library_.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(EngineLeftovers(shell_.Engine()), "");
        EXPECT_EQ(shell_.CanUnload(), S_OK);
    }
    // Makes data_ the data object for these entries, in the order given. selected_ is added to and
    // not cleared, so its indexes match the selection only after the first call in a test.
    void Select(const std::vector<std::wstring>& names)
    {
        auto items = ItemsNamed(folder_.p, names);
        ASSERT_EQ(items.size(), names.size());
        ASSERT_EQ(folder_->GetUIObjectOf(nullptr, UINT(items.size()), const_cast<LPCITEMIDLIST*>(items.data()),
                                         IID_IDataObject, nullptr, data_.OutVoid()),
                  S_OK);
        // Read before FreeItems, because the identifiers are gone afterwards.
        for (auto id : items)
            selected_.push_back(ReadItem(id));
        FreeItems(items);
    }
    ShellExtension shell_;
    TempFolder temp_{"data"};
    std::string library_ = temp_ / "lib.zar";
    ComPtr<IShellFolder> folder_;
    ComPtr<IDataObject> data_;
    std::vector<Item> selected_;
};

// Writes in host order, which is little-endian on Windows, as the descriptor block has it.
void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// An item identifier as the folder makes them, for an entry it could not list.
LPITEMIDLIST ItemIdOf(const std::wstring& name, uint32_t size)
{
    // Sixteen bytes precede the name and four follow its start count: for a.vi that is 20 + 8 =
    // 28. The name ends at byte 24, so four zero bytes end the string.
    uint16_t cb = uint16_t(20 + 2 * name.size());
    // Two more zero bytes close the identifier list. The COM allocator is used as for any shell
    // identifier, so FreeItems can treat these like listed ones.
    auto p = static_cast<uint8_t*>(CoTaskMemAlloc(cb + 2u));
    std::memset(p, 0, cb + 2u);
    std::memcpy(p, &cb, 2);
    std::memcpy(p + 4, &size, 4);
    std::memcpy(p + 16, name.c_str(), 2 * name.size());
    return reinterpret_cast<LPITEMIDLIST>(p);
}

} // namespace

TEST_F(DataObjectTest, FolderMakesOneForOneOrMoreItems)
{
    auto items = ItemsNamed(folder_.p, {L"a.vi"});
    // Starts as a non-null value, so the null found later proves that the failing call cleared it.
    void* out = &out;
    EXPECT_EQ(folder_->GetUIObjectOf(nullptr, 0, const_cast<LPCITEMIDLIST*>(items.data()), IID_IDataObject, nullptr,
                                     &out),
              E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(folder_->GetUIObjectOf(nullptr, 1, nullptr, IID_IDataObject, nullptr, &out), E_INVALIDARG);
    ASSERT_EQ(folder_->GetUIObjectOf(nullptr, 1, const_cast<LPCITEMIDLIST*>(items.data()), IID_IDataObject, nullptr,
                                     data_.OutVoid()),
              S_OK);
    FreeItems(items);
    // Gives up the test's own reference, so that only the data object can still keep the folder
    // alive.
    folder_.Reset();
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(data_->QueryInterface(IID_IUnknown, unknown.OutVoid()), S_OK);
    // COM identity: asking for IUnknown has to give the object's one identity pointer, here the
    // same as its IDataObject pointer.
    EXPECT_EQ(static_cast<void*>(unknown.p), static_cast<void*>(data_.p));
    unknown.Reset();
    EXPECT_EQ(shell_.CanUnload(), S_FALSE);
    // The data object keeps its folder: its entries are still served.
    HRESULT hr;
    Fetch(data_.p, kContents, 0, &hr);
    EXPECT_EQ(hr, S_OK);
}

TEST_F(DataObjectTest, DescriptorBlockNamesEachEntryBareWithItsSizeAndTime)
{
    Select({L"a.vi", L"b.ctl"});
    Bytes block = Fetch(data_.p, kDescriptor, -1);
    // A four-byte count and two descriptors of 592 bytes make 1188. The block may be larger, since
    // global memory can be rounded up.
    ASSERT_GE(block.size(), 1188u);
    Bytes expected(1188, 0);
    Put32(expected, 0, 2);
    const wchar_t* names[] = {L"a.vi", L"b.ctl"};
    const uint32_t sizes[] = {1500, 12};
    for (size_t i = 0; i < 2; ++i) {
        // The first descriptor starts at byte 4 and the second at 4 + 592 = 596.
        size_t d = 4 + 592 * i;
        // These flags tell the consumer which fields are filled in: attributes, last write time
        // and size. The other fields must be zero, as the comparison covers the whole block.
        Put32(expected, d, 0x64);
        Put32(expected, d + 36, 0x80);
        FILETIME written;
        // The expected time comes from the item's own DOS date and time, so the test does not
        // depend on how the engine's seconds were converted.
        ASSERT_TRUE(DosDateTimeToFileTime(selected_[i].date, selected_[i].time, &written));
        Put32(expected, d + 56, written.dwLowDateTime);
        Put32(expected, d + 60, written.dwHighDateTime);
        Put32(expected, d + 68, sizes[i]);
        std::memcpy(expected.data() + d + 72, names[i], 2 * wcslen(names[i]));
    }
    // Cuts off the slack that the allocation may have added.
    block.resize(1188);
    EXPECT_EQ(block, expected);
}

TEST_F(DataObjectTest, ContentsForEachIndexStayTheDataObjectsBlocks)
{
    Select({L"a.vi", L"b.ctl", L"c.vit"});
    const std::string contents[] = {std::string(1500, 'a'), "bee contents", "cee"};
    for (LONG i = 0; i < 3; ++i) {
        STGMEDIUM medium;
        ASSERT_EQ(Get(data_.p, kContents, i, &medium), S_OK) << i;
        EXPECT_EQ(medium.tymed, DWORD(TYMED_HGLOBAL));
        // With a release object set, ReleaseStgMedium releases that object and leaves the memory
        // alone.
        ASSERT_NE(medium.pUnkForRelease, nullptr); // the block stays the data object's
        Bytes bytes = MediumBytes(medium);
        ASSERT_GE(bytes.size(), contents[i].size());
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + long(contents[i].size())), contents[i]);
        // Kept only to compare the handle with the second one; the memory is not read through it
        // after the release.
        HGLOBAL block = medium.hGlobal;
        ReleaseStgMedium(&medium);
        STGMEDIUM again;
        ASSERT_EQ(Get(data_.p, kContents, i, &again), S_OK);
        EXPECT_EQ(again.hGlobal, block) << "read once, served again";
        ReleaseStgMedium(&again);
    }
    STGMEDIUM medium;
    // One below and one above the range 0 to 2, a far value and the most negative LONG.
    for (LONG index : {-1L, 3L, 100L, LONG(0x80000000)})
        EXPECT_EQ(Get(data_.p, kContents, index, &medium), E_INVALIDARG) << index;
    // Serving contents without an announced move must leave the library as it was.
    EXPECT_EQ(EntryNames(library_), (std::vector<std::string>{"a.vi", "b.ctl", "c.vit", "d.vi"}));
}

TEST_F(DataObjectTest, RequestsThatDoNotFitAreRefused)
{
    Select({L"a.vi", L"b.ctl"});
    DVTARGETDEVICE device = {sizeof device};
    // Each row gives a request and the results expected from GetData and QueryGetData. They differ
    // in one row: contents at index -1 may be asked about, as the enumerator lists them that way,
    // but not fetched.
    struct Case {
        const char* what;
        CLIPFORMAT format;
        LONG index;
        DWORD tymed, aspect;
        DVTARGETDEVICE* device;
        HRESULT get, query;
    } cases[] = {
        {"descriptor", kDescriptor, -1, TYMED_HGLOBAL, DVASPECT_CONTENT, nullptr, S_OK, S_OK},
        {"descriptor in global memory or a stream", kDescriptor, -1, TYMED_HGLOBAL | TYMED_ISTREAM, DVASPECT_CONTENT,
         nullptr, S_OK, S_OK},
        {"descriptor at index 0", kDescriptor, 0, TYMED_HGLOBAL, DVASPECT_CONTENT, nullptr, E_INVALIDARG, E_INVALIDARG},
        {"descriptor in a stream", kDescriptor, -1, TYMED_ISTREAM, DVASPECT_CONTENT, nullptr, E_INVALIDARG,
         E_INVALIDARG},
        {"descriptor as an icon", kDescriptor, -1, TYMED_HGLOBAL, DVASPECT_ICON, nullptr, E_INVALIDARG, E_INVALIDARG},
        {"descriptor for a device", kDescriptor, -1, TYMED_HGLOBAL, DVASPECT_CONTENT, &device, E_INVALIDARG,
         E_INVALIDARG},
        {"contents in a stream", kContents, 0, TYMED_ISTREAM, DVASPECT_CONTENT, nullptr, E_INVALIDARG, E_INVALIDARG},
        {"contents at -1 (asked)", kContents, -1, TYMED_HGLOBAL, DVASPECT_CONTENT, nullptr, E_INVALIDARG, S_OK},
        {"preferred effect before it is set", kPreferred, -1, TYMED_HGLOBAL, DVASPECT_CONTENT, nullptr, E_NOTIMPL,
         E_NOTIMPL},
        {"text", CF_TEXT, -1, TYMED_HGLOBAL, DVASPECT_CONTENT, nullptr, E_NOTIMPL, E_NOTIMPL},
        {"file paths", CF_HDROP, -1, TYMED_HGLOBAL, DVASPECT_CONTENT, nullptr, E_NOTIMPL, E_NOTIMPL},
    };
    for (auto& c : cases) {
        STGMEDIUM medium;
        EXPECT_EQ(Get(data_.p, c.format, c.index, &medium, c.tymed, c.aspect, c.device), c.get) << c.what;
        // Only a successful call hands over a medium that needs releasing.
        if (SUCCEEDED(c.get))
            ReleaseStgMedium(&medium);
        FORMATETC request = {c.format, c.device, c.aspect, c.index, c.tymed};
        EXPECT_EQ(data_->QueryGetData(&request), c.query) << c.what;
    }
    STGMEDIUM medium = {};
    FORMATETC request = {kDescriptor, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(data_->GetDataHere(&request, &medium), E_NOTIMPL);
    EXPECT_EQ(data_->GetCanonicalFormatEtc(&request, &request), E_NOTIMPL);
    EXPECT_EQ(data_->DAdvise(&request, 0, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(data_->DUnadvise(1), E_NOTIMPL);
    EXPECT_EQ(data_->EnumDAdvise(nullptr), E_NOTIMPL);
    // IDataObject leaves these calls optional, and the object answers them with E_NOTIMPL or, for
    // a foreign interface, E_NOINTERFACE and a null pointer.
    void* other = nullptr;
    EXPECT_EQ(data_->QueryInterface(IID_IShellFolder, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

TEST_F(DataObjectTest, PreferredEffectIsServedOnceSet)
{
    Select({L"a.vi"});
    ASSERT_EQ(Tell(data_.p, L"Preferred DropEffect", DROPEFFECT_MOVE), S_OK);
    FORMATETC request = {kPreferred, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(data_->QueryGetData(&request), S_OK);
    EXPECT_EQ(PreferredEffect(data_.p), DWORD(DROPEFFECT_MOVE));
    // A later value replaces the earlier one.
    ASSERT_EQ(Tell(data_.p, L"Preferred DropEffect", DROPEFFECT_COPY), S_OK);
    EXPECT_EQ(PreferredEffect(data_.p), DWORD(DROPEFFECT_COPY));
    // Other formats are taken and ignored; a medium given over is freed.
    EXPECT_EQ(Tell(data_.p, L"Paste Succeeded", DROPEFFECT_MOVE), S_OK);
}

TEST_F(DataObjectTest, EntryListNamesTheLibraryAndTheEntries)
{
    // Selected against the directory order, so the check also shows that the list keeps the order
    // of the selection.
    Select({L"c.vit", L"a.vi"});
    Bytes bytes = Fetch(data_.p, EntryListFormat(), -1);
    Bytes expected = EntryListBlock(Wide(library_), {L"c.vit", L"a.vi"});
    ASSERT_GE(bytes.size(), expected.size());
    // Drops the slack, as a global block can be larger than what was asked for.
    bytes.resize(expected.size());
    EXPECT_EQ(bytes, expected);
}

TEST_F(DataObjectTest, EnumeratorListsContentsThenDescriptor)
{
    Select({L"a.vi"});
    ComPtr<IEnumFORMATETC> formats;
    ASSERT_EQ(data_->EnumFormatEtc(DATADIR_GET, formats.Out()), S_OK);
    // The enumerator has to work without the data object it came from and must keep the module
    // loaded by itself.
    data_.Reset();
    EXPECT_EQ(shell_.CanUnload(), S_FALSE); // the enumerator is alive
    FORMATETC got[5] = {};
    // Preset to a value that Next cannot return here, so the 2 below shows that it was written.
    ULONG fetched = 99;
    // Five are asked for and two exist, so Next returns both and signals the shortfall with
    // S_FALSE.
    EXPECT_EQ(formats->Next(5, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    const CLIPFORMAT order[] = {kContents, kDescriptor};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(got[i].cfFormat, order[i]);
        EXPECT_EQ(got[i].ptd, nullptr);
        EXPECT_EQ(got[i].dwAspect, DWORD(DVASPECT_CONTENT));
        EXPECT_EQ(got[i].lindex, -1);
        EXPECT_EQ(got[i].tymed, DWORD(TYMED_HGLOBAL));
    }
    EXPECT_EQ(formats->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(formats->Reset(), S_OK);
    // After a skip of one, the next format is the second one, the descriptor.
    EXPECT_EQ(formats->Skip(1), S_OK);
    // The count pointer may be null when a single element is asked for.
    EXPECT_EQ(formats->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(got[0].cfFormat, kDescriptor);
    EXPECT_EQ(formats->Reset(), S_OK);
    // Skipping 3 of 2 formats reports S_FALSE and leaves the enumerator at the end, as the
    // following Next shows.
    EXPECT_EQ(formats->Skip(3), S_FALSE);
    EXPECT_EQ(formats->Next(1, got, &fetched), S_FALSE);
    IEnumFORMATETC* clone = nullptr;
    EXPECT_EQ(formats->Clone(&clone), E_NOTIMPL);
}

TEST_F(DataObjectTest, MoveThenPerformedDeletesExactlyTheHandedOutEntriesOnce)
{
    Select({L"a.vi", L"b.ctl", L"c.vit"});
    ASSERT_EQ(Tell(data_.p, L"Preferred DropEffect", DROPEFFECT_MOVE), S_OK);
    Fetch(data_.p, kContents, 0);
    Fetch(data_.p, kContents, 2);
    // Fetched twice on purpose: an entry handed out again must not upset the deletion.
    Fetch(data_.p, kContents, 2);
    EXPECT_EQ(Tell(data_.p, L"Performed DropEffect", DROPEFFECT_MOVE), S_OK);
    // b.ctl was selected but never fetched, so it stays; selection alone does not mark an entry
    // for deletion.
    EXPECT_EQ(EntryNames(library_), (std::vector<std::string>{"b.ctl", "d.vi"}));

    // The record was cleared: entries of these names written again stay.
    WriteArchive(library_, Library());
    // Succeeds with nothing to delete, because the first notice emptied the list of handed-out
    // entries.
    EXPECT_EQ(Tell(data_.p, L"Performed DropEffect", DROPEFFECT_MOVE), S_OK);
    EXPECT_EQ(EntryNames(library_), (std::vector<std::string>{"a.vi", "b.ctl", "c.vit", "d.vi"}));
    // What is handed out afterwards is recorded anew.
    Fetch(data_.p, kContents, 1);
    // The move is not announced again: the preferred effect set at the start still holds for this
    // round.
    EXPECT_EQ(Tell(data_.p, L"Performed DropEffect", DROPEFFECT_MOVE), S_OK);
    EXPECT_EQ(EntryNames(library_), (std::vector<std::string>{"a.vi", "c.vit", "d.vi"}));
    auto after = ReadArchive(library_);
    EXPECT_EQ(after.entries[0].contents, std::string(1500, 'a'));
}

TEST_F(DataObjectTest, OnlyAnAnnouncedAndPerformedMoveDeletes)
{
    // Deletion needs three things: an announced move, a performed move and contents handed out.
    // Each row leaves out one of them, and the library must keep all four entries.
    struct Case {
        const char* what;
        DWORD preferred; // 0: not set
        DWORD performed;
        bool handOut;
    } cases[] = {
        {"copy, then performed move", DROPEFFECT_COPY, DROPEFFECT_MOVE, true},
        {"move, then performed copy", DROPEFFECT_MOVE, DROPEFFECT_COPY, true},
        {"move, then performed none", DROPEFFECT_MOVE, DROPEFFECT_NONE, true},
        {"nothing announced", 0, DROPEFFECT_MOVE, true},
        {"move, nothing handed out", DROPEFFECT_MOVE, DROPEFFECT_MOVE, false},
    };
    for (auto& c : cases) {
        Select({L"a.vi", L"b.ctl"});
        // Zero means that the consumer never announces an effect, so no call is made at all.
        if (c.preferred) {
            ASSERT_EQ(Tell(data_.p, L"Preferred DropEffect", c.preferred), S_OK);
        }
        if (c.handOut) {
            Fetch(data_.p, kContents, 0);
            Fetch(data_.p, kContents, 1);
        }
        EXPECT_EQ(Tell(data_.p, L"Performed DropEffect", c.performed), S_OK) << c.what;
        EXPECT_EQ(EntryNames(library_), (std::vector<std::string>{"a.vi", "b.ctl", "c.vit", "d.vi"})) << c.what;
        // Ends this case's data object, so that neither its announced effect nor its handed-out
        // entries reach the next case.
        data_.Reset();
    }
}

TEST_F(DataObjectTest, MoreThanFiftyMovedEntriesAreAllDeleted)
{
    std::vector<FixtureEntry> many;
    std::vector<std::wstring> names;
    // Sixty entries go past fifty, so the record of handed-out entries has to grow beyond that
    // number without losing one.
    for (int i = 0; i < 60; ++i) {
        std::string n = std::to_string(i);
        many.push_back({"e" + n + ".vi", n + " contents"});
        names.push_back(Wide(many.back().name));
    }
    // Never selected, so it shows that the deletion stops at the recorded entries.
    many.push_back({"kept.vi", "k"});
    WriteArchive(library_, many);
    // The library was replaced after SetUp opened it, so the folder is opened again before the new
    // names are looked up.
    ASSERT_TRUE(shell_.OpenFolder(library_, folder_));
    Select(names);
    ASSERT_EQ(Tell(data_.p, L"Preferred DropEffect", DROPEFFECT_MOVE), S_OK);
    for (LONG i = 0; i < 60; ++i) {
        HRESULT hr;
        Fetch(data_.p, kContents, i, &hr);
        // A failed fetch would leave an entry behind and blur the final check, so the test stops
        // here instead.
        ASSERT_EQ(hr, S_OK) << i;
    }
    EXPECT_EQ(Tell(data_.p, L"Performed DropEffect", DROPEFFECT_MOVE), S_OK);
    EXPECT_EQ(EntryNames(library_), (std::vector<std::string>{"kept.vi"}));
}

TEST_F(DataObjectTest, EntriesThatCouldNotBeReadAreNeitherServedNorDeleted)
{
    // c.vit's contents are broken: the walk reads a.vi and b.ctl, then stops.
    FixtureFaults faults;
    // A zero-based entry index: 2 is c.vit, the last of the three.
    faults.shortContentsOf = 2;
    WriteArchive(library_, {{"a.vi", "aa"}, {"b.ctl", "bb"}, {"c.vit", "cc"}}, faults);
    // Its listing fails too, so the items are made as the folder makes them.
    std::vector<LPITEMIDLIST> ids = {ItemIdOf(L"a.vi", 2), ItemIdOf(L"b.ctl", 2), ItemIdOf(L"c.vit", 2)};
    ASSERT_EQ(folder_->GetUIObjectOf(nullptr, 3, const_cast<LPCITEMIDLIST*>(ids.data()), IID_IDataObject, nullptr,
                                     data_.OutVoid()),
              S_OK);
    FreeItems(ids);
    ASSERT_EQ(Tell(data_.p, L"Preferred DropEffect", DROPEFFECT_MOVE), S_OK);
    HRESULT hr;
    // Only b.ctl is handed out. a.vi was read by the same walk but never asked for, and c.vit is
    // asked for below but cannot be served.
    Fetch(data_.p, kContents, 1, &hr);
    EXPECT_EQ(hr, S_OK);
    Fetch(data_.p, kContents, 2, &hr);
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(Tell(data_.p, L"Performed DropEffect", DROPEFFECT_MOVE), S_OK);
    // Just b.ctl is gone: neither reading an entry nor a failed request for it counts as handing
    // it out.
    EXPECT_EQ(EntryNames(library_), (std::vector<std::string>{"a.vi", "c.vit"}));
}

TEST_F(DataObjectTest, MoveOutOfAReadOnlyLibraryDeletesNothing)
{
    Select({L"a.vi"});
    ASSERT_EQ(Tell(data_.p, L"Preferred DropEffect", DROPEFFECT_MOVE), S_OK);
    Fetch(data_.p, kContents, 0);
    // Set only after the contents were served, so the failure comes from the deletion and not from
    // the reading.
    SetFileAttributesA(library_.c_str(), FILE_ATTRIBUTE_READONLY);
    // The failure is reported to the consumer, unlike the silent success when there is nothing to
    // delete.
    EXPECT_EQ(Tell(data_.p, L"Performed DropEffect", DROPEFFECT_MOVE), E_UNEXPECTED);
    EXPECT_EQ(EntryNames(library_), (std::vector<std::string>{"a.vi", "b.ctl", "c.vit", "d.vi"}));
}

namespace {

// The data object of this program's own units, with the folder's view set.
class DeletionRefreshTest : public ::testing::Test {
protected:
    // Leaves the data object with a move announced and both entries handed out, so a test only has
    // to report the performed effect to start the deletion. The module runs inside this program
    // here, which gives the tests access to the folder's view field.
    void SetUp() override
    {
        ASSERT_TRUE(StartModuleHere());
        WriteArchive(library_, Library());
        folder_ = NewFolderHere(library_);
        auto items = ItemsNamed(folder_, {L"a.vi", L"c.vit"});
        ASSERT_EQ(folder_->GetUIObjectOf(nullptr, 2, const_cast<LPCITEMIDLIST*>(items.data()), IID_IDataObject,
                                         nullptr, data_.OutVoid()),
                  S_OK);
        FreeItems(items);
        ASSERT_EQ(Tell(data_.p, L"Preferred DropEffect", DROPEFFECT_MOVE), S_OK);
        Fetch(data_.p, kContents, 0);
        Fetch(data_.p, kContents, 1);
    }
    // Both references go first; what the engine or the lock still holds after that is a leak of
    // the deletion.
    void TearDown() override
    {
        data_.Reset();
        static_cast<IShellFolder*>(folder_)->Release();
        EXPECT_EQ(EngineLeftovers(zwshell::EngineModule()), "");
        EXPECT_TRUE(ArchiveLockIsFree());
    }
    TempFolder temp_{"refresh"};
    std::string library_ = temp_ / "lib.zar";
    zwshell::LibraryFolder* folder_ = nullptr;
    ComPtr<IDataObject> data_;
};

} // namespace

TEST_F(DeletionRefreshTest, ViewIsRefreshedAfterTheArchiveIsClosedAndTheLockLeft)
{
    CountingView view;
    std::vector<std::string> seen;
    bool closed = false, unlocked = false;
    // Everything is sampled inside the callback. Once Tell has returned, the archive would be
    // closed and the lock free in any case, so only the state during the refresh proves the order.
    view.onRefresh = [&] {
        seen = EntryNames(library_);
        closed = ArchiveDouble(zwshell::EngineModule()).OpenArchives() == 0;
        unlocked = ArchiveLockIsFree();
    };
    folder_->view = &view;
    EXPECT_EQ(Tell(data_.p, L"Performed DropEffect", DROPEFFECT_MOVE), S_OK);
    EXPECT_EQ(view.refreshes, 1);
    // The library already lacks both entries when the view is told, so a listing made from the
    // refresh is up to date.
    EXPECT_EQ(seen, (std::vector<std::string>{"b.ctl", "d.vi"}));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(unlocked);
}

TEST_F(DeletionRefreshTest, NoViewOrAFailingViewDoesNotStopTheDeletion)
{
    // No view has been set yet, so this first deletion covers the null case.
    EXPECT_EQ(Tell(data_.p, L"Performed DropEffect", DROPEFFECT_MOVE), S_OK);
    EXPECT_EQ(EntryNames(library_), (std::vector<std::string>{"b.ctl", "d.vi"}));

    WriteArchive(library_, Library());
    // The earlier record is used up, so only a.vi is handed out again and c.vit must survive this
    // time.
    Fetch(data_.p, kContents, 0);
    CountingView view;
    // The exception must not travel through the COM call to the consumer.
    view.onRefresh = [] { throw std::runtime_error("view fault"); };
    folder_->view = &view;
    EngineDouble engine(zwshell::EngineModule());
    engine.Reset();
    EXPECT_EQ(Tell(data_.p, L"Performed DropEffect", DROPEFFECT_MOVE), S_OK);
    EXPECT_EQ(view.refreshes, 1);
    // The exception leaves a trace in the debug text, while the caller still gets S_OK because the
    // entries had been deleted before the refresh.
    EXPECT_NE(engine.DebugText().find("We caught an exception"), std::string::npos);
    EXPECT_EQ(EntryNames(library_), (std::vector<std::string>{"b.ctl", "c.vit", "d.vi"}));
    folder_->view = nullptr;
}

namespace {

// The child writes its findings here and the parent compares them, so both build the same path.
std::string ConsumerFile() { return zwtest::ExeDir() + "\\clipboard-consumer.txt"; }

// Another process reads what the clipboard holds: the descriptor's names
// and each entry's contents, one line each.
int ConsumeClipboard()
{
    // The clipboard functions of OLE need a thread on which OleInitialize has been called.
    OleInitialize(nullptr);
    IDataObject* data = nullptr;
    if (FAILED(OleGetClipboard(&data)) || !data)
        return 2;
    std::ostringstream out;
    for (auto& [name, contents] : VirtualFiles(data))
        out << name << "=" << contents << "\n";
    // Another library view takes the entries from the extension's own format,
    // which the clipboard serves although it is not listed.
    HRESULT hr;
    // Asked for by format, without looking it up in the enumerator, which names only contents and
    // descriptor.
    Bytes entries = Fetch(data, EntryListFormat(), -1, &hr);
    // Four bytes precede the text, and one wide character makes at least six. The distinct return
    // code tells this failure from a missing clipboard object, which gives 2.
    if (FAILED(hr) || entries.size() < 6)
        return 5;
    // The library path starts at byte 4 and ends with a null character, so it can be read as a
    // string in place.
    out << Narrow(reinterpret_cast<const wchar_t*>(entries.data() + 4)) << "\n";
    data->Release();
    // Written last, after each step has succeeded, so a partial result never reaches the parent.
    WriteText(ConsumerFile(), out.str());
    OleUninitialize();
    return 0;
}

} // namespace

ZW_SCENARIO(ConsumeClipboard) { return ConsumeClipboard(); }

TEST_F(DataObjectTest, ConsumerInAnotherProcessReadsTheEntriesThroughTheClipboard)
{
    Select({L"b.ctl", L"c.vit"});
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    ASSERT_EQ(OleSetClipboard(data_.p), S_OK);
    // Removes an old result, which could otherwise pass for this run's.
    DeleteFileA(ConsumerFile().c_str());
    auto child = zwtest::ChildProcess::Scenario("ConsumeClipboard");
    // The child's reads come back to the data object on this thread as COM calls, which arrive
    // through its message queue. A plain wait would block them, and both processes would hang.
    EXPECT_EQ(WaitPumping(*child), DWORD(0));
    EXPECT_EQ(ReadText(ConsumerFile()), "b.ctl=bee contents\nc.vit=cee\n" + library_ + "\n");
    // Empties the clipboard, so that OLE drops its reference to the data object before it is shut
    // down and TearDown finds the module free to unload.
    EXPECT_EQ(OleSetClipboard(nullptr), S_OK);
    OleUninitialize();
    // The consumer read everything, but no move was announced or reported, so all entries remain.
    EXPECT_EQ(EntryNames(library_), (std::vector<std::string>{"a.vi", "b.ctl", "c.vit", "d.vi"}));
}
