// The library view's drop target and the paste worker, called directly and
// through the platform's drag loop: dropped files under each key state and
// allowed effects, entries of another library moved and copied, the
// platform's own file data object, hostile data objects, the replace
// question and the drag source. Every library and file is read back after
// each case, and no archive, engine block or lock may be left behind.
#include "archive_controls.h"
#include "archive_fixture.h"
#include "dllsearch.h"
#include "entry_operations.h"
#include "item_drop_source.h"
#include "library_folder.h"
#include "module.h"
#include "shell_client.h"
#include "test_files.h"
#include "transfer.h"
#include "transfer_support.h"
#include "zwrt_controls.h"
#include "zwtest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace shelltest;

namespace {

// Direct calls the target's methods from the test, so Drop runs even after a refusal. DragLoop
// leaves it to DoDragDrop whether Drop is called, which is why many checks depend on the way.
enum class Way { Direct, DragLoop };
const char* Name(Way way) { return way == Way::Direct ? "direct" : "drag loop"; }

// Forwards to the drop target and records what it answered.
class RecordingTarget final : public IDropTarget {
public:
    // Takes no reference on the target, so the caller must keep it alive for as long as the
    // recorder is used.
    explicit RecordingTarget(IDropTarget* target) : target_(target) {}
    // 0xFFFF is a value no test expects as an answer; finding it afterwards means that DragEnter
    // was never called.
    DWORD enterEffect = 0xFFFF;
    // Stays E_PENDING until Drop is called, which lets the tests tell a drop that failed from one
    // that never happened.
    HRESULT dropResult = E_PENDING;
    DWORD dropEffect = 0xFFFF;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
            *out = static_cast<IDropTarget*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts: the recorder lives on the stack of DropOn and must not be deleted by a Release
    // from the platform.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override
    {
        // The effect goes in as what the source allows and comes back as the target's answer, so
        // it is recorded only after the call.
        HRESULT hr = target_->DragEnter(data, keys, point, effect);
        enterEffect = *effect;
        return hr;
    }
    STDMETHODIMP DragOver(DWORD keys, POINTL point, DWORD* effect) override
    {
        return target_->DragOver(keys, point, effect);
    }
    STDMETHODIMP DragLeave() override { return target_->DragLeave(); }
    STDMETHODIMP Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override
    {
        // Result and effect are stored before returning, because DoDragDrop reports its own result
        // and its own effect to the caller.
        dropResult = target_->Drop(data, keys, point, effect);
        dropEffect = *effect;
        return dropResult;
    }

private:
    IDropTarget* target_;
};

struct Dropped {
    DWORD enterEffect;
    HRESULT hr;  // of Drop
    DWORD effect; // what Drop left in its effect
};

// Drops the data on the target, directly as a drag loop would or through the
// platform's drag loop with the extension's drop source, the left button
// released after a while.
Dropped DropOn(IDropTarget* target, IDataObject* data, DWORD keys, DWORD allowed, Way way)
{
    // Both ways end in the same three recorded values, so the callers can share their checks.
    RecordingTarget recorder(target);
    if (way == Way::Direct) {
        POINTL point = {100, 100};
        DWORD effect = allowed;
        recorder.DragEnter(data, keys | MK_LBUTTON, point, &effect);
        // DragEnter has overwritten the effect with its answer. Without this reset DragOver would
        // be offered only that answer instead of the allowed effects.
        effect = allowed;
        // Goes to the target itself, not through the recorder, and must give the same answer for
        // the same keys.
        target->DragOver(keys | MK_LBUTTON, point, &effect);
        EXPECT_EQ(effect, recorder.enterEffect) << "DragOver answers as DragEnter did";
        effect = allowed;
        // The left button is no longer in the key state, since its release is what causes a drop.
        // This call is made even if DragEnter answered none.
        recorder.Drop(data, keys, point, &effect);
        return {recorder.enterEffect, recorder.dropResult, recorder.dropEffect};
    }
    // The loop finds its target by the window under the pointer, so the recorder is attached to a
    // real window and the button is released over its centre.
    DropWindow window(&recorder);
    EXPECT_TRUE(window.Ready());
    // The loop reads the key state from the system and not from an argument, so the left button
    // and Ctrl have to be set before it starts.
    SetDragKeys(MK_LBUTTON, keys & MK_CONTROL);
    // The source is reference counted; the AddRef here is paired with the Release after the loop.
    auto source = new (std::nothrow) zwshell::ItemDropSource();
    source->AddRef();
    DWORD effect = 0xFFFF;
    HRESULT loop;
    {
        // DoDragDrop blocks until the drag ends, so the release must be arranged beforehand. The
        // inner scope ends it right after the loop, before any check.
        ButtonRelease release(window.Centre());
        loop = DoDragDrop(data, source, allowed, &effect);
    }
    source->Release();
    // Read only for the message below: a pointer away from the window explains a loop that never
    // reached the target.
    POINT at = {};
    GetCursorPos(&at);
    EXPECT_NE(recorder.enterEffect, DWORD(0xFFFF))
        << "the loop never entered the target; the pointer is at " << at.x << "," << at.y;
    // The loop ends with the drop, or with the failure that the drop reported.
    EXPECT_TRUE(loop == DRAGDROP_S_DROP || loop == DRAGDROP_S_CANCEL ||
                (FAILED(recorder.dropResult) && loop == recorder.dropResult))
        << std::hex << loop;
    // The loop's effect is compared only when a drop took place and succeeded. It is masked
    // because the loop gives back no effect that the source did not allow.
    if (recorder.dropResult != E_PENDING && SUCCEEDED(recorder.dropResult)) {
        EXPECT_EQ(effect, recorder.dropEffect & allowed);
    }
    return {recorder.enterEffect, recorder.dropResult, recorder.dropEffect};
}

// True for folders as well as files. The path goes through the ANSI code page, so names without an
// ANSI form are checked with the wide function instead.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Gives each test a library with the single entry other.vi, a folder object and a drop target on
// it, and an empty folder for files. The teardown releases these and then looks for leftovers.
class DropTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartModuleHere());
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        // The library must exist on disk before the folder object and the drop target are made for
        // it.
        WriteArchive(target_, {{"other.vi", "oo"}});
        folder_ = NewFolderHere(target_);
        // The target gets the address of the counting view, so a refresh it causes can be seen in
        // view_.refreshes.
        drop_ = zwshell::NewLibraryDropTarget(folder_, &view_);
        ASSERT_NE(drop_, nullptr);
        drop_->AddRef();
        MakeFolder(files_);
    }
    void TearDown() override
    {
        // The target and the folder go before the leftover check, so that nothing they hold is
        // counted. OLE is closed last, when the COM objects of the fixture are gone.
        drop_->Release();
        Release(folder_);
        ExpectNothingLeft();
        OleUninitialize();
    }
    // Also called by tests after each round, so that a leak is reported with the round that caused
    // it and not only at the end.
    void ExpectNothingLeft()
    {
        EXPECT_EQ(EngineLeftovers(zwshell::EngineModule()), "");
        EXPECT_TRUE(ArchiveLockIsFree());
    }
    static void Release(zwshell::LibraryFolder* folder) { static_cast<IShellFolder*>(folder)->Release(); }
    // Files of the file system to drop.
    std::wstring File(const std::string& name, const std::string& contents)
    {
        // Writing the file again on each call lets a test repeat a move that deleted it in the
        // round before.
        WriteText(files_ + "\\" + name, contents);
        return Wide(files_ + "\\" + name);
    }
    // A data object of the entries of a library of this program's units.
    void EntriesOf(zwshell::LibraryFolder* folder, const std::vector<std::wstring>& names, ComPtr<IDataObject>& data)
    {
        auto items = ItemsNamed(folder, names);
        ASSERT_EQ(items.size(), names.size());
        ASSERT_EQ(folder->GetUIObjectOf(nullptr, UINT(items.size()), const_cast<LPCITEMIDLIST*>(items.data()),
                                        IID_IDataObject, nullptr, data.OutVoid()),
                  S_OK);
        // The item lists can be freed here while the data object goes on being used by the caller.
        FreeItems(items);
    }

    // Must stay the first member: target_ and files_ are initialised from it, and members are
    // initialised in the order of their declaration.
    TempFolder temp_{"drop"};
    std::string target_ = temp_ / "target.zar";
    std::string files_ = temp_ / "files";
    zwshell::LibraryFolder* folder_ = nullptr;
    IDropTarget* drop_ = nullptr;
    CountingView view_;
};

