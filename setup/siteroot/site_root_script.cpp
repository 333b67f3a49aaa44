/*
 * Turns a directory into the path of a file URL and that path into the script line that assigns it
 * to siteRoot. The caller converts the UTF-16 result of the first step to ANSI bytes before the
 * second, which encodes byte by byte.
 */
#include "site_root_script.h"

#include <algorithm>

namespace siteroot {

namespace {

// Bytes that a script reading the quoted text would not take as plain text.
bool EndsOrInjects(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '"' || c == '\'' || c == ';' || c == '<' || c == '>';
}

void AppendPercentEncoded(std::string& out, unsigned char c)
{
    // The high half comes first: ';' is 0x3B and gives "%3b".
    constexpr char digits[] = "0123456789abcdef";
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 0x0F];
}

} // namespace

std::wstring ToUrlPath(std::wstring_view directory)
{
    std::wstring path(directory);
    std::size_t colon = path.find(L':');
    if (colon != std::wstring::npos)
        path[colon] = L'|';
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return path;
}

std::string SiteRootScript(std::string_view urlPath)
{
    std::string script = "siteRoot=\"file:/";
    bool slashSeen = false;
    // Read as unsigned, since a negative char from 0x80 up would pass the test for control bytes.
    for (unsigned char c : urlPath) {
        if (c == '/') {
            script += '/';
            slashSeen = true;
        } else if (!slashSeen && !EndsOrInjects(c)) {
            script += static_cast<char>(c);
        } else {
            AppendPercentEncoded(script, c);
        }
    }
    script += "\";\n";
    return script;
}

} // namespace siteroot
