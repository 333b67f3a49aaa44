// The library view as Explorer drives it, in a browser of the test's own:
// its list, columns, order, modes and icons, read back from the list view.
#include "archive_controls.h"
#include "archive_fixture.h"
#include "shell_client.h"
#include "test_files.h"
#include "view_fixture.h"
#include "view_host.h"
#include "zwrt_controls.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <set>

using namespace shelltest;

namespace {

using Names = std::vector<std::wstring>;

// The shell's type name of a file name, as the type column shows it.
std::wstring TypeName(const wchar_t* name)
{
    // With SHGFI_USEFILEATTRIBUTES the shell goes by the name alone, so no such file has to exist.
    // Asking the shell keeps the tests independent of the language and the file types registered
    // on the machine.
    SHFILEINFOW info = {};
    SHGetFileInfoW(name, FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES);
    return info.szTypeName;
}

} // namespace

// Checks the window that Open created, then that the view refuses a second one without harming the
// first.
TEST_F(LibraryViewTest, OpensAsExplorerOpensItAndListsEveryEntry)
{
    ASSERT_EQ(host_.Open(library_), S_OK);
    ASSERT_NE(host_.dialog, nullptr);
    EXPECT_EQ(GetParent(host_.dialog), host_.browser.Frame());
    EXPECT_TRUE(IsWindowVisible(host_.dialog));
    ASSERT_NE(host_.list, nullptr);
    EXPECT_TRUE(host_.Style() & LVS_EDITLABELS);
    // With this style the list view does not destroy its image lists when it goes, so they remain
    // the view's to free.
    EXPECT_TRUE(host_.Style() & LVS_SHAREIMAGELISTS);
    // Control 1001 is a list box that sorts its strings. It is part of the dialog but must stay
    // hidden from the user.
    HWND keys = GetDlgItem(host_.dialog, 1001);
    ASSERT_NE(keys, nullptr);
    EXPECT_FALSE(IsWindowVisible(keys));
    EXPECT_TRUE(GetWindowLongW(keys, GWL_STYLE) & LBS_SORT);
    // Top-level entries first, then by name; hidden entries are listed too.
    EXPECT_EQ(host_.Names(), (Names{L"top.vi", L"alpha.vi", L"beta.vi", L"hidden.ctl", L"menu.rtm", L"zeta.vit"}));
    HWND second = nullptr;
    FOLDERSETTINGS settings = {FVM_ICON, 0};
    RECT rect = {0, 0, 100, 100};
    // A view has one window at a time. The refused call must leave the handle null and the first
    // window alive.
    EXPECT_EQ(host_.view->CreateViewWindow(nullptr, &settings, &host_.browser, &rect, &second), E_UNEXPECTED);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(IsWindow(host_.dialog));
    HWND window = nullptr;
    EXPECT_EQ(host_.view->GetWindow(&window), E_NOTIMPL);
    FOLDERSETTINGS info = {};
    EXPECT_EQ(host_.view->GetCurrentInfo(&info), S_OK);
    // FVM_DETAILS is the mode that Open uses when none is given.
    EXPECT_EQ(info.ViewMode, UINT(FVM_DETAILS));
}

// Uses a folder and a view without any window, to see which interfaces they offer and which they
// refuse.
TEST_F(LibraryViewTest, FolderServesOnlyTheView)
{
    ComPtr<IShellFolder> folder;
    ASSERT_TRUE(shell_.OpenFolder(library_, folder));
    ComPtr<IUnknown> other;
    EXPECT_EQ(folder->CreateViewObject(nullptr, IID_IContextMenu, other.OutVoid()), E_NOINTERFACE);
    ComPtr<IShellView> view;
    ASSERT_EQ(folder->CreateViewObject(nullptr, IID_IShellView, view.OutVoid()), S_OK);
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(view->QueryInterface(IID_IUnknown, unknown.OutVoid()), S_OK);
    EXPECT_EQ(view->QueryInterface(IID_IDropTarget, other.OutVoid()), E_NOINTERFACE);
    EXPECT_EQ(view->DestroyViewWindow(), E_UNEXPECTED); // no window yet
    // The folder and the view are still held by their pointers here, so the module has to stay
    // loaded.
    EXPECT_EQ(shell_.CanUnload(), S_FALSE);
}

