// siteroot: echoes its name and arguments and writes "globalvars.js", the
// site root as a file URL, into the directory given as second argument.
// Reports no failure and always ends with exit code 0.
#include "site_root_script.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

// Counts the arguments after the program name, so argv[3] is the last one used and argc must be at
// least 4.
constexpr int kArgumentCount = 3;

std::optional<std::wstring> AnsiToWide(const std::string& text)
{
    const int units = static_cast<int>(text.size()); // never more units than bytes
    // MultiByteToWideChar fails on a length of 0. Because empty text ends here, an empty second
    // argument writes no file.
    if (units == 0)
        return std::nullopt;
    std::wstring wide(units, L'\0');
    int converted = MultiByteToWideChar(CP_ACP, 0, text.data(), units, wide.data(), units);
    if (converted <= 0)
        return std::nullopt;
    // The buffer was sized by the upper limit: two double-byte characters take 4 bytes but give 2
    // units.
    wide.resize(converted);
    return wide;
}

std::optional<std::string> WideToAnsi(const std::wstring& wide)
{
    const int units = static_cast<int>(wide.size());
    // The first call only asks for the size, the second one converts.
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::nullopt;
    std::string text(bytes, '\0');
    bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), units, text.data(), bytes, nullptr, nullptr);
    if (bytes <= 0)
        return std::nullopt;
    text.resize(bytes);
    return text;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void WriteSiteRootFile(const std::string& directory, const std::string& outputPath)
{
    std::optional<std::wstring> wide = AnsiToWide(directory);
    if (!wide)
        return;
    std::optional<std::string> urlPath = WideToAnsi(siteroot::ToUrlPath(*wide));
    if (!urlPath)
        return;
    // Opened only after both conversions succeeded, so a failure there leaves an existing file as
    // it was. Binary mode keeps the line feed a single byte.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(outputPath.c_str(), "wb"));
    if (!file)
        return;
    const std::string script = siteroot::SiteRootScript(*urlPath);
    std::fwrite(script.data(), 1, script.size(), file.get());
    std::fflush(file.get());
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 0; i < argc && i <= kArgumentCount; ++i)
        std::printf("%s\n", argv[i]);
    if (argc <= kArgumentCount)
        return 0;

    const std::string directory = argv[2];
    // Joined without a separator, so the argument has to bring its own final backslash; "C:" gives
    // "C:globalvars.js", which is relative to the current folder of that drive.
    const std::string outputPath = directory + "globalvars.js";
    std::fputs(outputPath.c_str(), stdout);
    std::fflush(stdout);
    WriteSiteRootFile(directory, outputPath);
    return 0;
}
