// Plain units of the view: the saved-state header, the column provider, the
// icon keys, and the view's resources (its dialog and accelerators).
#include "column_details.h"
#include "icon_cache.h"
#include "item_id.h"
#include "module.h"
#include "view_state.h"
#include "zwtest.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace zwshell;

namespace {

// The module's resources for the units that load texts.
class ViewUnits : public ::testing::Test {
protected:
    // The library is loaded once for the whole suite and handed to SetModuleInstance, so that code
    // under test finds its texts there. A failed load is not reported here but by the first
    // assertion in SetUp.
    static void SetUpTestSuite()
    {
        // Mapping the library as a data file gives access to its resources without running its
        // DllMain.
        resources_ = LoadLibraryExA((zwtest::ExeDir() + "\\ZWShellExt.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        SetModuleInstance(resources_);
    }
    static void TearDownTestSuite()
    {
        // The module instance is cleared before the library is freed, so it never names an
        // unmapped module.
        SetModuleInstance(nullptr);
        FreeLibrary(resources_);
    }
    void SetUp() override
    {
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // columns_ for null.
        ASSERT_NE(resources_, nullptr);
        ASSERT_EQ(CreateColumnDetailsProvider(&columns_), S_OK);
    }
    void TearDown() override
    {
        if (columns_)
            columns_->Release();
    }
    // The text that column gives for an entry, and its STRRET type.
    std::wstring Cell(int column, LPITEMIDLIST item, UINT* type = nullptr)
    {
        // Setting item is what asks the provider for a cell. With item left null, as in
        // HeadingsOfTheFiveColumns, the same message yields the heading.
        ColumnDetails details = {};
        details.item = item;
        EXPECT_EQ(columns_->Message(kColumnDetailsMessage, column, &details), S_OK);
        // The type is copied before TakeColumnText gets the details, so it is what the provider
        // itself returned.
        if (type)
            *type = details.text.uType;
        wchar_t text[kColumnTextUnits];
        TakeColumnText(details, text, kColumnTextUnits);
        return text;
    }

    static HMODULE resources_;
    IColumnDetails* columns_ = nullptr;
};
HMODULE ViewUnits::resources_ = nullptr;

// Builds a full 24-byte header with a column count of 5, then cuts or extends it to size. Size 16
// leaves the class id without a sort key, and 23 lacks just the last byte of the count.
std::vector<uint8_t> Header(int32_t key, size_t size = kViewStateHeaderSize)
{
    std::vector<uint8_t> bytes(kViewStateHeaderSize);
    WriteViewStateHeader(bytes.data(), key, 5);
    bytes.resize(size);
    return bytes;
}

} // namespace

TEST(ViewStateHeader, WrittenInTheStreamsLayout)
{
    std::vector<uint8_t> bytes = Header(1);
    // After the 16 bytes of the class id come the sort key 1 and the column count 5, each as 32
    // bits with the lowest byte first.
    const uint8_t expected[24] = {0x25, 0xB8, 0xF3, 0x99, 0xAB, 0xBD, 0x31, 0x42, 0x8E, 0xDB, 0x5A, 0x36,
                                  0x9C, 0x2A, 0x2F, 0x80, 1,    0,    0,    0,    5,    0,    0,    0};
    EXPECT_EQ(std::memcmp(bytes.data(), expected, 24), 0);
}

TEST(ViewStateHeader, OnlyAnOwnHeaderWithAKnownKeyRestores)
{
    // Keys 0, 3 and 6 cover both ends and the middle of the accepted range. 7 is one too high, and
    // -1 and INT32_MIN show that the key is read as a signed number.
    struct Case {
        std::vector<uint8_t> bytes;
        bool restores;
        int32_t key;
    } cases[] = {
        {Header(0), true, 0},   {Header(6), true, 6},   {Header(3), true, 3},
        {Header(7), false, 0},  {Header(-1), false, 0}, {Header(INT32_MIN), false, 0},
        {{}, false, 0},         {Header(2, 16), false, 0},  {Header(2, 23), false, 0},
    };
    std::vector<uint8_t> foreign = Header(2);
    // Only the last byte of the class id changes, so a comparison that stops short of 16 bytes
    // would let this header pass.
    foreign[15] = 0x81;
    for (auto& c : cases) {
        // -99 is not a valid key, so finding it afterwards proves that a refused read leaves the
        // caller's variable untouched.
        int32_t key = -99;
        EXPECT_EQ(ReadViewStateSortKey(c.bytes.data(), c.bytes.size(), &key), c.restores) << c.bytes.size();
        EXPECT_EQ(key, c.restores ? c.key : -99);
    }
    int32_t key = -99;
    EXPECT_FALSE(ReadViewStateSortKey(foreign.data(), foreign.size(), &key));
    std::vector<uint8_t> longer = Header(4);
    // 34 bytes are the 24 of the header and five 16-bit widths.
    longer.resize(34, 0xEE); // widths behind the header are not read
    EXPECT_TRUE(ReadViewStateSortKey(longer.data(), longer.size(), &key));
    EXPECT_EQ(key, 4);
    // The size alone would be enough here, so it is the null check that must refuse.
    EXPECT_FALSE(ReadViewStateSortKey(nullptr, 24, &key));
}

TEST(IconKeys, QuoteTheLocationThenIndexAndFlags)
{
    wchar_t key[kIconKeyUnits];
    IconKey(key, L"C:\\libs\\a.zar\\b.vi", 0, 2);
    EXPECT_STREQ(key, L"\"C:\\libs\\a.zar\\b.vi\" 0 00000002");
    // A negative index keeps its sign, while the flags are padded to eight hexadecimal digits.
    IconKey(key, L"x", -3, 0x10);
    EXPECT_STREQ(key, L"\"x\" -3 00000010");
    std::wstring longest(400, L'p'); // cut to 259 units: the key fits its buffer
    IconKey(key, longest.c_str(), 2147483647, 0xFFFFFFFF);
    // The location gives 259 units, the quotes 2, the index with its space 11 and the flags with
    // theirs 9: 281 units before the terminator.
    EXPECT_EQ(std::wstring(key), L"\"" + std::wstring(259, L'p') + L"\" 2147483647 ffffffff");
}

TEST_F(ViewUnits, IconCacheKeepsOneImagePerKeyWhateverItsCase)
{
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                  nullptr);
    // The cache keeps its keys as strings in this list box, which the test reads back with
    // LB_GETTEXT and LB_GETCOUNT. Neither window is ever shown.
    HWND keys = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | LBS_SORT | LBS_NOINTEGRALHEIGHT, 0, 0, 50, 50, parent,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(keys, nullptr);
    // LoadIconW returns a shared icon that must not be destroyed. Each call therefore makes a
    // copy, which the cache may destroy.
    auto icon = [] { return CopyIcon(LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION))); };
    // Returns -1 when the two lists differ in length, so each check of the count also checks that
    // large and small images stay in step.
    auto images = [](const IconCache& c) {
        int large = ImageList_GetImageCount(c.Large()), small = ImageList_GetImageCount(c.Small());
        return large == small ? large : -1;
    };
    IconCache cache;
    ASSERT_TRUE(cache.Init(keys, 105));
    EXPECT_EQ(images(cache), 1); // the default icon, image 0
    EXPECT_EQ(cache.Find(L"C:\\libs\\a.zar\\b.vi", 0, 2), -1);
    // Add returns the index of the new image. The default icon holds index 0, so the first key
    // gets 1 and the next new one 2.
    EXPECT_EQ(cache.Add(icon(), icon(), L"C:\\libs\\a.zar\\b.vi", 0, 2), 1);
    EXPECT_EQ(images(cache), 2);
    wchar_t key[kIconKeyUnits] = L"";
    SendMessageW(keys, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(key));
    EXPECT_STREQ(key, L"\"C:\\libs\\a.zar\\b.vi\" 0 00000002");
    // A location that differs in letter case only shares the image; another index or flags do not.
    EXPECT_EQ(cache.Find(L"c:\\LIBS\\A.ZAR\\B.VI", 0, 2), 1);
    EXPECT_EQ(cache.Find(L"C:\\libs\\a.zar\\b.vi", 1, 2), -1);
    EXPECT_EQ(cache.Find(L"C:\\libs\\a.zar\\b.vi", 0, 3), -1);
    EXPECT_EQ(cache.Add(icon(), icon(), L"C:\\libs\\c.vi", 0, 0), 2);
    // Without both icons nothing is kept, and the one given is destroyed.
    HICON lone = icon();
    EXPECT_EQ(cache.Add(nullptr, lone, L"C:\\libs\\d.vi", 0, 0), -1);
    ICONINFO info = {};
    // GetIconInfo fails for a handle that no longer names an icon, which shows that Add destroyed
    // it.
    EXPECT_FALSE(GetIconInfo(lone, &info));
    EXPECT_EQ(images(cache), 3);
    // Two keys stand against three images, because the default icon has no key of its own.
    EXPECT_EQ(SendMessageW(keys, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(cache.Find(L"C:\\libs\\d.vi", 0, 0), -1);
    cache.DestroyLists();
    // Destroying the parent destroys the list box with it.
    DestroyWindow(parent);
}

TEST_F(ViewUnits, HeadingsOfTheFiveColumns)
{
    const struct {
        const wchar_t* heading;
        int32_t width, format;
    } expected[] = {{L"Name", 20, LVCFMT_LEFT}, {L"Size", 10, LVCFMT_RIGHT}, {L"Type", 20, LVCFMT_LEFT},
                    {L"Date", 20, LVCFMT_LEFT}, {L"Top Level?", 12, LVCFMT_LEFT}};
    for (int i = 0; i < 5; ++i) {
        ColumnDetails details = {};
        ASSERT_EQ(columns_->Message(1, i, &details), S_OK);
        EXPECT_EQ(details.text.uType, UINT(STRRET_WSTR));
        EXPECT_STREQ(details.text.pOleStr, expected[i].heading);
        EXPECT_EQ(details.format, expected[i].format);
        EXPECT_EQ(details.width, expected[i].width);
        EXPECT_EQ(details.columnId, i);
        std::free(details.text.pOleStr);
    }
}

TEST_F(ViewUnits, ColumnsOutsideTheTableAndOtherMessagesAreRefused)
{
    ColumnDetails details = {};
    // 77 is a marker: a refused message must not write to the caller's structure.
    details.text.uType = 77;
    EXPECT_EQ(columns_->Message(2, 1, &details), E_NOTIMPL);
    // Column 5 is the first one past the table. Columns that are too high count as not
    // implemented, while negative ones are invalid arguments.
    EXPECT_EQ(columns_->Message(1, 5, &details), E_NOTIMPL);
    EXPECT_EQ(columns_->Message(1, 0x7FFFFFFF, &details), E_NOTIMPL);
    EXPECT_EQ(columns_->Message(1, -1, &details), E_INVALIDARG);
    EXPECT_EQ(columns_->Message(1, int(0x80000000u), &details), E_INVALIDARG);
    EXPECT_EQ(columns_->Message(1, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(details.text.uType, 77u); // left alone
    // As an ID list this is well formed: one item of 7 bytes and then a zero terminator. The
    // provider must look into the item itself to refuse it.
    uint8_t broken[24] = {7, 0};
    details.item = reinterpret_cast<LPCITEMIDLIST>(broken);
    EXPECT_EQ(columns_->Message(1, 1, &details), E_INVALIDARG);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(columns_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // Gives back the reference that the successful QueryInterface took.
    unknown->Release();
    EXPECT_EQ(columns_->QueryInterface(IID_IShellView, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
}

TEST_F(ViewUnits, EntryTextsOfEachColumn)
{
    struct Size {
        uint32_t bytes;
        // Sizes round up to whole kilobytes, and only 0 gives 0 KB. The largest size guards
        // against overflow: adding 1023 to 0xFFFFFFFF in 32 bits wraps to 1022 and would show 0 KB
        // instead of 4194304 KB.
        const wchar_t* text;
    } sizes[] = {{0, L"0 KB"},    {1, L"1 KB"},    {1024, L"1 KB"},
                 {1025, L"2 KB"}, {1536, L"2 KB"}, {0xFFFFFFFF, L"4194304 KB"}};
    for (auto& s : sizes) {
        LPITEMIDLIST item = MakeItemId(L"a.vi", s.bytes, 0, 0, 0);
        EXPECT_EQ(Cell(1, item), s.text) << s.bytes;
        IdListFree(item);
    }
    // In DOS format 0x3021 is year 24 after 1980, month 1, day 1, so 1 January 2004, and 0x6000 is
    // hour 12 with no minutes. The last argument, 0x10, is what makes the entry top level.
    LPITEMIDLIST top = MakeItemId(L"t.vi", 1, 0x3021, 0x6000, 0x10);
    LPITEMIDLIST hidden = MakeItemId(L"h.vi", 1, 0, 0, 0x06);
    EXPECT_EQ(Cell(4, top), L"yes");
    EXPECT_EQ(Cell(4, hidden), L"no");
    EXPECT_EQ(Cell(3, hidden), L""); // no date
    std::wstring date = Cell(3, top);
    EXPECT_NE(date.find(L"2004"), std::wstring::npos);
    EXPECT_NE(date.find(L"12:00"), std::wstring::npos);
    SHFILEINFOW info = {};
    // With SHGFI_USEFILEATTRIBUTES the shell goes by the name and the given attributes, so no such
    // file has to exist. The type name depends on the machine and is therefore asked for, not
    // written down.
    SHGetFileInfoW(L"t.vi", FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES);
    EXPECT_EQ(Cell(2, top), info.szTypeName);
    // A name that the shell shows as it stands comes as the offset of the item's own name.
    UINT type = 0;
    EXPECT_EQ(Cell(0, top, &type), L"t.vi");
    SHGetFileInfoW(L"t.vi", FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_DISPLAYNAME | SHGFI_USEFILEATTRIBUTES);
    // The shell may hide a registered extension, so the expected type follows from what this
    // machine displays for the name.
    EXPECT_EQ(type, lstrcmpiW(info.szDisplayName, L"t.vi") == 0 ? UINT(STRRET_OFFSET) : UINT(STRRET_WSTR));
    IdListFree(top);
    IdListFree(hidden);
}

TEST_F(ViewUnits, AcceleratorsOfTheViewAndOfLabelEditing)
{
    struct Key {
        BYTE virt;
        WORD key, cmd;
        bool operator==(const Key& o) const { return virt == o.virt && key == o.key && cmd == o.cmd; }
    };
    // Returns the entries of one accelerator table in their stored order. A missing table gives an
    // empty vector, which then fails the comparison.
    auto table = [](UINT id) {
        std::vector<Key> keys;
        HACCEL accelerators = LoadAcceleratorsW(resources_, MAKEINTRESOURCEW(id));
        if (!accelerators)
            return keys;
        ACCEL entries[16];
        int n = CopyAcceleratorTableW(accelerators, entries, 16);
        // Bit 0x80 marks the last entry of an accelerator resource. It is cleared so that an entry
        // compares equal wherever it stands.
        for (int i = 0; i < n; ++i)
            keys.push_back({BYTE(entries[i].fVirt & ~0x80), entries[i].key, entries[i].cmd});
        DestroyAcceleratorTable(accelerators);
        return keys;
    };
    const BYTE ctrl = FVIRTKEY | FCONTROL | FNOINVERT, plain = FVIRTKEY | FNOINVERT;
    // Comparing whole vectors checks number and order too, so an added or moved accelerator fails
    // the test.
    EXPECT_TRUE((table(108) == std::vector<Key>{{ctrl, 'A', 15}, {ctrl, 'C', 10}, {ctrl, 'V', 11}, {ctrl, 'X', 12},
                                                {plain, VK_DELETE, 71}, {plain, VK_F2, 72}}));
    EXPECT_TRUE((table(109) == std::vector<Key>{{plain, VK_BACK, 40013}}));
}

namespace {

// Returning TRUE for WM_INITDIALOG accepts the default focus; FALSE for other messages leaves them
// to the dialog manager.
INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

std::string ClassOf(HWND window)
{
    char name[64] = "";
    GetClassNameA(window, name, 64);
    return name;
}

} // namespace

TEST_F(ViewUnits, DialogHoldsTheListViewAndTheHiddenKeyList)
{
    // The list view's window class must be registered before the dialog is created, or creating
    // its control would fail.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    HRSRC found = FindResourceW(resources_, MAKEINTRESOURCEW(104), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    ASSERT_NE(found, nullptr);
    // The template is passed from memory because the library is mapped only as data, while the
    // running program serves as the instance.
    auto templ = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(resources_, found)));
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                                  nullptr);
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), templ, parent, PlainDialog, 0);
    ASSERT_NE(dialog, nullptr);
    DWORD style = DWORD(GetWindowLongW(dialog, GWL_STYLE));
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_FALSE(style & (WS_VISIBLE | WS_CAPTION));
    // Dialog units depend on the dialog's font, so the expected pixels are computed with
    // MapDialogRect instead of being fixed.
    RECT units = {0, 0, 186, 95};
    MapDialogRect(dialog, &units);
    RECT client = {};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, units.right);
    EXPECT_EQ(client.bottom, units.bottom);
    const struct {
        int id;
        const char* className;
        DWORD style;
        RECT at; // x, y, width, height in dialog units
    } expected[] = {{1000, "SysListView32", WS_CHILD | WS_TABSTOP | LVS_EDITLABELS | LVS_SHAREIMAGELISTS, {11, 9, 158, 75}},
                    {1001, "ListBox", WS_CHILD | LBS_SORT | LBS_NOINTEGRALHEIGHT, {1, 1, 26, 21}}};
    for (auto& c : expected) {
        HWND control = GetDlgItem(dialog, c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(ClassOf(control), c.className);
        DWORD got = DWORD(GetWindowLongW(control, GWL_STYLE));
        // Only the listed bits are required; the control may carry further styles.
        EXPECT_EQ(got & c.style, c.style) << c.id;
        EXPECT_FALSE(got & WS_VISIBLE) << c.id;
        RECT at = c.at, placed = {};
        // Width and height travel in right and bottom. MapDialogRect scales each member on its
        // own, horizontally or vertically, so sizes convert as correctly as positions.
        MapDialogRect(dialog, &at);
        GetWindowRect(control, &placed);
        // GetWindowRect gives screen coordinates. Both corners are mapped into the dialog's client
        // area, where the template's positions count from.
        MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&placed), 2);
        EXPECT_EQ(placed.left, at.left) << c.id;
        EXPECT_EQ(placed.top, at.top) << c.id;
        EXPECT_EQ(placed.right - placed.left, at.right) << c.id;
        EXPECT_EQ(placed.bottom - placed.top, at.bottom) << c.id;
    }
    DestroyWindow(dialog);
    DestroyWindow(parent);
}
