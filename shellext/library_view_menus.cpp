// The view's part of the browser's menu bar: its File, Edit and View items,
// their states each time a menu opens, the sort items, and the help texts
// of the commands in the status bar and as tooltips.
#include "library_view.h"

#include "context_menu.h"
#include "item_id.h"
#include "menu_merge.h"
#include "text.h"

namespace zwshell {
namespace {

// Merges the view's items into the browser's menu bar and keeps their states current. MergeMenus
// builds a bar for an activation state and RemoveMenus takes it down; mergedMenu_ and menuState_
// are set and cleared together by these two. When a popup of the bar opens, OnInitMenuPopup hands
// it to the method for File, Edit or View, which sets its items by the current selection and mode.
// As the highlight moves, OnMenuSelect puts the text from GetCommandHelp in the status bar.
constexpr UINT kFocusMenu = 102, kActiveMenu = 103;
constexpr UINT kStringSortItem = 17;    // "by %s"
constexpr UINT kStringSortHelp = 39;    // "Sorts items in the window by %s."
constexpr int kSortItemColumns = 4;     // "Top Level?" has no sort item
constexpr int kHeadingUnits = 160;
constexpr int kSortTextUnits = 200;
constexpr int kHelpUnits = 600;
constexpr UINT kNoLimit = 0xFFFFFFFF;
constexpr UINT kMergeBoth = kMergeAddSeparators | kMergeSubmenuIds;

// Help and tooltip string of each command that has one, searched from the last row.
struct HelpRow {
    UINT command;
    UINT help;
    UINT tooltip; // 0: none
};
constexpr HelpRow kHelpTable[] = {
    {kCmdLargeIcons, 32, 64}, {kCmdSmallIcons, 33, 65}, {kCmdList, 34, 66},
    {kCmdDetails, 35, 67},    {kCmdCopy, 36, 68},       {kCmdSelectAll, 37, 0},
    {kCmdInvertSelection, 38, 0}, {kCmdArrangeGrid, 40, 0}, {kCmdAutoArrange, 41, 0},
};

// Finds a popup by its id rather than its place, since the browser decides which menus stand in
// the bar. Returns null for a null menu or an unknown id.
HMENU SubMenuById(HMENU menu, UINT id)
{
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_SUBMENU;
    return menu && GetMenuItemInfoW(menu, id, FALSE, &info) ? info.hSubMenu : nullptr;
}

// Returns the position of the last match, or -1 for none. MergeViewMenu converts that to UINT(-1),
// the position that is also used for the Edit menu.
int FindOptionsSeparator(HMENU menu)
{
    for (int position = GetMenuItemCount(menu) - 1; position >= 0; --position) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID;
        if (GetMenuItemInfoW(menu, UINT(position), TRUE, &info) && info.wID == FCIDM_MENU_VIEW_SEP_OPTIONS)
            return position;
    }
    return -1;
}

void EnableCommands(HMENU menu, std::initializer_list<UINT> commands, bool enable)
{
    for (UINT command : commands)
        EnableMenuItem(menu, command, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

// The item menu's own text of "New", in the user's language.
void NewItemText(wchar_t* text, int size)
{
    text[0] = L'\0';
    // The item menu is loaded just to read this text; if that fails, the text stays empty.
    if (HMENU items = LoadPopupMenu(kItemMenu)) {
        GetMenuStringW(items, kCmdNew, text, size, MF_BYCOMMAND);
        DestroyMenu(items);
    }
}

} // namespace

// Does nothing when the state is already merged. Otherwise the earlier bar goes first, so that at
// most one exists. A state that neither branch handles gets the browser's own menus without
// additions.
void LibraryView::MergeMenus(UINT state)
{
    if (state == menuState_ || !browser_)
        return;
    RemoveMenus();
    HMENU bar = CreateMenu();
    if (!bar)
        return;
    OLEMENUGROUPWIDTHS widths = {};
    browser_->InsertMenusSB(bar, &widths);
    mergedMenu_ = bar;
    HMENU file = SubMenuById(bar, FCIDM_MENU_FILE);
    HMENU edit = SubMenuById(bar, FCIDM_MENU_EDIT);
    if (state == SVUIA_ACTIVATE_FOCUS) {
        if (HMENU menus = LoadMenuW(ModuleInstance(), MAKEINTRESOURCEW(kFocusMenu))) {
            // In both resources popup 1 is for Edit and popup 2 for View. They belong to the
            // loaded menu and go with it, while the separately loaded one below needs its own
            // DestroyMenu.
            MergeMenu(file, GetSubMenu(menus, 0), 0, 0, 32767, kMergeBoth);
            HMENU select = LoadPopupMenuAt(kBackgroundMenu, 1);
            MergeMenu(file, select, 0, 0, kNoLimit, kMergeAddSeparators);
            if (select)
                DestroyMenu(select);
            SetMenuDefaultItem(file, kCmdOpen, FALSE);
            MergeMenu(edit, GetSubMenu(menus, 1), UINT(-1), 0, 32767, kMergeBoth);
            MergeViewMenu(bar, GetSubMenu(menus, 2));
            DestroyMenu(menus);
        }
    } else if (state == SVUIA_ACTIVATE_NOFOCUS || state == SVUIA_INPLACEACTIVATE) {
        if (HMENU menus = LoadMenuW(ModuleInstance(), MAKEINTRESOURCEW(kActiveMenu))) {
            // Popup 0, a lone separator, adds nothing to File.
            MergeMenu(edit, GetSubMenu(menus, 1), UINT(-1), 0, 32767, kMergeBoth);
            MergeViewMenu(bar, GetSubMenu(menus, 2));
            DestroyMenu(menus);
        }
    }
    // The dialog is named as the window that is to receive the messages of this menu.
    browser_->SetMenuSB(bar, nullptr, window_.dialog);
    menuState_ = state;
}

void LibraryView::RemoveMenus()
{
    if (menuState_ == 0)
        return;
    if (browser_) {
        // The order matters: the browser first stops showing the bar, then takes its own popups
        // out. DestroyMenu also destroys the submenus still attached, which would include the
        // browser's.
        browser_->SetMenuSB(nullptr, nullptr, nullptr);
        browser_->RemoveMenusSB(mergedMenu_);
    }
    DestroyMenu(mergedMenu_);
    mergedMenu_ = nullptr;
    menuState_ = 0;
}

void LibraryView::MergeViewMenu(HMENU bar, HMENU source)
{
    HMENU view = SubMenuById(bar, FCIDM_MENU_VIEW);
    if (!view)
        return;
    MergeMenu(view, source, UINT(FindOptionsSeparator(view)), 0, 32767, kMergeBoth);
    // Follows the merge because the sort items are inserted above "Auto Arrange", which has to be
    // in the menu by then.
    AddSortItems(view);
}

// Puts the column's heading, read back from the list view, into the format string: "by %s" and
// "Size" give "by Size". The result is cut to max - 1 units. Returns false when there is no such
// column, which ends the loop in AddSortItems.
bool LibraryView::ColumnMenuText(int column, UINT formatId, wchar_t* out, int max)
{
    wchar_t format[kResourceTextSize];
    LoadResourceText(formatId, format);
    wchar_t heading[kHeadingUnits] = L"";
    LVCOLUMNW info = {};
    info.mask = LVCF_TEXT;
    info.pszText = heading;
    info.cchTextMax = kHeadingUnits;
    if (!SendMessageW(window_.listView, LVM_GETCOLUMNW, WPARAM(column), reinterpret_cast<LPARAM>(&info)))
        return false;
    wchar_t text[1024]; // wsprintfW writes at most 1,024 units
    text[0] = L'\0';
    wsprintfW(text, format, heading);
    lstrcpynW(out, text, max);
    return true;
}

void LibraryView::AddSortItems(HMENU menu)
{
    if (GetMenuState(menu, kCmdAutoArrange, MF_BYCOMMAND) == UINT(-1))
        return; // the items go above "Auto Arrange"; a menu without it receives nothing
    for (int i = 0; i < kSortItemColumns; ++i) {
        wchar_t text[kSortTextUnits];
        if (!ColumnMenuText(i, kStringSortItem, text, kSortTextUnits))
            break;
        MENUITEMINFOW item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_STATE | MIIM_ID | MIIM_TYPE;
        item.fType = MFT_STRING;
        item.wID = kCmdSortFirst + UINT(i);
        item.dwTypeData = text;
        // Each item is inserted directly above "Auto Arrange" and so below the one before it,
        // which keeps column order. The separator added last ends up between the sort items and
        // "Auto Arrange".
        InsertMenuItemW(menu, kCmdAutoArrange, FALSE, &item);
    }
    MENUITEMINFOW separator = {};
    separator.cbSize = sizeof separator;
    separator.fMask = MIIM_TYPE;
    separator.fType = MFT_SEPARATOR;
    InsertMenuItemW(menu, kCmdAutoArrange, FALSE, &separator);
}

void LibraryView::OnInitMenuPopup(HMENU popup, UINT index)
{
    if (!mergedMenu_)
        return;
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_SUBMENU;
    // The index counts within the popup's parent, which can be a menu other than the bar.
    // Comparing the handles makes sure that this popup is the one at that place in the bar.
    if (!GetMenuItemInfoW(mergedMenu_, index, TRUE, &info) || info.hSubMenu != popup)
        return;
    switch (info.wID) {
    case FCIDM_MENU_FILE:
        InitFileMenu(popup);
        break;
    case FCIDM_MENU_EDIT:
        InitEditMenu(popup);
        break;
    case FCIDM_MENU_VIEW:
        InitViewMenu(popup);
        break;
    default:
        break;
    }
}

void LibraryView::InitFileMenu(HMENU menu)
{
    // Only the state with the focus merges the view's items into File.
    if (menuState_ != SVUIA_ACTIVATE_FOCUS)
        return;
    // A separator at the top would hide "New" from the test of position 0 that follows.
    if (IsMenuSeparator(menu, 0))
        DeleteMenu(menu, 0, MF_BYPOSITION);
    bool newAtTop = GetMenuItemID(menu, 0) == kCmdNew;
    IContextMenu* selection = GetSelectionContextMenu();
    // With nothing selected, "New" goes and the remaining selection commands are grayed. "New"
    // comes back below when a template is selected.
    if (!selection) {
        if (newAtTop)
            DeleteMenu(menu, 0, MF_BYPOSITION);
        EnableCommands(menu, {kCmdSelect, kCmdOpen, kCmdDelete, kCmdRename, kCmdTopLevel}, false);
        return;
    }
    static_cast<ItemContextMenu*>(selection)->TopLevelMenuState(menu, kCmdTopLevel);
    // Gives back the caller's reference; selectionMenu_ still holds its own for the next use.
    selection->Release();
    // New or Open by the focused item, which the selection lists first.
    LPCITEMIDLIST* ids = nullptr;
    char extension[kTextUnits + 1] = "";
    ItemFields first;
    if (GetSelectedIds(&ids, kSelected) > 0 && ReadItemId(ids[0], first))
        PathExtensionW(first.name, extension);
    LocalFree(ids);
    bool isTemplate = IsTemplateExtension(extension);
    // The menu changes only when the file type and the top item disagree, so opening it repeatedly
    // adds no second "New".
    if (isTemplate && !newAtTop) {
        wchar_t text[64];
        NewItemText(text, 64);
        InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, kCmdNew, text);
    } else if (!isTemplate && newAtTop) {
        DeleteMenu(menu, 0, MF_BYPOSITION);
    }
    EnableCommands(menu, {kCmdSelect, kCmdOpen, kCmdDelete, kCmdRename}, true);
    SetMenuDefaultItem(menu, 0, TRUE); // "New" for a template, else "Se&lect"
}

void LibraryView::InitEditMenu(HMENU menu)
{
    SFGAOF attributes = 0;
    // Copy and cut share one state: both need OLE, a selection and the folder's SFGAO_CANCOPY for
    // it. The read-only test for a cut follows in OnCommand.
    bool canCopy = window_.oleState >= 0 && SUCCEEDED(GetSelectionAttributes(&attributes)) &&
                   (attributes & SFGAO_CANCOPY) && SendMessageW(window_.listView, LVM_GETSELECTEDCOUNT, 0, 0) > 0;
    EnableCommands(menu, {kCmdCopy, kCmdCut}, canCopy);
}

void LibraryView::InitViewMenu(HMENU menu)
{
    UINT current = ViewModeCommand();
    // Checks the current mode and clears the other ids in the range, which relies on the ids of
    // the four modes lying between these two.
    CheckMenuRadioItem(menu, kCmdLargeIcons, kCmdDetails, current, MF_BYCOMMAND);
    EnableCommands(menu, {kCmdArrangeGrid}, current != kCmdList && current != kCmdDetails);
    EnableCommands(menu, {kCmdAutoArrange}, true);
    // The check mark shows the folder flag only in the two icon modes, although the command stays
    // enabled in all four.
    bool arranged = (current == kCmdLargeIcons || current == kCmdSmallIcons) && (folderFlags_ & FWF_AUTOARRANGE);
    CheckMenuItem(menu, kCmdAutoArrange, MF_BYCOMMAND | (arranged ? MF_CHECKED : MF_UNCHECKED));
}

void LibraryView::OnMenuSelect(UINT id, int flags, HMENU menu)
{
    if (!browser_)
        return;
    if (!menu && flags == -1) { // the menu closed
        browser_->SendControlMsg(FCW_STATUS, SB_SIMPLE, FALSE, 0, nullptr);
        return;
    }
    if (flags & (MF_SYSMENU | MF_SEPARATOR))
        return;
    // For an item that opens a submenu, WM_MENUSELECT gives the position and not the id, so the id
    // has to be looked up.
    if (flags & MF_POPUP) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID;
        if (!GetMenuItemInfoW(menu, id, TRUE, &info))
            return;
        id = info.wID;
    }
    wchar_t text[kHelpUnits];
    // A command without a help text gives an empty string, which wipes the text of the item
    // highlighted before.
    GetCommandHelp(id, text, kHelpUnits, false);
    browser_->SendControlMsg(FCW_STATUS, SB_SETTEXTW, SB_SIMPLEID | SBT_NOBORDERS, reinterpret_cast<LPARAM>(text),
                             nullptr);
    // The text was set for the status bar's simple mode, so it shows once that mode is on; closing
    // the menu turns it off again.
    browser_->SendControlMsg(FCW_STATUS, SB_SIMPLE, TRUE, 0, nullptr);
}

