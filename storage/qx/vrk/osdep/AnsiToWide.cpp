/*
 * Converts a range of bytes in a locale's encoding to wide text through an ICU converter, which
 * gets its substitution callback from InstallToU when it is made.
 */
#include "AnsiToWide.h"

#include "Exception.h"
#include "icu.h"
#include "ConversionBuffer.h"

namespace qx::vrk::osdep {

namespace {

void InstallToU(IcuApi& icu, UConverter* converter)
{
    InstallSubstitution(icu, converter, CallBackToUOpenContext, CallBackToU, &IcuApi::ucnv_setToUCallBack);
}

} // namespace

wchar_t* AnsiToWide(const char* first, const char* last, const char* locale)
{
    if (!locale)
        QX_VRK_THROW(exception::InvalidLocale());
    IcuApi& icu = IcuTable(IcuDirection::ToWide);
    IcuConverter converter(icu, locale, InstallToU);

    const int32_t bytes = static_cast<int32_t>(last - first);
    int32_t minSize = icu.ucnv_getMinCharSize(converter.get());
    // Keeps the divisor below at 1 or more. The quotient is the size handed to ConvertGrowing: 10
    // bytes at a minimum of 2 per character give 5.
    if (minSize < 1)
        minSize = 1;
    return ConvertGrowing<wchar_t>(static_cast<std::size_t>(bytes / minSize),
                                   [&](wchar_t* out, int32_t capacity, UErrorCode* err) {
                                       return icu.ucnv_toUChars(converter.get(), out, capacity, first, bytes, err);
                                   });
}

} // namespace qx::vrk::osdep
