// The text of "globalvars.js": the script variable siteRoot as a file URL.
#pragma once

#include <string>
#include <string_view>

namespace siteroot {

// A Windows directory as the path of a file URL: the first ':' becomes '|'
// and every '\' a '/'. Works on UTF-16 text, so that a trail byte 0x5C of a
// double-byte character is never taken for a separator.
std::wstring ToUrlPath(std::wstring_view directory);

// The script line for a URL path in the ANSI code page, line feed included:
// every byte after the first '/' other than '/' itself is percent-encoded,
// and before it the bytes that could end the string or start script.
std::string SiteRootScript(std::string_view urlPath);

} // namespace siteroot
