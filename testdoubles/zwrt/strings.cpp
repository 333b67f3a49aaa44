// Text services of the engine double.
#include "double_state.h"
#include "format.h"
#include "zwrt_api.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Text from every DBPrintf call since the last reset; read and written under StateLock().
std::string& DebugLog()
{
    static std::string log;
    return log;
}

} // namespace

ZWDBL_EXPORT int32_t StrLen(const uint8_t* text)
{
    zwdbl::Enter("StrLen");
    return text ? static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(text))) : 0;
}

// Null counts as an empty string. The shared leading bytes decide first, and only if they are
// equal does the shorter string come first: "b" sorts after "abc", "ab" before it.
ZWDBL_EXPORT int32_t LStrCmp(const HostStringBlock* a, const HostStringBlock* b)
{
    zwdbl::Enter("LStrCmp");
    int32_t na = a ? a->cnt : 0, nb = b ? b->cnt : 0;
    int c = (na && nb) ? std::memcmp(a->str, b->str, std::min(na, nb)) : 0;
    if (c)
        return c < 0 ? -1 : 1;
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

ZWDBL_EXPORT MgErr LStrPrintf(HostStringHandle text, const char* format, ...)
{
    // Returns before va_start, so no va_end is owed.
    if (zwdbl::Enter("LStrPrintf"))
        return zwdbl::kFullErr;
    va_list args;
    va_start(args, format);
    // The text is complete before the handle is resized, so text may itself be an argument for %H.
    std::string s = zwdbl::FormatEngineText(format, args);
    va_end(args);
    auto h = reinterpret_cast<HostHandle>(text);
    // Four bytes hold the count, and no NUL is stored. The resize is a counted call of its own, so
    // a failure scheduled for DSSetHandleSize also surfaces here, with the old string intact.
    if (MgErr err = DSSetHandleSize(h, static_cast<int32_t>(s.size() + 4)))
        return err;
    (*text)->cnt = static_cast<int32_t>(s.size());
    std::memcpy((*text)->str, s.data(), s.size());
    return 0;
}

// The caller must provide room for the text and its NUL: "[Get]" needs 6 bytes, though 5 is
// returned.
ZWDBL_EXPORT int32_t SPrintf(char* buffer, const char* format, ...)
{
    zwdbl::Enter("SPrintf");
    va_list args;
    va_start(args, format);
    std::string s = zwdbl::FormatEngineText(format, args);
    va_end(args);
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return static_cast<int32_t>(s.size());
}

ZWDBL_EXPORT int32_t DBPrintf(const char* format, ...)
{
    zwdbl::Enter("DBPrintf");
    va_list args;
    va_start(args, format);
    std::string s = zwdbl::FormatEngineText(format, args);
    va_end(args);
    {
        // The guard covers only the append and is released before the debugger is called.
        std::lock_guard guard(zwdbl::StateLock());
        DebugLog() += s;
    }
    OutputDebugStringA(s.c_str());
    return 0;
}

// Copies the debug text (and a NUL) when it fits; returns its length.
ZWDBL_EXPORT int32_t ZwDblDebugText(char* buffer, int32_t size)
{
    std::lock_guard guard(zwdbl::StateLock());
    const std::string& log = DebugLog();
    // The strict comparison leaves room for the NUL: 22 characters need a size of at least 23.
    // Passing null asks for the length alone.
    if (buffer && size > static_cast<int32_t>(log.size()))
        std::memcpy(buffer, log.c_str(), log.size() + 1);
    return static_cast<int32_t>(log.size());
}

namespace zwdbl {
void ResetDebugText()
{
    std::lock_guard guard(StateLock());
    DebugLog().clear();
}
} // namespace zwdbl