const DWORD kCopyMove = DROPEFFECT_COPY | DROPEFFECT_MOVE;

} // namespace

TEST_F(DropTargetTest, DroppedFilesByKeysAndAllowedEffects)
{
    // Ctrl asks for a copy and no Ctrl for a move. If that effect is not allowed, the other is
    // taken: Ctrl with only a move allowed gives a move. A link never counts, so a link alone
    // gives none.
    struct Case {
        DWORD keys, allowed;
        DWORD effect; // none, copy or move
        bool ansi;
    } cases[] = {
        {0, kCopyMove, DROPEFFECT_MOVE, false},
        {MK_CONTROL, kCopyMove, DROPEFFECT_COPY, false},
        {0, DROPEFFECT_COPY, DROPEFFECT_COPY, false},
        {MK_CONTROL, DROPEFFECT_MOVE, DROPEFFECT_MOVE, true},
        {0, DROPEFFECT_MOVE, DROPEFFECT_MOVE, false},
        {MK_CONTROL, DROPEFFECT_COPY, DROPEFFECT_COPY, true},
        {MK_CONTROL, kCopyMove | DROPEFFECT_LINK, DROPEFFECT_COPY, false},
        {0, DROPEFFECT_LINK, DROPEFFECT_NONE, false},
        {MK_CONTROL, DROPEFFECT_NONE, DROPEFFECT_NONE, false},
    };
    for (Way way : {Way::Direct, Way::DragLoop})
        for (auto& c : cases) {
            std::ostringstream what;
            what << Name(way) << " keys " << c.keys << " allowed " << c.allowed;
            // The library is written anew in each round, and File writes the files anew too,
            // because a move in one round removes the files that the next one needs.
            WriteArchive(target_, {{"other.vi", "oo"}});
            std::vector<std::wstring> paths = {File("a.vi", "file a"), File("b.ctl", "file b"), File("c.vit", "")};
            BytesDataObject data;
            std::vector<std::string> narrow;
            for (auto& p : paths)
                narrow.push_back(Narrow(p));
            data.Offer(CF_HDROP, c.ansi ? DropFilesAnsi(narrow) : DropFiles(paths));
            // The view is shared by the rounds, so its count starts at zero in each.
            view_.refreshes = 0;

            Dropped d = DropOn(drop_, &data, c.keys, c.allowed, way);
            EXPECT_EQ(d.enterEffect, c.effect) << what.str();
            if (c.effect == DROPEFFECT_NONE) {
                // A drop loop that was refused by the target does not drop at all.
                if (way == Way::Direct || d.hr != E_PENDING) {
                    EXPECT_EQ(d.effect, DWORD(DROPEFFECT_NONE)) << what.str();
                }
                EXPECT_EQ(EntryNames(target_), (std::vector<std::string>{"other.vi"})) << what.str();
                EXPECT_EQ(view_.refreshes, 0) << what.str();
            } else {
                EXPECT_EQ(d.hr, S_OK) << what.str();
                bool moved = c.effect == DROPEFFECT_MOVE;
                // The target deletes the moved files itself and therefore reports none. A source
                // that saw a move here would take it as its own task to delete the originals.
                EXPECT_EQ(d.effect, moved ? DWORD(DROPEFFECT_NONE) : DWORD(DROPEFFECT_COPY)) << what.str();
                EXPECT_EQ(EntryNames(target_), (std::vector<std::string>{"other.vi", "a.vi", "b.ctl", "c.vit"})) << what.str();
                EXPECT_EQ(EntryContents(target_, "a.vi"), "file a") << what.str();
                EXPECT_EQ(EntryContents(target_, "b.ctl"), "file b") << what.str();
                EXPECT_EQ(view_.refreshes, 1) << what.str();
                // After a move the data object is also told the performed effect, again none for
                // the same reason. After a copy it must not be told at all.
                auto performed = data.told.find(FormatNamed(L"Performed DropEffect"));
                EXPECT_EQ(performed != data.told.end(), moved) << what.str();
                if (performed != data.told.end()) {
                    EXPECT_EQ(performed->second, DWORD(DROPEFFECT_NONE)) << what.str();
                }
            }
            // The files are gone only after a move; after a copy or a refusal they are all still
            // there.
            for (const char* name : {"a.vi", "b.ctl", "c.vit"})
                EXPECT_EQ(Exists(files_ + "\\" + name), c.effect != DROPEFFECT_MOVE) << what.str() << " " << name;
            ExpectNothingLeft();
        }
}

