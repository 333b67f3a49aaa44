// The view's commands by id and by accelerator, the rename in place and
// the context menu, each read back from the list view and the library file.
#include "archive_controls.h"
#include "view_fixture.h"
#include "zwrt_controls.h"
#include "zwtest.h"

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

using Names = std::vector<std::wstring>;
using Strings = std::vector<std::string>;

const char kReadOnly[] = "Cannot modify a read-only file";
const char kBadCharacters[] = "A filename cannot contain any of the following characters: \n\t\\ / : * ? \" \" < > |";
// In directory order, as ViewLibrary writes them. The tests compare the whole sequence, so an
// entry that only moved within the file would fail them too.
const Strings kAllEntries = {"beta.vi", "alpha.vi", "top.vi", "zeta.vit", "hidden.ctl", "menu.rtm"};

// Gives an empty string when the clipboard cannot be opened or holds no text, so a comparison with
// "kept" then fails instead of passing unnoticed.
std::string ClipboardText()
{
    std::string text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        // The text is copied while the memory is locked. The handle stays the clipboard's
        // property, so it is unlocked but not freed.
        text = static_cast<const char*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

void SetClipboardText(const std::string& text)
{
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    // CF_TEXT ends with a zero byte, hence the extra one: "kept" takes 5 bytes. The memory must be
    // movable for the clipboard.
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    memcpy(GlobalLock(data), text.c_str(), text.size() + 1);
    GlobalUnlock(data);
    // From here on the system owns the memory, so it must not be freed or written to afterwards.
    SetClipboardData(CF_TEXT, data);
    CloseClipboard();
}

// Holds the library file open for reading only, so that the engine can read
// it but not write it back.
class WriteBlock {
public:
    // Sharing for reading only makes each later attempt to open the file for writing fail while
    // the handle lives. The file's attributes stay as they are, so this is another obstacle than
    // FILE_ATTRIBUTE_READONLY.
    explicit WriteBlock(const std::string& path)
        : file_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    ~WriteBlock()
    {
        if (file_ != INVALID_HANDLE_VALUE)
            CloseHandle(file_);
    }
    // To be asserted before a test relies on the block: without the handle the engine could write,
    // and a change would go through.
    bool Held() const { return file_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE file_;
};

// One key that would change the library, and the caption of the box that must refuse it. With
// control set, the key is sent as Ctrl plus key.
struct Refusal {
    const char* name;
    UINT key;
    bool control;
    const char* caption;
};

class ReadOnlyRefusal : public LibraryViewTest, public ::testing::WithParamInterface<Refusal> {};

} // namespace

// The attribute is set before the view opens, so the library is read-only from the start. Each
// refusal must leave the entries, the flags, the clipboard and the label editing as they were.
TEST_P(ReadOnlyRefusal, ShowsTheOperationsBoxAndChangesNothing)
{
    const Refusal& c = GetParam();
    SetFileAttributesA(library_.c_str(), FILE_ATTRIBUTE_READONLY);
    // A known text, so that a cut which replaced the clipboard in spite of the refusal would show
    // in the check below.
    SetClipboardText("kept");
    ASSERT_EQ(host_.Open(library_), S_OK);
    host_.SelectNamed({L"top.vi"});
    // Must be made before the key is sent: the box holds this thread inside Key until the other
    // thread has pressed the button.
    BoxAnswer box(c.caption, IDOK);
    EXPECT_EQ(host_.Key(c.key, c.control), S_OK);
    EXPECT_EQ(box.Text(), std::optional<std::string>(kReadOnly));
    host_.Pump();
    // The flags and names are read back from the file itself, not from the view, so what the view
    // merely shows cannot pass for the stored state.
    SetFileAttributesA(library_.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ArchiveNames(), kAllEntries);
    EXPECT_EQ(FlagsOf("top.vi"), 0x10u);
    EXPECT_EQ(ClipboardText(), "kept");
    // F2 in particular must not have left an edit open in the list.
    EXPECT_EQ(SendMessageW(host_.list, LVM_GETEDITCONTROL, 0, 0), 0);
}

// The last argument turns each case's name into the suffix of the test's name, so the names must
// be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReadOnlyRefusal,
    ::testing::Values(Refusal{"CtrlX", 'X', true, "Cut"}, Refusal{"CtrlV", 'V', true, "Paste"},
                      Refusal{"F2", VK_F2, false, "Rename"}, Refusal{"Delete", VK_DELETE, false, "Delete"}),
    [](const auto& info) { return std::string(info.param.name); });

