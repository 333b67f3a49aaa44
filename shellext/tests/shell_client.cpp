/*
 * Loads the shell extension's module into the test process, gets objects from its class factory
 * and reads back what its folders list and what menus hold. ShellExtension owns the COM
 * initialisation and the module handle, so objects obtained through it must be released before it
 * is destroyed. Create feeds OpenFolder, whose IShellFolder goes to ListItems; ItemNames and
 * ItemsNamed build on that list and on ReadItem. The id lists handed out belong to the caller and
 * go back through FreeItems.
 */
#include "shell_client.h"

#include "archive_controls.h"
#include "test_files.h"
#include "zwrt_controls.h"
#include "zwtest.h"

#include <cstring>

namespace shelltest {

namespace {
const CLSID kClass = {0x99F3B825, 0xBDAB, 0x4231, {0x8E, 0xDB, 0x5A, 0x36, 0x9C, 0x2A, 0x2F, 0x80}};
using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT(WINAPI*)();
} // namespace

Item ReadItem(LPCITEMIDLIST id)
{
    // The fields sit at fixed byte offsets in the item, after its leading length: size at 4, date
    // at 8, time at 10, flags at 12 and a null-terminated wide name from 16. memcpy is used
    // because an id list need not be aligned.
    Item item;
    auto p = reinterpret_cast<const uint8_t*>(id);
    std::memcpy(&item.size, p + 4, 4);
    std::memcpy(&item.date, p + 8, 2);
    std::memcpy(&item.time, p + 10, 2);
    std::memcpy(&item.flags, p + 12, 4);
    item.name = reinterpret_cast<const wchar_t*>(p + 16);
    return item;
}

ShellExtension::ShellExtension()
{
    CoInitialize(nullptr);
    module_ = LoadLibraryA((zwtest::ExeDir() + "\\ZWShellExt.dll").c_str());
}

ShellExtension::~ShellExtension()
{
    if (module_)
        FreeLibrary(module_);
    CoUninitialize();
}

HRESULT ShellExtension::Create(REFIID iid, void** out) const
{
    ComPtr<IClassFactory> factory;
    auto get = zwtest::ProcAs<GetClassObjectFn>(module_, "DllGetClassObject");
    if (!get)
        return E_FAIL;
    HRESULT hr = get(kClass, IID_IClassFactory, factory.OutVoid());
    return FAILED(hr) ? hr : factory->CreateInstance(nullptr, iid, out);
}

bool ShellExtension::OpenFolder(const std::string& library, ComPtr<IShellFolder>& folder) const
{
    ComPtr<IPersistFolder> persist;
    if (FAILED(Create(IID_IPersistFolder, persist.OutVoid())))
        return false;
    LPITEMIDLIST id = ILCreateFromPathW(Wide(library).c_str());
    if (!id)
        return false;
    HRESULT hr = persist->Initialize(id);
    // Freed before the result is looked at, so that a failed Initialize does not leak the list.
    ILFree(id);
    return SUCCEEDED(hr) && SUCCEEDED(persist->QueryInterface(IID_IShellFolder, folder.OutVoid()));
}

HRESULT ShellExtension::CanUnload() const { return zwtest::ProcAs<CanUnloadFn>(module_, "DllCanUnloadNow")(); }

std::string EngineLeftovers(HMODULE engine)
{
    EngineDouble blocks(engine);
    std::string left;
    // Adds a counter only when it is not zero: one open archive and two handles give "archives=1
    // handles=2 ", with the trailing space.
    auto note = [&](const char* what, int32_t n) {
        if (n)
            left += std::string(what) + "=" + std::to_string(n) + " ";
    };
    note("archives", ArchiveDouble(engine).OpenArchives());
    note("handles", blocks.LiveHandles());
    note("pointers", blocks.LivePointers());
    note("badFrees", blocks.BadFrees());
    return left;
}

std::vector<LPITEMIDLIST> ListItems(IShellFolder* folder, SHCONTF flags, HRESULT* firstResult)
{
    std::vector<LPITEMIDLIST> items;
    ComPtr<IEnumIDList> list;
    if (FAILED(folder->EnumObjects(nullptr, flags, list.Out())))
        return items;
    bool first = true;
    for (;;) {
        LPITEMIDLIST id = nullptr;
        ULONG fetched = 0;
        HRESULT hr = list->Next(1, &id, &fetched);
        // Receives the result of the first Next, success included, so an empty folder's S_FALSE
        // shows up here. It stays untouched when EnumObjects fails.
        if (first && firstResult)
            *firstResult = hr;
        first = false;
        if (hr != S_OK || fetched != 1)
            break;
        items.push_back(id);
    }
    return items;
}

void FreeItems(std::vector<LPITEMIDLIST>& items)
{
    for (auto id : items)
        CoTaskMemFree(id);
    items.clear();
}

std::vector<std::wstring> ItemNames(IShellFolder* folder, SHCONTF flags)
{
    auto items = ListItems(folder, flags);
    std::vector<std::wstring> names;
    for (auto id : items)
        names.push_back(ReadItem(id).name);
    FreeItems(items);
    return names;
}

std::vector<LPITEMIDLIST> ItemsNamed(IShellFolder* folder, const std::vector<std::wstring>& names)
{
    auto all = ListItems(folder, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN);
    std::vector<LPITEMIDLIST> chosen;
    // A name that is not listed is skipped, so the result can be shorter than names.
    for (auto& name : names)
        for (auto& id : all)
            if (id && ReadItem(id).name == name) {
                chosen.push_back(id);
                // Marks the item as handed to the caller: FreeItems then passes null, which
                // CoTaskMemFree ignores, and a name given twice picks a second item of that name.
                id = nullptr;
                break;
            }
    FreeItems(all);
    return chosen;
}

std::vector<std::wstring> MenuTexts(HMENU menu)
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[256] = L"";
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STRING;
        info.dwTypeData = text;
        // The size includes the terminator, so a longer text is cut to 255 characters.
        info.cch = 256;
        GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        texts.push_back(info.fType & MFT_SEPARATOR ? L"-" : text);
    }
    return texts;
}

std::vector<UINT> MenuIds(HMENU menu)
{
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID;
        GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        ids.push_back(info.fType & MFT_SEPARATOR ? 0 : info.wID);
    }
    return ids;
}

HMENU SubMenuWithId(HMENU bar, UINT id)
{
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_SUBMENU;
        // Searches the bar's own items, not nested menus. A match without a popup gives null, just
        // as no match does.
        if (GetMenuItemInfoW(bar, UINT(i), TRUE, &info) && info.wID == id)
            return info.hSubMenu;
    }
    return nullptr;
}

} // namespace shelltest
