// The view's part of the browser: merged menus and their states, help texts
// in the status bar, the toolbar's buttons and tooltips, the saved state.
#include "view_fixture.h"

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

using Names = std::vector<std::wstring>;

// These helpers work on the menu bar last recorded in browser.shownBar. That is null until a view
// has been opened and activated, so a test calls Open and UIActivate before it uses them.
class ViewMenus : public LibraryViewTest {
protected:
    // Looked up on each call, not kept: a change of activation state merges the menus anew, so a
    // handle from before it must not be used afterwards.
    HMENU Popup(UINT id) const { return SubMenuWithId(host_.browser.shownBar, id); }
    // Opens a popup of the bar as the user does: the frame gets WM_INITMENUPOPUP.
    HMENU OpenPopup(UINT id) const
    {
        // The bar is searched by position because the message carries the popup's index as well as
        // its handle. The result is null when the bar has no popup with this id.
        HMENU bar = host_.browser.shownBar;
        for (int i = 0; i < GetMenuItemCount(bar); ++i)
            if (GetSubMenu(bar, i) == Popup(id)) {
                // The high word 0 says that this is not the window menu. SendMessageW returns only
                // after the message is handled, so the caller reads item states that are already
                // up to date.
                SendMessageW(host_.browser.Frame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(Popup(id)),
                             MAKELPARAM(i, 0));
                return Popup(id);
            }
        return nullptr;
    }
    // GetMenuState returns UINT(-1) for an id that is not in the menu, with all bits set.
    // Expecting a bit to be clear therefore also proves that the item exists.
    UINT ItemState(HMENU menu, UINT id) const { return GetMenuState(menu, id, MF_BYCOMMAND); }
    std::wstring StatusText() const
    {
        // SB_GETTEXTW takes no buffer size, so this array must be longer than any help text that a
        // test can put into the status bar.
        wchar_t text[700] = L"";
        SendMessageW(host_.browser.Status(), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text)); // the simple part
        return text;
    }
    // In simple mode one text covers the whole bar. Help texts are expected to switch it on, and
    // the closing of the menu to switch it off again.
    bool StatusSimple() const { return SendMessageW(host_.browser.Status(), SB_ISSIMPLE, 0, 0) != 0; }
};

} // namespace