// Command 73 flips flag 0x10, and entries with the flag are listed first. Without it on top.vi no
// entry has it, so alpha.vi leads by name; once beta.vi gets it, beta.vi comes before alpha.vi.
TEST_F(LibraryViewTest, TopLevelByCommandTogglesTheEntryAndReorders)
{
    ASSERT_EQ(host_.Open(library_), S_OK);
    host_.SelectNamed({L"top.vi"});
    host_.Command(73);
    EXPECT_EQ(FlagsOf("top.vi"), 0u);
    EXPECT_EQ(host_.Names().front(), L"alpha.vi");
    EXPECT_EQ(EngineLeftovers(shell_.Engine()), "");
    host_.SelectNamed({L"beta.vi"});
    host_.Command(73);
    EXPECT_EQ(FlagsOf("beta.vi"), 0x10u);
    EXPECT_EQ(host_.Names().front(), L"beta.vi");
    // Set while the view is already open, so the refusal has to come from the state of the file at
    // the time of the command.
    SetFileAttributesA(library_.c_str(), FILE_ATTRIBUTE_READONLY);
    host_.SelectNamed({L"beta.vi"});
    BoxAnswer box("Top Level", IDOK);
    host_.Command(73);
    EXPECT_EQ(box.Text(), std::optional<std::string>(kReadOnly));
    EXPECT_EQ(FlagsOf("beta.vi"), 0x10u);
}

// Answering No must leave the library whole, and answering Yes must remove both selected entries
// at one go, after a single question.
TEST_F(LibraryViewTest, DeleteKeyAsksThenRemovesEverySelectedEntry)
{
    ASSERT_EQ(host_.Open(library_), S_OK);
    host_.SelectNamed({L"alpha.vi", L"menu.rtm"});
    {
        // The block ends this answer's thread before the next one is made. Both look for the same
        // caption, and the wrong one could otherwise press its button.
        BoxAnswer box("Confirm Delete", IDNO);
        EXPECT_EQ(host_.Key(VK_DELETE), S_OK);
        // True only if the box appeared. Run stores the text before it presses the button, so the
        // answer is there by the time Key returns.
        EXPECT_TRUE(box.Stop());
    }
    EXPECT_EQ(ArchiveNames(), kAllEntries);
    host_.SelectNamed({L"alpha.vi", L"menu.rtm"});
    BoxAnswer box("Confirm Delete", IDYES);
    EXPECT_EQ(host_.Key(VK_DELETE), S_OK);
    EXPECT_EQ(box.Text(), std::optional<std::string>("Are you sure you want to delete the selected file(s) permanently?"));
    EXPECT_EQ(ArchiveNames(), (Strings{"beta.vi", "top.vi", "zeta.vit", "hidden.ctl"}));
    // The list has its own order: top.vi leads through its flag 0x10 and the rest follow by name,
    // while the file above keeps beta.vi first.
    EXPECT_EQ(host_.Names(), (Names{L"top.vi", L"beta.vi", L"hidden.ctl", L"zeta.vit"}));
    EXPECT_EQ(EngineLeftovers(shell_.Engine()), "");
    // Without a selection the key does nothing.
    host_.Select({});
    // No thread is left to answer a box here, so a question asked without a selection would hold
    // up the test.
    EXPECT_EQ(host_.Key(VK_DELETE), S_OK);
    EXPECT_EQ(ArchiveNames().size(), 4u);
}

TEST_F(LibraryViewTest, DeleteWhoseListCannotBeBuiltDeletesNothing)
{
    ASSERT_EQ(host_.Open(library_), S_OK);
    host_.SelectNamed({L"beta.vi", L"alpha.vi"});
    // Insertions of the walk: beta's name (1), beta on the delete list (2),
    // alpha's name (3), alpha on the delete list (4).
    EngineDouble(shell_.Engine()).FailCall("HObjListInsert", 4);
    // Ready to say Yes although no box is expected: if the question came after all, the test would
    // fail at the check below rather than hang.
    BoxAnswer box("Confirm Delete", IDYES);
    host_.Key(VK_DELETE);
    // Stop and not Text, because Text would wait until the thread has used up its rounds. No box
    // means that the failure came before the question.
    EXPECT_FALSE(box.Stop());
    EngineDouble(shell_.Engine()).FailCall("HObjListInsert", 0);
    EXPECT_EQ(ArchiveNames(), kAllEntries);
    EXPECT_EQ(host_.Count(), 6);
}

