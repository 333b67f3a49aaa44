// Conversion of multibyte text to UTF-16 through ICU.
#pragma once

namespace qx::vrk::osdep {

// Converts the bytes [first, last) with the converter named by locale (""
// for ICU's default converter). The result is terminated and allocated with
// malloc; the caller frees it. Unmappable input becomes "?".
wchar_t* AnsiToWide(const char* first, const char* last, const char* locale);

} // namespace qx::vrk::osdep