// Walks one view through the activation states and compares the merged menus after each. The
// counters show that a change of state takes the old merge out before the new one, and that
// repeating a state does nothing.
TEST_F(ViewMenus, FocusMergesFileEditAndViewOnce)
{
    ASSERT_EQ(host_.Open(library_), S_OK);
    EXPECT_EQ(host_.view->UIActivate(SVUIA_ACTIVATE_FOCUS), S_OK);
    // The same state a second time must not merge again, or the view's items would appear twice.
    // The count of 1 below covers both calls.
    EXPECT_EQ(host_.view->UIActivate(SVUIA_ACTIVATE_FOCUS), S_OK);
    EXPECT_EQ(host_.browser.insertMenusCalls, 1);
    ASSERT_NE(host_.browser.shownBar, nullptr);
    EXPECT_EQ(host_.browser.shownActive, host_.dialog);
    HMENU file = Popup(FCIDM_MENU_FILE);
    // Only "&Close" is the browser's own item here, as the File menu without focus shows further
    // down. The view's items go above it.
    EXPECT_EQ(MenuTexts(file),
              (Names{L"Se&lect", L"-", L"Open", L"-", L"Delete", L"Rename", L"Top Level", L"-", L"&Close"}));
    // FALSE asks for the id, not the position: command 1 is "Open". The popup has not been opened
    // yet. Once it has been, its first item is the default, as FileMenuFollowsTheFocusedEntry
    // checks.
    EXPECT_EQ(GetMenuDefaultItem(file, FALSE, 0), 1u);
    EXPECT_NE(MenuIds(file)[0], 1u); // "Se&lect" has an id of its own
    EXPECT_EQ(MenuTexts(Popup(FCIDM_MENU_EDIT)), (Names{L"&Undo", L"-", L"Cut\tCtrl+X", L"Copy\tCtrl+C", L"Paste\tCtrl+V",
                                                        L"-", L"Select &All\tCtrl+A", L"&Invert Selection"}));
    EXPECT_EQ(MenuTexts(Popup(FCIDM_MENU_VIEW)),
              (Names{L"Status &Bar", L"-", L"Lar&ge Icons", L"S&mall Icons", L"&List", L"&Details", L"-", L"by Name",
                     L"by Size", L"by Type", L"by Date", L"-", L"Auto Arrange", L"-", L"&Options"}));
    // Position 13, counted from 0, is the separator between "Auto Arrange" (12) and "&Options"
    // (14). Menu texts show every separator as "-", so only the id tells that this one belongs to
    // the browser.
    MENUITEMINFOW options = {sizeof options, MIIM_ID};
    ASSERT_TRUE(GetMenuItemInfoW(Popup(FCIDM_MENU_VIEW), 13, TRUE, &options));
    EXPECT_EQ(options.wID, UINT(FCIDM_MENU_VIEW_SEP_OPTIONS)); // the view's items went above it
    // Without focus: Edit ends with the selection items, View holds the modes.
    EXPECT_EQ(host_.view->UIActivate(SVUIA_ACTIVATE_NOFOCUS), S_OK);
    // One more insertion and the first removal: the focus merge was undone before this one was
    // made.
    EXPECT_EQ(host_.browser.insertMenusCalls, 2);
    EXPECT_EQ(host_.browser.removeMenusCalls, 1);
    EXPECT_EQ(MenuTexts(Popup(FCIDM_MENU_FILE)), (Names{L"&Close"}));
    EXPECT_EQ(MenuTexts(Popup(FCIDM_MENU_EDIT)),
              (Names{L"&Undo", L"-", L"Select &All\tCtrl+A", L"&Invert Selection"}));
    // The four view modes remain without focus, while the sort items and "Auto Arrange" go.
    EXPECT_EQ(MenuTexts(Popup(FCIDM_MENU_VIEW)),
              (Names{L"Status &Bar", L"-", L"Lar&ge Icons", L"S&mall Icons", L"&List", L"&Details", L"-", L"&Options"}));
    // In place: the same items as without focus; another state adds none.
    EXPECT_EQ(host_.view->UIActivate(SVUIA_INPLACEACTIVATE), S_OK);
    EXPECT_EQ(MenuTexts(Popup(FCIDM_MENU_EDIT)),
              (Names{L"&Undo", L"-", L"Select &All\tCtrl+A", L"&Invert Selection"}));
    // One past SVUIA_INPLACEACTIVATE is no defined state. It still succeeds and still replaces the
    // previous merge, which leaves the browser's own items alone.
    EXPECT_EQ(host_.view->UIActivate(SVUIA_INPLACEACTIVATE + 1), S_OK);
    EXPECT_EQ(MenuTexts(Popup(FCIDM_MENU_FILE)), (Names{L"&Close"}));
    EXPECT_EQ(MenuTexts(Popup(FCIDM_MENU_EDIT)), (Names{L"&Undo"}));
    EXPECT_EQ(MenuTexts(Popup(FCIDM_MENU_VIEW)), (Names{L"Status &Bar", L"-", L"&Options"}));
    EXPECT_EQ(host_.view->UIActivate(SVUIA_DEACTIVATE), S_OK);
    EXPECT_EQ(host_.browser.shownBar, nullptr);
    // Four merges were made since Open: with focus, without focus, in place and for the undefined
    // state. Each has been taken out once, the last by the deactivation.
    EXPECT_EQ(host_.browser.removeMenusCalls, 4);
}