// Here the obstacle is a sharing conflict that begins after the view has opened. The view must
// report it and then show the entries as the file still holds them, not as the command wanted
// them.
TEST_F(LibraryViewTest, ChangesThatCannotBeWrittenBackAreReportedAndListedAsTheyAre)
{
    ASSERT_EQ(host_.Open(library_), S_OK);
    // Lives until the test body ends, so it also covers the rename below and is gone before
    // TearDown looks at the library.
    WriteBlock block(library_);
    ASSERT_TRUE(block.Held());
    struct Case {
        std::wstring entry;
        UINT command;
        const char* caption;
    } cases[] = {{L"alpha.vi", 71, "Delete"}, {L"top.vi", 73, "Top Level"}};
    for (auto& c : cases) {
        host_.SelectNamed({c.entry});
        // Only Delete asks first. For Top Level this thread finds no box and is ended by Stop,
        // whose result is left unused because it differs between the two cases.
        BoxAnswer confirm("Confirm Delete", IDYES);
        // The failure box has the plain caption of the operation, so the two threads look for
        // different boxes and can run side by side.
        BoxAnswer failure(c.caption, IDOK);
        host_.Command(c.command);
        EXPECT_EQ(failure.Text(), std::optional<std::string>(kReadOnly)) << c.caption;
        confirm.Stop();
        EXPECT_EQ(ArchiveNames(), kAllEntries) << c.caption;
        EXPECT_NE(host_.Find(L"alpha.vi"), -1) << c.caption;
        EXPECT_EQ(host_.Names().front(), L"top.vi") << c.caption;
    }
    // A rename that cannot be written back fails the edit.
    host_.SelectNamed({L"beta.vi"});
    ASSERT_EQ(host_.Key(VK_F2), S_OK);
    HWND edit = reinterpret_cast<HWND>(SendMessageW(host_.list, LVM_GETEDITCONTROL, 0, 0));
    ASSERT_NE(edit, nullptr);
    SetWindowTextW(edit, L"gamma");
    BoxAnswer failure("Rename", IDOK);
    // Sent straight to the edit, so the end of the edit, the attempt to rename and its box all
    // happen before the call returns.
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(failure.Text(), std::optional<std::string>(kReadOnly));
    host_.Pump();
    EXPECT_NE(host_.Find(L"beta.vi"), -1);
    EXPECT_EQ(host_.Find(L"gamma.vi"), -1);
}

TEST_F(LibraryViewTest, SelectAllAndInvertSelection)
{
    ASSERT_EQ(host_.Open(library_), S_OK);
    EXPECT_EQ(host_.Key('A', true), S_OK);
    EXPECT_EQ(host_.SelectedNames().size(), 6u);
    // Positions instead of names, so the check does not rest on the sort order: of the six items,
    // 0 and 2 are selected and the inversion must leave 1, 3, 4 and 5.
    host_.Select({0, 2});
    host_.Command(16);
    EXPECT_EQ(host_.SelectedNames(), (Names{host_.Text(1), host_.Text(3), host_.Text(4), host_.Text(5)}));
    EXPECT_EQ(host_.Key('Q', true), S_FALSE); // no such accelerator
}