TEST_F(DropTargetTest, EntriesOfAnotherLibraryAreMovedOnceOrCopied)
{
    std::string sourcePath = temp_ / "source.zar";
    // The first entry has its own flags and time, so the checks below can tell whether they travel
    // with the contents. c.vit is never dragged and has to stay in the source.
    const std::vector<FixtureEntry> sourceEntries = {
        {"a.vi", "aaa", 0x10, 1000}, {"b.ctl", "bbb", 0, 2000, false}, {"c.vit", "ccc"}};
    for (Way way : {Way::Direct, Way::DragLoop})
        for (bool copy : {false, true}) {
            std::string what = std::string(Name(way)) + (copy ? " copy" : " move");
            WriteArchive(sourcePath, sourceEntries);
            WriteArchive(target_, {{"other.vi", "oo"}});
            zwshell::LibraryFolder* source = NewFolderHere(sourcePath);
            CountingView sourceView;
            // Gives the source folder a view that counts, so a deletion made by the source's own
            // code would show up as a refresh.
            source->view = &sourceView;
            {
                // This scope releases the data object before the libraries are read and the source
                // folder is released.
                ComPtr<IDataObject> data;
                EntriesOf(source, {L"a.vi", L"b.ctl"}, data);
                // The source announces a move, as its left drag does without Ctrl.
                ASSERT_EQ(Tell(data.p, L"Preferred DropEffect", copy ? DROPEFFECT_COPY : DROPEFFECT_MOVE), S_OK);
                Dropped d = DropOn(drop_, data.p, copy ? MK_CONTROL : 0, kCopyMove, way);
                EXPECT_EQ(d.enterEffect, copy ? DWORD(DROPEFFECT_COPY) : DWORD(DROPEFFECT_MOVE)) << what;
                EXPECT_EQ(d.hr, S_OK) << what;
                EXPECT_EQ(d.effect, copy ? DWORD(DROPEFFECT_COPY) : DWORD(DROPEFFECT_NONE)) << what;
                // A source that deletes on a performed move would now delete nothing more.
                Tell(data.p, L"Performed DropEffect", DROPEFFECT_MOVE);
            }
            EXPECT_EQ(EntryNames(target_), (std::vector<std::string>{"other.vi", "a.vi", "b.ctl"})) << what;
            auto target = ReadArchive(target_);
            ASSERT_EQ(target.entries.size(), 3u);
            EXPECT_EQ(target.entries[1].contents, "aaa");
            // Contents alone would not be enough: an entry that changes its library has to keep
            // its flags 0x10 and its time 1000.
            EXPECT_EQ(target.entries[1].flags, 0x10u);
            EXPECT_EQ(target.entries[1].seconds, 1000u);
            EXPECT_EQ(target.entries[2].contents, "bbb");
            // A move takes out exactly the two dragged entries, and a copy leaves the source as it
            // was.
            EXPECT_EQ(EntryNames(sourcePath), copy ? (std::vector<std::string>{"a.vi", "b.ctl", "c.vit"})
                                              : (std::vector<std::string>{"c.vit"}))
                << what;
            EXPECT_EQ(sourceView.refreshes, 0) << what << ": the source deleted nothing itself";
            // The source folder has to be released before the leftover check, for the same reason
            // as in the teardown.
            Release(source);
            ExpectNothingLeft();
        }
}

