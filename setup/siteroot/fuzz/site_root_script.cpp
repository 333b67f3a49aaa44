// The directory of siteroot's command line on its way into the script line:
// the change of the UTF-16 path into a URL path, and the script line made
// from the URL path's ANSI bytes.
//
// Precondition (the program's): the directory is a command-line argument
// converted to UTF-16 (no 0 unit); the URL path is its conversion back to
// the ANSI code page (no NUL byte). The fuzz input is both: its 16-bit units
// up to the first 0 unit, and its bytes up to the first NUL.
//
// Invariants: the URL path has the directory's length, no backslash, and
// differs from it only where a backslash became "/" and the first ":"
// became "|"; the script line is siteRoot="file:/, the encoded path, and
// ";" with a line feed; the encoded path holds no byte that could end the
// text or start script; up to the first "/" it keeps every other byte as it
// is, and from there on it spells every byte but "/" as a percent sign and
// two lower-case hex digits.
#include "fuzz_check.h"
#include "site_root_script.h"

#include <string>
#include <string_view>

using namespace siteroot;

namespace {

constexpr std::string_view kHead = "siteRoot=\"file:/";
constexpr std::string_view kEnd = "\";\n";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void CheckUrlPath(const std::wstring& directory)
{
    const std::wstring path = ToUrlPath(directory);
    FUZZ_CHECK(path.size() == directory.size() && path.find(L'\\') == std::wstring::npos);
    const size_t colon = directory.find(L':');
    for (size_t i = 0; i < path.size(); ++i) {
        const wchar_t expected = i == colon ? L'|' : directory[i] == L'\\' ? L'/' : directory[i];
        FUZZ_CHECK(path[i] == expected);
    }
}

bool EndsOrInjects(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '"' || c == '\'' || c == ';' || c == '<' || c == '>';
}

// Walks the URL path and its encoding together: up to the first "/" a byte
// stands as it is unless it could end the text or start script, after it
// every byte but "/" is encoded.
void CheckScript(std::string_view urlPath)
{
    const std::string script = SiteRootScript(urlPath);
    FUZZ_CHECK(script.starts_with(kHead) && script.ends_with(kEnd));
    const std::string_view encoded =
        std::string_view(script).substr(kHead.size(), script.size() - kHead.size() - kEnd.size());
    for (unsigned char c : encoded)
        FUZZ_CHECK(!EndsOrInjects(c));
    size_t at = 0;
    bool slashSeen = false;
    for (unsigned char c : urlPath) {
        if (c == '/' || (!slashSeen && !EndsOrInjects(c))) {
            FUZZ_CHECK(at < encoded.size() && static_cast<unsigned char>(encoded[at]) == c);
            ++at;
            slashSeen = slashSeen || c == '/';
            continue;
        }
        FUZZ_CHECK(at + 2 < encoded.size() && encoded[at] == '%');
        FUZZ_CHECK(HexValue(encoded[at + 1]) * 16 + HexValue(encoded[at + 2]) == c);
        FUZZ_CHECK(HexValue(encoded[at + 1]) >= 0 && HexValue(encoded[at + 2]) >= 0);
        at += 3;
    }
    FUZZ_CHECK(at == encoded.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::wstring directory;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<wchar_t>(data[i] | data[i + 1] << 8);
        if (unit == 0)
            break;
        directory += unit;
    }
    CheckUrlPath(directory);

    CheckScript(InputText(data, size));
    return 0;
}