// The File menu is brought up to date when it opens, so each case selects first and opens the
// popup afterwards. The last two cases select the same entries in opposite order: the first name
// decides between "New" and "Se&lect", and "Top Level" is grayed for both.
TEST_F(ViewMenus, FileMenuFollowsTheFocusedEntry)
{
    ASSERT_EQ(host_.Open(library_), S_OK);
    host_.view->UIActivate(SVUIA_ACTIVATE_FOCUS);
    // The File menu's first item is its default ("New" for a template, else
    // "Se&lect"); the context menu's default is "New" or "Open".
    struct Case {
        std::vector<std::wstring> selected;
        Names top;      // the first items
        UINT defaultId; // of the context menu, at offset 0
        UINT topLevel;  // state of "Top Level"
    } cases[] = {
        {{L"zeta.vit"}, {L"New", L"Se&lect", L"-", L"Open"}, 8, MF_GRAYED},
        {{L"alpha.vi"}, {L"Se&lect", L"-", L"Open"}, 1, MF_ENABLED},
        {{L"top.vi"}, {L"Se&lect", L"-", L"Open"}, 1, MF_ENABLED | MF_CHECKED},
        {{L"zeta.vit", L"alpha.vi"}, {L"New", L"Se&lect", L"-", L"Open"}, 8, MF_GRAYED},
        {{L"alpha.vi", L"zeta.vit"}, {L"Se&lect", L"-", L"Open"}, 1, MF_GRAYED},
    };
    for (auto& c : cases) {
        host_.SelectNamed(c.selected);
        HMENU file = OpenPopup(FCIDM_MENU_FILE);
        Names texts = MenuTexts(file);
        // Cuts the list to the items under test. A menu that is too short is padded with empty
        // strings, so the comparison fails instead of reading past the end.
        texts.resize(c.top.size());
        EXPECT_EQ(texts, c.top) << Narrow(c.selected[0]);
        // Asked by position here and by id on the next line, so the default must be the first item
        // under both views of the menu.
        EXPECT_EQ(GetMenuDefaultItem(file, TRUE, 0), 0u) << Narrow(c.selected[0]);
        EXPECT_EQ(GetMenuDefaultItem(file, FALSE, 0), MenuIds(file)[0]) << Narrow(c.selected[0]);
        // MF_ENABLED is 0, so the masked state can be compared as a whole: 0 for alpha.vi,
        // MF_CHECKED alone for top.vi, MF_GRAYED alone for zeta.vit.
        EXPECT_EQ(ItemState(file, 73) & (MF_GRAYED | MF_CHECKED), c.topLevel) << Narrow(c.selected[0]);
        for (UINT id : {1u, 71u, 72u})
            EXPECT_EQ(ItemState(file, id) & MF_GRAYED, 0u) << id;
        // The context menu decides by the same item.
        ComPtr<IContextMenu> menu;
        auto items = ItemsNamed(host_.folder.p, c.selected);
        ASSERT_EQ(host_.folder->GetUIObjectOf(nullptr, UINT(items.size()), const_cast<LPCITEMIDLIST*>(items.data()),
                                              IID_IContextMenu, nullptr, menu.OutVoid()),
                  S_OK);
        // The id lists are freed before the menu is queried, so the context menu must not rely on
        // the caller's lists after GetUIObjectOf has returned.
        FreeItems(items);
        HMENU popup = CreatePopupMenu();
        menu->QueryContextMenu(popup, 0, 100, 200, CMF_NORMAL);
        // The ids start at 100, so the default is 108 for the template's offset 8 and 101 for
        // offset 1.
        EXPECT_EQ(GetMenuDefaultItem(popup, FALSE, 0), 100 + c.defaultId) << Narrow(c.selected[0]);
        DestroyMenu(popup);
    }
    // With nothing selected the items stay in the menu but are grayed, "Top Level" included.
    host_.Select({});
    HMENU file = OpenPopup(FCIDM_MENU_FILE);
    EXPECT_EQ(MenuTexts(file)[0], L"Se&lect");
    for (UINT id : {1u, 71u, 72u, 73u})
        EXPECT_TRUE(ItemState(file, id) & MF_GRAYED) << id;
    // A refill loses the selection and the menu kept for it.
    host_.SelectNamed({L"alpha.vi"});
    OpenPopup(FCIDM_MENU_FILE);
    // Command 71 must be enabled before the refresh. Otherwise finding it grayed afterwards would
    // prove nothing.
    EXPECT_EQ(ItemState(file, 71) & MF_GRAYED, 0u);
    host_.view->Refresh();
    ASSERT_TRUE(host_.SelectedNames().empty());
    OpenPopup(FCIDM_MENU_FILE);
    for (UINT id : {1u, 71u, 72u, 73u})
        EXPECT_TRUE(ItemState(file, id) & MF_GRAYED) << id;
}

