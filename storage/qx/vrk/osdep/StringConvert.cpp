// Conversions between the two string widths, with ICU's default converter.
#include "String.h"

#include "AnsiToWide.h"
#include "WideToAnsi.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>

namespace qx::vrk {

namespace {
// Converted buffers come from malloc and therefore need free, not the default delete.
struct FreeConverted {
    void operator()(void* p) const { std::free(p); }
};
} // namespace

String::String(const WString& wide)
{
    const wchar_t* first = wide.c_str();
    std::size_t units = std::wcslen(first);
    // The base constructor has already made an empty string, so returning here leaves a valid
    // object and loads no ICU.
    if (units == 0)
        return;
    // The holder frees the converted buffer after assign has copied it, even when assign throws.
    std::unique_ptr<char, FreeConverted> narrow(osdep::WideToAnsi(first, first + units, ""));
    assign(narrow.get(), std::strlen(narrow.get()));
}

WString& WString::assignNarrow(const char* narrow)
{
    std::size_t bytes = narrow ? std::strlen(narrow) : 0;
    if (bytes == 0) {
        *this = L"";
        return *this;
    }
    std::unique_ptr<wchar_t, FreeConverted> wide(osdep::AnsiToWide(narrow, narrow + bytes, ""));
    assign(wide.get(), std::wcslen(wide.get()));
    return *this;
}

} // namespace qx::vrk
