/*
 * Decides what a drag over the library view may do and carries out the drop. DragEnter inspects
 * the data once and keeps the verdict in refuse_, which DragOver reads on later calls. Drop
 * inspects the data again, picks copy or move from the keys and the allowed effects, and leaves
 * the transfer to PasteOrDrop.
 */
#include "library_drop_target.h"

#include "entry_operations.h"
#include "library_folder.h"
#include "paste_worker.h"
#include "transfer.h"
#include "transfer_formats.h"

namespace zwshell {

DWORD DropEffectFor(DWORD keys, DWORD allowed)
{
    // With Ctrl held and only a move allowed, wanted is a copy and other a move, so the move is
    // returned.
    DWORD wanted = keys & MK_CONTROL ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    DWORD other = wanted == DROPEFFECT_COPY ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    return allowed & wanted ? wanted : allowed & other ? other : DROPEFFECT_NONE;
}

IDropTarget* NewLibraryDropTarget(LibraryFolder* folder, IShellView* view)
{
    return new (std::nothrow) LibraryDropTarget(folder, view);
}

STDMETHODIMP LibraryDropTarget::QueryInterface(REFIID iid, void** out)
{
    auto self = static_cast<IDropTarget*>(this);
    return AnswerInterface(iid, out, {{IID_IUnknown, self}, {IID_IDropTarget, self}});
}

ZW_COM_REFCOUNT(LibraryDropTarget)

STDMETHODIMP LibraryDropTarget::DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect)
{
    refuse_ = 1; // also when the data cannot be inspected
    Guarded([&]() -> HRESULT {
        refuse_ = RefusesDrop(data, folder_) ? 1 : 0;
        return S_OK;
    });
    return DragOver(keys, point, effect);
}

STDMETHODIMP LibraryDropTarget::DragOver(DWORD keys, POINTL, DWORD* effect)
{
    if (!effect)
        return E_INVALIDARG;
    *effect = refuse_ ? DROPEFFECT_NONE : DropEffectFor(keys, *effect);
    return S_OK;
}

STDMETHODIMP LibraryDropTarget::Drop(IDataObject* data, DWORD keys, POINTL, DWORD* effect)
{
    return Guarded([&]() -> HRESULT {
        if (!effect)
            return E_INVALIDARG;
        // On entry effect holds what the source allows, so it is saved before the answer
        // overwrites it.
        DWORD allowed = *effect;
        *effect = DROPEFFECT_NONE; // until something has been transferred
        // DragOver does not look at whether the library can be written, so this is asked here,
        // from the file's present attributes.
        SFGAOF attributes = 0;
        folder_->GetAttributesOf(0, nullptr, &attributes);
        if (!(attributes & SFGAO_DROPTARGET)) {
            ShowReadOnlyError(kOperationDrop);
            return S_OK;
        }
        if (!data)
            return E_UNEXPECTED;
        DWORD chosen = RefusesDrop(data, folder_) ? DWORD(DROPEFFECT_NONE) : DropEffectFor(keys, allowed);
        if (chosen == DROPEFFECT_NONE)
            return S_OK;
        bool move = chosen == DROPEFFECT_MOVE;
        HRESULT hr = PasteOrDrop(data, folder_, view_, move);
        // This target moved what it took itself: the source must not delete it again.
        if (move)
            TellEffect(data, TransferFormat::PerformedEffect, DROPEFFECT_NONE);
        if (hr != S_OK)
            return E_UNEXPECTED;
        *effect = move ? DROPEFFECT_NONE : DROPEFFECT_COPY;
        return S_OK;
    });
}

} // namespace zwshell
