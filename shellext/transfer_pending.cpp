// Until entries can be transferred, the view has no drop target and a paste
// finds nothing to paste.
#include "transfer.h"

namespace zwshell {

IDropTarget* NewLibraryDropTarget(LibraryFolder*, IShellView*)
{
    return nullptr;
}

HRESULT PasteOrDrop(IDataObject*, LibraryFolder*, IShellView* view, bool)
{
    if (view)
        view->Refresh();
    return S_FALSE;
}

} // namespace zwshell
