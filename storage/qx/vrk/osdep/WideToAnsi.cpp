/*
 * Converts wide text by taking the from-wide ICU table, getting a converter with the substitution
 * callback installed, and letting ConvertGrowing size and fill the result.
 */
#include "WideToAnsi.h"

#include "Exception.h"
#include "icu.h"
#include "ConversionBuffer.h"

namespace qx::vrk::osdep {

namespace {

void InstallFromU(IcuApi& icu, UConverter* converter)
{
    InstallSubstitution(icu, converter, CallBackFromUOpenContext, CallBackFromU, &IcuApi::ucnv_setFromUCallBack);
}

} // namespace

char* WideToAnsi(const wchar_t* first, const wchar_t* last, const char* locale)
{
    if (!locale)
        QX_VRK_THROW(exception::InvalidLocale());
    // Empty input returns before the table is requested, so it works without ICU.
    if (!first || first == last) {
        ConversionBuffer<char> empty(1);
        empty.get()[0] = 0;
        return empty.release();
    }
    IcuApi& icu = IcuTable(IcuDirection::FromWide);
    IcuConverter converter(icu, locale, InstallFromU);

    const int32_t units = static_cast<int32_t>(last - first);
    // Two bytes per unit is only the first guess: 10 units start with capacity 20, and a reported
    // need of 25 causes a second run.
    return ConvertGrowing<char>(2 * static_cast<std::size_t>(units),
                                [&](char* out, int32_t capacity, UErrorCode* err) {
                                    return icu.ucnv_fromUChars(converter.get(), out, capacity, first, units, err);
                                });
}

} // namespace qx::vrk::osdep
