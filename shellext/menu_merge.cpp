/*
 * Loads popup menus from the module's resources and merges one menu into another. A merge copies
 * the source's items, shifts their command ids by an offset, leaves out those past the limit and
 * calls itself for submenus. It returns the next id to use, so that a caller can chain merges, and
 * keeps separators from doubling at the seams.
 */
#include "menu_merge.h"

#include "module.h"

namespace zwshell {

HMENU LoadPopupMenuAt(UINT id, int position)
{
    HMENU menu = LoadMenuW(ModuleInstance(), MAKEINTRESOURCEW(id));
    if (!menu)
        return nullptr;
    HMENU popup = GetSubMenu(menu, position);
    // RemoveMenu detaches the popup without destroying it; otherwise DestroyMenu below would take
    // it along. The caller owns the returned popup.
    if (popup)
        RemoveMenu(menu, UINT(position), MF_BYPOSITION);
    DestroyMenu(menu);
    return popup;
}

HMENU LoadPopupMenu(UINT id) { return LoadPopupMenuAt(id, 0); }

bool IsMenuSeparator(HMENU menu, UINT position)
{
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    return GetMenuItemInfoW(menu, position, TRUE, &info) && (info.fType & MFT_SEPARATOR);
}

UINT MergeMenu(HMENU target, HMENU source, UINT position, UINT idOffset, UINT idLimit, UINT flags)
{
    if (!target || !source)
        return idOffset;
    int count = GetMenuItemCount(target);
    // True while the item that follows the insertion point is a separator, or nothing follows;
    // another separator there would be superfluous.
    bool afterSeparator;
    if (count < 0 || position >= UINT(count)) {
        position = count < 0 ? 0 : UINT(count);
        afterSeparator = true;
    } else {
        afterSeparator = IsMenuSeparator(target, position);
    }
    if ((flags & kMergeAddSeparators) && !afterSeparator) {
        InsertMenuW(target, position, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
        afterSeparator = true;
    }
    UINT highest = idOffset;
    // Runs from last to first and inserts at the same position, each item pushing the earlier ones
    // down, so the source's order is kept.
    for (int i = GetMenuItemCount(source) - 1; i >= 0; --i) {
        wchar_t text[256] = L"";
        MENUITEMINFOW item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_TYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_CHECKMARKS | MIIM_DATA;
        item.dwTypeData = text;
        item.cch = 256;
        if (!GetMenuItemInfoW(source, UINT(i), TRUE, &item))
            continue;
        if (item.fType & MFT_SEPARATOR) {
            if (afterSeparator)
                continue;
            afterSeparator = true;
        } else if (item.hSubMenu) {
            if (flags & kMergeSubmenuIds) {
                item.wID += idOffset;
                if (item.wID > idLimit)
                    continue;
                if (item.wID > highest)
                    highest = item.wID;
            }
            HMENU popup = CreatePopupMenu();
            if (!popup)
                return highest;
            // The submenu is rebuilt in a new popup with the same offset and limit, so the target
            // never shares a menu handle with the source.
            UINT sub = MergeMenu(popup, item.hSubMenu, 0, idOffset, idLimit, kMergeSubmenuIds);
            if (sub > highest)
                highest = sub;
            item.hSubMenu = popup;
            afterSeparator = false;
        } else {
            item.wID += idOffset;
            if (item.wID > idLimit)
                continue;
            // With offset 100, item 5 becomes 105 and the result is at least 106.
            if (item.wID + 1 > highest)
                highest = item.wID + 1;
            afterSeparator = false;
        }
        if (!InsertMenuItemW(target, position, TRUE, &item))
            return highest;
    }
    // Tidies the upper seam: no separator may lead the menu or stand directly below another one,
    // and one is added where the flags ask for it.
    if (position == 0) {
        if (IsMenuSeparator(target, 0))
            DeleteMenu(target, 0, MF_BYPOSITION);
    } else if (IsMenuSeparator(target, position - 1)) {
        if (afterSeparator)
            DeleteMenu(target, position, MF_BYPOSITION);
    } else if ((flags & kMergeAddSeparators) && !afterSeparator) {
        InsertMenuW(target, position, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    }
    return highest;
}

} // namespace zwshell
