// The view's columns: their headings, widths and alignment, and what each
// entry shows in them, answered through IColumnDetails.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstdint>

#include "module.h"

namespace zwshell {

// {A752CD3B-31FE-4475-8312-8EFB5AEA70DB}
extern const IID IID_IColumnDetails;

// What the caller asks and the provider fills: the heading of a column
// (item null) or an entry's text in it.
struct ColumnDetails {
    LPCITEMIDLIST item;
    int32_t format;   // LVCFMT_LEFT or LVCFMT_RIGHT; headings only
    int32_t width;    // in characters; headings only
    int32_t columnId; // the folder's sort key of the column; headings only
    STRRET text;      // STRRET_WSTR from malloc (the caller frees it) or STRRET_OFFSET into the item
};

constexpr UINT kColumnDetailsMessage = 1;
constexpr int kColumnTextUnits = 260;

struct IColumnDetails : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Message(UINT message, int column, ColumnDetails* details) = 0;
};

class ColumnDetailsProvider final : public IColumnDetails, public ModuleObject {
public:
    virtual ~ColumnDetailsProvider() = default;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Message(UINT message, int column, ColumnDetails* details) override;

private:
    LONG refCount_ = 0;
};

HRESULT CreateColumnDetailsProvider(IColumnDetails** out);

// Copies the text of a filled record into out (at most size units with the
// terminator) and frees the record's buffer.
void TakeColumnText(ColumnDetails& details, wchar_t* out, int size);

} // namespace zwshell
