// What the transfer tests share: the module's units started in this
// process, a view stand-in that counts its refreshes, a data object of
// "another program" that serves given bytes, the blocks that other programs
// drop, and the checks that nothing was left behind.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "shell_client.h"
#include "zwtest.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zwshell {
class LibraryFolder;
}

namespace shelltest {

using Bytes = std::vector<uint8_t>;

// The module's state as its process attach makes it, for the module's units
// linked into this program, with the strings of the real module.
bool StartModuleHere();
// A folder of those units for the library (a reference held by the caller).
zwshell::LibraryFolder* NewFolderHere(const std::string& library);

// True when another thread can take the in-process units' archive lock.
bool ArchiveLockIsFree();

// A view that counts Refresh and runs a check inside it.
class CountingView final : public IShellView {
public:
    int refreshes = 0;
    std::function<void()> onRefresh;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetWindow(HWND*) override { return E_NOTIMPL; }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }
    STDMETHODIMP EnableModeless(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP UIActivate(UINT) override { return S_OK; }
    STDMETHODIMP Refresh() override
    {
        ++refreshes;
        if (onRefresh)
            onRefresh();
        return S_OK;
    }
    STDMETHODIMP CreateViewWindow(IShellView*, LPCFOLDERSETTINGS, IShellBrowser*, RECT*, HWND*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP DestroyViewWindow() override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentInfo(LPFOLDERSETTINGS) override { return E_NOTIMPL; }
    STDMETHODIMP AddPropertySheetPages(DWORD, LPFNSVADDPROPSHEETPAGE, LPARAM) override { return E_NOTIMPL; }
    STDMETHODIMP SaveViewState() override { return E_NOTIMPL; }
    STDMETHODIMP SelectItem(LPCITEMIDLIST, UINT) override { return E_NOTIMPL; }
    STDMETHODIMP GetItemObject(UINT, REFIID, void**) override { return E_NOTIMPL; }
};

// A data object as another program makes one: serves each offered format's
// bytes in global memory, lists them, and records what it was asked and told.
class BytesDataObject final : public IDataObject {
public:
    void Offer(CLIPFORMAT format, const Bytes& bytes) { offered_.push_back({format, bytes}); }
    bool throwOnGetData = false;
    std::vector<CLIPFORMAT> requested; // every GetData
    std::map<CLIPFORMAT, DWORD> told;  // the DWORD of each SetData

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override;
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    const Bytes* Find(CLIPFORMAT format) const;
    std::vector<std::pair<CLIPFORMAT, Bytes>> offered_;
};

CLIPFORMAT FormatNamed(const wchar_t* name);
CLIPFORMAT EntryListFormat();  // this extension's own list of library entries
CLIPFORMAT DescriptorFormat(); // "FileGroupDescriptorW"

// A DROPFILES block of wide or ANSI paths.
Bytes DropFiles(const std::vector<std::wstring>& paths);
Bytes DropFilesAnsi(const std::vector<std::string>& paths);
// The extension's entry list: a count, the library's path, the names.
Bytes EntryListBlock(const std::wstring& library, const std::vector<std::wstring>& names, int32_t count = -1);

// An object of the platform shell for files in a real folder (its data
// object, its context menu); the folder's GetUIObjectOf.
HRESULT ShellFilesObject(const std::string& folder, const std::vector<std::wstring>& names, REFIID iid, void** out);
// The platform shell's own data object of files in a real folder.
bool ShellDataObject(const std::string& folder, const std::vector<std::wstring>& names, ComPtr<IDataObject>& out);

// The keyboard state that the platform's drag loop reads: these mouse
// buttons (MK_LBUTTON, MK_RBUTTON) and Ctrl (both keys).
void SetDragKeys(DWORD buttons, bool control);

// Releases the mouse buttons once the platform's drag loop on this thread
// has held the mouse capture for a while (so that it has seen the pointer
// over its target), after calling atRelease there. Until then it keeps the
// pointer on the hold point: the platform can report a stale position for a
// while after a move, which would carry the drag elsewhere.
class ButtonRelease {
public:
    explicit ButtonRelease(POINT hold, std::function<void()> atRelease = {});
    ~ButtonRelease();
    ButtonRelease(const ButtonRelease&) = delete;
    ButtonRelease& operator=(const ButtonRelease&) = delete;
    // True when the buttons went up inside a drag loop.
    bool InDragLoop() const { return fired_ && captured_ >= kCapturedTicks; }

private:
    static constexpr int kCapturedTicks = 6;
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR timer, DWORD);
    std::function<void()> atRelease_;
    POINT hold_ = {};
    UINT_PTR timer_;
    int ticks_ = 0, captured_ = 0;
    bool fired_ = false;
};

// A visible topmost window registered for a drop target, the pointer at its centre.
class DropWindow {
public:
    DropWindow(IDropTarget* target, RECT place = {0, 0, 200, 200});
    ~DropWindow();
    DropWindow(const DropWindow&) = delete;
    DropWindow& operator=(const DropWindow&) = delete;
    // True when it is registered and the pointer stands on it.
    bool Ready() const;
    POINT Centre() const { return centre_; }

private:
    HWND window_;
    HRESULT registered_;
    POINT centre_;
};

// Reads a whole global-memory medium.
Bytes MediumBytes(const STGMEDIUM& medium);
// The bytes a data object hands out for one request in global memory, the
// medium released again; empty when the request fails (its result in *hr).
Bytes Fetch(IDataObject* data, CLIPFORMAT format, LONG index, HRESULT* hr = nullptr);
// The preferred effect that a data object states; 0 when it states none.
DWORD PreferredEffect(IDataObject* data);
// What a file folder reads of virtual files: each descriptor's name with the
// contents of its index, cut to the descriptor's size, up to the first whose
// contents cannot be had.
std::vector<std::pair<std::string, std::string>> VirtualFiles(IDataObject* data);
// The child's exit code (-1 when it did not end), this thread's messages
// handled meanwhile: a consumer in another process reaches the clipboard's
// data object through them.
DWORD WaitPumping(zwtest::ChildProcess& child);
// Hands a DWORD to a data object through SetData, as a consumer does.
HRESULT Tell(IDataObject* data, const wchar_t* format, DWORD value);

} // namespace shelltest
