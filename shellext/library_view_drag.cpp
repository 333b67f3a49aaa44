// Drags of selected entries out of the view, with the left or the right
// mouse button.
#include "library_view.h"

#include "entry_operations.h"
#include "item_drop_source.h"
#include "library_folder.h"
#include "transfer_formats.h"

namespace zwshell {

// What a drag needs: the effects that the entries allow, their data object
// and a drop source; released when the drag is over.
struct LibraryView::Drag {
    DWORD effects = 0;
    IDataObject* data = nullptr;
    IDropSource* source = nullptr;

    Drag() = default;
    Drag(const Drag&) = delete;
    Drag& operator=(const Drag&) = delete;
    ~Drag()
    {
        if (source)
            source->Release();
        if (data)
            data->Release();
    }
    DWORD Run() const
    {
        DWORD effect = DROPEFFECT_NONE;
        return DoDragDrop(data, source, effects, &effect) == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
    }
};

// False when no drag starts.
bool LibraryView::PrepareDrag(Drag& drag)
{
    if (window_.oleState < 0)
        return false;
    SFGAOF attributes = 0;
    folder_->GetAttributesOf(0, nullptr, &attributes);
    if (attributes & SFGAO_READONLY) {
        ShowReadOnlyError(kOperationDrag);
        return false;
    }
    SFGAOF allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    GetSelectionAttributes(&allowed);
    drag.effects = allowed & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
    if (drag.effects == DROPEFFECT_NONE)
        return false;
    if (FAILED(GetSelectionObject(IID_IDataObject, reinterpret_cast<void**>(&drag.data))) || !drag.data)
        return false;
    auto source = new (std::nothrow) ItemDropSource();
    if (!source)
        return false;
    drag.source = source;
    drag.source->AddRef();
    return true;
}

LRESULT LibraryView::BeginDrag()
{
    Drag drag;
    if (!PrepareDrag(drag))
        return 0;
    DWORD preferred = GetKeyState(VK_LCONTROL) < 0 ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    TellEffect(drag.data, TransferFormat::PreferredEffect, preferred, Medium::Kept);
    // Drawn as dragged and no longer selected while the drag runs.
    SetFocus(window_.dialog);
    MarkSelectedItems(LVIS_SELECTED | LVIS_DROPHILITED, LVIS_DROPHILITED);
    drag.Run();
    Refresh();
    return 0;
}

LRESULT LibraryView::BeginRightDrag()
{
    Drag drag;
    if (!PrepareDrag(drag))
        return 0;
    // A target that took the contents and asked for a move leaves the
    // deletion to the source: the entries whose contents went out go.
    if (drag.Run() == DROPEFFECT_MOVE) {
        TellEffect(drag.data, TransferFormat::PreferredEffect, DROPEFFECT_MOVE, Medium::Kept);
        TellEffect(drag.data, TransferFormat::PerformedEffect, DROPEFFECT_MOVE, Medium::Kept);
    }
    Refresh();
    return 0;
}

} // namespace zwshell
