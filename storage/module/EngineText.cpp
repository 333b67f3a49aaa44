#include "EngineText.h"

#include "Memory.h"
#include "Refnums.h"

#include <cstring>

namespace zwstorage {

namespace {

class EngineBuffer {
public:
    explicit EngineBuffer(int32_t size) : p_(static_cast<char*>(DSNewPClr(size)))
    {
        if (!p_)
            throw qx::vrk::BadAllocation();
    }
    ~EngineBuffer() { DSDisposePtr(p_); }
    EngineBuffer(const EngineBuffer&) = delete;
    EngineBuffer& operator=(const EngineBuffer&) = delete;
    char* get() const { return p_; }

private:
    char* p_;
};

} // namespace

int32_t LStrToWide(HostStringHandle text, vrk::WString* out)
{
    if (!IsLive(reinterpret_cast<HostHandle>(text)))
        return 0;
    EngineBuffer buffer((*text)->cnt + 1);
    SPrintf(buffer.get(), "%H", text);
    out->assignNarrow(buffer.get());
    return 0;
}

int32_t WideToLStr(const vrk::WString& text, HostStringHandle out)
{
    vrk::String narrow(text);
    auto n = static_cast<int32_t>(narrow.length());
    if (!IsLive(reinterpret_cast<HostHandle>(out)) ||
        DSSetHandleSize(reinterpret_cast<HostHandle>(out), n + 4) != 0)
        return 0;
    (*out)->cnt = n;
    std::memcpy((*out)->str, narrow.c_str(), static_cast<size_t>(n));
    return 0;
}

} // namespace zwstorage
