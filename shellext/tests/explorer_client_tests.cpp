// The extension in a real client: Wine's explorer.exe opens a library and
// shows its entries in the extension's view. The class is registered as an
// installer would; the shell binds only directories, so the library is a
// folder named like one whose desktop.ini names the class, and the engine
// double keeps the library's archive inside it. The extension finds the
// engine from explorer.exe through its own search (explorer.ini). A
// screenshot of the window is kept in the build tree.
#include "archive_file.h"
#include "archive_fixture.h"
#include "png_file.h"
#include "test_files.h"
#include "zwtest.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace shelltest;

namespace {

// Registers the extension, starts explorer.exe on a prepared library folder and polls the desktop
// until the child process shows the extension's list view. The window search passes one record
// through two nested enumerations: top-level windows are matched by process, their descendants by
// control. Once the list is filled, its texts are fetched through memory allocated in the child,
// and the window is copied from the screen. The registration must exist before the child starts,
// and it is undone when the test's scope ends.
const char kClassKey[] = "CLSID\\{99F3B825-BDAB-4231-8EDB-5A369C2A2F80}";
const char kClassId[] = "{99F3B825-BDAB-4231-8EDB-5A369C2A2F80}";

std::string SystemFolder()
{
    char path[MAX_PATH] = "";
    GetSystemDirectoryA(path, MAX_PATH);
    return path;
}

// The class registration and the engine search file, undone at the end.
class Registration {
public:
    // An early return leaves ok_ false, so Ok() is true only when the key was created and the
    // search file was written.
    Registration()
    {
        HKEY key;
        std::string server = std::string(kClassKey) + "\\InprocServer32";
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, server.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        std::string module = zwtest::ExeDir() + "\\ZWShellExt.dll";
        // REG_SZ data counts its terminating null, hence size() + 1 here and 10 for the nine
        // letters of "Apartment" below.
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()), DWORD(module.size() + 1));
        RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>("Apartment"), 10);
        RegCloseKey(key);
        ok_ = WritePrivateProfileStringA("ZWRT", "DLLPath", zwtest::ExeDir().c_str(), Ini().c_str()) != FALSE;
    }
    ~Registration()
    {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kClassKey);
        DeleteFileA(Ini().c_str());
    }
    bool Ok() const { return ok_; }
    // Sits beside the explorer.exe that the test starts, which comes from the same SystemFolder().
    static std::string Ini() { return SystemFolder() + "\\explorer.ini"; }

private:
    bool ok_ = false;
};

// The caller fills in pid; the two callbacks fill in frame and list. Callbacks return FALSE to
// stop an enumeration, so success is read from these handles, not from the return value of
// EnumWindows.
struct Found {
    DWORD pid;
    HWND frame = nullptr;
    HWND list = nullptr;
};