// Opens the File menu for a template under three thread languages and reads the text that "New"
// gets each time.
TEST_F(ViewMenus, NewComesInTheUsersLanguage)
{
    ASSERT_EQ(host_.Open(library_), S_OK);
    host_.view->UIActivate(SVUIA_ACTIVATE_FOCUS);
    host_.SelectNamed({L"zeta.vit"});
    LCID locale = GetThreadLocale();
    LANGID language = GetThreadUILanguage();
    const struct {
        LANGID language;
        const wchar_t* text;
    } cases[] = {{MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), L"Neu"},
                 {MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH), L"Nouveau"},
                 {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), L"New"}};
    for (auto& c : cases) {
        // Both the locale and the UI language are switched, so the outcome does not depend on
        // which of them the text lookup follows.
        SetThreadLocale(MAKELCID(c.language, SORT_DEFAULT));
        SetThreadUILanguage(c.language);
        // Opening the popup once makes sure that "New" is at position 0, perhaps still in the
        // previous language. It is then deleted, and the second opening has to fetch its text
        // again.
        HMENU file = OpenPopup(FCIDM_MENU_FILE);
        DeleteMenu(file, 0, MF_BYPOSITION); // "New" is inserted anew
        OpenPopup(FCIDM_MENU_FILE);
        EXPECT_EQ(MenuTexts(file)[0], c.text) << c.language;
    }
    // These settings belong to the thread and would carry over into later tests. The loop uses
    // EXPECT and not ASSERT, so a wrong text does not skip the restoring.
    SetThreadLocale(locale);
    SetThreadUILanguage(language);
}

// Checks the states that the Edit and View popups get on opening. The handles in edit and view
// stay usable throughout because the activation state does not change; the later OpenPopup calls
// only update the items.
TEST_F(ViewMenus, EditAndViewMenusFollowSelectionAndMode)
{
    ASSERT_EQ(host_.Open(library_, FVM_ICON, FWF_AUTOARRANGE), S_OK);
    host_.view->UIActivate(SVUIA_ACTIVATE_FOCUS);
    host_.SelectNamed({L"alpha.vi"});
    // Command 10 is Copy. It and command 12 need a selection, so both are enabled here and grayed
    // once the selection is cleared.
    HMENU edit = OpenPopup(FCIDM_MENU_EDIT);
    EXPECT_EQ(ItemState(edit, 10) & MF_GRAYED, 0u);
    EXPECT_EQ(ItemState(edit, 12) & MF_GRAYED, 0u);
    host_.Select({});
    OpenPopup(FCIDM_MENU_EDIT);
    EXPECT_TRUE(ItemState(edit, 10) & MF_GRAYED);
    EXPECT_TRUE(ItemState(edit, 12) & MF_GRAYED);
    HMENU view = OpenPopup(FCIDM_MENU_VIEW);
    EXPECT_TRUE(ItemState(view, 2) & MF_CHECKED);
    EXPECT_FALSE(ItemState(view, 5) & MF_CHECKED);
    EXPECT_TRUE(ItemState(view, 6) & MF_CHECKED); // auto arrange in icon mode
    host_.Command(5);
    OpenPopup(FCIDM_MENU_VIEW);
    EXPECT_TRUE(ItemState(view, 5) & MF_CHECKED);
    EXPECT_FALSE(ItemState(view, 2) & MF_CHECKED);
    EXPECT_FALSE(ItemState(view, 6) & MF_CHECKED); // not in details
    // In details mode "Auto Arrange" loses its check mark but can still be chosen, since the
    // command sorts the list there.
    EXPECT_EQ(ItemState(view, 6) & MF_GRAYED, 0u);
    // A read-only library can be neither copied nor cut.
    SetFileAttributesA(library_.c_str(), FILE_ATTRIBUTE_READONLY);
    // The selection was cleared above and must be set again, or Copy would be grayed for that
    // reason. The attribute is set after Open, so the menu has to look at the file when it opens.
    host_.SelectNamed({L"alpha.vi"});
    OpenPopup(FCIDM_MENU_EDIT);
    EXPECT_TRUE(ItemState(edit, 10) & MF_GRAYED);
}

