// The extension as Explorer drives it: the module, its factory, a folder
// initialised with a library's id list, listings and item fields.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <string>
#include <vector>

namespace shelltest {

template <typename T>
struct ComPtr {
    T* p = nullptr;
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { Reset(); }
    void Reset()
    {
        if (p)
            p->Release();
        p = nullptr;
    }
    T* operator->() const { return p; }
    T** Out() { Reset(); return &p; }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    explicit operator bool() const { return p != nullptr; }
};

struct Item {
    std::wstring name;
    uint32_t size = 0;
    uint16_t date = 0, time = 0;
    uint32_t flags = 0;
};
Item ReadItem(LPCITEMIDLIST id);

class ShellExtension {
public:
    ShellExtension(); // loads ZWShellExt.dll from beside this program
    ~ShellExtension();
    HMODULE Module() const { return module_; }
    HMODULE Engine() const { return GetModuleHandleA("zwrt.dll"); }
    HRESULT Create(REFIID iid, void** out) const;
    // A folder for the library file, initialised as Explorer does.
    bool OpenFolder(const std::string& library, ComPtr<IShellFolder>& folder) const;
    HRESULT CanUnload() const;

private:
    HMODULE module_;
};

// "" when every archive is closed and every engine block went back; else what is left.
std::string EngineLeftovers(HMODULE engine);

// Every item that the folder lists with these flags; the first failure in hr.
std::vector<LPITEMIDLIST> ListItems(IShellFolder* folder, SHCONTF flags, HRESULT* firstResult = nullptr);
void FreeItems(std::vector<LPITEMIDLIST>& items);
std::vector<std::wstring> ItemNames(IShellFolder* folder, SHCONTF flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS);

// The items of the folder whose names are given, in that order (caller frees).
std::vector<LPITEMIDLIST> ItemsNamed(IShellFolder* folder, const std::vector<std::wstring>& names);

// The texts of a menu's items in order ("-" for a separator).
std::vector<std::wstring> MenuTexts(HMENU menu);
std::vector<UINT> MenuIds(HMENU menu); // 0 for separators
HMENU SubMenuWithId(HMENU bar, UINT id);

} // namespace shelltest
