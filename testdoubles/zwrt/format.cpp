/*
 * Expands an engine format string and its va_list into a std::string in one pass from left to
 * right, for the printf-like services in strings.cpp, which start and end the va_list themselves.
 */
#include "format.h"
#include "zwrt_api.h"

#include <cstdio>

namespace zwdbl {

std::string FormatEngineText(const char* format, va_list args)
{
    std::string out;
    if (!format)
        return out;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // Steps onto the letter after the percent sign. A format that ends in a lone % returns at
        // once, since the loop's own ++p would otherwise step past the terminator.
        char conversion = *++p;
        char number[32];
        switch (conversion) {
        case '\0':
            return out;
        case '%': out += '%'; break;
        case 's': {
            const char* text = va_arg(args, const char*);
            out += text ? text : "(null)";
            break;
        }
        case 'H': {
            HostStringHandle h = va_arg(args, HostStringHandle);
            if (h && *h)
                out.append(reinterpret_cast<const char*>((*h)->str), (*h)->cnt);
            break;
        }
        case 'c': out += static_cast<char>(va_arg(args, int)); break;
        case 'd':
        case 'i': std::snprintf(number, sizeof number, "%d", va_arg(args, int)); out += number; break;
        case 'u': std::snprintf(number, sizeof number, "%u", va_arg(args, unsigned)); out += number; break;
        case 'x': std::snprintf(number, sizeof number, "%x", va_arg(args, unsigned)); out += number; break;
        case 'X': std::snprintf(number, sizeof number, "%X", va_arg(args, unsigned)); out += number; break;
        // Takes no argument from args, so "%5d" comes out as "%5d" and the next known conversion
        // gets the value.
        default: out += '%'; out += conversion; break;
        }
    }
    return out;
}

} // namespace zwdbl