// Sends the frame the messages that Windows sends while the user moves through a menu, and reads
// the help from the status bar.
TEST_F(ViewMenus, HighlightedCommandsShowTheirHelpInTheStatusBar)
{
    ASSERT_EQ(host_.Open(library_), S_OK);
    host_.view->UIActivate(SVUIA_ACTIVATE_FOCUS);
    // Sort items have the ids from 256 up: 257 is 256 + 1, by size. Command 71 has no help, so it
    // must clear the previous text and keep the bar in simple mode.
    struct Case {
        UINT id;
        const wchar_t* text;
    } cases[] = {
        {10, L"Copies the selected items to the Clipboard.  Use Paste to put them in the new location."},
        {2, L"Displays items by using large icons."},
        {16, L"Reverses which items are selected and which are not."},
        {6, L"Arranges the icons automatically."},
        {257, L"Sorts items in the window by Size."},
        {71, L""},
    };
    // This one popup is sent with ids of all the menus, so the help has to be chosen by the
    // command id and not by the menu.
    HMENU edit = Popup(FCIDM_MENU_EDIT);
    for (auto& c : cases) {
        SendMessageW(host_.browser.Frame(), WM_MENUSELECT, MAKEWPARAM(c.id, MF_HILITE),
                     reinterpret_cast<LPARAM>(edit));
        EXPECT_EQ(StatusText(), c.text) << c.id;
        EXPECT_TRUE(StatusSimple()) << c.id;
    }
    // Flags of 0xFFFF with no menu are how Windows reports a closed menu. The status bar must then
    // leave simple mode and show its parts again.
    SendMessageW(host_.browser.Frame(), WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0); // the menu closed
    EXPECT_FALSE(StatusSimple());
    // A toolbar button held down shows its command's help.
    NMTOOLBARW pressed = {};
    pressed.hdr = {host_.browser.Toolbar(), 1, UINT(TBN_BEGINDRAG)};
    // For this notification iItem is the button's command id, not its position: 3 is small icons.
    pressed.iItem = 3;
    SendMessageW(host_.browser.Frame(), WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&pressed));
    EXPECT_EQ(StatusText(), L"Displays items by using small icons.");
}

// Checks the buttons as the view handed them over, then the toolbar's own state, then the
// tooltips.
TEST_F(ViewMenus, ToolbarCarriesTheFourModesWithTooltips)
{
    // No saved state: the buttons are there all the same.
    ASSERT_EQ(host_.Open(library_, FVM_LIST), S_OK);
    HWND toolbar = host_.browser.Toolbar();
    ASSERT_EQ(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0), 4);
    EXPECT_EQ(host_.browser.toolbarFlags, UINT(FCT_MERGE));
    ASSERT_EQ(host_.browser.toolbarItems.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The commands run from 2 to 5. Images are compared with the first button's, because where
        // the view's bitmaps start in a shared toolbar is up to the toolbar. No button has a label
        // (-1), and none is handed over as checked: the check mark is set on the toolbar itself.
        const TBBUTTON& b = host_.browser.toolbarItems[size_t(i)];
        EXPECT_EQ(b.idCommand, 2 + i);
        EXPECT_EQ(b.iBitmap, host_.browser.toolbarItems[0].iBitmap + i);
        EXPECT_EQ(b.fsState, TBSTATE_ENABLED);
        EXPECT_EQ(b.iString, -1);
    }
    EXPECT_TRUE(SendMessageW(toolbar, TB_ISBUTTONCHECKED, 4, 0));
    // A button's click reaches the view through the frame.
    SendMessageW(host_.browser.Frame(), WM_COMMAND, MAKEWPARAM(5, BN_CLICKED), reinterpret_cast<LPARAM>(toolbar));
    EXPECT_EQ(host_.Style() & LVS_TYPEMASK, DWORD(LVS_REPORT));
    EXPECT_TRUE(SendMessageW(toolbar, TB_ISBUTTONCHECKED, 5, 0));
    EXPECT_FALSE(SendMessageW(toolbar, TB_ISBUTTONCHECKED, 4, 0));
    // Tooltips go by command id, so Copy (10) has one without being among the four buttons.
    // Command 15 has none and yields an empty text.
    struct Case {
        UINT id;
        const wchar_t* tip;
    } tips[] = {{2, L"Large Icons"}, {3, L"Small Icons"}, {4, L"List"}, {5, L"Details"}, {10, L"Copy"}, {15, L""}};
    for (auto& c : tips) {
        // Cleared for each command, so no text is left from the one before. The tip is expected in
        // szText itself, not behind lpszText.
        NMTTDISPINFOW info = {};
        info.hdr = {toolbar, c.id, UINT(TTN_GETDISPINFOW)};
        SendMessageW(host_.browser.Frame(), WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&info));
        EXPECT_STREQ(info.szText, c.tip) << c.id;
    }
}

