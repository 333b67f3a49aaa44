/*
 * Holds the text functions of qxsdu to tables of inputs and exact results, odd inputs included. It
 * needs no registry, INF store or directory, because those functions work on text alone.
 */
#include "qxsdu_command.h"

#include <gtest/gtest.h>

namespace {

// Both texts are compared in every case, so the one that the mode does not use must be empty.
struct ParseCase {
    const char* line;
    bool install;
    const char* directory;
    const char* name;
};

TEST(QxsduCommandLine, SplitsAtSingleSpaces)
{
    // The less obvious rows follow from cutting at the first space. With two spaces the rest is "
    // x.inf", whose first word is empty. With a tab the first space comes after installINFs, so
    // the directory lands in the word. A quoted program path is cut inside "Program Files", which
    // makes Files\qxsdu.exe" the word. A keyword with nothing after it, not even a space, becomes
    // its own directory text.
    const ParseCase cases[] = {
        {"qxsdu installINFs C:\\drivers\\", true, "C:\\drivers\\", ""},
        {"qxsdu installINFs C:\\my drivers\\", true, "C:\\my drivers\\", ""},
        {"qxsdu installINFs \"C:\\drivers\\\"", true, "\"C:\\drivers\\\"", ""},
        {"qxsdu installINFs", true, "installINFs", ""},
        {"qxsdu installINFs ", true, "", ""},
        {"qxsdu InstallINFs C:\\drivers\\", false, "", "InstallINFs"},
        {"qxsdu x.inf", false, "", "x.inf"},
        {"qxsdu x.inf trailing words", false, "", "x.inf"},
        {"qxsdu  x.inf", false, "", ""},
        {"qxsdu", false, "", "qxsdu"},
        {"", false, "", ""},
        {"\"C:\\Program Files\\qxsdu.exe\" installINFs C:\\d\\", false, "", "Files\\qxsdu.exe\""},
        {"qxsdu\tinstallINFs C:\\d\\", false, "", "C:\\d\\"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.line);
        qxsdu::Command command = qxsdu::ParseCommandLine(c.line);
        EXPECT_EQ(command.install, c.install);
        EXPECT_EQ(command.directory, c.directory);
        EXPECT_EQ(command.name, c.name);
    }
}

TEST(QxsduSearchPattern, AppendsAStarWithinTheBuffer)
{
    EXPECT_EQ(qxsdu::InfSearchPattern("C:\\drivers\\"), "C:\\drivers\\*");
    EXPECT_EQ(qxsdu::InfSearchPattern("C:\\drivers"), "C:\\drivers*");
    EXPECT_EQ(qxsdu::InfSearchPattern("installINFs"), "installINFs*");
    EXPECT_EQ(qxsdu::InfSearchPattern(""), "*");
    EXPECT_EQ(qxsdu::InfSearchPattern(std::string(262, 'd')), std::string(262, 'd') + "*");
    EXPECT_EQ(qxsdu::InfSearchPattern(std::string(263, 'd')), std::nullopt);
}

TEST(QxsduEntryNames, InfFromTheSecondCharacterOn)
{
    // "..inf" passes because ".inf" starts at its second character, while ".inf" has it only at
    // the first. The text may be followed by more, as in "a.inf.bak".
    const std::pair<const char*, bool> cases[] = {
        {"a.inf", true},      {"a.inf.bak", true}, {"..inf", true}, {"x.infx", true},
        {"A.INF", false},     {"a.Inf", false},    {".inf", false}, {".", false},
        {"..", false},        {"inf", false},      {"a.in", false}, {"", false},
    };
    for (auto [name, expected] : cases)
        EXPECT_EQ(qxsdu::IsInfCandidate(name), expected) << name;
}

TEST(QxsduEntryNames, PnfNameReplacesTheLastThreeCharacters)
{
    // "abcd" becomes "apnf": only the length is tested, not whether there is a dot.
    const std::pair<const char*, const char*> changed[] = {
        {"oem12.inf", "oem12.pnf"}, {"x.inf", "x.pnf"}, {"abcd", "apnf"}};
    for (auto [before, after] : changed) {
        std::string text = before;
        EXPECT_TRUE(qxsdu::ToPnfName(text)) << before;
        EXPECT_EQ(text, after);
    }
    // Three characters is the longest text refused, and a refusal must leave it as it was.
    for (const char* shortText : {"", "a", "inf"}) {
        std::string text = shortText;
        EXPECT_FALSE(qxsdu::ToPnfName(text)) << shortText;
        EXPECT_EQ(text, shortText);
    }
}

TEST(QxsduRecordedNames, OnlyPlainInfFileNamesNameAFile)
{
    // Upper case passes here, unlike in IsInfCandidate. "..\victim.inf" has the right ending and
    // is refused for its path alone; "a..b.inf" is refused too, since two dots in a row are barred
    // anywhere in the name.
    const std::pair<const char*, bool> cases[] = {
        {"oem3.inf", true},
        {"OEM3.INF", true},
        {"x.inf", true},
        {"..\\system.ini", false},
        {"..\\victim.inf", false},
        {"sub\\oem3.inf", false},
        {"sub/oem3.inf", false},
        {"C:\\windows\\inf\\oem3.inf", false},
        {"C:oem3.inf", false},
        {"..inf", false},
        {"a..b.inf", false},
        {"oem3.pnf", false},
        {"oem3.inf.bak", false},
        {".inf", false},
        {"", false},
    };
    for (auto [name, expected] : cases)
        EXPECT_EQ(qxsdu::IsPlainInfFileName(name), expected) << name;
}

} // namespace
