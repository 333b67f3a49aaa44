// Entry names from archives and the extensions of entry paths, as the walk,
// the entry operations and the context menu check them.
//
// Precondition (the callers'): the name or path is NUL-terminated ANSI text
// of at most 260 bytes, the size of the callers' buffers; the extension's
// buffer holds 261 bytes. The fuzz input, cut at its first NUL and to 260
// bytes, is the text.
//
// Invariants: a name is accepted exactly when it is not empty, not "." or
// "..", and holds no control character and none of \ / : * ? " < > |, so an
// accepted name never holds a path separator; an extension is empty or a
// suffix of the path that starts with its last ".", which is not its first byte.
#include "entry_name.h"
#include "fuzz_check.h"

#include <cstring>
#include <string>

using namespace zwshell;

namespace {

bool NameMayBeAFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || std::string("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string::npos)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(InputText(data, size, 260));

    const bool safe = IsSafeEntryName(text.c_str());
    FUZZ_CHECK(safe == NameMayBeAFileName(text));
    if (safe)
        FUZZ_CHECK(text.find_first_of("\\/") == std::string::npos);
    FUZZ_CHECK(!IsSafeEntryName(nullptr));

    char extension[261];
    std::memset(extension, 0x7F, sizeof extension);
    PathExtension(text.c_str(), extension);
    const std::string out(extension, strnlen(extension, sizeof extension));
    FUZZ_CHECK(out.size() < sizeof extension);
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        FUZZ_CHECK(out.empty());
    } else {
        FUZZ_CHECK(out == text.substr(dot));
    }
    return 0;
}
