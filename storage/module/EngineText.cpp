#include "EngineText.h"

#include "ExportFrame.h"
#include "Refnums.h"

#include <cstring>

namespace zwstorage {

namespace {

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

} // namespace

int32_t LStrToWide(HostStringHandle text, vrk::WString* out)
{
    if (!IsLive(text))
        return 0;
    int32_t count = (*text)->cnt;
    if (count < 0)
        return kErrArgument;
    EngineBuffer buffer(count + 1);
    if (!buffer.get())
        return kErrGeneric;
    SPrintf(buffer.get(), "%H", text);
    out->assignNarrow(buffer.get());
    return 0;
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

vrk::WString WideOf(HostStringHandle text)
{
    vrk::WString wide;
    Check(LStrToWide(text, &wide));
    return wide;
}

void StoreText(const vrk::WString& text, HostStringHandle out)
{
    Check(WideToLStr(text, out));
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
