// ItemContextMenu: the menu over selected entries of a library.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "archive_walk.h"
#include "item_id.h"
#include "module.h"

namespace zwshell {

class LibraryFolder;

// The entry commands, as offsets of the menu's first id; the view runs them
// by the same numbers.
enum EntryCommand : UINT { kCmdOpen = 1, kCmdNew = 8, kCmdDelete = 71, kCmdTopLevel = 73 };

// ".vit" and ".ctt" entries are templates: their default command is New.
bool IsTemplateExtension(const char* extension);

class ItemContextMenu final : public IContextMenu, public EntrySelection, public ModuleObject {
public:
    ItemContextMenu(HWND owner, LibraryFolder* folder, const LPCITEMIDLIST* items, UINT count);
    ~ItemContextMenu();

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP QueryContextMenu(HMENU menu, UINT index, UINT firstId, UINT lastId, UINT flags) override;
    STDMETHODIMP InvokeCommand(CMINVOKECOMMANDINFO* info) override;
    STDMETHODIMP GetCommandString(UINT_PTR, UINT, UINT*, LPSTR, UINT) override { return E_NOTIMPL; }

    HRESULT RenameSelectedEntry(const wchar_t* newName);
    HRESULT TopLevelMenuState(HMENU menu, UINT commandId);

private:
    static intptr_t SelectedEntryCallback(const wchar_t* name, uint32_t size, uint16_t date, uint16_t time,
                                          uint32_t flags, void* userData);
    LONG refCount_ = 0;
    LibraryFolder* folder_;
    ItemIdSet selected_{8};
};

} // namespace zwshell