// Compares headings, widths and alignment of the five columns, then the cells. Cell lists follow
// the default order: top.vi, alpha.vi, beta.vi, hidden.ctl, menu.rtm, zeta.vit.
TEST_F(LibraryViewTest, DetailsShowEveryColumnsText)
{
    ASSERT_EQ(host_.Open(library_), S_OK);
    auto header = reinterpret_cast<HWND>(SendMessageW(host_.list, LVM_GETHEADER, 0, 0));
    ASSERT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 5);
    const struct {
        const wchar_t* heading;
        int chars;
        int format;
    } columns[] = {{L"Name", 20, LVCFMT_LEFT}, {L"Size", 10, LVCFMT_RIGHT}, {L"Type", 20, LVCFMT_LEFT},
                   {L"Date", 20, LVCFMT_LEFT}, {L"Top Level?", 12, LVCFMT_LEFT}};
    int w = ZeroWidth(host_.list);
    for (int i = 0; i < 5; ++i) {
        wchar_t text[64] = L"";
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.pszText = text;
        column.cchTextMax = 64;
        ASSERT_TRUE(SendMessageW(host_.list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column)));
        EXPECT_STREQ(text, columns[i].heading);
        // Widths are multiples of the width of "0" in the list's font. If "0" is 6 pixels wide,
        // the Name column has 20 * 6 = 120.
        EXPECT_EQ(column.cx, columns[i].chars * w) << i;
        EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, columns[i].format) << i;
    }
    EXPECT_EQ(host_.Column(1), (Names{L"2 KB", L"1 KB", L"1 KB", L"0 KB", L"3 KB", L"2 KB"}));
    EXPECT_EQ(host_.Column(2), (Names{TypeName(L"top.vi"), TypeName(L"alpha.vi"), TypeName(L"beta.vi"),
                                      TypeName(L"hidden.ctl"), TypeName(L"menu.rtm"), TypeName(L"zeta.vit")}));
    EXPECT_EQ(host_.Column(4), (Names{L"yes", L"no", L"no", L"no", L"no", L"no"}));
    Names dates = host_.Column(3);
    EXPECT_EQ(dates[3], L"");                     // hidden.ctl: no DOS date
    // Index 1 is alpha.vi. Only the year and the time are looked for, because the order of day and
    // month depends on the user's settings.
    EXPECT_NE(dates[1].find(L"2004"), std::wstring::npos) << Narrow(dates[1]);
    EXPECT_NE(dates[1].find(L"10:30"), std::wstring::npos) << Narrow(dates[1]);
}

// Sets each mode twice over: first through the settings given to Open, then through the commands
// of an open view.
TEST_F(LibraryViewTest, ViewModesSetTheListStyleAndTheToolbar)
{
    // The toolbar commands are one above the FVM values: FVM_ICON is 1 and has command 2,
    // FVM_DETAILS is 4 and has command 5. The value 7 is no mode known here and falls back to
    // large icons.
    struct Case {
        UINT settingsMode;
        DWORD style;
        UINT checked;
    } cases[] = {{FVM_ICON, LVS_ICON, 2}, {FVM_SMALLICON, LVS_SMALLICON, 3}, {FVM_LIST, LVS_LIST, 4},
                 {FVM_DETAILS, LVS_REPORT, 5}, {7, LVS_ICON, 2}};
    for (auto& c : cases) {
        ViewHost host(shell_);
        ASSERT_EQ(host.Open(library_, c.settingsMode), S_OK);
        EXPECT_EQ(host.Style() & LVS_TYPEMASK, c.style) << c.settingsMode;
        // All four buttons are looked at, so the test also fails when a second one stays checked.
        for (UINT command = 2; command <= 5; ++command)
            EXPECT_EQ(SendMessageW(host.browser.Toolbar(), TB_ISBUTTONCHECKED, command, 0) != 0, command == c.checked)
                << c.settingsMode << " " << command;
    }
    ASSERT_EQ(host_.Open(library_, FVM_ICON), S_OK);
    const struct {
        UINT command;
        DWORD style;
        UINT mode;
    } commands[] = {{5, LVS_REPORT, FVM_DETAILS}, {4, LVS_LIST, FVM_LIST}, {3, LVS_SMALLICON, FVM_SMALLICON},
                    {2, LVS_ICON, FVM_ICON}};
    for (auto& c : commands) {
        host_.Command(c.command);
        EXPECT_EQ(host_.Style() & LVS_TYPEMASK, c.style) << c.command;
        // A change of mode may replace only the type bits of the style. Losing LVS_EDITLABELS
        // would end renaming in the list.
        EXPECT_TRUE(host_.Style() & LVS_EDITLABELS) << c.command;
        FOLDERSETTINGS info = {};
        host_.view->GetCurrentInfo(&info);
        EXPECT_EQ(info.ViewMode, c.mode);
        for (UINT command = 2; command <= 5; ++command)
            EXPECT_EQ(SendMessageW(host_.browser.Toolbar(), TB_ISBUTTONCHECKED, command, 0) != 0, command == c.command);
    }
}

