// The command line of qxsdu and the names it works with, as plain text
// functions that need no platform.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qxsdu {

// What the command line asks for.
struct Command {
    bool install = false;  // "installINFs": install the INF files of directory
    std::string directory; // install mode: the directory text as given
    std::string name;      // uninstall mode: the INF file's own name
};

// Splits the whole command line (program name included) at single spaces:
// the word after the first space selects the mode. Quotes, tabs and repeated
// spaces get no special treatment.
Command ParseCommandLine(std::string_view line);

// The directory search pattern: directory + "*", or nothing when it would not
// fit the 264-byte pattern buffer with its terminator.
inline constexpr std::size_t kPatternBufferSize = 264;
std::optional<std::string> InfSearchPattern(std::string_view directory);

// A directory entry is installed when ".inf" occurs from its second
// character on (case-sensitive).
bool IsInfCandidate(std::string_view entryName);

// Replaces the last three characters with "pnf"; false (text unchanged) when
// the text has fewer than 4 characters.
bool ToPnfName(std::string& text);

// A recorded name may only name a file directly in the INF directory: a plain
// file name ending in ".inf", without separators, drive colons or "..".
bool IsPlainInfFileName(std::string_view name);

} // namespace qxsdu