TEST_F(LibraryViewTest, CopyAndCutPutTheEntriesOnTheClipboardAndMarkCutOnes)
{
    ASSERT_EQ(host_.Open(library_), S_OK);
    host_.SelectNamed({L"alpha.vi", L"beta.vi"});
    // The shell's clipboard format for files that are described by name and delivered as contents.
    // Registering the name again gives the same number throughout the system.
    const UINT descriptor = RegisterClipboardFormatW(L"FileGroupDescriptorW");
    // Empties the clipboard of a descriptor left from before, so that finding the format
    // afterwards proves that the cut put it there.
    SetClipboardText("kept");
    EXPECT_EQ(host_.Key('X', true), S_OK);
    EXPECT_TRUE(IsClipboardFormatAvailable(descriptor));
    for (int i = 0; i < host_.Count(); ++i) {
        bool selected = host_.Text(i) == L"alpha.vi" || host_.Text(i) == L"beta.vi";
        // Each item is checked, so a mark on an entry that was not selected fails as well as one
        // missing from a selected entry.
        EXPECT_EQ(host_.State(i, LVIS_CUT), selected ? UINT(LVIS_CUT) : 0u) << i;
    }
    // A copy clears the mark and keeps the selection.
    EXPECT_EQ(host_.Key('C', true), S_OK);
    EXPECT_TRUE(IsClipboardFormatAvailable(descriptor));
    for (int i = 0; i < host_.Count(); ++i)
        EXPECT_EQ(host_.State(i, LVIS_CUT), 0u) << i;
    EXPECT_EQ(host_.SelectedNames().size(), 2u);
    // Paste of a text on the clipboard transfers nothing and lists the library anew.
    SetClipboardText("kept");
    EXPECT_EQ(host_.Key('V', true), S_OK);
    EXPECT_EQ(ArchiveNames(), kAllEntries);
    EXPECT_EQ(host_.Count(), 6);
    // Makes OLE let go of a data object of this thread that it may still hold for the clipboard,
    // before TearDown counts what is left in the engine.
    OleFlushClipboard();
}

namespace {

// One name typed into the edit on beta.vi. The expected entries are in directory order: a renamed
// entry keeps its place in the file, and a refusal leaves kAllEntries.
struct RenameCase {
    const char* name;
    std::wstring newName;
    const char* message; // caption "Rename"; null for none
    Strings entries;
};

class LabelRename : public LibraryViewTest, public ::testing::WithParamInterface<RenameCase> {};

} // namespace

// F2 opens the edit, Enter ends it, and the result is read from the file, the list and the
// selection. The second selected entry, alpha.vi, must not take part.
TEST_P(LabelRename, RenamesTheEditedItemOnly)
{
    const RenameCase& c = GetParam();
    ASSERT_EQ(host_.Open(library_), S_OK);
    // Two entries selected, the edit on the one at the selection mark.
    host_.Select({host_.Find(L"alpha.vi"), host_.Find(L"beta.vi")}, host_.Find(L"beta.vi"));
    ASSERT_EQ(host_.Key(VK_F2), S_OK);
    // The list view gives this handle only while a label is being edited, so it also tells whether
    // F2 began an edit.
    HWND edit = reinterpret_cast<HWND>(SendMessageW(host_.list, LVM_GETEDITCONTROL, 0, 0));
    ASSERT_NE(edit, nullptr);
    // While the label is edited, keys go to the edit: Backspace as a character.
    MSG back = {host_.list, WM_KEYDOWN, VK_BACK, 1};
    // S_FALSE says that the view did not use the key up. It changes the caller's MSG in place,
    // which is why the message is looked at after the call.
    EXPECT_EQ(host_.view->TranslateAccelerator(&back), S_FALSE);
    EXPECT_EQ(back.message, UINT(WM_CHAR));
    // Taken as the view's own Delete, the key would ask to remove the selected entries. S_FALSE
    // leaves it to the edit.
    EXPECT_EQ(host_.Key(VK_DELETE), S_FALSE);
    SetWindowTextW(edit, c.newName.c_str());
    // Made only for a refusal, since Text would otherwise wait for a box that never comes. It is
    // built in place because its thread is given the object's address.
    std::optional<BoxAnswer> box;
    if (c.message)
        box.emplace("Rename", IDOK);
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    if (c.message) {
        EXPECT_EQ(box->Text(), std::optional<std::string>(c.message));
    }
    host_.Pump();
    // Compared with the case of the letters, so BETA.VI must really have been written to the file.
    EXPECT_EQ(ArchiveNames(), c.entries);
    for (auto& name : c.entries)
        EXPECT_NE(host_.Find(Wide(name)), -1) << name;
    // A renamed entry is listed anew; a refused name leaves the list and the edited item selected.
    if (c.message) {
        EXPECT_NE(host_.State(host_.Find(L"beta.vi"), LVIS_SELECTED), 0u);
    } else {
        EXPECT_TRUE(host_.SelectedNames().empty());
    }
    // The edit is over: Backspace is a key again.
    MSG after = {host_.list, WM_KEYDOWN, VK_BACK, 1};
    host_.view->TranslateAccelerator(&after);
    EXPECT_EQ(after.message, UINT(WM_KEYDOWN));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelRename,
    ::testing::Values(
        RenameCase{"KeepsTheExtension", L"gamma", nullptr,
                   {"gamma.vi", "alpha.vi", "top.vi", "zeta.vit", "hidden.ctl", "menu.rtm"}},
        RenameCase{"OtherCaseOfItself", L"BETA.VI", nullptr,
                   {"BETA.VI", "alpha.vi", "top.vi", "zeta.vit", "hidden.ctl", "menu.rtm"}},
        RenameCase{"OtherExtension", L"beta.ctl", "You are not allowed to modify a filename extension.", kAllEntries},
        RenameCase{"NameOfAnother", L"ALPHA.vi", "Name already exists", kAllEntries},
        RenameCase{"TooLong", std::wstring(300, L'n'), kBadCharacters, kAllEntries},
        RenameCase{"LongWithItsExtension", std::wstring(253, L'n'), kBadCharacters, kAllEntries},
        RenameCase{"NotInTheCodePage", L"\u4e2d\u6587.vi", kBadCharacters, kAllEntries},
        RenameCase{"PathCharacters", L"..\\up.vi", kBadCharacters, kAllEntries}),
    [](const auto& info) { return std::string(info.param.name); });

