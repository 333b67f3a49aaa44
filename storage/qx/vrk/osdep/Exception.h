// The core's exception classes. Every class is copied with all its fields;
// a throw site that records its source location sets file and line in the
// copy that it throws (QX_VRK_THROW).
#pragma once

#include "String.h"

#include <cstdint>
#include <exception>

namespace qx::vrk::exception {

class Exception : public std::exception {
public:
    ~Exception() override = default;
    const char* what() const noexcept override { return "unspecified exception"; }
    virtual int32_t code() const { return -1; }

    int32_t line = 0;           // source line of the throw, 0 when not set
    const char* file = nullptr; // source file of the throw, null when not set
};

class InvalidLocale : public Exception {
public:
    const char* what() const noexcept override { return "Invalid locale."; }
    int32_t code() const override { return static_cast<int32_t>(0x8abc7024u); }
};

class LibraryNotLoaded : public Exception {
public:
    const char* what() const noexcept override { return "Failed to load library"; }
    int32_t code() const override { return static_cast<int32_t>(0x8abc7021u); }
};

} // namespace qx::vrk::exception

namespace qx::vrk::osdep {

class OSException : public exception::Exception {
public:
    OSException();
    OSException(const char* message, int32_t osError);
    const char* what() const noexcept override { return message_.c_str(); }
    int32_t code() const override { return 42; }
    virtual int32_t osError() const { return osError_; }

protected:
    String message_;
    int32_t osError_;
};

// A Windows error: the error number and the system's text for it.
class WinError : public OSException {
public:
    WinError(); // GetLastError() now, with the system's text
    WinError(const char* message, int32_t osError);
    int32_t code() const override;

private:
    struct FromSystem {};
    WinError(int32_t osError, FromSystem);
};

// The core's code for a Windows error number.
int32_t WinErrorCode(int32_t osError);

// The system's text as a WinError stores it: cut at the first carriage
// return, then without a final full stop when at least two characters remain.
String TrimSystemText(const char* text);

} // namespace qx::vrk::osdep

// Throws a copy of the exception that records the throw's source location.
#define QX_VRK_THROW(expr)          \
    do {                            \
        auto qx_thrown_ = (expr);   \
        qx_thrown_.file = __FILE__; \
        qx_thrown_.line = __LINE__; \
        throw qx_thrown_;           \
    } while (0)