// The class name alone would also match other list views in Explorer. The extension's list is told
// apart by its control id 1000 together with a sibling control 1001 under the same parent.
BOOL CALLBACK FindViewList(HWND child, LPARAM parameter)
{
    auto found = reinterpret_cast<Found*>(parameter);
    char name[64] = "";
    GetClassNameA(child, name, 64);
    HWND parent = GetParent(child);
    if (std::string(name) == "SysListView32" && GetDlgCtrlID(child) == 1000 && parent &&
        GetDlgItem(parent, 1001) != nullptr) {
        found->list = child;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindFrame(HWND window, LPARAM parameter)
{
    auto found = reinterpret_cast<Found*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != found->pid || !IsWindowVisible(window))
        return TRUE;
    // EnumChildWindows visits descendants at every depth, so the list is found however deeply
    // Explorer nests the view.
    EnumChildWindows(window, FindViewList, parameter);
    if (found->list) {
        found->frame = window;
        return FALSE;
    }
    return TRUE;
}

// The texts of a list view in another process, through a buffer there.
std::vector<std::wstring> RemoteItemTexts(HANDLE process, HWND list)
{
    std::vector<std::wstring> texts;
    constexpr SIZE_T kUnits = 260;
    // One block holds the LVITEMW at offset 0 and 260 UTF-16 units of text right behind it.
    // Windows does not translate the pointers of list view messages between processes, so both
    // addresses must be valid in the child.
    auto remote = static_cast<uint8_t*>(
        VirtualAllocEx(process, nullptr, sizeof(LVITEMW) + kUnits * 2, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!remote)
        return texts;
    int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LVITEMW item = {};
        item.iSubItem = 0;
        item.cchTextMax = int(kUnits);
        item.pszText = reinterpret_cast<LPWSTR>(remote + sizeof(LVITEMW));
        wchar_t text[kUnits] = L"";
        SIZE_T moved = 0;
        WriteProcessMemory(process, remote, &item, sizeof item, &moved);
        DWORD_PTR result = 0;
        // Waits at most five seconds per row, so a hung Explorer cannot block the test for good.
        SendMessageTimeoutW(list, LVM_GETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG,
                            5000, &result);
        ReadProcessMemory(process, remote + sizeof(LVITEMW), text, sizeof text, &moved);
        // A text that fills the buffer may arrive without a terminator, and push_back reads up to
        // one.
        text[kUnits - 1] = L'\0';
        texts.push_back(text);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return texts;
}

// The window as it shows on the screen, as a PNG file.
bool Screenshot(HWND window, const std::string& path)
{
    RECT r = {};
    GetWindowRect(window, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0)
        return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    // The negative height makes the rows run from top to bottom, the order used for rgb. At 32
    // bits a pixel the rows need no padding, so one index covers the whole picture.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // GDI may batch drawing calls; the copy must be finished before the bits are read directly.
    GdiFlush();
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    auto px = static_cast<const uint8_t*>(bits);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        // The bitmap stores blue, green, red and an unused byte. For i = 1, px[6], px[5] and px[4]
        // go to rgb[3], rgb[4] and rgb[5].
        rgb[3 * i] = px[4 * i + 2];
        rgb[3 * i + 1] = px[4 * i + 1];
        rgb[3 * i + 2] = px[4 * i];
    }
    // A bitmap still selected into a device context cannot be deleted. Deleting it also ends the
    // life of px, which is why the pixels were copied first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return WritePng(path, width, height, rgb);
}

} // namespace

TEST(ExplorerClient, ShowsTheEntriesOfALibrary)
{
    TempFolder temp("explorer");
    std::string library = temp / "demo.zar";
    MakeFolder(library);
    WriteText(library + "\\desktop.ini",
              std::string("[.ShellClassInfo]\r\nCLSID=") + kClassId + "\r\nCLSID2=" + kClassId + "\r\n");
    WriteArchive(library + "\\" + zwdbl::kFolderArchiveName,
                 {{"gauge.vi", std::string(2048, 'g')}, {"panel.ctl", "pp"}, {"start.vit", "ss", 0x10},
                  {"menu.rtm", "mm"}});
    Registration registration;
    ASSERT_TRUE(registration.Ok());

    std::wstring command = L"explorer.exe \"" + Wide(library) + L"\"";
    std::wstring program = Wide(SystemFolder() + "\\explorer.exe");
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION child = {};
    // command.data() is passed because CreateProcessW may write into its command line, which rules
    // out a constant string.
    ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &child));
    Found found{child.dwProcessId};
    std::vector<std::wstring> names;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        // Cleared on each pass, since Explorer may have replaced the windows found before.
        found.frame = found.list = nullptr;
        EnumWindows(FindFrame, reinterpret_cast<LPARAM>(&found));
        // The view may exist before it is filled, so the loop goes on until all four entries are
        // there and the first has a text.
        if (found.list && SendMessageW(found.list, LVM_GETITEMCOUNT, 0, 0) == 4) {
            names = RemoteItemTexts(child.hProcess, found.list);
            if (names.size() == 4 && !names[0].empty())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_NE(found.list, nullptr) << "no library view in explorer.exe";
    // Top-level entries first, then by name.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"start.vit", L"gauge.vi", L"menu.rtm", L"panel.ctl"}));

    // Above every other window of the display, so that the picture shows the view itself.
    SetWindowPos(found.frame, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    RedrawWindow(found.frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    std::string artefacts = zwtest::ExeDir() + "\\..\\test-artifacts";
    MakeFolder(artefacts);
    EXPECT_TRUE(Screenshot(found.frame, artefacts + "\\explorer_library_view.png"));

    // Posted rather than sent, so the test does not wait inside Explorer's close handling. The
    // child gets 15 seconds to end by itself before it is terminated.
    PostMessageW(found.frame, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(child.hProcess, 15000) != WAIT_OBJECT_0)
        TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}
