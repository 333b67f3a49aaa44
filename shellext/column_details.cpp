/*
 * Supplies the headings and cell texts of the five columns of a library listing. Message checks
 * the column and the item, then gives a heading when there is no item and otherwise takes the text
 * from EntryText. The answer is either an allocated string or an offset to the name inside the
 * item. TakeColumnText reads both forms and frees the string.
 */
#include "column_details.h"

#include "item_id.h"
#include "library_folder.h"
#include "text.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdlib>

namespace zwshell {

const IID IID_IColumnDetails = {0xA752CD3B, 0x31FE, 0x4475, {0x83, 0x12, 0x8E, 0xFB, 0x5A, 0xEA, 0x70, 0xDB}};

namespace {

struct Column {
    UINT heading; // string id
    int32_t width;
    int32_t format;
    int32_t columnId;
};

// The position in the table is the column number that Message receives, and the cases of EntryText
// follow the same order.
constexpr Column kColumns[] = {
    {1, 20, LVCFMT_LEFT, 0},  // Name
    {2, 10, LVCFMT_RIGHT, 1}, // Size
    {3, 20, LVCFMT_LEFT, 2},  // Type
    {4, 20, LVCFMT_LEFT, 3},  // Date
    {5, 12, LVCFMT_LEFT, 4},  // Top Level?
};
constexpr int kColumnCount = sizeof kColumns / sizeof kColumns[0];

constexpr UINT kStringSizeFormat = 9;
constexpr UINT kStringYes = 91;
constexpr UINT kStringNo = 99;

void Copy(wchar_t* out, const wchar_t* text) { lstrcpynW(out, text, kColumnTextUnits); }

// The text of one entry in one column; false when the name is to be given
// as the offset into the item instead.
bool EntryText(int column, const ItemFields& item, wchar_t* out)
{
    switch (column) {
    case 0: {
        // SHGFI_USEFILEATTRIBUTES lets the shell work from the name alone, since the entry lies
        // inside a library and not on disk.
        SHFILEINFOW info = {};
        if (SHGetFileInfoW(item.name, FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                           SHGFI_DISPLAYNAME | SHGFI_USEFILEATTRIBUTES) &&
            info.szDisplayName[0] && lstrcmpiW(info.szDisplayName, item.name) != 0) {
            Copy(out, info.szDisplayName);
            return true;
        }
        return false;
    }
    case 1: {
        wchar_t format[kResourceTextSize];
        LoadResourceText(kStringSizeFormat, format);
        // Rounds up: 1 byte gives 1, 1024 give 1 and 1025 give 2. The sum is 64 bits wide so that
        // sizes near 4 GB do not wrap.
        uint64_t kilobytes = (uint64_t(item.size) + 1023) >> 10; // at most 4,194,304
        wsprintfW(out, format, static_cast<unsigned>(kilobytes));
        return true;
    }
    case 2:
        Copy(out, ItemTypeName(item.name).c_str());
        return true;
    case 3:
        DosDateTimeText(item.date, item.time, out, kColumnTextUnits);
        return true;
    // Message lets only 0 to 4 through, so this is column 4.
    default:
        LoadResourceText((item.flags & kFlagTopLevel) ? kStringYes : kStringNo, out);
        return true;
    }
}

} // namespace

STDMETHODIMP ColumnDetailsProvider::QueryInterface(REFIID iid, void** out)
{
    auto self = static_cast<IColumnDetails*>(this);
    return AnswerInterface(iid, out, {{IID_IUnknown, self}, {IID_IColumnDetails, self}});
}

ZW_COM_REFCOUNT(ColumnDetailsProvider)

STDMETHODIMP ColumnDetailsProvider::Message(UINT message, int column, ColumnDetails* details)
{
    if (message != kColumnDetailsMessage)
        return E_NOTIMPL;
    // A caller that counts up from 0 learns here where the columns end.
    if (column >= kColumnCount)
        return E_NOTIMPL;
    // A negative column would index before the table.
    if (column < 0 || !details)
        return E_INVALIDARG;
    ItemFields item;
    if (details->item && !ReadItemId(details->item, item))
        return E_INVALIDARG;
    // Allocated with malloc to match the free in TakeColumnText.
    auto text = static_cast<wchar_t*>(std::malloc(kColumnTextUnits * sizeof(wchar_t)));
    if (!text)
        return E_OUTOFMEMORY;
    text[0] = L'\0';
    const Column& c = kColumns[column];
    if (!details->item) {
        LoadResourceText(c.heading, text);
        details->format = c.format;
        details->width = c.width;
        details->columnId = c.columnId;
    } else if (!EntryText(column, item, text)) {
        std::free(text);
        details->text.uType = STRRET_OFFSET;
        details->text.uOffset = kItemNameOffset;
        return S_OK;
    }
    details->text.uType = STRRET_WSTR;
    details->text.pOleStr = text;
    return S_OK;
}

HRESULT CreateColumnDetailsProvider(IColumnDetails** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    auto provider = new (std::nothrow) ColumnDetailsProvider();
    if (!provider)
        return E_OUTOFMEMORY;
    // This reference goes to the caller, who has to release it.
    provider->AddRef();
    *out = provider;
    return S_OK;
}

void TakeColumnText(ColumnDetails& details, wchar_t* out, int size)
{
    if (size <= 0)
        return;
    out[0] = L'\0';
    if (details.text.uType == STRRET_WSTR) {
        if (details.text.pOleStr)
            lstrcpynW(out, details.text.pOleStr, size);
        std::free(details.text.pOleStr);
        // Cleared so that a second call yields an empty text instead of freeing twice.
        details.text.pOleStr = nullptr;
    } else if (details.text.uType == STRRET_OFFSET && details.item) {
        // The name is read from the item again rather than through uOffset.
        ItemFields item;
        if (ReadItemId(details.item, item))
            lstrcpynW(out, item.name, size);
    }
}

} // namespace zwshell
