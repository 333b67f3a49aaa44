// The engine's printf dialect as far as this system uses it: %s (C text),
// %H (HostStringHandle), %d %i %u %x %X %c and %%. Unknown conversions are
// copied as they stand.
#pragma once

#include <cstdarg>
#include <string>

namespace zwdbl {
std::string FormatEngineText(const char* format, va_list args);
}
