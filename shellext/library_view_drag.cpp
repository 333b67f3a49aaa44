// Drags that start in the view. Until entries can be transferred, a drag
// starts nothing.
#include "library_view.h"

namespace zwshell {

LRESULT LibraryView::BeginDrag() { return 0; }

LRESULT LibraryView::BeginRightDrag() { return 0; }

} // namespace zwshell