TEST_F(DropTargetTest, EntriesOfThisLibraryAreRefused)
{
    WriteArchive(target_, {{"other.vi", "oo"}, {"mine.vi", "mm"}});
    for (Way way : {Way::Direct, Way::DragLoop}) {
        ComPtr<IDataObject> data;
        // The data object comes from the very folder that the drop target serves, so source and
        // target are the same library.
        EntriesOf(folder_, {L"mine.vi"}, data);
        Dropped d = DropOn(drop_, data.p, 0, kCopyMove, way);
        EXPECT_EQ(d.enterEffect, DWORD(DROPEFFECT_NONE)) << Name(way);
        // Only the direct way is sure to reach Drop after the refusal; it must then succeed
        // without doing anything.
        if (way == Way::Direct) {
            EXPECT_EQ(d.hr, S_OK);
            EXPECT_EQ(d.effect, DWORD(DROPEFFECT_NONE));
        }
        EXPECT_EQ(EntryNames(target_), (std::vector<std::string>{"other.vi", "mine.vi"})) << Name(way);
    }
    // Pasting a cut entry into its own library transfers nothing and succeeds.
    ComPtr<IDataObject> data;
    EntriesOf(folder_, {L"mine.vi"}, data);
    view_.refreshes = 0;
    // The last argument asks for a move. A move carried out within one library could remove the
    // entry it has just written, so success here must mean that the entry was left alone.
    EXPECT_EQ(zwshell::PasteOrDrop(data.p, folder_, &view_, true), S_OK);
    // The view is refreshed once even though the library did not change.
    EXPECT_EQ(view_.refreshes, 1);
    EXPECT_EQ(EntryNames(target_), (std::vector<std::string>{"other.vi", "mine.vi"}));
}

TEST_F(DropTargetTest, ThePlatformsFileDataObjectOfARealFolder)
{
    for (Way way : {Way::Direct, Way::DragLoop})
        for (bool copy : {true, false}) {
            std::string what = std::string(Name(way)) + (copy ? " copy" : " move");
            WriteArchive(target_, {{"other.vi", "oo"}});
            // Written in each round, since the move rounds delete both files from the folder.
            File("x.vi", "ex");
            File("y.ctl", "why");
            ComPtr<IDataObject> data;
            // Here the shell itself makes the data object, so the target has to cope with the
            // formats as the platform renders them and not only with the blocks built by the
            // tests.
            ASSERT_TRUE(ShellDataObject(files_, {L"x.vi", L"y.ctl"}, data)) << what;
            Dropped d = DropOn(drop_, data.p, copy ? MK_CONTROL : 0, kCopyMove, way);
            EXPECT_EQ(d.enterEffect, copy ? DWORD(DROPEFFECT_COPY) : DWORD(DROPEFFECT_MOVE)) << what;
            EXPECT_EQ(d.hr, S_OK) << what;
            EXPECT_EQ(EntryNames(target_), (std::vector<std::string>{"other.vi", "x.vi", "y.ctl"})) << what;
            EXPECT_EQ(EntryContents(target_, "y.ctl"), "why") << what;
            // Without Ctrl the move is wanted and the originals must go; with Ctrl they must stay.
            EXPECT_EQ(Exists(files_ + "\\x.vi"), copy) << what;
            EXPECT_EQ(Exists(files_ + "\\y.ctl"), copy) << what;
            ExpectNothingLeft();
        }
}