// Tries the selection menu's range, then the sort commands, then the table. The output is emptied
// first, so with max above 0 each way out leaves a terminated string.
void LibraryView::GetCommandHelp(UINT id, wchar_t* out, int max, bool tooltip)
{
    if (max <= 0)
        return;
    out[0] = L'\0';
    if (id >= kCmdMenuFirst && id <= kCmdMenuLast && selectionMenu_) {
        // The item menu's commands and the sort commands have no tooltip, so for those the text
        // stays empty.
        if (!tooltip)
            selectionMenu_->GetCommandString(id - kCmdMenuFirst, GCS_HELPTEXTW, nullptr, reinterpret_cast<LPSTR>(out),
                                             UINT(max));
        // Ends the string at the buffer's last unit whatever the menu wrote there.
        out[max - 1] = L'\0';
        return;
    }
    if (id >= kCmdSortFirst && id <= kCmdSortLast) {
        if (!tooltip && !ColumnMenuText(int(id - kCmdSortFirst), kStringSortHelp, out, max))
            out[0] = L'\0';
        return;
    }
    for (size_t row = sizeof kHelpTable / sizeof kHelpTable[0]; row-- > 0;)
        if (kHelpTable[row].command == id) {
            UINT text = tooltip ? kHelpTable[row].tooltip : kHelpTable[row].help;
            if (text)
                LoadStringW(ModuleInstance(), text, out, max);
            return;
        }
}

} // namespace zwshell
