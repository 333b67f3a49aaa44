/*
 * Turns the command line into a mode with a directory or a name, and decides which file names are
 * acceptable, without keeping state. On install, the directory becomes a search pattern and
 * IsInfCandidate filters what the search returns. On uninstall, a recorded name must pass
 * IsPlainInfFileName before ToPnfName derives its companion from it.
 */
#include "qxsdu_command.h"

#include <algorithm>
#include <cctype>

namespace qxsdu {

namespace {
constexpr std::string_view kInstallKeyword = "installINFs";

// Text after the first space, or the whole text when there is none.
std::string_view AfterFirstSpace(std::string_view text)
{
    std::size_t space = text.find(' ');
    return space == std::string_view::npos ? text : text.substr(space + 1);
}
} // namespace

Command ParseCommandLine(std::string_view line)
{
    std::string_view rest = AfterFirstSpace(line);
    std::size_t space = rest.find(' ');
    std::string_view word = rest.substr(0, space);

    Command command;
    if (word == kInstallKeyword) {
        command.install = true;
        command.directory = std::string(AfterFirstSpace(rest));
    } else {
        command.name = std::string(word);
    }
    return command;
}

std::optional<std::string> InfSearchPattern(std::string_view directory)
{
    // A directory of 262 characters just fits, 262 + 2 = 264; one of 263 is refused.
    if (directory.size() + 2 > kPatternBufferSize) // "*" and the terminator
        return std::nullopt;
    std::string pattern(directory);
    pattern += '*';
    return pattern;
}

bool IsInfCandidate(std::string_view entryName)
{
    return entryName.size() > 1 && entryName.find(".inf", 1) != std::string_view::npos;
}

bool ToPnfName(std::string& text)
{
    if (text.size() < 4)
        return false;
    text.replace(text.size() - 3, 3, "pnf");
    return true;
}

bool IsPlainInfFileName(std::string_view name)
{
    constexpr std::string_view extension = ".inf";
    // Refuses a bare ".inf" and keeps the subtraction for tail from wrapping around.
    if (name.size() <= extension.size())
        return false;
    if (name.find_first_of("\\/:") != std::string_view::npos || name.find("..") != std::string_view::npos)
        return false;
    std::string_view tail = name.substr(name.size() - extension.size());
    // The cast is needed because std::tolower is undefined for negative char values.
    return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

} // namespace qxsdu
