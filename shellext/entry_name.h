// Entry names and extensions as plain ANSI text.
#pragma once

namespace zwshell {

// The text from the last "." on into out, or "" when there is none or it is
// the first character; the scan does not stop at path separators. out holds
// at least as many bytes as path.
void PathExtension(const char* path, char* out);

// A name that may become a file name: not empty, not "." or "..", no path
// separators, reserved or control characters.
bool IsSafeEntryName(const char* name);

} // namespace zwshell