namespace {

// The state that a view with these column widths and this sort key saves.
std::vector<uint8_t> ExpectedState(int32_t key, int32_t count, const std::vector<uint16_t>& widths)
{
    // The layout is 16 identifying bytes, the sort key and the count with 4 bytes each, then 2
    // bytes per column width. Five columns give 16 + 8 + 10 = 34 bytes.
    std::vector<uint8_t> bytes = {0x25, 0xB8, 0xF3, 0x99, 0xAB, 0xBD, 0x31, 0x42,
                                  0x8E, 0xDB, 0x5A, 0x36, 0x9C, 0x2A, 0x2F, 0x80};
    // Lowest byte first. The cast to unsigned makes the shifts well defined for negative keys: -1
    // becomes four bytes of 0xFF.
    for (int32_t v : {key, count})
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    for (uint16_t w : widths) {
        bytes.push_back(uint8_t(w));
        bytes.push_back(uint8_t(w >> 8));
    }
    return bytes;
}

// The same character counts that DetailsShowEveryColumnsText expects. They are measured in the
// given list's own font, so each view is compared with its own defaults.
std::vector<uint16_t> DefaultWidths(HWND list)
{
    std::vector<uint16_t> widths;
    for (int chars : {20, 10, 20, 20, 12})
        widths.push_back(uint16_t(chars * ZeroWidth(list)));
    return widths;
}

} // namespace

// Saves an untouched view, then a changed one, and opens a second view on the changed state.
TEST_F(ViewMenus, ViewStateIsSavedAndRestoredByteForByte)
{
    ASSERT_EQ(host_.Open(library_), S_OK);
    std::vector<uint16_t> widths = DefaultWidths(host_.list);
    ASSERT_EQ(host_.view->SaveViewState(), S_OK);
    std::vector<uint8_t> saved = host_.browser.WrittenState();
    EXPECT_EQ(saved.size(), 34u);
    // Key 6 is the order that a new view starts with, top-level entries first. The count is 0
    // while all columns have their default widths, though the five widths are written all the
    // same.
    EXPECT_EQ(saved, ExpectedState(6, 0, widths));
    // One widened column: every width counts.
    SendMessageW(host_.list, LVM_SETCOLUMNWIDTH, 1, 250);
    widths[1] = 250;
    host_.ClickColumn(1); // and sorted by size
    ASSERT_EQ(host_.view->SaveViewState(), S_OK);
    saved = host_.browser.WrittenState();
    // One changed width raises the count to 5, not 1. The click made size, key 1, the sort key.
    EXPECT_EQ(saved, ExpectedState(1, 5, widths));
    // The next view of the folder sorts by the saved key; its columns keep their defaults.
    ViewHost next(shell_);
    // Must come before Open, because the view takes its saved state while it is being opened.
    next.browser.SetSavedState(saved);
    ASSERT_EQ(next.Open(library_), S_OK);
    EXPECT_EQ(next.Names(), (Names{L"hidden.ctl", L"alpha.vi", L"beta.vi", L"zeta.vit", L"top.vi", L"menu.rtm"}));
    EXPECT_EQ(int(SendMessageW(next.list, LVM_GETCOLUMNWIDTH, 1, 0)), int(DefaultWidths(next.list)[1]));
    ASSERT_EQ(next.view->SaveViewState(), S_OK);
    // The width of 250 was not taken over, so the count is back to 0, while key 1 survives the
    // round trip.
    EXPECT_EQ(next.browser.WrittenState(), ExpectedState(1, 0, DefaultWidths(next.list)));
}

