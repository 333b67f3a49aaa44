/*
 * Supplies both ends of a clipboard or drag transfer for the tests: sources that offer bytes or
 * real files, readers that take data as a consumer would, and windows, keys and timers that steer
 * the platform's drag loop. StartModuleHere has to succeed before the module's units are used in
 * this process. Blocks built by DropFiles or EntryListBlock are offered through BytesDataObject,
 * while Fetch underlies PreferredEffect and VirtualFiles. For a drag, the keys are set with
 * SetDragKeys and a ButtonRelease is created on the dragging thread before the loop starts,
 * because its timer is served by that thread's messages.
 */
#include "transfer_support.h"

#include "dllsearch.h"
#include "library_folder.h"
#include "module.h"
#include "test_files.h"
#include "zwtest.h"

#include <cstring>
#include <stdexcept>
#include <thread>

namespace shelltest {

bool StartModuleHere()
{
    // The static runs this once; later calls return the first outcome, a failure included. The
    // lock comes first, and the runtime is bound only if the module instance was obtained.
    static bool started = [] {
        zwshell::InitArchiveLock();
        // Loading as a data file gives access to the module's resources without running its
        // DllMain.
        zwshell::SetModuleInstance(LoadLibraryExA((zwtest::ExeDir() + "\\ZWShellExt.dll").c_str(), nullptr,
                                                  LOAD_LIBRARY_AS_DATAFILE));
        return zwshell::ModuleInstance() && zwshell::BindRuntime() == 0;
    }();
    return started;
}

zwshell::LibraryFolder* NewFolderHere(const std::string& library)
{
    auto folder = new (std::nothrow) zwshell::LibraryFolder();
    folder->AddRef();
    LPITEMIDLIST id = ILCreateFromPathW(Wide(library).c_str());
    folder->Initialize(id);
    ILFree(id);
    return folder;
}

bool ArchiveLockIsFree()
{
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The lock is tried on another thread so that one still held by the calling thread is noticed
    // too. No signal within 5 s counts as held.
    std::thread probe([done] {
        zwshell::EnterArchiveLock();
        zwshell::LeaveArchiveLock();
        SetEvent(done);
    });
    bool free = WaitForSingleObject(done, 5000) == WAIT_OBJECT_0;
    if (free)
        probe.join();
    else
        probe.detach(); // blocked for good: the test reports it
    CloseHandle(done);
    return free;
}

STDMETHODIMP CountingView::QueryInterface(REFIID iid, void** out)
{
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IShellView)) {
        *out = static_cast<IShellView*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP BytesDataObject::QueryInterface(REFIID iid, void** out)
{
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
        *out = static_cast<IDataObject*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

const Bytes* BytesDataObject::Find(CLIPFORMAT format) const
{
    for (auto& [id, bytes] : offered_)
        if (id == format)
            return &bytes;
    return nullptr;
}

STDMETHODIMP BytesDataObject::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    // Recorded before any check, so requests that are refused or that throw appear in the list
    // too.
    requested.push_back(format->cfFormat);
    if (throwOnGetData)
        throw std::runtime_error("data object fault");
    const Bytes* bytes = Find(format->cfFormat);
    if (!bytes)
        return DV_E_FORMATETC;
    // tymed is a bit mask: a caller that accepts several media is served as long as global memory
    // is among them.
    if (!(format->tymed & TYMED_HGLOBAL))
        return DV_E_TYMED;
    // At least one byte is allocated, because a movable block of size 0 has no memory to lock. An
    // empty offer therefore arrives as a block that is not empty.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes->size() ? bytes->size() : 1);
    std::memcpy(GlobalLock(block), bytes->data(), bytes->size());
    GlobalUnlock(block);
    *medium = STGMEDIUM{};
    // The cleared medium has no pUnkForRelease, so the receiver frees the block through
    // ReleaseStgMedium.
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    return S_OK;
}

STDMETHODIMP BytesDataObject::QueryGetData(FORMATETC* format)
{
    return Find(format->cfFormat) ? S_OK : DV_E_FORMATETC;
}

STDMETHODIMP BytesDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release)
{
    // The bytes are copied before the medium may be released below. A value shorter than 4 bytes
    // is not recorded, and a later value for the same format replaces the earlier one.
    Bytes bytes = MediumBytes(*medium);
    if (bytes.size() >= 4)
        std::memcpy(&told[format->cfFormat], bytes.data(), 4);
    if (release)
        ReleaseStgMedium(medium);
    return S_OK;
}

