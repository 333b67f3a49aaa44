// Text conversion through the real ICU libraries (bin\icu), loaded as the
// registry value "icuDir" says; fake builds only for a missing entry point
// and a converter that cannot be opened. Each case runs in a fresh process,
// since the conversion tables live as long as the process.
#include "AnsiToWide.h"
#include "Exception.h"
#include "String.h"
#include "WideToAnsi.h"
#include "storage_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace qx::vrk;
using namespace qx::vrk::osdep;
using storagetest::BinPath;
using storagetest::kIcuKey;
using storagetest::ScopedRegistryValue;

namespace {

// Converts text between narrow and wide through ICU and checks the results, the exceptions and
// which library files were loaded. ToWide and ToNarrow wrap the two directions, copy the result
// and free it. A ScopedRegistryValue sets "icuDir" and has to be in place before the first
// conversion in a direction, because a table that was set up stays in use. The scenarios therefore
// get a process each, started by the TEST lines near the end, which expect 0; a return such as 100
// or 101 marks a call that should have thrown.
std::wstring ToWide(const std::string& text, const char* locale = "")
{
    std::unique_ptr<wchar_t, decltype(&std::free)> w(AnsiToWide(text.data(), text.data() + text.size(), locale),
                                                     &std::free);
    return w.get();
}

// The string is copied before the pointer frees the buffer with std::free. The copy stops at the
// first zero character, so a text with a zero inside would come back cut short.
std::string ToNarrow(const std::wstring& text, const char* locale = "")
{
    std::unique_ptr<char, decltype(&std::free)> n(WideToAnsi(text.data(), text.data() + text.size(), locale),
                                                  &std::free);
    return n.get();
}

// Gives an empty path when the module isn't loaded, so a comparison with a real path then fails.
// GetModuleHandleA adds no reference, so asking doesn't keep the module loaded.
std::string ModulePath(const char* name)
{
    char path[MAX_PATH] = "";
    if (HMODULE m = GetModuleHandleA(name))
        GetModuleFileNameA(m, path, MAX_PATH);
    return path;
}

// Ignores case, because Windows may report a path in other letter case than the one it was loaded
// with.
bool SamePath(const std::string& a, const std::string& b)
{
    return _stricmp(a.c_str(), b.c_str()) == 0;
}

// Used in both directions, so a row may hold only text that survives the round trip. Text that
// turns into "?" is checked apart from the table.
struct RoundTrip {
    std::string narrow;
    std::wstring wide;
};

// Code page 1252: plain and accented text both ways (every byte has a
// mapping there; what has none in 932 is shown in code page 932).
const RoundTrip k1252[] = {
    {"abc", L"abc"},
    {"caf\xE9 na\xEFve \x80", L"caf\u00e9 na\u00efve \u20ac"},
    {"", L""},
};

} // namespace

ZW_SCENARIO(IcuConvertsInCodePage1252)
{
    // The rows hold only in this code page; byte 0x80, for instance, is the euro sign here.
    ZW_REQUIRE(GetACP() == 1252);
    ScopedRegistryValue dir(kIcuKey, "icuDir", BinPath("icu"));
    // Taken before the first conversion, so the comparison at the end also covers what setting up
    // the tables allocates.
    int32_t blocks = QxVrkMemLiveBlocks();
    for (const RoundTrip& c : k1252) {
        ZW_REQUIRE(ToWide(c.narrow) == c.wide);
        ZW_REQUIRE(ToNarrow(c.wide) == c.narrow);
        // The same pair of texts again, this time through the string classes.
        WString w;
        w.assignNarrow(c.narrow.c_str());
        ZW_REQUIRE(std::wstring(w.c_str()) == c.wide);
        ZW_REQUIRE(std::string(String(w).c_str()) == c.narrow);
    }
    // Code page 1252 has neither the Chinese nor the Cyrillic letter, so each becomes one "?" and
    // the length stays four.
    ZW_REQUIRE(ToNarrow(L"a\u4e00b\u0416") == "a?b?");
    ZW_REQUIRE(QxVrkMemLiveBlocks() == blocks);
    // The texts alone would also match with an ICU found elsewhere, so the folder is checked as
    // well.
    ZW_REQUIRE(SamePath(ModulePath("icuuc24.dll"), BinPath("icu\\icuuc24.dll")));
    ZW_REQUIRE(SamePath(ModulePath("icudt24l.dll"), BinPath("icu\\icudt24l.dll")));
    return 0;
}

