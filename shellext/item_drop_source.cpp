/*
 * Tells OLE whether a drag of library entries continues, drops or is cancelled.
 */
#include "item_drop_source.h"

namespace zwshell {

STDMETHODIMP ItemDropSource::QueryInterface(REFIID iid, void** out)
{
    auto self = static_cast<IDropSource*>(this);
    return AnswerInterface(iid, out, {{IID_IUnknown, self}, {IID_IDropSource, self}});
}

ZW_COM_REFCOUNT(ItemDropSource)

STDMETHODIMP ItemDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keys)
{
    if (escapePressed)
        return DRAGDROP_S_CANCEL;
    // Remembered from the first call, so a button pressed later does not prolong the drag.
    if (buttons_ == 0)
        buttons_ = keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
    return keys & buttons_ ? S_OK : DRAGDROP_S_DROP;
}

} // namespace zwshell