STDMETHODIMP BytesDataObject::EnumFormatEtc(DWORD, IEnumFORMATETC** out)
{
    std::vector<FORMATETC> formats;
    for (auto& offered : offered_)
        formats.push_back({offered.first, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    return SHCreateStdEnumFmtEtc(UINT(formats.size()), formats.data(), out);
}

CLIPFORMAT FormatNamed(const wchar_t* name) { return CLIPFORMAT(RegisterClipboardFormatW(name)); }
CLIPFORMAT EntryListFormat() { return FormatNamed(L"ZWShellExt Library Entries"); }
CLIPFORMAT DescriptorFormat() { return FormatNamed(L"FileGroupDescriptorW"); }

namespace {

// Appends UTF-16 with the low byte first and a two-byte terminator: "A" becomes 41 00 00 00.
void PutUnits(Bytes& b, const std::wstring& text)
{
    for (wchar_t c : text) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    b.insert(b.end(), {0, 0});
}

// The 20 bytes of a DROPFILES structure: the offset of the paths (20, right behind it) at byte 0
// and the wide flag at byte 16. The drop point and the rest stay zero.
Bytes DropHeader(bool wide)
{
    Bytes b(20, 0);
    b[0] = 20;
    b[16] = wide ? 1 : 0;
    return b;
}

} // namespace

Bytes DropFiles(const std::vector<std::wstring>& paths)
{
    Bytes b = DropHeader(true);
    for (auto& path : paths)
        PutUnits(b, path);
    // An empty string ends the list. The single path "C:\a" gives 20 + 8 + 2 + 2 = 32 bytes.
    b.insert(b.end(), {0, 0});
    return b;
}

Bytes DropFilesAnsi(const std::vector<std::string>& paths)
{
    Bytes b = DropHeader(false);
    for (auto& path : paths) {
        b.insert(b.end(), path.begin(), path.end());
        b.push_back(0);
    }
    b.push_back(0);
    return b;
}

Bytes EntryListBlock(const std::wstring& library, const std::vector<std::wstring>& names, int32_t count)
{
    // A negative count means the real number of names; another value is written as it is, so a
    // block can state a count that differs from its names. Library "L" with the name "ab" takes 4
    // + 4 + 6 = 14 bytes.
    uint32_t n = count < 0 ? uint32_t(names.size()) : uint32_t(count);
    Bytes b = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    PutUnits(b, library);
    for (auto& name : names)
        PutUnits(b, name);
    return b;
}

HRESULT ShellFilesObject(const std::string& folderPath, const std::vector<std::wstring>& names, REFIID iid, void** out)
{
    *out = nullptr;
    ComPtr<IShellFolder> desktop, folder;
    if (FAILED(SHGetDesktopFolder(desktop.Out())))
        return E_FAIL;
    LPITEMIDLIST folderId = nullptr;
    // ParseDisplayName takes a writable string, hence this copy and the by-value loop variable
    // below.
    std::wstring wide = Wide(folderPath);
    if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, wide.data(), nullptr, &folderId, nullptr)))
        return E_FAIL;
    HRESULT hr = desktop->BindToObject(folderId, nullptr, IID_IShellFolder, folder.OutVoid());
    ILFree(folderId);
    if (FAILED(hr))
        return hr;
    std::vector<LPITEMIDLIST> children;
    for (auto name : names) {
        LPITEMIDLIST child = nullptr;
        if (SUCCEEDED(folder->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &child, nullptr)))
            children.push_back(child);
    }
    // One name that cannot be parsed fails the whole request, so the object stands for exactly the
    // names given. The child ids are freed below in either case.
    hr = children.size() == names.size()
             ? folder->GetUIObjectOf(nullptr, UINT(children.size()), const_cast<LPCITEMIDLIST*>(children.data()), iid,
                                     nullptr, out)
             : E_FAIL;
    for (auto child : children)
        ILFree(child);
    return hr;
}