ZW_SCENARIO(IcuNamedConvertersAndOutputLongerThanTheFirstGuess)
{
    ScopedRegistryValue dir(kIcuKey, "icuDir", BinPath("icu"));
    // Three bytes per unit in UTF-8: more than the first buffer holds.
    const std::wstring wide = L"\u4e00\u4e01x\u00e9";
    // Four units become 3 + 3 + 1 + 2 = 9 bytes.
    const std::string utf8 = "\xE4\xB8\x80\xE4\xB8\x81x\xC3\xA9";
    ZW_REQUIRE(ToNarrow(wide, "UTF-8") == utf8);
    ZW_REQUIRE(ToWide(utf8, "UTF-8") == wide);
    ZW_REQUIRE(ToWide("\x82\xA0", "windows-932") == L"\u3042");
    // The kana takes two bytes and the euro sign, which has no mapping here, becomes "?", so two
    // units give three bytes.
    ZW_REQUIRE(ToNarrow(L"\u3042\u20ac", "windows-932") == "\x82\xA0?");
    return 0;
}

ZW_SCENARIO(IcuRejectsNullAndUnknownLocales)
{
    ScopedRegistryValue dir(kIcuKey, "icuDir", BinPath("icu"));
    const char* text = "abc";
    const wchar_t* wide = L"abc";
    // The cast gives both entries one type; a bare nullptr beside a string literal would leave the
    // loop's list without a common type.
    for (const char* locale : {static_cast<const char*>(nullptr), "no-such-converter"}) {
        try {
            std::free(AnsiToWide(text, text + 3, locale));
            return 100;
        } catch (const exception::InvalidLocale& e) {
            ZW_REQUIRE(std::string(e.what()) == "Invalid locale.");
        }
        try {
            std::free(WideToAnsi(wide, wide + 3, locale));
            return 101;
        } catch (const exception::InvalidLocale&) {
        }
    }
    return 0;
}

ZW_SCENARIO(IcuEmptyTextsLoadNoIcu)
{
    ScopedRegistryValue dir(kIcuKey, "icuDir", BinPath("icu"));
    // The conversions here must be the first in the process, since the checks at the end take an
    // unloaded ICU as proof that empty texts never needed it.
    ZW_REQUIRE(std::string(String(WString()).c_str()).empty());
    // Starts with a text, so the empty result must come from assignNarrow.
    WString w(L"old");
    w.assignNarrow("");
    ZW_REQUIRE(w.empty());
    // Two null pointers form an empty range. The result is still an allocated string, which the
    // caller frees.
    char* n = WideToAnsi(nullptr, nullptr, "");
    ZW_REQUIRE(n && *n == 0);
    std::free(n);
    ZW_REQUIRE(GetModuleHandleA("icuuc24.dll") == nullptr);
    ZW_REQUIRE(GetModuleHandleA("icudt24l.dll") == nullptr);
    return 0;
}

ZW_SCENARIO(IcuFallsBackToTheBareNames)
{
    // A registered folder without the libraries, then one whose paths do
    // not fit: both count as failed loads, and the search path finds them.
    storagetest::TempFolder empty("icu-empty");
    // 3 + 270 = 273 characters, above the MAX_PATH of 260.
    const std::string tooLong = "C:\\" + std::string(270, 'd');
    // Puts the real libraries on the search path, where a load by bare name finds them.
    SetDllDirectoryA(BinPath("icu").c_str());
    ScopedRegistryValue dir(kIcuKey, "icuDir", empty.path());
    ZW_REQUIRE(ToWide("abc") == L"abc");
    ZW_REQUIRE(SamePath(ModulePath("icuuc24.dll"), BinPath("icu\\icuuc24.dll")));
    // Each direction sets up its own table, so ToNarrow, not used so far, is the one that meets
    // the long path.
    ScopedRegistryValue longDir(kIcuKey, "icuDir", tooLong);
    ZW_REQUIRE(ToNarrow(L"abc") == "abc");
    return 0;
}

