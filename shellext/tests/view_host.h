// A browser for the library view as Explorer is one: a frame window with a
// real toolbar and status bar, the browser's own File, Edit and View menus,
// the view-state stream, and a record of what the view asked of it. The
// frame forwards menu messages, toolbar commands and tooltip requests to the
// view's window, as Explorer does.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

#include "shell_client.h"

namespace shelltest {

// Ids of the browser's own menu items.
constexpr UINT kBrowserClose = 0xA001, kBrowserUndo = 0xA010, kBrowserStatusBar = 0xA020, kBrowserOptions = 0xA021;

class TestBrowser final : public IShellBrowser {
public:
    TestBrowser();
    ~TestBrowser();
    TestBrowser(const TestBrowser&) = delete;
    TestBrowser& operator=(const TestBrowser&) = delete;

    // IUnknown (the test owns the object; references are only counted)
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs_); }
    // IOleWindow
    STDMETHODIMP GetWindow(HWND* out) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // IShellBrowser
    STDMETHODIMP InsertMenusSB(HMENU bar, LPOLEMENUGROUPWIDTHS widths) override;
    STDMETHODIMP SetMenuSB(HMENU bar, HOLEMENU shared, HWND active) override;
    STDMETHODIMP RemoveMenusSB(HMENU bar) override;
    STDMETHODIMP SetStatusTextSB(LPCWSTR) override { return S_OK; }
    STDMETHODIMP EnableModelessSB(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAcceleratorSB(MSG*, WORD) override { return S_FALSE; }
    STDMETHODIMP BrowseObject(LPCITEMIDLIST, UINT) override { return E_NOTIMPL; }
    STDMETHODIMP GetViewStateStream(DWORD mode, IStream** out) override;
    STDMETHODIMP GetControlWindow(UINT id, HWND* out) override;
    STDMETHODIMP SendControlMsg(UINT id, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    STDMETHODIMP QueryActiveShellView(IShellView**) override { return E_NOTIMPL; }
    STDMETHODIMP OnViewWindowActive(IShellView*) override { return S_OK; }
    STDMETHODIMP SetToolbarItems(LPTBBUTTONSB buttons, UINT count, UINT flags) override;

    HWND Frame() const { return frame_; }
    HWND Toolbar() const { return toolbar_; }
    HWND Status() const { return status_; }
    // The stream that a view reads its state from; none when nothing is set.
    void SetSavedState(std::optional<std::vector<uint8_t>> bytes) { saved_ = std::move(bytes); }
    // What the view wrote last.
    std::vector<uint8_t> WrittenState() const;

    HWND viewWindow = nullptr; // where the frame forwards to
    int insertMenusCalls = 0;
    int removeMenusCalls = 0;
    HMENU shownBar = nullptr;
    HWND shownActive = nullptr;
    std::vector<TBBUTTON> toolbarItems;
    UINT toolbarFlags = 0;

private:
    LONG refs_ = 1;
    HWND frame_ = nullptr;
    HWND toolbar_ = nullptr;
    HWND status_ = nullptr;
    std::vector<HMENU> ownMenus_;
    std::optional<std::vector<uint8_t>> saved_;
    IStream* written_ = nullptr;
};

// One view on one library in a test browser, opened as Explorer opens it.
class ViewHost {
public:
    explicit ViewHost(const ShellExtension& shell) : shell_(shell) {}
    ~ViewHost() { Close(); }
    ViewHost(const ViewHost&) = delete;
    ViewHost& operator=(const ViewHost&) = delete;

    // The folder through the class factory and Initialize, the view through
    // CreateViewObject, its window through CreateViewWindow.
    HRESULT Open(const std::string& library, UINT viewMode = FVM_DETAILS, UINT folderFlags = 0);
    void Close();

    TestBrowser browser;
    ComPtr<IShellFolder> folder;
    ComPtr<IShellView> view;
    HWND dialog = nullptr;
    HWND list = nullptr;

    // The list view as the user sees it.
    int Count() const;
    std::wstring Text(int item, int column = 0) const;
    std::vector<std::wstring> Names() const;
    std::vector<std::wstring> Column(int column) const;
    int Image(int item) const;
    int Find(const std::wstring& name) const;
    UINT State(int item, UINT mask) const;
    // Selects exactly these items, the focus on focus (or none).
    void Select(const std::vector<int>& items, int focus = -1) const;
    void SelectNamed(const std::vector<std::wstring>& names) const;
    std::vector<std::wstring> SelectedNames() const;
    DWORD Style() const { return DWORD(GetWindowLongW(list, GWL_STYLE)); }

    // The user's actions.
    void Command(UINT id) const;              // a menu or toolbar command, through the frame
    HRESULT Key(UINT key, bool control = false) const; // through the view's TranslateAccelerator
    void ClickColumn(int column) const;       // on the list view's header
    void Pump() const;                        // runs what was posted

private:
    const ShellExtension& shell_;
};

// Answers the one message box that this process shows with this caption
// on another thread while the test's thread waits in it.
class BoxAnswer {
public:
    BoxAnswer(std::string caption, int button);
    ~BoxAnswer();
    BoxAnswer(const BoxAnswer&) = delete;
    BoxAnswer& operator=(const BoxAnswer&) = delete;
    // Waits for the box; its text, or nothing when none came in time.
    std::optional<std::string> Text();
    // Stops waiting (call once the action has returned): true when a box came.
    bool Stop();

private:
    HANDLE thread_ = nullptr;
    HANDLE stop_ = nullptr;
    std::string caption_;
    int button_;
    std::optional<std::string> text_;
    static DWORD WINAPI Run(void* self);
};

// The width of "0" in the list view's font: the unit of the columns' widths.
int ZeroWidth(HWND list);

} // namespace shelltest
