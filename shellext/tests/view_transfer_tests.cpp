// Entries moved and copied between library views and file folders, as the
// user does it: Copy, Cut and Paste by their keys, drags with the left and
// the right button through the platform's drag loop, with the pointer on the
// window they end on. Every library and file is read back after each case,
// and no archive, engine block or archive lock may be left behind.
#include "archive_controls.h"
#include "archive_fixture.h"
#include "shell_client.h"
#include "test_files.h"
#include "transfer_support.h"
#include "view_fixture.h"
#include "view_host.h"
#include "zwrt_controls.h"
#include "zwtest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

using namespace shelltest;

namespace {

using Names = std::vector<std::wstring>;
using Strings = std::vector<std::string>;

const char kReadOnly[] = "Cannot modify a read-only file";
const RECT kLeft = {0, 0, 500, 560}, kRight = {512, 0, 1012, 560};

std::vector<FixtureEntry> SourceLibrary()
{
    return {{"alpha.vi", "alpha contents", 0x10, EngineSeconds(2004, 5, 6, 7, 8, 10)},
            {"beta.ctl", std::string(1500, 'b'), 0, EngineSeconds(2005, 1, 2, 3, 4, 6), false},
            {"gamma.vit", "gamma"}};
}

void Place(ViewHost& host, const RECT& r)
{
    SetWindowPos(host.browser.Frame(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

POINT CentreOf(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// What a file folder does with virtual files: a file of each descriptor's
// name with the contents of its index. The names written, in order.
Strings TakeVirtualFiles(IDataObject* data, const std::string& folder)
{
    Strings written;
    for (auto& [name, contents] : VirtualFiles(data)) {
        WriteText(folder + "\\" + name, contents);
        written.push_back(name);
    }
    return written;
}

// A file folder's drop target as a shell has it: it takes virtual files,
// copies with Ctrl and moves without; after a move it tells the source so
// when tellsPerformed, else it leaves the deletion to the source.
class FileFolderTarget final : public IDropTarget {
public:
    FileFolderTarget(std::string folder, bool tellsPerformed) : folder_(std::move(folder)), tells_(tellsPerformed) {}
    Strings written;
    int enters = 0;
    DWORD preferredAtEnter = 0xFFFF;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget) ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP DragEnter(IDataObject* data, DWORD keys, POINTL, DWORD* effect) override
    {
        ++enters;
        preferredAtEnter = PreferredEffect(data);
        *effect = Choose(keys, *effect);
        return S_OK;
    }
    STDMETHODIMP DragOver(DWORD keys, POINTL, DWORD* effect) override
    {
        *effect = Choose(keys, *effect);
        return S_OK;
    }
    STDMETHODIMP DragLeave() override { return S_OK; }
    STDMETHODIMP Drop(IDataObject* data, DWORD keys, POINTL, DWORD* effect) override
    {
        *effect = Choose(keys, *effect);
        written = TakeVirtualFiles(data, folder_);
        if (tells_)
            Tell(data, L"Performed DropEffect", *effect);
        return S_OK;
    }

private:
    static DWORD Choose(DWORD keys, DWORD allowed)
    {
        DWORD wanted = keys & MK_CONTROL ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
        return allowed & wanted;
    }
    std::string folder_;
    bool tells_;
};

// The platform shell's data object of files, with the preferred effect that
// a shell's Cut adds to it.
class MarkedCut final : public IDataObject {
public:
    explicit MarkedCut(IDataObject* files) : files_(files) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject) ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (format->cfFormat != Preferred())
            return files_->GetData(format, medium);
        DWORD move = DROPEFFECT_MOVE;
        *medium = STGMEDIUM{};
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, sizeof move);
        std::memcpy(GlobalLock(medium->hGlobal), &move, sizeof move);
        GlobalUnlock(medium->hGlobal);
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC* format, STGMEDIUM* medium) override
    {
        return files_->GetDataHere(format, medium);
    }
    STDMETHODIMP QueryGetData(FORMATETC* format) override
    {
        return format->cfFormat == Preferred() ? S_OK : files_->QueryGetData(format);
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override
    {
        return files_->GetCanonicalFormatEtc(in, out);
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override
    {
        std::vector<FORMATETC> formats;
        IEnumFORMATETC* inner = nullptr;
        if (SUCCEEDED(files_->EnumFormatEtc(direction, &inner)) && inner) {
            FORMATETC format;
            while (inner->Next(1, &format, nullptr) == S_OK)
                formats.push_back(format);
            inner->Release();
        }
        formats.push_back({Preferred(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
        return SHCreateStdEnumFmtEtc(UINT(formats.size()), formats.data(), out);
    }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    static CLIPFORMAT Preferred() { return FormatNamed(L"Preferred DropEffect"); }
    IDataObject* files_;
};

// A verb of the platform shell's context menu of files in a real folder.
HRESULT ShellFileVerb(const std::string& folder, const Names& names, const char* verb)
{
    ComPtr<IContextMenu> menu;
    HRESULT hr = ShellFilesObject(folder, names, IID_IContextMenu, menu.OutVoid());
    if (FAILED(hr))
        return hr;
    HMENU popup = CreatePopupMenu();
    menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_NORMAL);
    CMINVOKECOMMANDINFO info = {};
    info.cbSize = sizeof info;
    info.lpVerb = verb;
    info.nShow = SW_SHOWNORMAL;
    hr = menu->InvokeCommand(&info);
    DestroyMenu(popup);
    return hr;
}

std::string FolderCaseFile() { return zwtest::ExeDir() + "\\file-folder-case.txt"; }
std::string FolderToldFile() { return zwtest::ExeDir() + "\\file-folder-told.txt"; }

// A file folder in another process pastes the clipboard's virtual files into
// the folder that the case file names and, after a cut, tells the source
// that it moved them; whether the clipboard took that goes into the told
// file. Exit code 0 when every file was written.
int PasteIntoFileFolder()
{
    std::string folder = ReadText(FolderCaseFile());
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r'))
        folder.pop_back();
    if (FAILED(OleInitialize(nullptr)))
        return 10;
    IDataObject* data = nullptr;
    if (FAILED(OleGetClipboard(&data)) || !data)
        return 2;
    DWORD preferred = PreferredEffect(data);
    Strings written = TakeVirtualFiles(data, folder);
    bool told = preferred == DROPEFFECT_MOVE && SUCCEEDED(Tell(data, L"Performed DropEffect", DROPEFFECT_MOVE));
    WriteText(FolderToldFile(), told ? "told" : "not told");
    data->Release();
    OleUninitialize();
    return written.size() == 2 ? 0 : 3;
}

class ViewTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(shell_.Module(), nullptr);
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        Place(a_, kLeft);
        Place(b_, kRight);
        MakeFolder(files_);
        Reset();
    }
    void TearDown() override
    {
        a_.Close();
        b_.Close();
        OleSetClipboard(nullptr);
        SetFileAttributesA(libraryA_.c_str(), FILE_ATTRIBUTE_NORMAL);
        ExpectNothingLeft();
        OleUninitialize();
    }
    void Reset()
    {
        WriteArchive(libraryA_, SourceLibrary());
        WriteArchive(libraryB_, {{"other.vi", "oo"}});
        removals_ = Removals();
    }
    void ExpectNothingLeft()
    {
        EXPECT_EQ(EngineLeftovers(shell_.Engine()), "");
        EXPECT_TRUE(ArchiveLockIsFree(shell_, libraryA_));
    }
    int32_t Removals() const { return EngineDouble(shell_.Engine()).CallCount("ArchiveRemoveFile"); }
    // Entries removed from any library since the case began.
    int32_t Removed() const { return Removals() - removals_; }

    // The entries of A as its fixture has them, with their contents, flags
    // and times, wherever they went.
    void ExpectEntriesAsTheyWere(const std::string& library, const Strings& names) const
    {
        auto written = ReadArchive(library).entries;
        for (const FixtureEntry& e : SourceLibrary()) {
            bool expected = std::find(names.begin(), names.end(), e.name) != names.end();
            auto found = std::find_if(written.begin(), written.end(), [&](auto& w) { return w.name == e.name; });
            ASSERT_EQ(found != written.end(), expected) << library << " " << e.name;
            if (expected) {
                EXPECT_EQ(found->contents, e.contents) << e.name;
                EXPECT_EQ(found->flags, e.flags) << e.name;
                EXPECT_EQ(found->seconds, e.seconds) << e.name;
            }
        }
    }

    // Starts a drag of the selection with the button through the view's
    // notification; the button goes up after a while, with the pointer
    // onto that point. True when the platform's drag loop ran.
    bool Drag(ViewHost& from, POINT onto, bool right, bool control, std::function<void()> during = {})
    {
        SetDragKeys(right ? MK_RBUTTON : MK_LBUTTON, control);
        ButtonRelease release(onto, std::move(during));
        NMLISTVIEW notification = {};
        notification.hdr = {from.list, 1000, UINT(right ? LVN_BEGINRDRAG : LVN_BEGINDRAG)};
        notification.iItem = int(SendMessageW(from.list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
        SendMessageW(from.dialog, WM_NOTIFY, 1000, reinterpret_cast<LPARAM>(&notification));
        from.Pump();
        return release.InDragLoop();
    }

    ShellExtension shell_;
    TempFolder temp_{"viewxfer"};
    std::string libraryA_ = temp_ / "a.zar";
    std::string libraryB_ = temp_ / "b.zar";
    std::string files_ = temp_ / "files";
    ViewHost a_{shell_}, b_{shell_};
    int32_t removals_ = 0;
};

} // namespace

ZW_SCENARIO(PasteIntoFileFolder) { return PasteIntoFileFolder(); }

TEST_F(ViewTransferTest, CopyAndPasteBetweenTwoViews)
{
    ASSERT_EQ(a_.Open(libraryA_), S_OK);
    ASSERT_EQ(b_.Open(libraryB_), S_OK);
    a_.SelectNamed({L"alpha.vi", L"beta.ctl"});
    EXPECT_EQ(a_.Key('C', true), S_OK);
    EXPECT_EQ(b_.Key('V', true), S_OK);
    EXPECT_EQ(EntryNames(libraryB_), (Strings{"other.vi", "alpha.vi", "beta.ctl"}));
    ExpectEntriesAsTheyWere(libraryB_, {"alpha.vi", "beta.ctl"});
    ExpectEntriesAsTheyWere(libraryA_, {"alpha.vi", "beta.ctl", "gamma.vit"});
    EXPECT_EQ(Removed(), 0);
    EXPECT_EQ(b_.Count(), 3) << "the view that took them lists them";
    for (int i = 0; i < a_.Count(); ++i)
        EXPECT_EQ(a_.State(i, LVIS_CUT), 0u) << i;
    // Another paste of an entry that is there, by the Edit menu's Copy and
    // Paste, asks whether to replace it.
    a_.SelectNamed({L"alpha.vi"});
    a_.Command(10);
    BoxAnswer no("Confirm File Replace", IDNO);
    b_.Command(11);
    EXPECT_EQ(no.Text(), std::optional<std::string>(
                             "This folder already contains a file named 'alpha.vi'\n\nWould you like to replace it "
                             "with the new file?"));
    ExpectEntriesAsTheyWere(libraryB_, {"alpha.vi", "beta.ctl"});
}

TEST_F(ViewTransferTest, CutAndPasteBetweenTwoViewsMovesEachEntryOnce)
{
    ASSERT_EQ(a_.Open(libraryA_), S_OK);
    ASSERT_EQ(b_.Open(libraryB_), S_OK);
    a_.SelectNamed({L"alpha.vi", L"beta.ctl"});
    EXPECT_EQ(a_.Key('X', true), S_OK);
    for (int i = 0; i < a_.Count(); ++i)
        EXPECT_EQ(a_.State(i, LVIS_CUT), a_.Text(i) == L"gamma.vit" ? 0u : UINT(LVIS_CUT)) << i;
    EXPECT_EQ(b_.Key('V', true), S_OK);
    ExpectEntriesAsTheyWere(libraryB_, {"alpha.vi", "beta.ctl"});
    ExpectEntriesAsTheyWere(libraryA_, {"gamma.vit"});
    EXPECT_EQ(Removed(), 2);
    EXPECT_EQ(b_.Count(), 3);
    // Pasting the cut entries again finds them gone from their library: it
    // asks nothing and the moved entries stay as they are.
    BoxAnswer none("Confirm File Replace", IDYES);
    EXPECT_EQ(b_.Key('V', true), S_OK);
    EXPECT_FALSE(none.Stop());
    ExpectEntriesAsTheyWere(libraryB_, {"alpha.vi", "beta.ctl"});
    EXPECT_EQ(Removed(), 2);
}

TEST_F(ViewTransferTest, CutThenPasteInTheSameViewMovesNothing)
{
    ASSERT_EQ(a_.Open(libraryA_), S_OK);
    a_.SelectNamed({L"beta.ctl", L"gamma.vit"});
    EXPECT_EQ(a_.Key('X', true), S_OK);
    BoxAnswer none("Confirm File Replace", IDYES);
    EXPECT_EQ(a_.Key('V', true), S_OK);
    EXPECT_FALSE(none.Stop());
    EXPECT_EQ(EntryNames(libraryA_), (Strings{"alpha.vi", "beta.ctl", "gamma.vit"}));
    ExpectEntriesAsTheyWere(libraryA_, {"alpha.vi", "beta.ctl", "gamma.vit"});
    EXPECT_EQ(Removed(), 0);
    EXPECT_EQ(a_.Count(), 3);
}

TEST_F(ViewTransferTest, PasteOfFilesFromAFileFolder)
{
    struct Case {
        const char* what;
        const char* verb; // of the shell's own menu; null: the shell's data object marked as cut
        bool moved;
    } cases[] = {
        {"Copy in the file folder", "copy", false},
        // The platform's file folder marks a cut with no preferred effect: the paste copies.
        {"the platform's Cut", "cut", false},
        {"a Cut marked with the preferred effect move", nullptr, true},
    };
    for (auto& c : cases) {
        Reset();
        WriteText(files_ + "\\x.vi", "ex");
        WriteText(files_ + "\\y.ctl", "why");
        ComPtr<IDataObject> files;
        ASSERT_TRUE(ShellDataObject(files_, {L"x.vi", L"y.ctl"}, files)) << c.what;
        MarkedCut marked(files.p);
        if (c.verb)
            ASSERT_EQ(ShellFileVerb(files_, {L"x.vi", L"y.ctl"}, c.verb), S_OK) << c.what;
        else
            ASSERT_EQ(OleSetClipboard(&marked), S_OK) << c.what;
        ASSERT_EQ(a_.Open(libraryA_), S_OK) << c.what;
        EXPECT_EQ(a_.Key('V', true), S_OK) << c.what;
        EXPECT_EQ(EntryNames(libraryA_), (Strings{"alpha.vi", "beta.ctl", "gamma.vit", "x.vi", "y.ctl"})) << c.what;
        EXPECT_EQ(EntryContents(libraryA_, "x.vi"), "ex") << c.what;
        EXPECT_EQ(EntryContents(libraryA_, "y.ctl"), "why") << c.what;
        EXPECT_EQ(a_.Count(), 5) << c.what;
        for (const char* name : {"x.vi", "y.ctl"})
            EXPECT_EQ(GetFileAttributesA((files_ + "\\" + name).c_str()) == INVALID_FILE_ATTRIBUTES, c.moved)
                << c.what << " " << name;
        a_.Close();
        OleSetClipboard(nullptr);
        ExpectNothingLeft();
    }
}

TEST_F(ViewTransferTest, CopyAndCutPastedIntoAFileFolderInAnotherProcess)
{
    for (bool cut : {false, true}) {
        const char* what = cut ? "cut" : "copy";
        Reset();
        std::string folder = temp_ / (cut ? "pasted-cut" : "pasted-copy");
        MakeFolder(folder);
        WriteText(FolderCaseFile(), folder + "\n");
        ASSERT_EQ(a_.Open(libraryA_), S_OK);
        a_.SelectNamed({L"alpha.vi", L"beta.ctl"});
        EXPECT_EQ(a_.Key(cut ? 'X' : 'C', true), S_OK);
        auto child = zwtest::ChildProcess::Scenario("PasteIntoFileFolder");
        EXPECT_EQ(WaitPumping(*child), DWORD(0)) << what;
        // Files of the entries' bare names, with their contents.
        EXPECT_EQ(ReadText(folder + "\\alpha.vi"), "alpha contents") << what;
        EXPECT_EQ(ReadText(folder + "\\beta.ctl"), std::string(1500, 'b')) << what;
        // The entries go, once, only when the folder could tell the source
        // that it moved them; Wine's clipboard takes no SetData from a
        // consumer, so there a cut pasted into a file folder keeps them.
        bool deleted = ReadText(FolderToldFile()) == "told";
        EXPECT_TRUE(cut || !deleted);
        ExpectEntriesAsTheyWere(libraryA_, deleted ? Strings{"gamma.vit"} : Strings{"alpha.vi", "beta.ctl", "gamma.vit"});
        EXPECT_EQ(Removed(), deleted ? 2 : 0) << what;
        EXPECT_EQ(a_.Names(), deleted ? Names({L"gamma.vit"}) : Names({L"alpha.vi", L"beta.ctl", L"gamma.vit"})) << what;
        a_.Close();
        OleSetClipboard(nullptr);
        ExpectNothingLeft();
    }
}

TEST_F(ViewTransferTest, DragBetweenTwoViews)
{
    struct Case {
        const char* what;
        bool right, control;
        bool moved;
    } cases[] = {
        {"left drag", false, false, true},
        {"left drag with Ctrl", false, true, false},
        {"right drag", true, false, true},
    };
    for (auto& c : cases) {
        Reset();
        ASSERT_EQ(a_.Open(libraryA_), S_OK);
        ASSERT_EQ(b_.Open(libraryB_), S_OK);
        a_.SelectNamed({L"alpha.vi", L"beta.ctl"});
        POINT over = CentreOf(b_.list);
        ASSERT_EQ(WindowFromPoint(over), b_.list) << c.what;
        std::vector<std::pair<std::wstring, UINT>> states;
        bool ran = Drag(a_, over, c.right, c.control, [&] {
            for (int i = 0; i < a_.Count(); ++i)
                states.push_back({a_.Text(i), a_.State(i, LVIS_SELECTED | LVIS_DROPHILITED)});
        });
        ASSERT_TRUE(ran) << c.what;
        // A left drag draws the dragged entries as dragged, no longer selected.
        const UINT dragged = c.right ? UINT(LVIS_SELECTED) : UINT(LVIS_DROPHILITED);
        EXPECT_EQ(states, (std::vector<std::pair<std::wstring, UINT>>{
                              {L"alpha.vi", dragged}, {L"beta.ctl", dragged}, {L"gamma.vit", 0}}))
            << c.what;
        ExpectEntriesAsTheyWere(libraryB_, {"alpha.vi", "beta.ctl"});
        ExpectEntriesAsTheyWere(libraryA_, c.moved ? Strings{"gamma.vit"} : Strings{"alpha.vi", "beta.ctl", "gamma.vit"});
        EXPECT_EQ(Removed(), c.moved ? 2 : 0) << c.what;
        EXPECT_EQ(a_.Count(), c.moved ? 1 : 3) << c.what;
        EXPECT_EQ(b_.Count(), 3) << c.what;
        a_.Close();
        b_.Close();
        ExpectNothingLeft();
    }
}

TEST_F(ViewTransferTest, DragOntoAViewOfTheSameLibraryChangesNothing)
{
    ASSERT_EQ(a_.Open(libraryA_), S_OK);
    ASSERT_EQ(b_.Open(libraryA_), S_OK); // a second view of the same library
    for (ViewHost* onto : {&b_, &a_}) {
        a_.SelectNamed({L"alpha.vi"});
        POINT over = CentreOf(onto->list);
        int32_t lookups = EngineDouble(shell_.Engine()).CallCount("FileInArchive");
        ASSERT_TRUE(Drag(a_, over, false, false));
        EXPECT_EQ(EngineDouble(shell_.Engine()).CallCount("FileInArchive"), lookups) << "refused: nothing was dropped";
        ExpectEntriesAsTheyWere(libraryA_, {"alpha.vi", "beta.ctl", "gamma.vit"});
        EXPECT_EQ(Removed(), 0);
        EXPECT_EQ(a_.Count(), 3);
        EXPECT_EQ(b_.Count(), 3);
    }
}

TEST_F(ViewTransferTest, DragsToAFileFolder)
{
    struct Case {
        const char* what;
        bool right, control;
        bool targetTells; // the target tells the performed effect itself
        DWORD preferred;  // what the target finds as the drag enters
        bool deleted;
    } cases[] = {
        {"left drag, the target tells the move", false, false, true, DROPEFFECT_MOVE, true},
        {"left drag with Ctrl, the target tells the copy", false, true, true, DROPEFFECT_COPY, false},
        {"left drag, the target tells nothing", false, false, false, DROPEFFECT_MOVE, false},
        {"right drag, the target answers a move", true, false, false, 0, true},
        {"right drag, the target answers and tells a move", true, false, true, 0, true},
        {"right drag with Ctrl, the target answers a copy", true, true, false, 0, false},
    };
    for (auto& c : cases) {
        Reset();
        std::string folder = temp_ / "dropped";
        zwtest::RemoveTree(folder);
        MakeFolder(folder);
        ASSERT_EQ(a_.Open(libraryA_), S_OK);
        a_.SelectNamed({L"alpha.vi", L"beta.ctl"});
        FileFolderTarget target(folder, c.targetTells);
        DropWindow window(&target, kRight);
        ASSERT_TRUE(window.Ready()) << c.what;
        ASSERT_TRUE(Drag(a_, window.Centre(), c.right, c.control)) << c.what;
        EXPECT_EQ(target.preferredAtEnter, c.preferred) << c.what;
        EXPECT_EQ(target.written, (Strings{"alpha.vi", "beta.ctl"})) << c.what;
        EXPECT_EQ(ReadText(folder + "\\beta.ctl"), std::string(1500, 'b')) << c.what;
        ExpectEntriesAsTheyWere(libraryA_, c.deleted ? Strings{"gamma.vit"} : Strings{"alpha.vi", "beta.ctl", "gamma.vit"});
        EXPECT_EQ(Removed(), c.deleted ? 2 : 0) << c.what << ": each moved entry is deleted once";
        EXPECT_EQ(a_.Count(), c.deleted ? 1 : 3) << c.what;
        a_.Close();
        ExpectNothingLeft();
    }
}

TEST_F(ViewTransferTest, DragFromAReadOnlyLibraryShowsTheDragBoxAndStartsNothing)
{
    SetFileAttributesA(libraryA_.c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_EQ(a_.Open(libraryA_), S_OK);
    a_.SelectNamed({L"alpha.vi"});
    FileFolderTarget target(temp_ / "files", true);
    DropWindow window(&target, kRight);
    for (bool right : {false, true}) {
        BoxAnswer box("Drag", IDOK);
        Drag(a_, window.Centre(), right, false);
        EXPECT_EQ(box.Text(), std::optional<std::string>(kReadOnly));
        EXPECT_EQ(target.enters, 0) << "no drag ran";
    }
    SetFileAttributesA(libraryA_.c_str(), FILE_ATTRIBUTE_NORMAL);
    ExpectEntriesAsTheyWere(libraryA_, {"alpha.vi", "beta.ctl", "gamma.vit"});
}
