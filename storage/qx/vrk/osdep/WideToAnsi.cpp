#include "WideToAnsi.h"

#include "Exception.h"
#include "icu.h"
#include "ConversionBuffer.h"

namespace qx::vrk::osdep {

namespace {

// A new context for the table, freed by the callback when the converter closes.
void InstallFromU(IcuApi& icu, UConverter* converter)
{
    auto* context = static_cast<SubstitutionContext*>(CallBackFromUOpenContext(&icu));
    if (!context)
        throw BadAllocation();
    UErrorCode status = 0;
    icu.ucnv_setFromUCallBack(converter, CallBackFromU, context,
                              reinterpret_cast<UConverterFromUCallback*>(&context->oldAction),
                              &context->oldContext, &status);
    if (status > 0) {
        CallBackFromU(context, nullptr, nullptr, 0, 0, kIcuReasonClose, &status);
        QX_VRK_THROW(exception::InvalidLocale());
    }
}

} // namespace

char* WideToAnsi(const wchar_t* first, const wchar_t* last, const char* locale)
{
    if (!locale)
        QX_VRK_THROW(exception::InvalidLocale());
    if (!first || first == last) {
        ConversionBuffer<char> empty(1);
        empty.get()[0] = 0;
        return empty.release();
    }
    IcuApi& icu = IcuTable(IcuDirection::FromWide);
    IcuConverter converter(icu, locale, InstallFromU);

    const int32_t units = static_cast<int32_t>(last - first);
    return ConvertGrowing<char>(2 * static_cast<std::size_t>(units),
                                [&](char* out, int32_t capacity, UErrorCode* err) {
                                    return icu.ucnv_fromUChars(converter.get(), out, capacity, first, units, err);
                                });
}

} // namespace qx::vrk::osdep
