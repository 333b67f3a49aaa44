/*
 * Hands out a private copy of a format list through a single position, index_, which Next and Skip
 * advance and Reset returns to the start. It never passes count_.
 */
#include "format_enum.h"

#include <cstring>

namespace zwshell {

// An empty list still allocates one byte, so a null formats_ can only mean that memory ran out.
// QueryInterface reports that, as a constructor returns nothing.
FormatEnum::FormatEnum(ULONG count, const FORMATETC* formats)
    : count_(count), formats_(static_cast<FORMATETC*>(LocalAlloc(LMEM_FIXED, count ? count * sizeof(FORMATETC) : 1)))
{
    if (formats_ && count)
        std::memcpy(formats_, formats, count * sizeof(FORMATETC));
}

FormatEnum::~FormatEnum()
{
    if (formats_)
        LocalFree(formats_);
}

STDMETHODIMP FormatEnum::QueryInterface(REFIID iid, void** out)
{
    if (out && !formats_)
        return *out = nullptr, E_OUTOFMEMORY;
    auto self = static_cast<IEnumFORMATETC*>(this);
    return AnswerInterface(iid, out, {{IID_IUnknown, self}, {IID_IEnumFORMATETC, self}});
}

ZW_COM_REFCOUNT(FormatEnum)

STDMETHODIMP FormatEnum::Next(ULONG count, FORMATETC* out, ULONG* fetched)
{
    if (fetched)
        *fetched = 0;
    if (index_ >= count_)
        return S_FALSE;
    // With five formats, index_ 3 and count 4, two are copied and the result is S_FALSE.
    ULONG k = count < count_ - index_ ? count : count_ - index_;
    if (k) {
        if (!out)
            return E_POINTER;
        std::memcpy(out, formats_ + index_, k * sizeof(FORMATETC)); // no target devices to copy
        index_ += k;
    }
    if (fetched)
        *fetched = k;
    return k == count ? S_OK : S_FALSE;
}

STDMETHODIMP FormatEnum::Skip(ULONG count)
{
    // Comparing with what is left avoids the overflow that index_ + count could cause.
    if (count > count_ - index_) {
        index_ = count_;
        return S_FALSE;
    }
    index_ += count;
    return S_OK;
}

STDMETHODIMP FormatEnum::Reset()
{
    index_ = 0;
    return S_OK;
}

} // namespace zwshell
