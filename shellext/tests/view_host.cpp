/*
 * Plays the shell's part for a view under test: a frame window with toolbar and status bar, the
 * browser interface that the view calls back, and helpers that drive its list with messages.
 * ViewHost::Open makes the view and gives its window to the browser, and from then on the frame
 * forwards menu, command and some notify messages to it; Close cuts that link again. BoxAnswer
 * presses a message box's button from a thread of its own, since the box holds up the thread that
 * shows it, and so must be made before the action.
 */
#include "view_host.h"

#include "zwtest.h"

#include <shlwapi.h>

namespace shelltest {
namespace {

constexpr wchar_t kFrameClass[] = L"ZwTestBrowserFrame";

struct OwnMenuItem {
    UINT id;
    const wchar_t* text; // null: a separator
};

LRESULT CALLBACK FrameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until the constructor has stored the browser, so the messages sent while the frame is
    // being created get the default treatment.
    auto browser = reinterpret_cast<TestBrowser*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    HWND view = browser ? browser->viewWindow : nullptr;
    if (view) {
        switch (message) {
        case WM_INITMENUPOPUP:
        case WM_MENUSELECT:
            return SendMessageW(view, message, wParam, lParam);
        case WM_COMMAND:
            // Ids below FCIDM_SHVIEWLAST are the view's. Those above belong to the browser's own
            // items and end in the default procedure.
            if (LOWORD(wParam) < FCIDM_SHVIEWLAST)
                return SendMessageW(view, message, wParam, lParam);
            break;
        case WM_NOTIFY: {
            auto header = reinterpret_cast<NMHDR*>(lParam);
            if (header->code == TTN_GETDISPINFOW || header->code == TBN_BEGINDRAG)
                return SendMessageW(view, message, wParam, lParam);
            break;
        }
        default:
            break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterFrame()
{
    // Runs once in the process, however many browsers are made, because registering the same class
    // name again would fail.
    static bool registered = [] {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        WNDCLASSW frame = {};
        frame.lpfnWndProc = FrameProcedure;
        frame.hInstance = GetModuleHandleW(nullptr);
        frame.lpszClassName = kFrameClass;
        frame.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        frame.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        return RegisterClassW(&frame) != 0;
    }();
    (void)registered;
}

HMENU OwnPopup(const std::vector<OwnMenuItem>& items)
{
    HMENU popup = CreatePopupMenu();
    for (const auto& item : items) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_FTYPE | (item.text ? MIIM_STRING : 0);
        info.fType = item.text ? MFT_STRING : MFT_SEPARATOR;
        info.wID = item.id;
        info.dwTypeData = const_cast<wchar_t*>(item.text);
        // The current count as position puts each item at the end, which keeps the order of the
        // list.
        InsertMenuItemW(popup, UINT(GetMenuItemCount(popup)), TRUE, &info);
    }
    return popup;
}

} // namespace

TestBrowser::TestBrowser()
{
    RegisterFrame();
    frame_ = CreateWindowExW(0, kFrameClass, L"Library", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 700, 520, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(frame_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    toolbar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0,
                               0, 0, frame_, reinterpret_cast<HMENU>(1), GetModuleHandleW(nullptr), nullptr);
    // The toolbar has to know the size of a button structure before SetToolbarItems adds the first
    // button.
    SendMessageW(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(toolbar_, TB_AUTOSIZE, 0, 0);
    status_ = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, frame_,
                              reinterpret_cast<HMENU>(2), GetModuleHandleW(nullptr), nullptr);
}

TestBrowser::~TestBrowser()
{
    if (written_)
        written_->Release();
    // DestroyWindow would destroy a menu still attached to the frame, but the bar was handed in
    // through SetMenuSB and is not the browser's to destroy.
    SetMenu(frame_, nullptr);
    // What is left here are popups that RemoveMenusSB has not already taken out and destroyed.
    for (HMENU menu : ownMenus_)
        DestroyMenu(menu);
    DestroyWindow(frame_);
}

STDMETHODIMP TestBrowser::QueryInterface(REFIID iid, void** out)
{
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IShellBrowser)) {
        *out = static_cast<IShellBrowser*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP TestBrowser::GetWindow(HWND* out)
{
    *out = frame_;
    return S_OK;
}

STDMETHODIMP TestBrowser::InsertMenusSB(HMENU bar, LPOLEMENUGROUPWIDTHS widths)
{
    ++insertMenusCalls;
    const struct {
        UINT id;
        const wchar_t* text;
        std::vector<OwnMenuItem> items;
    } menus[] = {
        {FCIDM_MENU_FILE, L"&File", {{kBrowserClose, L"&Close"}}},
        {FCIDM_MENU_EDIT, L"&Edit", {{kBrowserUndo, L"&Undo"}}},
        {FCIDM_MENU_VIEW,
         L"&View",
         {{kBrowserStatusBar, L"Status &Bar"}, {FCIDM_MENU_VIEW_SEP_OPTIONS, nullptr}, {kBrowserOptions, L"&Options"}}},
    };
    for (const auto& m : menus) {
        HMENU popup = OwnPopup(m.items);
        // Remembered so that RemoveMenusSB can tell the browser's popups from those the view adds
        // to the same bar.
        ownMenus_.push_back(popup);
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.wID = m.id;
        info.hSubMenu = popup;
        info.dwTypeData = const_cast<wchar_t*>(m.text);
        InsertMenuItemW(bar, UINT(GetMenuItemCount(bar)), TRUE, &info);
    }
    if (widths) {
        widths->width[0] = 1;
        widths->width[2] = 1;
    }
    return S_OK;
}

STDMETHODIMP TestBrowser::SetMenuSB(HMENU bar, HOLEMENU, HWND active)
{
    shownBar = bar;
    shownActive = active;
    SetMenu(frame_, bar);
    return S_OK;
}

// Takes out only the popups listed in ownMenus_ and leaves the view's own in the bar.
STDMETHODIMP TestBrowser::RemoveMenusSB(HMENU bar)
{
    ++removeMenusCalls;
    // From the last to the first, so that a removal does not shift the positions still to be
    // visited.
    for (int position = GetMenuItemCount(bar) - 1; position >= 0; --position) {
        HMENU popup = GetSubMenu(bar, position);
        for (auto it = ownMenus_.begin(); it != ownMenus_.end(); ++it)
            if (*it == popup) {
                // RemoveMenu detaches the popup without destroying it, so it is destroyed
                // separately.
                RemoveMenu(bar, UINT(position), MF_BYPOSITION);
                DestroyMenu(popup);
                ownMenus_.erase(it);
                // The erase has made the iterator invalid, so the search must end here.
                break;
            }
    }
    return S_OK;
}

STDMETHODIMP TestBrowser::GetViewStateStream(DWORD mode, IStream** out)
{
    *out = nullptr;
    // STGM_READ is 0 and cannot be tested as a bit, so a mode without a write bit counts as
    // reading.
    if (mode & (STGM_WRITE | STGM_READWRITE)) {
        if (written_)
            written_->Release();
        written_ = nullptr;
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &written_)))
            return E_OUTOFMEMORY;
        // One reference for the caller and one kept in written_, so that WrittenState can read the
        // stream after the view has released it.
        written_->AddRef();
        *out = written_;
        return S_OK;
    }
    // With no saved state the view is told so by a failure, not by an empty stream.
    if (!saved_)
        return E_FAIL;
    *out = SHCreateMemStream(saved_->data(), UINT(saved_->size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

std::vector<uint8_t> TestBrowser::WrittenState() const
{
    std::vector<uint8_t> bytes;
    HGLOBAL memory = nullptr;
    STATSTG stat = {};
    if (!written_ || FAILED(GetHGlobalFromStream(written_, &memory)) || FAILED(written_->Stat(&stat, STATFLAG_NONAME)))
        return bytes;
    auto p = static_cast<const uint8_t*>(GlobalLock(memory));
    // The length comes from the stream, as the memory block behind it may be larger than what was
    // written.
    bytes.assign(p, p + stat.cbSize.LowPart);
    GlobalUnlock(memory);
    return bytes;
}

STDMETHODIMP TestBrowser::GetControlWindow(UINT id, HWND* out)
{
    *out = id == FCW_TOOLBAR ? toolbar_ : id == FCW_STATUS ? status_ : nullptr;
    return *out ? S_OK : E_FAIL;
}

STDMETHODIMP TestBrowser::SendControlMsg(UINT id, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    HWND target = id == FCW_TOOLBAR ? toolbar_ : id == FCW_STATUS ? status_ : nullptr;
    if (!target)
        return E_FAIL;
    LRESULT answer = SendMessageW(target, message, wParam, lParam);
    if (result)
        *result = answer;
    return S_OK;
}

STDMETHODIMP TestBrowser::SetToolbarItems(LPTBBUTTONSB buttons, UINT count, UINT flags)
{
    // A copy for the tests to look at, while the real toolbar gets the same buttons.
    toolbarItems.assign(buttons, buttons + count);
    toolbarFlags = flags;
    SendMessageW(toolbar_, TB_ADDBUTTONSW, count, reinterpret_cast<LPARAM>(buttons));
    return S_OK;
}

HRESULT ViewHost::Open(const std::string& library, UINT viewMode, UINT folderFlags)
{
    if (!shell_.OpenFolder(library, folder))
        return E_FAIL;
    HRESULT hr = folder->CreateViewObject(browser.Frame(), IID_IShellView, view.OutVoid());
    if (FAILED(hr))
        return hr;
    FOLDERSETTINGS settings = {viewMode, folderFlags};
    RECT client, bar;
    GetClientRect(browser.Frame(), &client);
    GetWindowRect(browser.Toolbar(), &bar);
    // Below the toolbar and above a strip of 24 pixels for the status bar: with a toolbar 28 high
    // and a client area 480 high, the view reaches from 28 to 456.
    RECT rect = {0, bar.bottom - bar.top, client.right, client.bottom - 24};
    hr = view->CreateViewWindow(nullptr, &settings, &browser, &rect, &dialog);
    // Set only after the window exists, so what the frame receives during the creation is not
    // forwarded. It is null when the creation failed.
    browser.viewWindow = dialog;
    list = dialog ? GetDlgItem(dialog, 1000) : nullptr;
    Pump();
    return hr;
}

// Deactivates the view before its window goes. A second call finds no view and skips that part, so
// a test may close the host before TearDown does.
void ViewHost::Close()
{
    if (view) {
        view->UIActivate(SVUIA_DEACTIVATE);
        view->DestroyViewWindow();
    }
    browser.viewWindow = nullptr;
    view.Reset();
    folder.Reset();
    dialog = list = nullptr;
    Pump();
}

int ViewHost::Count() const { return int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

std::wstring ViewHost::Text(int item, int column) const
{
    // Holds up to 599 characters and the ending zero; a longer text is cut.
    wchar_t text[600] = L"";
    LVITEMW info = {};
    info.iSubItem = column;
    info.pszText = text;
    info.cchTextMax = 600;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(item), reinterpret_cast<LPARAM>(&info));
    return text;
}

std::vector<std::wstring> ViewHost::Column(int column) const
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < Count(); ++i)
        texts.push_back(Text(i, column));
    return texts;
}

std::vector<std::wstring> ViewHost::Names() const { return Column(0); }

int ViewHost::Image(int item) const
{
    LVITEMW info = {};
    info.mask = LVIF_IMAGE;
    info.iItem = item;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
    return info.iImage;
}

// Gives the first item whose text matches exactly, case included, or -1.
int ViewHost::Find(const std::wstring& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Text(i) == name)
            return i;
    return -1;
}

