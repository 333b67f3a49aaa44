/*
 * Converts text between UTF-16 and the ANSI code page, checks entry names and formats file times
 * for display. The two wide variants of the path functions convert first and then leave the
 * decision to their ANSI counterparts. DosDateTimeText likewise turns its value into a FILETIME
 * and passes it to FileTimeText.
 */
#include "text.h"

#include <cstring>

namespace zwshell {

int ToAnsiText(const wchar_t* text, char* buffer)
{
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, kTextUnits + 1, nullptr, nullptr);
    if (n == 0) {
        buffer[kTextUnits] = '\0';
        n = static_cast<int>(strlen(buffer)); // cut at the buffer's end
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            buffer[0] = '\0', n = 0;
        return n;
    }
    // The count returned by the API includes the terminator, which the length leaves out.
    return n - 1;
}

int ToAnsiTextExact(const wchar_t* text, char* buffer)
{
    buffer[0] = '\0';
    if (!text)
        return -1;
    // Code pages that have no default character take no substitution flags.
    UINT codePage = GetACP();
    bool checked = codePage != CP_UTF8 && codePage != CP_UTF7;
    BOOL substituted = FALSE;
    int n = WideCharToMultiByte(CP_ACP, checked ? WC_NO_BEST_FIT_CHARS : 0, text, -1, buffer, kTextUnits + 1,
                                nullptr, checked ? &substituted : nullptr);
    if (n == 0 || substituted) {
        buffer[0] = '\0';
        return -1;
    }
    wchar_t back[kTextUnits + 1];
    // Converting back catches what the substitution flag misses, or cannot report under UTF-8 and
    // UTF-7, so a text is accepted only if it survives the round trip unchanged.
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, buffer, -1, back, kTextUnits + 1) == 0 ||
        wcscmp(back, text) != 0) {
        buffer[0] = '\0';
        return -1;
    }
    return n - 1;
}

int ToWideText(const char* text, wchar_t* buffer)
{
    int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, buffer, kTextUnits + 1);
    if (n == 0) {
        buffer[0] = L'\0';
        return 0;
    }
    return n - 1;
}

void PathExtensionW(const wchar_t* path, char* out)
{
    char ansi[kTextUnits + 1];
    ToAnsiText(path, ansi);
    PathExtension(ansi, out);
}

bool IsSafeEntryNameW(const wchar_t* name)
{
    if (!name)
        return false;
    // The wide text is checked before the conversion, which may replace a character by a similar
    // one. The ANSI result is then checked as well, since such a replacement could itself be
    // forbidden.
    for (const wchar_t* p = name; *p; ++p)
        if (*p < 0x20 || wcschr(L"\\/:*?\"<>|", *p))
            return false;
    char ansi[kTextUnits + 1];
    ToAnsiText(name, ansi);
    return IsSafeEntryName(ansi);
}

void FileTimeText(FILETIME fileTime, wchar_t* out, int size)
{
    out[0] = L'\0';
    FILETIME local;
    SYSTEMTIME st;
    // If either conversion fails, the text stays empty.
    if (!FileTimeToLocalFileTime(&fileTime, &local) || !FileTimeToSystemTime(&local, &st))
        return;
    wchar_t date[64] = L"", time[64] = L"";
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 64);
    GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, time, 64);
    wsprintfW(out, L"%.63s %.63s", date, time);
    (void)size;
}

void DosDateTimeText(uint16_t date, uint16_t time, wchar_t* out, int size)
{
    out[0] = L'\0';
    FILETIME ft;
    if (date == 0 || !DosDateTimeToFileTime(date, time, &ft))
        return;
    FileTimeText(ft, out, size);
}

} // namespace zwshell