bool ShellDataObject(const std::string& folder, const std::vector<std::wstring>& names, ComPtr<IDataObject>& out)
{
    return SUCCEEDED(ShellFilesObject(folder, names, IID_IDataObject, out.OutVoid()));
}

// Changes this thread's keyboard state, in which the high bit 0x80 means down. The present state
// is read first so that other keys keep theirs.
void SetDragKeys(DWORD buttons, bool control)
{
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_LBUTTON] = buttons & MK_LBUTTON ? 0x80 : 0;
    state[VK_RBUTTON] = buttons & MK_RBUTTON ? 0x80 : 0;
    state[VK_CONTROL] = state[VK_LCONTROL] = control ? 0x80 : 0;
    SetKeyboardState(state);
}

namespace {

ButtonRelease* g_release = nullptr; // the one of this thread's running drag

LRESULT CALLBACK PlainWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Handles this thread's messages for at least rounds times 5 ms.
void PumpFor(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(5);
    }
}

} // namespace

ButtonRelease::ButtonRelease(POINT hold, std::function<void()> atRelease)
    : atRelease_(std::move(atRelease)), hold_(hold)
{
    zwtest::PlacePointer(hold_);
    // A timer procedure gets no pointer of its own, so OnTimer finds the object through g_release.
    // This allows one ButtonRelease at a time, and it must be set before the timer starts.
    g_release = this;
    // Without a window, the ticks are messages of this thread and run when its message loop
    // dispatches them, which the drag loop does.
    timer_ = SetTimer(nullptr, 0, 50, OnTimer);
}

ButtonRelease::~ButtonRelease()
{
    KillTimer(nullptr, timer_);
    g_release = nullptr;
    SetDragKeys(0, false);
}

void CALLBACK ButtonRelease::OnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    ButtonRelease* self = g_release;
    if (!self || self->fired_)
        return;
    // The drag loop captures the mouse; its own checks of the pointer and
    // the buttons run as often as these ticks. Without a capture for 5 s
    // the buttons go up anyway.
    ++self->ticks_;
    POINT now;
    if (GetCursorPos(&now) && (now.x != self->hold_.x || now.y != self->hold_.y)) {
        SetCursorPos(self->hold_.x, self->hold_.y);
        self->captured_ = 0; // the loop must see it back in place for a while
    }
    if (GetCapture())
        ++self->captured_;
    // Six ticks with the capture, about 300 ms at 50 ms each, show that the drag loop is running.
    // ticks_ is not reset when the pointer strays, so 100 ticks end the wait in any case;
    // InDragLoop tells the two endings apart.
    if (self->captured_ < kCapturedTicks && self->ticks_ < 100)
        return;
    KillTimer(nullptr, self->timer_);
    // Set before atRelease_ runs: if that handles messages, a tick still in the queue returns at
    // the top.
    self->fired_ = true;
    if (self->atRelease_)
        self->atRelease_();
    BYTE state[256];
    // Read after atRelease_, so key changes made there are kept. Only the mouse buttons go up;
    // Ctrl stays as it was, and the drop sees it.
    GetKeyboardState(state);
    state[VK_LBUTTON] = state[VK_RBUTTON] = 0;
    SetKeyboardState(state);
}