UINT ViewHost::State(int item, UINT mask) const { return UINT(SendMessageW(list, LVM_GETITEMSTATE, WPARAM(item), mask)); }

void ViewHost::Select(const std::vector<int>& items, int focus) const
{
    LVITEMW clear = {};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Item -1 addresses all items. The mask names both bits and the state is zero, so earlier
    // selection and focus are cleared.
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&clear));
    for (int i : items) {
        LVITEMW state = {};
        state.stateMask = state.state = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&state));
    }
    if (focus >= 0) {
        LVITEMW state = {};
        state.stateMask = state.state = LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(focus), reinterpret_cast<LPARAM>(&state));
    }
    // The mark goes to the focus, else to the first item given, else to none: {0, 2} without a
    // focus puts it on 0. Rename goes by this mark, so it must not keep an older value.
    int mark = focus >= 0 ? focus : items.empty() ? -1 : items.front();
    SendMessageW(list, LVM_SETSELECTIONMARK, 0, mark);
}

// The first name also gets the focus and the selection mark. The names are expected to be in the
// list.
void ViewHost::SelectNamed(const std::vector<std::wstring>& names) const
{
    std::vector<int> items;
    for (auto& name : names)
        items.push_back(Find(name));
    Select(items, items.empty() ? -1 : items.front());
}

