// Menu helpers: loading a popup from the resources and merging menus.
#pragma once

#include <windows.h>

namespace zwshell {

enum MergeFlags : UINT { kMergeAddSeparators = 1, kMergeSubmenuIds = 2 };

// The popup at position of menu resource id, detached; null when there is none.
// The module's menus of entries (the context menu's items) and of the view's background.
constexpr UINT kItemMenu = 100, kBackgroundMenu = 101;

HMENU LoadPopupMenuAt(UINT id, int position);
HMENU LoadPopupMenu(UINT id);
// Merges source into target at position; the highest command id used + 1 (at least idOffset).
UINT MergeMenu(HMENU target, HMENU source, UINT position, UINT idOffset, UINT idLimit, UINT flags);
bool IsMenuSeparator(HMENU menu, UINT position);

} // namespace zwshell