TEST_F(DropTargetTest, HostileDataObjectsChangeNoLibraryAndNoFile)
{
    std::string sourcePath = temp_ / "source.zar";
    WriteArchive(sourcePath, {{"a.vi", "aaa"}, {"b.vi", "bbb"}});
    std::wstring source = Wide(sourcePath);
    std::wstring good = File("good.vi", "g");
    // A file whose name has no form in the ANSI code page.
    std::wstring unicodeName = Wide(files_) + L"\\\u4E00\u4E8C.vi";
    // Created through the wide function, because an ANSI call could not name this file. It has to
    // exist, so that the refusal cannot be put down to a missing file.
    HANDLE file = CreateFileW(unicodeName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    std::wstring longDir = Wide(files_) + L"\\" + std::wstring(200, L'd');
    CreateDirectoryW(longDir.c_str(), nullptr);
    // Longer than 260 characters whatever the temporary folder is: the two separators, 200 and 60
    // letters and the extension already make 265. The file itself is never created.
    std::wstring longPath = longDir + L"\\" + std::wstring(60, L'n') + L".vi";

    Bytes goodDrop = DropFiles({good});
    // Overwrites the offset in the first four bytes of an otherwise good block, so nothing else
    // can be the cause of the refusal.
    auto withOffset = [&](uint32_t offset) {
        Bytes b = goodDrop;
        std::memcpy(b.data(), &offset, 4);
        return b;
    };
    Bytes unterminated = goodDrop;
    // Takes off two units, the end of the list and the terminator of the only name.
    unterminated.resize(unterminated.size() - 4);
    // Claims five names where the block holds one.
    Bytes countBeyond = EntryListBlock(source, {L"a.vi"}, 5);
    Bytes unterminatedName = EntryListBlock(source, {L"a.vi"});
    // Takes off one unit, the terminator of the last name; the count still matches.
    unterminatedName.resize(unterminatedName.size() - 2);
    // Data without a descriptor is accepted as the drag enters and fails at
    // the drop; virtual files of another program are refused at once.
    const DWORD accepted = DROPEFFECT_MOVE, refused = DROPEFFECT_NONE;
    struct Case {
        // Names the case in the failure messages, together with the way it was dropped.
        const char* what;
        // In the two path cases a good file comes first, and it must not be transferred either:
        // the list is refused as a whole. For the library path that is too long with the name,
        // source, a separator and the filler make 256 characters, which a path alone may have; a
        // separator and a.vi bring it to 261.
        std::vector<std::pair<CLIPFORMAT, Bytes>> offers;
        DWORD enterEffect;
        // The loop does not hand on this result reliably, since it may not call Drop at all, so it
        // is compared for the direct way only.
        HRESULT dropped; // of a direct Drop
    } cases[] = {
        {"files: offset beyond the block", {{CF_HDROP, withOffset(uint32_t(goodDrop.size()) + 40)}}, accepted,
         E_UNEXPECTED},
        {"files: offset inside the header", {{CF_HDROP, withOffset(4)}}, accepted, E_UNEXPECTED},
        {"files: list without terminators", {{CF_HDROP, unterminated}}, accepted, E_UNEXPECTED},
        {"files: a path too long for the engine", {{CF_HDROP, DropFiles({good, longPath})}}, accepted, E_UNEXPECTED},
        {"files: a path with no ANSI form", {{CF_HDROP, DropFiles({good, unicodeName})}}, accepted, E_UNEXPECTED},
        {"entries: count beyond the block", {{EntryListFormat(), countBeyond}}, accepted, E_UNEXPECTED},
        {"entries: unterminated name", {{EntryListFormat(), unterminatedName}}, accepted, E_UNEXPECTED},
        {"entries: a name that leaves the library", {{EntryListFormat(), EntryListBlock(source, {L"..\\good.vi"})}},
         accepted, E_UNEXPECTED},
        {"entries: library path too long with the name",
         {{EntryListFormat(), EntryListBlock(source + L"\\" + std::wstring(255 - source.size(), L'p'), {L"a.vi"})}},
         accepted, E_UNEXPECTED},
        {"entries: a library with no ANSI form", {{EntryListFormat(), EntryListBlock(L"C:\\\u4E00.zar", {L"a.vi"})}},
         accepted, E_UNEXPECTED},
        {"a foreign descriptor with contents",
         {{DescriptorFormat(), Bytes(4 + 592, 0)}, {FormatNamed(L"FileContents"), Bytes(10, 'x')}}, refused, S_OK},
        {"nothing a library takes", {{CF_TEXT, Bytes(4, 'a')}}, accepted, E_UNEXPECTED},
    };
    // Library and files are not written again between the rounds, unlike in the tests above: no
    // round may change them, so a change made by one case would also fail those after it.
    for (Way way : {Way::Direct, Way::DragLoop})
        for (auto& c : cases) {
            std::string what = std::string(Name(way)) + ": " + c.what;
            BytesDataObject data;
            for (auto& [format, bytes] : c.offers)
                data.Offer(format, bytes);
            // No keys and both effects allowed, so a drop that went through by mistake would be a
            // move and would show in the source as well as in the target.
            Dropped d = DropOn(drop_, &data, 0, kCopyMove, way);
            EXPECT_EQ(d.enterEffect, c.enterEffect) << what;
            if (way == Way::Direct) {
                EXPECT_EQ(d.hr, c.dropped) << what;
            }
            if (d.hr != E_PENDING) { // the drag loop drops only what was accepted
                EXPECT_EQ(d.effect, DWORD(DROPEFFECT_NONE)) << what;
            }
            // The data object notes the formats it was asked to deliver. Only the file list and
            // the entry list may be read, so the contents offered beside a foreign descriptor are
            // never fetched.
            for (CLIPFORMAT asked : data.requested)
                EXPECT_TRUE(asked == CF_HDROP || asked == EntryListFormat()) << what << ": read " << asked;
            EXPECT_EQ(EntryNames(target_), (std::vector<std::string>{"other.vi"})) << what;
            EXPECT_EQ(EntryNames(sourcePath), (std::vector<std::string>{"a.vi", "b.vi"})) << what;
            // The good file is part of several lists; its survival shows that no move was begun
            // before the bad path was found.
            EXPECT_TRUE(Exists(Narrow(good))) << what;
            EXPECT_NE(GetFileAttributesW(unicodeName.c_str()), INVALID_FILE_ATTRIBUTES) << what;
            ExpectNothingLeft();
        }
}

TEST_F(DropTargetTest, ADataObjectThatThrowsIsCaughtAndChangesNothing)
{
    BytesDataObject data;
    data.Offer(CF_HDROP, DropFiles({File("a.vi", "a")}));
    // Set after the offer, so the format is still announced and the exception comes only when the
    // data is fetched.
    data.throwOnGetData = true;
    EngineDouble engine(zwshell::EngineModule());
    engine.Reset();
    POINTL point = {0, 0};
    DWORD effect = kCopyMove;
    // Entering must succeed all the same; the exception may not reach the caller here either.
    EXPECT_EQ(drop_->DragEnter(&data, 0, point, &effect), S_OK);
    effect = kCopyMove;
    // A C++ exception must not cross a COM call, so Drop turns it into a result. The effect has to
    // be none as well, or the source could delete files that were never taken.
    EXPECT_EQ(drop_->Drop(&data, 0, point, &effect), E_UNEXPECTED);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    // The engine's debug text shows that the exception was caught and reported, and that the
    // result did not come from some earlier check.
    EXPECT_NE(engine.DebugText().find("We caught an exception"), std::string::npos);
    EXPECT_EQ(EntryNames(target_), (std::vector<std::string>{"other.vi"}));
    EXPECT_TRUE(Exists(files_ + "\\a.vi"));
}

TEST_F(DropTargetTest, PasteWorkerResults)
{
    // Only the leading files of accepted types are taken; what follows the
    // first file of another type is not looked at, a path that could not be
    // taken included.
    std::wstring unicodeName = Wide(files_) + L"\\\u4E00.vi";
    CloseHandle(CreateFileW(unicodeName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // Both lists are built, and their files written, before the loop. Of a.vi, b.txt, c.vi only
    // a.vi is taken, because b.txt ends the run. In the second list the path without an ANSI form
    // comes after b.txt and so must not fail the paste, while in a list without such a stop it
    // does.
    const std::vector<std::wstring> lists[] = {{File("a.vi", "a"), File("b.txt", "b"), File("c.vi", "c")},
                                               {File("a.vi", "a"), File("b.txt", "b"), unicodeName}};
    for (auto& list : lists) {
        WriteArchive(target_, {{"other.vi", "oo"}});
        BytesDataObject data;
        data.Offer(CF_HDROP, DropFiles(list));
        view_.refreshes = 0;
        // The last argument false asks for a copy, so a.vi is still there for the second round,
        // which does not write it again.
        EXPECT_EQ(zwshell::PasteOrDrop(&data, folder_, &view_, false), S_OK);
        EXPECT_EQ(EntryNames(target_), (std::vector<std::string>{"other.vi", "a.vi"}));
        EXPECT_EQ(view_.refreshes, 1);
    }
    WriteArchive(target_, {{"other.vi", "oo"}});
    // A data object with neither files nor entries: its error for the entries.
    {
        BytesDataObject data;
        data.Offer(CF_TEXT, Bytes(3, 'x'));
        // The entries are asked for after the files, so the error of that second request is the
        // one returned. A null view is accepted here and in the cases below.
        EXPECT_EQ(zwshell::PasteOrDrop(&data, folder_, nullptr, true), DV_E_FORMATETC);
    }
    // An empty list of entries: nothing to do, success.
    {
        BytesDataObject data;
        // No source.zar is written in this test. An empty list must succeed without that library
        // being there.
        data.Offer(EntryListFormat(), EntryListBlock(Wide(temp_ / "source.zar"), {}));
        EXPECT_EQ(zwshell::PasteOrDrop(&data, folder_, nullptr, true), S_OK);
    }
    // An engine failure ends the transfer; what went before stays.
    {
        WriteArchive(target_, {{"other.vi", "oo"}});
        BytesDataObject data;
        data.Offer(CF_HDROP, DropFiles({File("d.vi", "d"), File("e.vi", "e")}));
        // Lets the second call of this engine function fail. The checks below show the effect:
        // d.vi goes through and e.vi does not.
        EngineDouble(zwshell::EngineModule()).FailCall("Libraryn", 2);
        view_.refreshes = 0;
        HRESULT hr = zwshell::PasteOrDrop(&data, folder_, &view_, true);
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        // The refresh is needed in spite of the failure, because d.vi has already been added and
        // the view has to show it.
        EXPECT_EQ(view_.refreshes, 1);
        EXPECT_EQ(EntryNames(target_), (std::vector<std::string>{"other.vi", "d.vi"}));
        // Each original is deleted once its own transfer is done, not after the whole list. That
        // is why d.vi is gone and e.vi, which never arrived, is still there.
        EXPECT_FALSE(Exists(files_ + "\\d.vi"));
        EXPECT_TRUE(Exists(files_ + "\\e.vi"));
        // The failure is set in the engine module and outlives the temporary object that asked for
        // it, so it has to be cleared before the next case.
        EngineDouble(zwshell::EngineModule()).Reset();
    }
    // No engine client: nothing is done.
    {
        WriteArchive(target_, {{"other.vi", "oo"}});
        BytesDataObject data;
        data.Offer(CF_HDROP, DropFiles({File("f.vi", "f")}));
        ArchiveDouble(zwshell::EngineModule()).ClientResults(0, 5);
        EXPECT_EQ(zwshell::PasteOrDrop(&data, folder_, nullptr, false), E_UNEXPECTED);
        // The client results are put back before the library is read again below.
        ArchiveDouble(zwshell::EngineModule()).ClientResults(0, 0);
        EXPECT_EQ(EntryNames(target_), (std::vector<std::string>{"other.vi"}));
        // Nothing was asked of the data object, so the engine client must be obtained before any
        // data is read.
        EXPECT_TRUE(data.requested.empty());
    }
}

TEST(ItemDropSource, GoesOnWhileAStartingButtonIsHeld)
{
    ASSERT_TRUE(StartModuleHere());
    auto source = new (std::nothrow) zwshell::ItemDropSource();
    source->AddRef();
    // A live drop source has to keep the module in use, or the library could be unloaded during a
    // drag. The last check of the test is the other half: with the final Release the module is
    // free again.
    EXPECT_TRUE(zwshell::ModuleInUse());
    struct Step {
        BOOL escape;
        DWORD keys;
        HRESULT result;
    };
    // The steps run in order on one object, and the first call fixes the starting button. That
    // makes the third step a drop: the right button is down, but the left one that began the drag
    // is not. Escape cancels even while the starting button is held.
    const Step left[] = {{FALSE, MK_LBUTTON | MK_CONTROL, S_OK}, {FALSE, MK_LBUTTON, S_OK},
                         {FALSE, MK_RBUTTON, DRAGDROP_S_DROP}, {FALSE, 0, DRAGDROP_S_DROP}, {TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL}};
    for (auto& s : left)
        EXPECT_EQ(source->QueryContinueDrag(s.escape, s.keys), s.result) << s.keys;
    // The source draws no cursors of its own; this result has OLE show the default ones.
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_MOVE), DRAGDROP_S_USEDEFAULTCURSORS);
    source->Release();

    // A new object is needed, because the first one has already taken the left button as its
    // starting button.
    source = new (std::nothrow) zwshell::ItemDropSource();
    source->AddRef();
    // The same rule with the buttons exchanged; Shift beside the right button makes no difference.
    const Step right[] = {{FALSE, MK_RBUTTON, S_OK}, {FALSE, MK_RBUTTON | MK_SHIFT, S_OK},
                          {FALSE, MK_LBUTTON, DRAGDROP_S_DROP}};
    for (auto& s : right)
        EXPECT_EQ(source->QueryContinueDrag(s.escape, s.keys), s.result) << s.keys;
    void* out = nullptr;
    EXPECT_EQ(source->QueryInterface(IID_IDropTarget, &out), E_NOINTERFACE);
    // A successful query adds a reference, which the next line gives back; without that the module
    // would still be in use at the end.
    EXPECT_EQ(source->QueryInterface(IID_IDropSource, &out), S_OK);
    static_cast<IUnknown*>(out)->Release();
    source->Release();
    EXPECT_FALSE(zwshell::ModuleInUse());
}

namespace {

// Carries the case from the test to its child process, which finds it by the same path beside the
// program. There is one such file, so the children must run one after another.
std::string CaseFile() { return zwtest::ExeDir() + "\\drop-case.txt"; }

// Drops what the case file names on its library: the first line is the
// library, then "files" and file paths, or "entries", a library and a name
// (and "remove" when the entry is to go from its library before the drop).
// Exit code 0 when the drop reported success.
int DropFromCaseFile()
{
    std::istringstream in(ReadText(CaseFile()));
    std::string library, kind, line;
    std::getline(in, library);
    std::getline(in, kind);
    std::vector<std::string> rest;
    while (std::getline(in, line))
        rest.push_back(line);
    // Exit code 10 sets a failed start apart from a failed drop, which gives 1.
    if (!StartModuleHere() || FAILED(OleInitialize(nullptr)))
        return 10;
    zwshell::LibraryFolder* folder = NewFolderHere(library);
    zwshell::LibraryFolder* source = nullptr;
    IDropTarget* target = zwshell::NewLibraryDropTarget(folder, nullptr);
    target->AddRef();
    BytesDataObject files;
    // Points at the file list for now and is turned to the entries' data object in the other
    // branch, so one Drop call serves both kinds.
    IDataObject* data = &files;
    ComPtr<IDataObject> entries;
    if (kind == "files") {
        std::vector<std::wstring> paths;
        for (auto& p : rest)
            paths.push_back(Wide(p));
        files.Offer(CF_HDROP, DropFiles(paths));
    } else {
        source = NewFolderHere(rest[0]);
        auto items = ItemsNamed(source, {Wide(rest[1])});
        static_cast<IShellFolder*>(source)->GetUIObjectOf(nullptr, 1, const_cast<LPCITEMIDLIST*>(items.data()),
                                                          IID_IDataObject, nullptr, entries.OutVoid());
        FreeItems(items);
        data = entries.p;
        // The entry is removed after the data object was made, so the object still names something
        // that its library no longer has.
        if (rest.size() > 2 && rest[2] == "remove") // gone from its library since it was listed
            zwshell::RemoveEntryByPath((rest[0] + "\\" + rest[1]).c_str());
    }
    POINTL point = {0, 0};
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    // Drop is called without a DragEnter before it and must manage without one. Ctrl makes it a
    // copy, so the originals have to survive whatever the answer.
    HRESULT hr = target->Drop(data, MK_CONTROL, point, &effect);
    // Data object, target and folders are released before the archives are counted, since any of
    // them could still hold one open.
    entries.Reset();
    target->Release();
    static_cast<IShellFolder*>(folder)->Release();
    if (source)
        static_cast<IShellFolder*>(source)->Release();
    // An archive left open outranks the result of the drop, so a leak cannot hide behind a
    // success.
    if (ArchiveDouble(zwshell::EngineModule()).OpenArchives() != 0)
        return 11;
    return hr == S_OK ? 0 : 1;
}

} // namespace

// Registers the function under the name that the test below passes to ChildProcess::Scenario; the
// two have to stay the same.
ZW_SCENARIO(DropFromCaseFile) { return DropFromCaseFile(); }

TEST(DropQuestions, ReplaceQuestionAndReadOnlyLibrary)
{
    TempFolder temp("drop-question");
    std::string library = temp / "lib.zar", other = temp / "other.zar";
    WriteText(temp / "a.vi", "new a");
    WriteText(temp / "b.vi", "new b");
    // The whole text of the box is compared, so line breaks and quotes count. The a.vi in it is
    // the entry that each of the replace cases collides with.
    const char kReplace[] = "This folder already contains a file named 'a.vi'\n\nWould you like to replace it with the new file?";
    struct Case {
        const char* what;
        // The text in rest goes into the case file as it is, so its line breaks separate the
        // further lines that the child reads.
        std::string kind, rest;
        bool readOnly;
        const char* caption;
        const char* text;
        // IDOK also marks the read-only case, whose box must not have the Yes and No buttons.
        int answer;
        int exitCode;
        std::string a, b; // the library's a.vi and b.vi afterwards
    } cases[] = {
        {"declined file", "files", temp / "a.vi" + "\n" + temp / "b.vi", false, "Confirm File Replace", kReplace, IDNO, 0,
         "old a", "new b"},
        {"replaced file", "files", temp / "a.vi", false, "Confirm File Replace", kReplace, IDYES, 0, "new a", "<none>"},
        {"replaced entry", "entries", other + "\n" + "a.vi", false, "Confirm File Replace", kReplace, IDYES, 0,
         "other a", "<none>"},
        {"declined entry", "entries", other + "\n" + "a.vi", false, "Confirm File Replace", kReplace, IDNO, 0, "old a",
         "<none>"},
        {"read-only library", "files", temp / "b.vi", true, "Drop", "Cannot modify a read-only file", IDOK, 0, "old a",
         "<none>"},
    };
    for (auto& c : cases) {
        // Both libraries are reset in each round, as an earlier answer may have replaced a.vi.
        WriteArchive(library, {{"a.vi", "old a"}});
        WriteArchive(other, {{"a.vi", "other a"}});
        if (c.readOnly)
            SetFileAttributesA(library.c_str(), FILE_ATTRIBUTE_READONLY);
        // Must be complete before the child starts, because the child reads it first of all.
        WriteText(CaseFile(), library + "\n" + c.kind + "\n" + c.rest + "\n");
        auto child = zwtest::ChildProcess::Scenario("DropFromCaseFile");
        // The box is looked for by process and caption, so one of another program cannot be taken
        // for it.
        HWND box = zwtest::WaitForMessageBox(child->Pid(), c.caption);
        ASSERT_NE(box, nullptr) << c.what;
        EXPECT_EQ(zwtest::MessageBoxText(box), c.text) << c.what;
        // A question with Yes and No, or the read-only box with OK alone.
        EXPECT_EQ(zwtest::HasButton(box, IDYES) && zwtest::HasButton(box, IDNO), c.answer != IDOK) << c.what;
        EXPECT_TRUE(zwtest::HasButton(box, c.answer)) << c.what;
        zwtest::PressButton(box, c.answer);
        EXPECT_EQ(child->Wait(), DWORD(c.exitCode)) << c.what;
        // Makes the library writable again, whether or not it was changed, so that the next round
        // can write it.
        SetFileAttributesA(library.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(EntryContents(library, "a.vi"), c.a) << c.what;
        EXPECT_EQ(EntryContents(library, "b.vi"), c.b) << c.what;
        EXPECT_EQ(EntryContents(other, "a.vi"), "other a") << c.what << ": copied, not moved";
        EXPECT_TRUE(Exists(temp / "a.vi") && Exists(temp / "b.vi")) << c.what << ": copied, not moved";
    }
    // A source that is no longer there asks nothing and replaces nothing:
    // the entry of the same name stays.
    const std::string gone[][2] = {{"files", temp / "gone\\a.vi"}, {"entries", other + "\n" + "a.vi"}};
    for (auto& [kind, rest] : gone) {
        WriteArchive(library, {{"a.vi", "old a"}});
        WriteArchive(other, {{"a.vi", "other a"}});
        WriteText(CaseFile(), library + "\n" + kind + "\n" + rest + "\n" + (kind == "entries" ? "remove\n" : ""));
        auto child = zwtest::ChildProcess::Scenario("DropFromCaseFile");
        // No box is expected, so this waits for the given 3000 instead of the default; a passing
        // round spends that time here.
        HWND box = zwtest::WaitForMessageBox(child->Pid(), "Confirm File Replace", 3000);
        EXPECT_EQ(box, nullptr) << kind;
        // If a question does appear, it is declined, so that the child can end and the wait below
        // returns.
        if (box)
            zwtest::PressButton(box, IDNO);
        // Exit code 1 means that the drop itself reported something other than S_OK; 10 or 11
        // would point to the start or to an open archive.
        EXPECT_EQ(child->Wait(), DWORD(1)) << kind;
        EXPECT_EQ(EntryContents(library, "a.vi"), "old a") << kind;
    }
}
