/*
 * Ties a dialog window to its DialogBase object: DialogCreate passes the object as the creation
 * parameter, WM_INITDIALOG stores it in the window, and later messages go from there to
 * HandleMessage.
 */
#include "dialog_base.h"

#include "module.h"

namespace zwshell {
namespace {

INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogBase* object = nullptr;
    if (message == WM_INITDIALOG) {
        object = reinterpret_cast<DialogBase*>(lParam);
        object->dialog = window;
        SetWindowLongPtrW(window, DWLP_USER, lParam);
    } else {
        object = reinterpret_cast<DialogBase*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find an empty slot and get
    // the default handling.
    if (!object)
        return FALSE;
    BOOL handled = object->HandleMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) { // the object outlives its window: forget it
        SetWindowLongPtrW(window, DWLP_USER, 0);
        object->dialog = nullptr;
    }
    return handled;
}

} // namespace

BOOL DialogBase::HandleMessage(UINT, WPARAM, LPARAM) { return FALSE; }

HWND DialogCreate(DialogBase* object, UINT templateId, HWND parent)
{
    return CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(templateId), parent, DialogProcedure,
                              reinterpret_cast<LPARAM>(object));
}

} // namespace zwshell