// Two views of one library in the same process. Whether a label is being edited must be kept for
// each view, and must not outlive the window in which the edit took place.
TEST_F(LibraryViewTest, LabelEditingBelongsToItsViewAndEndsWithItsWindow)
{
    ASSERT_EQ(host_.Open(library_), S_OK);
    ViewHost other(shell_);
    ASSERT_EQ(other.Open(library_), S_OK);
    host_.SelectNamed({L"alpha.vi"});
    ASSERT_EQ(host_.Key(VK_F2), S_OK);
    ASSERT_NE(SendMessageW(host_.list, LVM_GETEDITCONTROL, 0, 0), 0);
    // True when the view leaves Backspace as WM_KEYDOWN, which is the case without an edit. During
    // one it turns the message into WM_CHAR.
    auto backspaceStays = [](const ViewHost& host) {
        MSG back = {host.list, WM_KEYDOWN, VK_BACK, 1};
        host.view->TranslateAccelerator(&back);
        return back.message == WM_KEYDOWN;
    };
    EXPECT_FALSE(backspaceStays(host_));
    EXPECT_TRUE(backspaceStays(other)); // the other view's keys are its own
    // The window goes while the label is edited; the view's next window edits nothing.
    ASSERT_EQ(host_.view->DestroyViewWindow(), S_OK);
    // From here the steps of ViewHost::Open are repeated for the existing view object, so that its
    // state is carried over from one window to the next.
    FOLDERSETTINGS settings = {FVM_DETAILS, 0};
    RECT rect = {0, 0, 400, 300};
    ASSERT_EQ(host_.view->CreateViewWindow(nullptr, &settings, &host_.browser, &rect, &host_.dialog), S_OK);
    // The frame forwards commands to this handle and the helpers send to host_.list, so both must
    // be set to the new window before the host is used again.
    host_.browser.viewWindow = host_.dialog;
    host_.list = GetDlgItem(host_.dialog, 1000);
    host_.Pump();
    EXPECT_EQ(host_.Count(), 6);
    EXPECT_TRUE(backspaceStays(host_));
    EXPECT_EQ(ArchiveNames(), kAllEntries);
}

TEST_F(LibraryViewTest, RenameCommandEditsTheItemAtTheSelectionMark)
{
    ASSERT_EQ(host_.Open(library_), S_OK);
    int zeta = host_.Find(L"zeta.vit");
    // The mark is on zeta.vit although alpha.vi is selected too. An edit opened on the first
    // selected item would show the wrong text below.
    host_.Select({host_.Find(L"alpha.vi"), zeta}, zeta);
    host_.Command(72);
    HWND edit = reinterpret_cast<HWND>(SendMessageW(host_.list, LVM_GETEDITCONTROL, 0, 0));
    ASSERT_NE(edit, nullptr);
    wchar_t text[64] = L"";
    GetWindowTextW(edit, text, 64);
    EXPECT_STREQ(text, L"zeta.vit");
    SendMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0); // cancelled: nothing renamed
    host_.Pump();
    EXPECT_EQ(ArchiveNames(), kAllEntries);
    // Without a selection F2 edits nothing.
    host_.Select({});
    host_.Command(72);
    EXPECT_EQ(SendMessageW(host_.list, LVM_GETEDITCONTROL, 0, 0), 0);
}