DropWindow::DropWindow(IDropTarget* target, RECT place)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = PlainWindow;
    windowClass.lpszClassName = L"ZwDropTestWindow";
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"drop here", WS_POPUP | WS_VISIBLE,
                              place.left, place.top, place.right - place.left, place.bottom - place.top, nullptr,
                              nullptr, nullptr, nullptr);
    // RegisterDragDrop needs OleInitialize on this thread; its result is kept for Ready to check.
    registered_ = RegisterDragDrop(window_, target);
    // Lets the new window handle its first messages before the pointer is placed on it.
    PumpFor(10);
    centre_ = {(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    zwtest::PlacePointer(centre_);
}

DropWindow::~DropWindow()
{
    // Must come before DestroyWindow: the registration is tied to the window and holds a reference
    // to the target.
    RevokeDragDrop(window_);
    DestroyWindow(window_);
}

bool DropWindow::Ready() const
{
    POINT now;
    // WindowFromPoint also catches another window lying over the centre, which would receive the
    // drop instead.
    return registered_ == S_OK && WindowFromPoint(centre_) == window_ && GetCursorPos(&now) && now.x == centre_.x &&
           now.y == centre_.y;
}

Bytes MediumBytes(const STGMEDIUM& medium)
{
    if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal)
        return {};
    auto p = static_cast<const uint8_t*>(GlobalLock(medium.hGlobal));
    // GlobalSize can exceed the size that was asked for, so readers should accept extra bytes at
    // the end, as the ">= 4" checks here do.
    Bytes bytes(p, p + GlobalSize(medium.hGlobal));
    GlobalUnlock(medium.hGlobal);
    return bytes;
}

Bytes Fetch(IDataObject* data, CLIPFORMAT format, LONG index, HRESULT* hr)
{
    FORMATETC request = {format, nullptr, DVASPECT_CONTENT, index, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    // The index is -1 for data as a whole, or the number of a file for FileContents.
    HRESULT result = data->GetData(&request, &medium);
    if (hr)
        *hr = result;
    if (FAILED(result))
        return {};
    Bytes bytes = MediumBytes(medium);
    ReleaseStgMedium(&medium);
    return bytes;
}

DWORD PreferredEffect(IDataObject* data)
{
    Bytes bytes = Fetch(data, FormatNamed(L"Preferred DropEffect"), -1);
    DWORD effect = 0;
    if (bytes.size() >= 4)
        std::memcpy(&effect, bytes.data(), 4);
    return effect;
}

std::vector<std::pair<std::string, std::string>> VirtualFiles(IDataObject* data)
{
    std::vector<std::pair<std::string, std::string>> files;
    Bytes descriptor = Fetch(data, DescriptorFormat(), -1);
    if (descriptor.size() < 4)
        return files;
    uint32_t count;
    std::memcpy(&count, descriptor.data(), 4);
    // A 4-byte count is followed by FILEDESCRIPTORW records of 592 bytes, with the low size at 68
    // and the name at 72. A count larger than the block ends the loop early: two records need 4 +
    // 1184 = 1188 bytes.
    for (uint32_t i = 0; i < count && descriptor.size() >= 4 + 592 * (i + 1); ++i) {
        const uint8_t* d = descriptor.data() + 4 + 592 * i;
        uint32_t size;
        std::memcpy(&size, d + 68, 4);
        HRESULT hr;
        Bytes contents = Fetch(data, FormatNamed(L"FileContents"), LONG(i), &hr);
        if (FAILED(hr) || contents.size() < size)
            break;
        // Cut to the stated size, because the memory block may be larger than the file.
        files.push_back({Narrow(reinterpret_cast<const wchar_t*>(d + 72)),
                         std::string(contents.begin(), contents.begin() + size)});
    }
    return files;
}

DWORD WaitPumping(zwtest::ChildProcess& child)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, child.Pid());
    DWORD start = GetTickCount();
    // Wakes on the child's end, on a new message or after 100 ms, so the 30 s limit is checked
    // even when nothing arrives. The unsigned difference stays right when the tick count wraps.
    while (process && MsgWaitForMultipleObjects(1, &process, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0 &&
           GetTickCount() - start < 30000) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    if (process)
        CloseHandle(process);
    return child.Wait().value_or(DWORD(-1));
}

HRESULT Tell(IDataObject* data, const wchar_t* format, DWORD value)
{
    FORMATETC request = {FormatNamed(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = GlobalAlloc(GMEM_MOVEABLE, sizeof value);
    std::memcpy(GlobalLock(medium.hGlobal), &value, sizeof value);
    GlobalUnlock(medium.hGlobal);
    // TRUE hands the block to the data object when the call succeeds; after a failure it still
    // belongs to this function and is freed below.
    HRESULT hr = data->SetData(&request, &medium, TRUE);
    if (FAILED(hr))
        GlobalFree(medium.hGlobal);
    return hr;
}

} // namespace shelltest
