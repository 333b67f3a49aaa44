// Text conversions, extensions, entry-name checks and date texts.
#pragma once

#include <windows.h>

#include <cstdint>

#include "entry_name.h"

namespace zwshell {

constexpr int kTextUnits = 260;

// UTF-16 to the ANSI code page into buffer (kTextUnits + 1 bytes); the length.
int ToAnsiText(const wchar_t* text, char* buffer);
// ANSI to UTF-16 (precomposed) into buffer (kTextUnits + 1 units); the length.
int ToWideText(const char* text, wchar_t* buffer);
// UTF-16 to the ANSI code page into buffer (kTextUnits + 1 bytes), only
// when the whole text fits and converts back to itself; the length, or -1.
int ToAnsiTextExact(const wchar_t* text, char* buffer);

// PathExtension and IsSafeEntryName of UTF-16 text, by way of the ANSI code page.
void PathExtensionW(const wchar_t* path, char* out);
bool IsSafeEntryNameW(const wchar_t* name);

// "" for date 0, else the user's short date and time without seconds.
void DosDateTimeText(uint16_t date, uint16_t time, wchar_t* out, int size);
void FileTimeText(FILETIME fileTime, wchar_t* out, int size);

} // namespace zwshell
