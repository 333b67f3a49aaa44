// The command line of qxsdu and the names it works with: the whole command
// line, the directory search pattern, the names of directory entries and
// the recorded names of installed INF files, which become paths to delete.
//
// Precondition (the program's): the command line is the process's whole
// command line, a text without NUL; entry names come from a directory search
// (at most 259 characters, no NUL); recorded names are registry texts of at
// most 259 characters. The fuzz input, cut at its first NUL, is each of them.
//
// Invariants: the mode word holds no space, and in install mode the
// directory is the end of the command line; a search pattern is the
// directory and "*" within its 264-byte buffer, refused only when it would
// not fit; an accepted recorded name, and the precompiled name made from it,
// hold no path separator, drive colon or "..", so deleting them stays in the
// INF directory.
#include "fuzz_check.h"
#include "qxsdu_command.h"

#include <string>
#include <string_view>

using namespace qxsdu;

namespace {

bool StaysInItsDirectory(std::string_view name)
{
    return name.find_first_of("\\/:") == std::string_view::npos && name.find("..") == std::string_view::npos;
}

bool EndsWithInf(std::string_view name)
{
    if (name.size() < 4)
        return false;
    std::string tail(name.substr(name.size() - 4));
    for (char& c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return tail == ".inf";
}

void CheckCommandLine(std::string_view line)
{
    const Command command = ParseCommandLine(line);
    if (command.install) {
        FUZZ_CHECK(command.name.empty());
        FUZZ_CHECK(line.ends_with(command.directory));
        FUZZ_CHECK(line.find("installINFs") != std::string_view::npos);
    } else {
        FUZZ_CHECK(command.directory.empty());
        FUZZ_CHECK(command.name.find(' ') == std::string::npos && line.find(command.name) != std::string_view::npos);
    }
    const std::string_view directory = command.install ? std::string_view(command.directory) : line;
    if (std::optional<std::string> pattern = InfSearchPattern(directory)) {
        FUZZ_CHECK(*pattern == std::string(directory) + "*" && pattern->size() + 1 <= kPatternBufferSize);
    } else {
        FUZZ_CHECK(directory.size() + 2 > kPatternBufferSize);
    }
}

void CheckNames(std::string_view name)
{
    if (IsInfCandidate(name))
        FUZZ_CHECK(name.find(".inf", 1) != std::string_view::npos);

    if (IsPlainInfFileName(name)) {
        FUZZ_CHECK(name.size() > 4 && EndsWithInf(name) && StaysInItsDirectory(name));
        std::string pnf(name);
        FUZZ_CHECK(ToPnfName(pnf));
        FUZZ_CHECK(pnf.size() == name.size() && pnf.ends_with("pnf") && StaysInItsDirectory(pnf));
    }
    std::string text(name);
    if (!ToPnfName(text))
        FUZZ_CHECK(name.size() < 4 && text == name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = InputText(data, size);
    CheckCommandLine(text);
    CheckNames(text.substr(0, 259));
    return 0;
}
