#include "EngineText.h"

#include "ExportFrame.h"
#include "Refnums.h"

#include "AnsiToWide.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace zwstorage {

namespace {

struct FreeConverted {
    void operator()(wchar_t* p) const { std::free(p); }
};

class EngineBuffer {
public:
    explicit EngineBuffer(int32_t size) : p_(static_cast<char*>(DSNewPClr(size))) {}
    ~EngineBuffer()
    {
        if (p_)
            DSDisposePtr(p_);
    }
    EngineBuffer(const EngineBuffer&) = delete;
    EngineBuffer& operator=(const EngineBuffer&) = delete;
    char* get() const { return p_; }

private:
    char* p_;
};

// The engine text of a live handle, copied out as SPrintf "%H" writes it
// into a cleared buffer of count + 1 bytes, converted up to its first NUL
// byte; null for the empty text. A text that cannot be copied out ends the
// work.
std::unique_ptr<wchar_t, FreeConverted> ConvertedText(HostStringHandle text)
{
    int32_t count = (*text)->cnt;
    if (count < 0)
        throw ExportFailure{kErrArgument};
    EngineBuffer buffer(count + 1);
    if (!buffer.get())
        throw ExportFailure{kErrGeneric};
    SPrintf(buffer.get(), "%H", text);
    const char* narrow = buffer.get();
    size_t bytes = std::strlen(narrow);
    if (bytes == 0)
        return nullptr;
    return std::unique_ptr<wchar_t, FreeConverted>(qx::vrk::osdep::AnsiToWide(narrow, narrow + bytes, ""));
}

} // namespace

int32_t LStrToWide(HostStringHandle text, vrk::WString* out)
{
    if (!IsLive(text))
        return 0;
    try {
        vrk::WString wide = WideOf(text);
        out->swap(wide);
    } catch (const ExportFailure& e) {
        return e.code;
    }
    return 0;
}

vrk::WString WideOf(HostStringHandle text)
{
    if (!IsLive(text))
        return vrk::WString();
    // Made once from the converted text: one allocation for the string.
    auto converted = ConvertedText(text);
    return vrk::WString(converted.get());
}

int32_t WideToLStr(const vrk::WString& text, HostStringHandle out)
{
    vrk::String narrow(text);
    auto n = static_cast<int32_t>(narrow.length());
    if (!IsLive(out) || DSSetHandleSize(reinterpret_cast<HostHandle>(out), n + 4) != 0)
        return kErrGeneric;
    (*out)->cnt = n;
    std::memcpy((*out)->str, narrow.c_str(), static_cast<size_t>(n));
    return 0;
}

void StoreText(const vrk::WString& text, HostStringHandle out)
{
    Check(WideToLStr(text, out));
}

bool EnsureText(HostStringHandle* out)
{
    if (!IsLive(*out))
        *out = reinterpret_cast<HostStringHandle>(DSNewHClr(4));
    return IsLive(*out);
}

HostStringHandle NewText(const vrk::WString& text)
{
    auto h = reinterpret_cast<HostStringHandle>(DSNewHClr(4));
    if (!IsLive(h))
        throw ExportFailure{kErrGeneric};
    if (int32_t r = WideToLStr(text, h)) {
        DSDisposeHandle(reinterpret_cast<HostHandle>(h));
        throw ExportFailure{r};
    }
    return h;
}

} // namespace zwstorage
