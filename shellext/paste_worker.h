// The paste worker's view of a data object: what it offers to a library.
#pragma once

#include <windows.h>
#include <objidl.h>

namespace zwshell {

class LibraryFolder;

enum class Offer {
    Nothing,            // nothing that a library takes (a foreign descriptor among them)
    Files,              // paths of files
    Entries,            // entries of another library
    EntriesOfThisLibrary,
};

// Reads only the entry list and asks only for the file paths.
Offer InspectOffer(IDataObject* data, LibraryFolder* folder);

// One pass of a paste: 0 imports dropped files, 1 copies entries of another
// library. stop is set once an entry has been transferred or a replacement declined.
HRESULT PasteFromDataObject(IDataObject* data, LibraryFolder* folder, bool move, int pass, bool& stop);

} // namespace zwshell
