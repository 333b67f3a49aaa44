/*
 * Cuts the extension, dot included, off a path and tests entry names against a fixed set of
 * refused characters.
 */
#include "entry_name.h"

#include <cstring>

namespace zwshell {

void PathExtension(const char* path, char* out)
{
    const char* dot = std::strrchr(path, '.');
    if (!dot || dot == path) {
        out[0] = '\0';
        return;
    }
    std::strcpy(out, dot);
}

bool IsSafeEntryName(const char* name)
{
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    // The cast keeps bytes from 0x80 up, negative in a signed char, from counting as control
    // characters.
    for (const char* p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || std::strchr("\\/:*?\"<>|", *p))
            return false;
    return true;
}

} // namespace zwshell