namespace {

// An absent stream means that the browser has none to offer. An empty vector is a stream without
// bytes, which is a case of its own.
struct StreamCase {
    const char* name;
    std::optional<std::vector<uint8_t>> stream;
};

class ForeignViewState : public ViewMenus, public ::testing::WithParamInterface<StreamCase> {};

// A header that can be restored if the key is within range, followed by two widths: 16 + 8 + 4 =
// 28 bytes.
std::vector<uint8_t> WithKey(int32_t key)
{
    std::vector<uint8_t> bytes = ExpectedState(key, 0, {80, 80});
    return bytes;
}

std::vector<uint8_t> ShortHeader()
{
    std::vector<uint8_t> bytes = WithKey(1);
    // The header takes 24 bytes, so 23 is one too few. The key in it is complete and valid, and
    // must be ignored all the same.
    bytes.resize(23);
    return bytes;
}

std::vector<uint8_t> OtherClass()
{
    std::vector<uint8_t> bytes = WithKey(1);
    // One changed identifying byte is enough to make the state foreign. Everything after it
    // remains valid.
    bytes[0] ^= 0xFF;
    return bytes;
}

} // namespace

// A state that cannot be used must leave the view as if there were none. ShortHeader and
// OtherClass carry key 1, which would have put hidden.ctl first, so the default order proves that
// it was not applied.
TEST_P(ForeignViewState, RestoresNothingAndStillShowsTheButtons)
{
    host_.browser.SetSavedState(GetParam().stream);
    ASSERT_EQ(host_.Open(library_), S_OK);
    EXPECT_EQ(host_.Names(), (Names{L"top.vi", L"alpha.vi", L"beta.vi", L"hidden.ctl", L"menu.rtm", L"zeta.vit"}));
    EXPECT_EQ(SendMessageW(host_.browser.Toolbar(), TB_BUTTONCOUNT, 0, 0), 4);
    ASSERT_EQ(host_.view->SaveViewState(), S_OK);
    EXPECT_EQ(host_.browser.WrittenState(), ExpectedState(6, 0, DefaultWidths(host_.list)));
}

// The rejected keys lie on both sides of the range 0 to 6: 7 is the first above it and -1 the
// first below. The names become part of the test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Streams, ForeignViewState,
    ::testing::Values(StreamCase{"None", std::nullopt}, StreamCase{"Empty", std::vector<uint8_t>{}},
                      StreamCase{"Short", ShortHeader()},
                      StreamCase{"OtherClass", OtherClass()}, StreamCase{"KeyTooHigh", WithKey(7)},
                      StreamCase{"KeyNegative", WithKey(-1)}, StreamCase{"KeyHuge", WithKey(0x7FFFFFFF)}),
    [](const auto& info) { return std::string(info.param.name); });

// Tries both ends of the range and two keys between them, each in a browser of its own.
TEST_F(ViewMenus, SavedKeysZeroToSixAreRestored)
{
    const struct {
        int32_t key;
        std::wstring first;
    } cases[] = {{0, L"alpha.vi"}, {1, L"hidden.ctl"}, {5, L"alpha.vi"}, {6, L"top.vi"}};
    for (auto& c : cases) {
        ViewHost host(shell_);
        host.browser.SetSavedState(WithKey(c.key));
        ASSERT_EQ(host.Open(library_), S_OK);
        EXPECT_EQ(host.Names().front(), c.first) << c.key;
        host.view->SaveViewState();
        // Byte 16 is the lowest byte of the key, right behind the identifying bytes. It tells keys
        // 0 and 5 apart, which both put alpha.vi first.
        EXPECT_EQ(host.browser.WrittenState()[16], uint8_t(c.key));
    }
}