std::vector<std::wstring> ViewHost::SelectedNames() const
{
    std::vector<std::wstring> names;
    for (int i = 0; i < Count(); ++i)
        if (State(i, LVIS_SELECTED))
            names.push_back(Text(i));
    return names;
}

// Goes through the frame, so it takes the same way to the view as a choice from the menu bar.
void ViewHost::Command(UINT id) const { SendMessageW(browser.Frame(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }

// Returns the view's own answer, S_OK for a key it used and S_FALSE for one it left. The message
// is not dispatched afterwards, so a key left alone does not reach the list.
HRESULT ViewHost::Key(UINT key, bool control) const
{
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE saved[256];
    memcpy(saved, keys, sizeof keys);
    // Accelerators read Ctrl from the thread's keyboard state and not from the message, so it is
    // set for the call and restored after it.
    keys[VK_CONTROL] = keys[VK_LCONTROL] = control ? 0x80 : 0;
    SetKeyboardState(keys);
    MSG message = {list, WM_KEYDOWN, key, 1};
    HRESULT hr = view->TranslateAccelerator(&message);
    SetKeyboardState(saved);
    return hr;
}

void ViewHost::ClickColumn(int column) const
{
    auto header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT r = {};
    SendMessageW(header, HDM_GETITEMRECT, WPARAM(column), reinterpret_cast<LPARAM>(&r));
    // The middle of the header item, away from the dividers at its edges, where a press would
    // begin resizing.
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(header, WM_LBUTTONUP, 0, at);
}

void ViewHost::Pump() const
{
    MSG message;
    // Handles what is already queued on this thread and returns when the queue is empty, without
    // waiting for more.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

BoxAnswer::BoxAnswer(std::string caption, int button) : caption_(std::move(caption)), button_(button)
{
    // Created before the thread, which tests it in its first round. It stays set once signalled,
    // so Stop can be called again.
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

BoxAnswer::~BoxAnswer()
{
    // The thread uses this object and the event, so it must have ended before either goes.
    Stop();
    CloseHandle(stop_);
}

DWORD WINAPI BoxAnswer::Run(void* self)
{
    auto answer = static_cast<BoxAnswer*>(self);
    // Short looks for the box, at most 300, with the stop event tested between them, so that Stop
    // takes effect after the current look.
    for (int round = 0; round < 300 && WaitForSingleObject(answer->stop_, 0) == WAIT_TIMEOUT; ++round) {
        HWND box = zwtest::WaitForMessageBox(GetCurrentProcessId(), answer->caption_, 50);
        if (box) {
            // Read before the button is pressed, since the press closes the box.
            answer->text_ = zwtest::MessageBoxText(box);
            zwtest::PressButton(box, answer->button_);
            break;
        }
    }
    return 0;
}

// Waits for the thread to end, which makes reading text_ possible without a lock. It is empty when
// no box appeared, and later calls return the same result at once.
std::optional<std::string> BoxAnswer::Text()
{
    if (thread_) {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    return text_;
}

// Ends the search early. A box that was answered before still counts, so the result tells whether
// one appeared at all.
bool BoxAnswer::Stop()
{
    SetEvent(stop_);
    return Text().has_value();
}

int ZeroWidth(HWND list)
{
    HDC dc = GetDC(list);
    // The list's own font, so that the width matches what the list draws. The old font is put back
    // before the context is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
    SIZE size = {};
    GetTextExtentPoint32W(dc, L"0", 1, &size);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    return size.cx;
}

} // namespace shelltest
