// What the library view needs from the transfer of entries by clipboard and
// drag and drop: the view's drop target and the paste worker.
#pragma once

#include <windows.h>
#include <shlobj.h>

namespace zwshell {

class LibraryFolder;

// A new drop target of the view (no reference taken yet), or null when none
// can be made; the view registers it with RegisterDragDrop.
IDropTarget* NewLibraryDropTarget(LibraryFolder* folder, IShellView* view);

// Copies or moves what the data object carries into the folder's library and
// refreshes the view; S_OK on success. Paste and Drop both end here.
HRESULT PasteOrDrop(IDataObject* data, LibraryFolder* folder, IShellView* view, bool move);

} // namespace zwshell
