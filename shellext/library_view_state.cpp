// The view's saved state in the browser's view-state stream, and its four
// view-mode buttons on the browser's toolbar.
#include "library_view.h"

#include "view_state.h"

namespace zwshell {
namespace {

constexpr WPARAM kViewBitmapImages = 8;

// Toolbar buttons: image of the common controls' view bitmap and command.
struct Button {
    int image;
    UINT command;
};
constexpr Button kButtons[] = {
    {VIEW_LARGEICONS, kCmdLargeIcons},
    {VIEW_SMALLICONS, kCmdSmallIcons},
    {VIEW_LIST, kCmdList},
    {VIEW_DETAILS, kCmdDetails},
};
constexpr UINT kButtonCount = sizeof kButtons / sizeof kButtons[0];

} // namespace

// The column count is known only after the widths are written, so zeros first hold the header's
// place, the widths follow, and the stream is rewound to overwrite the zeros. The result is that
// of this last write; a failed width write shows only as a column count of 0.
STDMETHODIMP LibraryView::SaveViewState()
{
    if (!browser_)
        return E_UNEXPECTED;
    IStream* stream = nullptr;
    HRESULT hr = browser_->GetViewStateStream(STGM_WRITE, &stream);
    if (FAILED(hr))
        return hr;
    if (!stream)
        return E_FAIL;
    uint8_t header[kViewStateHeaderSize] = {};
    stream->Write(header, sizeof header, nullptr); // the header's place; written last
    int32_t columnCount = WriteColumnWidths(stream);
    WriteViewStateHeader(header, sortKey_, columnCount);
    LARGE_INTEGER start = {};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    hr = stream->Write(header, sizeof header, nullptr);
    stream->Release();
    return hr;
}

// Writes one 16-bit width per column and returns their number. The result is 0 without a column
// source, after a failed step, or when the widths all equal their defaults; widths already written
// then stay in the stream, and only the count tells that they do not matter.
int32_t LibraryView::WriteColumnWidths(IStream* stream)
{
    int w = CharWidth();
    bool allDefault = true;
    int32_t i = 0;
    // Ends at the first index that the column source does not answer with S_OK; the range of sort
    // commands caps it.
    for (; columns_ && i <= int32_t(kCmdSortLast - kCmdSortFirst); ++i) {
        ColumnDetails details = {};
        if (columns_->Message(kColumnDetailsMessage, i, &details) != S_OK)
            break;
        wchar_t heading[kColumnTextUnits];
        TakeColumnText(details, heading, kColumnTextUnits);
        LVCOLUMNW column = {};
        column.mask = LVCF_WIDTH;
        if (!SendMessageW(window_.listView, LVM_GETCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column)))
            return 0;
        // Defaults are in characters, the control's widths in pixels: 20 characters of 7 pixels
        // make 140, so a column of 141 counts as changed.
        if (column.cx != details.width * w)
            allDefault = false;
        uint16_t width = static_cast<uint16_t>(column.cx & 0xFFFF);
        if (FAILED(stream->Write(&width, sizeof width, nullptr)))
            return 0;
    }
    return allDefault ? 0 : i;
}

void LibraryView::RestoreViewState()
{
    IStream* stream = nullptr;
    if (browser_ && SUCCEEDED(browser_->GetViewStateStream(STGM_READ, &stream)) && stream) {
        uint8_t header[kViewStateHeaderSize] = {};
        ULONG read = 0;
        int32_t key = kDefaultSortKey;
        // sortKey_ keeps its earlier value unless both the read and the header check succeed.
        if (SUCCEEDED(stream->Read(header, sizeof header, &read)) && ReadViewStateSortKey(header, read, &key))
            sortKey_ = key;
        stream->Release();
    }
    // The buttons belong to every view of a library, saved before or not.
    MergeToolbarButtons();
}

void LibraryView::MergeToolbarButtons()
{
    if (!browser_)
        return;
    TBADDBITMAP bitmap = {HINST_COMMCTRL, IDB_VIEW_SMALL_COLOR};
    LRESULT offset = 0;
    if (FAILED(browser_->SendControlMsg(FCW_TOOLBAR, TB_ADDBITMAP, kViewBitmapImages, reinterpret_cast<LPARAM>(&bitmap),
                                        &offset)))
        offset = 0;
    TBBUTTON buttons[kButtonCount] = {};
    for (UINT i = 0; i < kButtonCount; ++i) {
        // The toolbar answered with the index of the first image added: offset 12 and VIEW_DETAILS
        // (3) give image 15.
        buttons[i].iBitmap = int(offset) + kButtons[i].image;
        buttons[i].idCommand = int(kButtons[i].command);
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = BTNS_BUTTON;
        buttons[i].iString = -1;
    }
    browser_->SetToolbarItems(buttons, kButtonCount, FCT_MERGE);
    CheckViewButtons();
}

void LibraryView::CheckViewButtons()
{
    if (!browser_)
        return;
    UINT current = ViewModeCommand();
    // Plain buttons form no group, so the toolbar releases none by itself; each is told its state.
    for (const Button& b : kButtons)
        browser_->SendControlMsg(FCW_TOOLBAR, TB_CHECKBUTTON, b.command, b.command == current, nullptr);
}

} // namespace zwshell