namespace {

// What the popup menu that the view tracks shows, read from inside its loop.
struct TrackedMenu {
    // Stays false when the menu was never read, in which case the other fields are empty and tell
    // nothing.
    bool seen = false;
    RECT rect = {};
    std::vector<std::wstring> texts;
    std::vector<UINT> ids;
    std::vector<std::wstring> arrange; // the "Arrange Icons" submenu
    std::vector<UINT> checked;         // the commands with a check mark, in the submenus
    std::vector<UINT> keys;            // pressed in the menu; none: it is closed
};
// Points to Track's local result while a menu is open and is null otherwise. It is global because
// a timer procedure gets no parameter of the caller's. The timer runs on the thread that tracks
// the menu, so no lock is needed.
TrackedMenu* g_tracked = nullptr;
// The window to which the keys for the menu are posted.
HWND g_owner = nullptr;

// Returning TRUE goes on to the next window, and FALSE ends the enumeration at the first match.
// #32768 is the window class of popup menus in Windows.
BOOL CALLBACK KeepOwnMenuWindow(HWND window, LPARAM result)
{
    wchar_t name[16] = L"";
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    GetClassNameW(window, name, 16);
    if (process != GetCurrentProcessId() || lstrcmpW(name, L"#32768") != 0 || !IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

// The visible popup menu window of this process; other programs on the
// display may show menus of their own.
HWND OwnMenuWindow()
{
    HWND found = nullptr;
    EnumWindows(KeepOwnMenuWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Runs every 50 milliseconds inside the menu's own loop, where the code after SendMessageW in
// Track cannot run. Returning early leaves the timer on, so it tries again until a menu can be
// read.
void CALLBACK ReadTrackedMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND window = OwnMenuWindow();
    if (!window || !g_tracked)
        return;
    // The window of a menu tracked before may still be on its way out: wait
    // for the one that shows a live menu.
    auto menu = reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
    if (!IsMenu(menu) || GetMenuItemCount(menu) <= 0)
        return;
    // Stopped before the reading, so that the menu is read and the keys are posted once only.
    KillTimer(nullptr, timer);
    g_tracked->seen = true;
    GetWindowRect(window, &g_tracked->rect);
    g_tracked->texts = MenuTexts(menu);
    g_tracked->ids = MenuIds(menu);
    // The index serves the menu and the texts alike, since separators have their place in both.
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (g_tracked->texts[size_t(i)] == L"&Arrange Icons")
                g_tracked->arrange = MenuTexts(sub);
            // Separators have the id 0 and are passed over.
            for (UINT id : MenuIds(sub))
                if (id && (GetMenuState(sub, id, MF_BYCOMMAND) & MF_CHECKED))
                    g_tracked->checked.push_back(id);
        }
    // Closing the menu ends its loop, which lets the SendMessageW in Track return.
    if (g_tracked->keys.empty()) {
        EndMenu();
        return;
    }
    // Posted and not sent, because the menu's loop takes its keys from the message queue.
    for (UINT key : g_tracked->keys)
        PostMessageW(g_owner, WM_KEYDOWN, key, 0);
}

// Opens the context menu and returns what the timer read from it. The call does not come back
// until the menu is closed, either by EndMenu or by the keys given.
TrackedMenu Track(const ViewHost& host, LPARAM point, std::vector<UINT> keys = {})
{
    TrackedMenu tracked;
    tracked.keys = std::move(keys);
    // The pointer away from where the menu opens, so that hovering opens no submenu.
    zwtest::PlacePointer({GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1});
    g_tracked = &tracked;
    g_owner = host.dialog;
    // Started before the message is sent, as nothing on this thread can start it once the menu is
    // open.
    UINT_PTR timer = SetTimer(nullptr, 0, 50, ReadTrackedMenu);
    // A point of -1 is what Windows sends when the menu is asked for from the keyboard. Otherwise
    // it holds screen coordinates.
    SendMessageW(host.dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(host.list), point);
    // Covers the case in which no menu was seen and the timer still runs. It must not fire after
    // tracked is gone.
    KillTimer(nullptr, timer);
    g_tracked = nullptr;
    return tracked;
}

POINT IconCentre(const ViewHost& host, int item)
{
    RECT icon = {};
    // LVM_GETITEMRECT takes the wanted part of the item in the left field and then overwrites the
    // rectangle.
    icon.left = LVIR_ICON;
    SendMessageW(host.list, LVM_GETITEMRECT, WPARAM(item), reinterpret_cast<LPARAM>(&icon));
    POINT at = {(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
    MapWindowPoints(host.list, HWND_DESKTOP, &at, 1);
    return at;
}

} // namespace

TEST_F(LibraryViewTest, ContextMenuOpensAtTheFocusedItemWithItsCommands)
{
    ASSERT_EQ(host_.Open(library_, FVM_ICON), S_OK);
    int second = host_.Find(L"beta.vi");
    // The focus is on neither the first nor the last of the three, so the place of the menu shows
    // that it follows the focus.
    host_.Select({host_.Find(L"alpha.vi"), second, host_.Find(L"hidden.ctl")}, second);
    TrackedMenu menu = Track(host_, -1);
    ASSERT_TRUE(menu.seen);
    POINT at = IconCentre(host_, second);
    EXPECT_EQ(menu.rect.left, at.x);
    EXPECT_EQ(menu.rect.top, at.y);
    // The item menu at offset 4096; New only for a template.
    EXPECT_EQ(menu.ids, (std::vector<UINT>{4097, 0, 4108, 4106, 0, 4167, 4168, 4169}));
    // At a point given by the mouse.
    host_.SelectNamed({L"zeta.vit"});
    menu = Track(host_, MAKELPARAM(200, 150));
    EXPECT_EQ(menu.rect.left, 200);
    EXPECT_EQ(menu.rect.top, 150);
    // The ids are the view's commands plus 4096: 4167, 4168 and 4169 are 71, 72 and 73, sent
    // elsewhere as Delete, Rename and Top Level. The template adds 4104, which is 4096 + 8.
    EXPECT_EQ(menu.ids, (std::vector<UINT>{4104, 4097, 0, 4108, 4106, 0, 4167, 4168, 4169}));
}

TEST_F(LibraryViewTest, BackgroundMenuCarriesTheViewsOwnCommands)
{
    ASSERT_EQ(host_.Open(library_, FVM_ICON, FWF_AUTOARRANGE), S_OK);
    host_.Select({});
    TrackedMenu menu = Track(host_, -1);
    ASSERT_TRUE(menu.seen);
    // Without a selected item the menu asked for from the keyboard opens at the upper left corner
    // of the list's client area.
    POINT origin = {0, 0};
    MapWindowPoints(host_.list, HWND_DESKTOP, &origin, 1);
    EXPECT_EQ(menu.rect.left, origin.x);
    EXPECT_EQ(menu.rect.top, origin.y);
    EXPECT_EQ(menu.texts, (Names{L"&View", L"&Arrange Icons", L"-", L"Paste\tCtrl+V"}));
    EXPECT_EQ(menu.arrange, (Names{L"by Name", L"by Size", L"by Type", L"by Date", L"-", L"Auto Arrange"}));
    EXPECT_EQ(menu.checked, (std::vector<UINT>{2, 6})); // the view's mode, and Auto Arrange in icon mode
    // Switches the open view to list mode. Its mark moves to 4, and Auto Arrange loses its own
    // although the folder flag was given at opening.
    host_.Command(4);
    menu = Track(host_, -1);
    ASSERT_TRUE(menu.seen);
    EXPECT_EQ(menu.texts, (Names{L"&View", L"&Arrange Icons", L"-", L"Paste\tCtrl+V"}));
    EXPECT_EQ(menu.checked, (std::vector<UINT>{4})); // not in list mode
    // Enter on the background runs nothing: the background menu has no default.
    SendMessageW(host_.list, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(ArchiveNames(), kAllEntries);
}

TEST_F(LibraryViewTest, ContextMenuCommandsRunThroughTheView)
{
    ASSERT_EQ(host_.Open(library_, FVM_ICON), S_OK);
    host_.SelectNamed({L"alpha.vi"});
    // The last item, Top Level, chosen from the keyboard.
    TrackedMenu menu = Track(host_, -1, {VK_UP, VK_RETURN});
    ASSERT_TRUE(menu.seen);
    EXPECT_EQ(FlagsOf("alpha.vi"), 0x10u);
    // top.vi still has the flag as well, so alpha.vi leads because the flagged entries are sorted
    // by name among themselves.
    EXPECT_EQ(host_.Names().front(), L"alpha.vi");
    EXPECT_EQ(EngineLeftovers(shell_.Engine()), "");
}

namespace {

class OpenCommandView : public LibraryViewTest {
protected:
    // open_ is built with the fixture, before SetUp runs. If its command is not registered, the
    // assertion keeps the test body from running.
    void SetUp() override
    {
        LibraryViewTest::SetUp();
        ASSERT_TRUE(open_.Registered());
    }
    static std::string Recorded() { return RecordedOpenCommand::Recorded(); }
    static std::string WaitForRecordOf(const std::string& text) { return RecordedOpenCommand::WaitForRecordOf(text); }
    RecordedOpenCommand open_;
};

} // namespace

TEST_F(OpenCommandView, DoubleClickRunsTheEntrysDefaultCommand)
{
    ASSERT_EQ(host_.Open(library_, FVM_ICON), S_OK);
    // The record must hold the entry's path inside the library, in quotes. A template gets /n in
    // front of it.
    struct Case {
        std::wstring entry;
        std::string parameters;
    } cases[] = {{L"zeta.vit", "/n \"" + library_ + "\\zeta.vit\""}, {L"alpha.vi", "\"" + library_ + "\\alpha.vi\""}};
    for (auto& c : cases) {
        // Removes the earlier record, so that its line cannot be taken for the one this step
        // causes.
        DeleteFileA(Recorded().c_str());
        host_.SelectNamed({c.entry});
        POINT at = IconCentre(host_, host_.Find(c.entry));
        // IconCentre gives screen coordinates, but mouse messages carry those of the window's
        // client area.
        ScreenToClient(host_.list, &at);
        SendMessageW(host_.list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        SendMessageW(host_.list, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        std::string line = WaitForRecordOf(c.parameters);
        EXPECT_NE(line.find(c.parameters), std::string::npos) << line;
    }
    // File > Open through the merged menu's command, and "Se&lect" above it through its own.
    DeleteFileA(Recorded().c_str());
    host_.SelectNamed({L"beta.vi"});
    host_.Command(1);
    EXPECT_NE(WaitForRecordOf("beta.vi").find("beta.vi"), std::string::npos);
    // Makes the view merge its menus and hand the bar to the browser, which keeps it in shownBar
    // for the lines below.
    host_.view->UIActivate(SVUIA_ACTIVATE_FOCUS);
    HMENU file = SubMenuWithId(host_.browser.shownBar, FCIDM_MENU_FILE);
    ASSERT_EQ(MenuTexts(file)[0], L"Se&lect");
    DeleteFileA(Recorded().c_str());
    host_.SelectNamed({L"top.vi"});
    // The id is read from the merged menu instead of being fixed here, and the command goes
    // through the frame like a real choice.
    host_.Command(MenuIds(file)[0]);
    std::string top = "\"" + library_ + "\\top.vi\"";
    EXPECT_NE(WaitForRecordOf(top).find(top), std::string::npos);
}

// A view opened while the engine's client never stores its handle: the
// listing gives up after the bounded wait and the list stays empty.
ZW_SCENARIO(ViewWithoutClient)
{
    HMODULE engine = LoadLibraryA("zwrt.dll");
    ZW_REQUIRE(engine != nullptr);
    // Set before the extension is loaded and the view opened, so that no client is there when the
    // listing looks for one.
    ArchiveDouble(engine).HoldClient(true);
    ShellExtension shell;
    ZW_REQUIRE(shell.Module() != nullptr);
    TempFolder temp("noclient");
    WriteArchive(temp / "n.zar", ViewLibrary());
    ViewHost host(shell);
    ULONGLONG start = GetTickCount64();
    ZW_REQUIRE(host.Open(temp / "n.zar") == S_OK);
    ULONGLONG waited = GetTickCount64() - start;
    ZW_REQUIRE(host.Count() == 0);
    // The lower bound shows that the listing did wait, the upper one that it gave up by itself. An
    // empty list alone would not tell these apart from a failure at once.
    ZW_REQUIRE(waited >= 4900 && waited < 20000);
    ArchiveDouble(engine).HoldClient(false);
    ZW_REQUIRE(ArchiveDouble(engine).WaitStoredClients(1));
    // The view that gave up must still be usable: once a client is stored, a refresh lists all six
    // entries.
    host.view->Refresh();
    ZW_REQUIRE(host.Count() == 6);
    return 0;
}

TEST(LibraryViewClient, GivesUpOnAClientThatNeverComes) { EXPECT_EQ(zwtest::RunScenario("ViewWithoutClient", 60000), 0); }
