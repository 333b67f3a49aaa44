// The paste worker's view of a data object: what it offers to a library.
#pragma once

#include <windows.h>
#include <objidl.h>

namespace zwshell {

class LibraryFolder;

// True when a drop of this data on the folder's library is refused: entries
// of this very library, or a file group descriptor that comes without this
// extension's entry list and without file paths (virtual files of another
// program, which a library cannot take). Anything else is left to the paste
// worker. Reads only the entry list.
bool RefusesDrop(IDataObject* data, LibraryFolder* folder);

// One pass of a paste: 0 imports dropped files, 1 copies entries of another
// library. stop is set once an entry has been transferred or a replacement declined.
HRESULT PasteFromDataObject(IDataObject* data, LibraryFolder* folder, bool move, int pass, bool& stop);

} // namespace zwshell
