// The base of the module's dialog objects: the dialog's window and one
// handler of its messages, reached through the dialog's DWLP_USER slot.
#pragma once

#include <windows.h>

namespace zwshell {

class DialogBase {
public:
    DialogBase() = default;
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;
    virtual ~DialogBase() = default;

    // TRUE when the message was handled.
    virtual BOOL HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND dialog = nullptr; // null until created and again once destroyed
};

// Creates the dialog of a template as a child of parent for the object; null on failure.
HWND DialogCreate(DialogBase* object, UINT templateId, HWND parent);

} // namespace zwshell
