/*
 * Builds exceptions from Windows error numbers and maps those numbers to the core's codes. A
 * WinError either takes a given message or asks the system for one, which TrimSystemText shortens;
 * code() maps the stored number only when it is called.
 */
#include "Exception.h"

#include <windows.h>

#include <cstring>

namespace qx::vrk::osdep {

OSException::OSException()
    : message_("Unknown error"), osError_(0)
{
}

OSException::OSException(const char* message, int32_t osError)
    : message_(message), osError_(osError)
{
}

WinError::WinError(const char* message, int32_t osError)
    : OSException(message, osError)
{
}

// The error is read before anything is allocated, which may change it.
WinError::WinError()
    : WinError(static_cast<int32_t>(GetLastError()), FromSystem{})
{
}

// The default base constructor has set "Unknown error", which remains when the system has no text
// for the number.
WinError::WinError(int32_t osError, FromSystem)
{
    osError_ = osError;
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores a pointer to its own buffer in text,
    // hence the cast and the LocalFree on every path.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                 FORMAT_MESSAGE_ALLOCATE_BUFFER,
                             nullptr, static_cast<DWORD>(osError_), 0,
                             reinterpret_cast<char*>(&text), 0, nullptr);
    if (n && text) {
        try {
            message_ = TrimSystemText(text);
        } catch (...) {
            LocalFree(text);
            throw;
        }
    }
    if (text)
        LocalFree(text);
}

String TrimSystemText(const char* text)
{
    std::size_t n = std::strlen(text);
    if (const char* cr = std::strchr(text, '\r'))
        n = static_cast<std::size_t>(cr - text);
    // "Access is denied.\r\n" is first cut to 17 characters and then to 16 without the stop; a
    // lone "." is kept.
    if (n >= 2 && text[n - 1] == '.')
        --n;
    String result;
    result.assign(text, n);
    return result;
}

int32_t WinErrorCode(int32_t osError)
{
    // Several Windows errors share one code, and unlisted numbers get 42, the same value as
    // OSException::code().
    switch (osError) {
    case 0: return 0;
    case 2: case 3: case 15: return 7;
    case 4: return 11;
    case 5: return static_cast<int32_t>(0x80070005u);
    case 6: case 87: return 1;
    case 8: case 14: return 2;
    case 11: return 23;
    case 16: case 19: case 32: case 33: return 8;
    case 20: return 37;
    case 23: return -508;
    case 38: return 4;
    case 39: return 9;
    case 80: return -98;
    default: return 42;
    }
}

int32_t WinError::code() const
{
    return WinErrorCode(osError_);
}

} // namespace qx::vrk::osdep