// Images are added as entries are rendered, so the test first asks for the image of each item and
// counts afterwards. Repeating this must not add more.
TEST_F(LibraryViewTest, IconsComeFromTheEntrysHandlerAndAreKeptOncePerEntry)
{
    ASSERT_EQ(host_.Open(library_, FVM_ICON), S_OK);
    auto large = reinterpret_cast<HIMAGELIST>(SendMessageW(host_.list, LVM_GETIMAGELIST, LVSIL_NORMAL, 0));
    auto small = reinterpret_cast<HIMAGELIST>(SendMessageW(host_.list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(large, &cx, &cy);
    EXPECT_EQ(cx, GetSystemMetrics(SM_CXICON));
    ImageList_GetIconSize(small, &cx, &cy);
    EXPECT_EQ(cx, GetSystemMetrics(SM_CXSMICON));
    std::vector<int> images;
    for (int i = 0; i < host_.Count(); ++i)
        images.push_back(host_.Image(i));
    // menu.rtm has no type icon, so no small icon: the default image 0.
    int rtm = host_.Find(L"menu.rtm");
    EXPECT_EQ(images[rtm], 0);
    std::set<int> distinct;
    for (int i = 0; i < host_.Count(); ++i)
        if (i != rtm) {
            EXPECT_GE(images[i], 1) << i;
            distinct.insert(images[i]);
        }
    // Six entries less menu.rtm leave five, each with an image index of its own.
    EXPECT_EQ(distinct.size(), size_t(host_.Count() - 1)); // one image per entry
    // Both lists must grow together, because one index serves the large and the small icon. The
    // default image and five rendered entries make six, which happens to equal the number of
    // entries.
    int count = ImageList_GetImageCount(large);
    EXPECT_EQ(count, ImageList_GetImageCount(small));
    EXPECT_EQ(count, host_.Count()); // the default image and one per rendered entry
    // A refresh fills the list anew but must find the images already made. Otherwise the image
    // lists would grow with each round.
    for (int round = 0; round < 3; ++round) {
        host_.view->Refresh();
        for (int i = 0; i < host_.Count(); ++i)
            host_.Image(i);
        EXPECT_EQ(ImageList_GetImageCount(large), count) << round;
        EXPECT_EQ(ImageList_GetImageCount(small), count) << round;
    }
    for (UINT mode : {3u, 4u, 5u}) {
        host_.Command(mode);
        // The index must not depend on the mode, although the list view takes it from the small
        // image list in the other modes.
        EXPECT_EQ(host_.Image(host_.Find(L"top.vi")), images[host_.Find(L"top.vi")]) << mode;
    }
}

// Uses an archive in which each column gives a different order. The clicks build on one another,
// so their sequence matters.
TEST_F(LibraryViewTest, OrderByEveryColumnAndItsReverse)
{
    // The flag 0x10 marks a.ctl and d.vi as top-level entries. Sizes rise in the order d, b, c, a
    // and dates in the order c, b, a, d, so no two keys can be mistaken for each other.
    WriteArchive(library_, {{"b.vi", std::string(300, 'b'), 0, EngineSeconds(2002, 1, 1, 0, 0, 0)},
                            {"a.ctl", std::string(5000, 'a'), 0x10, EngineSeconds(2003, 1, 1, 0, 0, 0)},
                            {"c.vit", std::string(2000, 'c'), 0, EngineSeconds(2001, 1, 1, 0, 0, 0)},
                            {"d.vi", std::string(1, 'd'), 0x10, EngineSeconds(2004, 1, 1, 0, 0, 0)}});
    ASSERT_EQ(host_.Open(library_), S_OK);
    EXPECT_EQ(host_.Names(), (Names{L"a.ctl", L"d.vi", L"b.vi", L"c.vit"}));
    // A click on the current column reverses it, while a click on another column uses that
    // column's own direction. Size is descending after the second click, yet name then starts
    // ascending.
    struct Click {
        int column;
        Names order;
    } clicks[] = {
        {1, {L"d.vi", L"b.vi", L"c.vit", L"a.ctl"}},  // size
        {1, {L"a.ctl", L"c.vit", L"b.vi", L"d.vi"}},  // size again: reversed
        {0, {L"a.ctl", L"b.vi", L"c.vit", L"d.vi"}},  // name, in its own direction
        {0, {L"d.vi", L"c.vit", L"b.vi", L"a.ctl"}},  // name reversed
        {3, {L"c.vit", L"b.vi", L"a.ctl", L"d.vi"}},  // date
        {3, {L"d.vi", L"a.ctl", L"b.vi", L"c.vit"}},  // date reversed
        {4, {L"a.ctl", L"d.vi", L"b.vi", L"c.vit"}},  // top level: first (its flag starts descending)
        {4, {L"b.vi", L"c.vit", L"a.ctl", L"d.vi"}},  // top level last
    };
    for (auto& c : clicks) {
        host_.ClickColumn(c.column);
        EXPECT_EQ(host_.Names(), c.order) << c.column;
    }
    // Type: the shell's type names decide, then the names.
    host_.ClickColumn(2);
    // Which type names the machine has is not known, so only neighbours are compared: none may
    // sort before the one in front of it.
    Names byType = host_.Names();
    for (size_t i = 1; i < byType.size(); ++i)
        EXPECT_LE(TypeName(byType[i - 1].c_str()).compare(TypeName(byType[i].c_str())), 0);
    // The View menu's sort items and Auto Arrange sort too, each key in its current direction.
    host_.Command(256 + 1);
    // Largest first, because the second click on the size column left that key descending. The
    // menu command sorts by it without turning it round.
    EXPECT_EQ(host_.Names(), (Names{L"a.ctl", L"c.vit", L"b.vi", L"d.vi"}));
    host_.Command(6);
    // The last click on column 4 put top-level entries last, and key 6 follows. Only the flag is
    // reversed: within each group the names still rise, b before c and a before d.
    EXPECT_EQ(host_.Names(), (Names{L"b.vi", L"c.vit", L"a.ctl", L"d.vi"})); // key 6 uses the top-level flag
}

// Item indexes here go beyond what a signed 16-bit number can hold, so a sort that kept them in
// one would misplace the last entries.
TEST_F(LibraryViewTest, LibrariesBeyond32767EntriesAreListedInOrder)
{
    // Entries past the 32,767th go to the end of the list too.
    const int n = 32767 + 40;
    std::vector<FixtureEntry> entries;
    for (int i = 0; i < n; ++i) {
        char name[16];
        // 7919 is a prime that does not divide n = 32807, so each number from 0 to n - 1 comes up
        // exactly once. For example, i = 5 gives 39595 % 32807 = 6788. The largest product is
        // about 260 million and fits in an int.
        std::snprintf(name, sizeof name, "e%05d.vi", (i * 7919) % n); // not in name order
        entries.push_back({name, "x"});
    }
    WriteArchive(library_, entries);
    ASSERT_EQ(host_.Open(library_), S_OK);
    ASSERT_EQ(host_.Count(), n);
    // Starts 8 items before index 32767 and runs to the end. The numbers are padded to five
    // digits, so name order is number order and item i must carry the number i.
    for (int i = 32767 - 8; i < n; ++i) {
        wchar_t name[16];
        wsprintfW(name, L"e%05d.vi", i);
        EXPECT_EQ(host_.Text(i), name) << i;
    }
}

// Neither flag value may filter the list: all six entries appear with FWF_NOSUBFOLDERS and without
// it.
TEST_F(LibraryViewTest, HiddenEntriesAreListedWithOrWithoutFolders)
{
    for (UINT flags : {0u, UINT(FWF_NOSUBFOLDERS)}) {
        ViewHost host(shell_);
        ASSERT_EQ(host.Open(library_, FVM_LIST, flags), S_OK);
        EXPECT_NE(host.Find(L"hidden.ctl"), -1) << flags;
        EXPECT_NE(host.Find(L"menu.rtm"), -1) << flags;
        EXPECT_EQ(host.Count(), 6) << flags;
    }
}

TEST_F(LibraryViewTest, ResizingRefillsTheList)
{
    // The selection is lost.
    ASSERT_EQ(host_.Open(library_), S_OK);
    host_.Select({0, 1}, 0);
    // The size message is handled before SetWindowPos returns, so the refilled list can be read at
    // once.
    SetWindowPos(host_.dialog, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(host_.SelectedNames().empty());
    RECT list = {};
    GetWindowRect(host_.list, &list);
    // The list is as wide as the whole dialog, so it has to follow each change of size.
    EXPECT_EQ(list.right - list.left, 300);
}

// The module may be unloaded only when no object of it is left. The engine must then have nothing
// open either, which the empty text stands for.
TEST_F(LibraryViewTest, ModuleUnloadsOnceTheViewIsReleased)
{
    ASSERT_EQ(host_.Open(library_), S_OK);
    EXPECT_EQ(shell_.CanUnload(), S_FALSE);
    host_.Close();
    EXPECT_EQ(shell_.CanUnload(), S_OK);
    EXPECT_EQ(EngineLeftovers(shell_.Engine()), "");
}

TEST_F(LibraryViewTest, ReleasedWithItsWindowStillOpen)
{
    ASSERT_EQ(host_.Open(library_), S_OK);
    HWND dialog = host_.dialog;
    // The frame must stop forwarding first, because the window it forwards to is about to go.
    host_.browser.viewWindow = nullptr;
    host_.view.Reset(); // the browser forgot DestroyViewWindow
    // The last release of the view has to destroy the window itself, since a window left behind
    // would call into a module that may be unloaded.
    EXPECT_FALSE(IsWindow(dialog));
    // The folder counts as an object of the module too, so it is released before the module is
    // asked.
    host_.folder.Reset();
    EXPECT_EQ(shell_.CanUnload(), S_OK);
}

// Asks an opened folder for its location, then a new one that has none yet.
TEST_F(LibraryViewTest, FolderTellsABrowserWhereItIs)
{
    ComPtr<IShellFolder> folder;
    ASSERT_TRUE(shell_.OpenFolder(library_, folder));
    ComPtr<IPersistFolder2> persist;
    ASSERT_EQ(folder->QueryInterface(IID_IPersistFolder2, persist.OutVoid()), S_OK);
    LPITEMIDLIST where = nullptr;
    ASSERT_EQ(persist->GetCurFolder(&where), S_OK);
    wchar_t path[MAX_PATH] = L"";
    EXPECT_TRUE(SHGetPathFromIDListW(where, path));
    // Compared without regard to case, as Windows treats paths. The shell may return another
    // spelling of the same path.
    EXPECT_EQ(lstrcmpiW(path, Wide(library_).c_str()), 0) << Narrow(path);
    // The id list belongs to the caller, who frees it with the task allocator.
    CoTaskMemFree(where);
    ComPtr<IPersistFolder2> fresh;
    ASSERT_EQ(shell_.Create(IID_IPersistFolder, fresh.OutVoid()), S_OK);
    EXPECT_EQ(fresh->GetCurFolder(&where), S_FALSE); // not initialised
    // The variable still held the freed pointer from above, so null here shows that the call
    // cleared it.
    EXPECT_EQ(where, nullptr);
}
