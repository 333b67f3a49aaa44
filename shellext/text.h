// Text conversions, extensions, entry-name checks and date texts.
#pragma once

#include <windows.h>

#include <cstdint>

namespace zwshell {

constexpr int kTextUnits = 260;

// UTF-16 to the ANSI code page into buffer (kTextUnits + 1 bytes); the length.
int ToAnsiText(const wchar_t* text, char* buffer);
// ANSI to UTF-16 (precomposed) into buffer (kTextUnits + 1 units); the length.
int ToWideText(const char* text, wchar_t* buffer);
// UTF-16 to the ANSI code page into buffer (kTextUnits + 1 bytes), only
// when the whole text fits and converts back to itself; the length, or -1.
int ToAnsiTextExact(const wchar_t* text, char* buffer);

// The text from the last "." on, or "" when there is none or it is the first character.
void PathExtension(const char* path, char* out);
void PathExtensionW(const wchar_t* path, char* out);

// A name that may become a file name: not empty, not "." or "..", no path
// separators, reserved or control characters.
bool IsSafeEntryName(const char* name);
bool IsSafeEntryNameW(const wchar_t* name);

// "" for date 0, else the user's short date and time without seconds.
void DosDateTimeText(uint16_t date, uint16_t time, wchar_t* out, int size);
void FileTimeText(FILETIME fileTime, wchar_t* out, int size);

} // namespace zwshell
