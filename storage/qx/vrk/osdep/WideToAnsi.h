// Conversion of UTF-16 text to multibyte text through ICU.
#pragma once

namespace qx::vrk::osdep {

// Converts the units [first, last) with the converter named by locale (""
// for ICU's default converter). The result is terminated and allocated with
// malloc; the caller frees it. Unmappable input becomes "?".
char* WideToAnsi(const wchar_t* first, const wchar_t* last, const char* locale);

} // namespace qx::vrk::osdep