ZW_SCENARIO(IcuMissingEverywhereFailsEveryTime)
{
    for (int round = 0; round < 2; ++round) {
        // No value; then a value of the wrong type naming the right folder.
        std::optional<ScopedRegistryValue> dir;
        if (round == 0)
            dir.emplace(kIcuKey, "icuDir", std::nullopt);
        else
            dir.emplace(kIcuKey, "icuDir", BinPath("icu"), REG_EXPAND_SZ);
        // The second attempt shows that a failed load isn't kept as a finished table: the same
        // exception comes again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                ToWide("abc");
                // Returns 100 or 101 for the wide direction and 102 or 103 below for the narrow
                // one, so the number names direction and attempt.
                return 100 + attempt;
            } catch (const exception::LibraryNotLoaded& e) {
                // The constant is above the largest signed 32-bit value, so it is cast to compare
                // with the signed code.
                ZW_REQUIRE(e.code() == static_cast<int32_t>(0x8abc7021u));
                ZW_REQUIRE(e.line != 0 && e.file != nullptr);
            }
            try {
                ToNarrow(L"abc");
                return 102 + attempt;
            } catch (const exception::LibraryNotLoaded&) {
            }
        }
    }
    ZW_REQUIRE(GetModuleHandleA("icuuc24.dll") == nullptr);
    return 0;
}

ZW_SCENARIO(IcuMissingEntryPointThrowsTheLookUpsError)
{
    ScopedRegistryValue dir(kIcuKey, "icuDir", BinPath("fakeicu-noentry"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            ToNarrow(L"abc");
            return 100;
        } catch (const WinError& e) {
            // The library itself loads here, so the failed look-up comes as a Windows error and
            // not as LibraryNotLoaded.
            ZW_REQUIRE(e.osError() == ERROR_PROC_NOT_FOUND);
        }
    }
    // Each direction binds all nine entry points.
    try {
        ToWide("abc");
        return 101;
    } catch (const WinError&) {
    }
    // Nothing of the failed tables stays loaded.
    ZW_REQUIRE(GetModuleHandleA("icuuc24.dll") == nullptr);
    return 0;
}

// Loading and binding succeed here; it is opening the converter that fails, which must give the
// same exception as an unknown name.
ZW_SCENARIO(IcuConverterThatCannotOpenIsAnInvalidLocale)
{
    ScopedRegistryValue dir(kIcuKey, "icuDir", BinPath("fakeicu-badopen"));
    try {
        ToWide("abc");
        return 100;
    } catch (const exception::InvalidLocale&) {
    }
    return 0;
}

TEST(Icu, ConvertsInCodePage1252) { EXPECT_EQ(zwtest::RunScenario("IcuConvertsInCodePage1252"), 0); }
TEST(Icu, NamedConverters) { EXPECT_EQ(zwtest::RunScenario("IcuNamedConvertersAndOutputLongerThanTheFirstGuess"), 0); }
TEST(Icu, RejectsNullAndUnknownLocales) { EXPECT_EQ(zwtest::RunScenario("IcuRejectsNullAndUnknownLocales"), 0); }
TEST(Icu, EmptyTextsLoadNoIcu) { EXPECT_EQ(zwtest::RunScenario("IcuEmptyTextsLoadNoIcu"), 0); }
TEST(Icu, FallsBackToTheBareNames) { EXPECT_EQ(zwtest::RunScenario("IcuFallsBackToTheBareNames"), 0); }
TEST(Icu, MissingEverywhereFailsEveryTime) { EXPECT_EQ(zwtest::RunScenario("IcuMissingEverywhereFailsEveryTime"), 0); }
TEST(Icu, MissingEntryPoint) { EXPECT_EQ(zwtest::RunScenario("IcuMissingEntryPointThrowsTheLookUpsError"), 0); }
TEST(Icu, ConverterThatCannotOpen) { EXPECT_EQ(zwtest::RunScenario("IcuConverterThatCannotOpenIsAnInvalidLocale"), 0); }

// Run by the test zwstorage_icu_cp932_tests in a Japanese system locale.
TEST(IcuCodePage932, DefaultConverterSubstitutesBothWays)
{
    // Fatal, because the byte pairs below mean other characters in other code pages.
    ASSERT_EQ(GetACP(), 932u) << "run with the locale ja_JP.UTF-8";
    ScopedRegistryValue dir(kIcuKey, "icuDir", BinPath("icu"));
    EXPECT_EQ(ToWide("abc\x82\xA0"), L"abc\u3042");
    EXPECT_EQ(ToNarrow(L"abc\u3042"), "abc\x82\xA0");
    EXPECT_EQ(ToNarrow(L"a\u20acb\u0e01"), "a?b?");
    // The byte A0 alone becomes "?" and the z after it survives, so A0 isn't taken as the first
    // half of a pair.
    EXPECT_EQ(ToWide("a\xA0z"), L"a?z");
}
