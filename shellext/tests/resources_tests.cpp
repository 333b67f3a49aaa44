// The module's resources: the string table in four languages with the same
// ids and placeholders, the menus in each language, the icons.
#include "zwtest.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// The Windows language ids of US English, German, French and Japanese.
const LANGID kLanguages[] = {1033, 1031, 1036, 1041};

// The string table of one language, read from the resource blocks.
std::map<UINT, std::wstring> StringTable(HMODULE module, LANGID language)
{
    std::map<UINT, std::wstring> table;
    for (UINT block = 1; block <= 16; ++block) {
        // Type 6 is RT_STRING. Windows stores strings in blocks of 16, block b holding ids (b - 1)
        // * 16 and up, so the 16 blocks tried here cover ids 0 to 255. A missing block is skipped.
        HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(block), language);
        if (!found)
            continue;
        auto p = static_cast<const WCHAR*>(LockResource(LoadResource(module, found)));
        for (UINT i = 0; i < 16; ++i) {
            // Each string is a length followed by that many characters, with no terminator. An
            // unused slot is just a zero length, so it is left out of the table but still advances
            // p by one. Slot 4 of block 3 is id 36.
            UINT n = *p++;
            if (n)
                table[(block - 1) * 16 + i] = std::wstring(p, n);
            p += n;
        }
    }
    return table;
}

class Resources : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Mapped as a data file, the module runs none of its code, so the tests depend on its
        // resources alone.
        module_ = LoadLibraryExA((zwtest::ExeDir() + "\\ZWShellExt.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override { FreeLibrary(module_); }
    HMODULE module_ = nullptr;
};

} // namespace

TEST_F(Resources, EveryLanguageHasTheSameIdsAndPlaceholders)
{
    // The complete list of ids: the comparison below fails on an extra string as well as on a
    // missing one.
    std::set<UINT> ids = {1, 2, 3, 4, 5, 9, 14, 15, 16, 17};
    for (UINT id = 32; id <= 41; ++id)
        ids.insert(id);
    for (UINT id = 64; id <= 68; ++id)
        ids.insert(id);
    for (UINT id = 78; id <= 85; ++id)
        ids.insert(id);
    for (UINT id = 91; id <= 100; ++id)
        ids.insert(id);
    for (LANGID language : kLanguages) {
        auto table = StringTable(module_, language);
        // The ids are collected before the lookups below, because table[id] would add an empty
        // string for a missing id and hide the gap.
        std::set<UINT> got;
        for (auto& [id, text] : table)
            got.insert(id);
        EXPECT_EQ(got, ids) << language;
        EXPECT_NE(table[9].find(L"%d"), std::wstring::npos) << language;
        EXPECT_NE(table[17].find(L"%s"), std::wstring::npos) << language;
        EXPECT_NE(table[39].find(L"%s"), std::wstring::npos) << language;
        // Strings 95 and 96 enclose a file name: the first ends with the opening quote and the
        // second begins with the closing one.
        EXPECT_EQ(table[95].back(), L'\'') << language;
        EXPECT_EQ(table[96].substr(0, 3), L"'\n\n") << language;
        EXPECT_NE(table[100].find(L"\n\t\\ / : * ? \" \" < > |"), std::wstring::npos) << language;
    }
}

TEST_F(Resources, EnglishTextsAsTheUserSeesThem)
{
    auto table = StringTable(module_, 1033);
    EXPECT_EQ(table[36], L"Copies the selected items to the Clipboard.  Use Paste to put them in the new location.");
    EXPECT_EQ(table[95] + L"a.vi" + table[96],
              L"This folder already contains a file named 'a.vi'\n\nWould you like to replace it with the new file?");
    EXPECT_EQ(table[5], L"Top Level?");
    EXPECT_EQ(table[9], L"%d KB");
    // count is used because indexing would insert the id being tested for absence.
    EXPECT_EQ(table.count(0), 0u);
    EXPECT_EQ(table.count(6), 0u);
}

TEST_F(Resources, TranslationsAreStoredAsUnicode)
{
    EXPECT_EQ(StringTable(module_, 1031)[2], L"Gr\u00f6\u00dfe");
    EXPECT_EQ(StringTable(module_, 1036)[80], L"Supprimer");
    EXPECT_EQ(StringTable(module_, 1041)[1], L"\u540d\u524d");
}

TEST_F(Resources, MenusInEveryLanguageAndTheIcons)
{
    // Types 4 and 14 are RT_MENU and RT_GROUP_ICON. Menus must exist in each language, while the
    // icons are looked up under US English only.
    for (LANGID language : kLanguages)
        for (UINT menu = 100; menu <= 103; ++menu)
            EXPECT_NE(FindResourceExW(module_, MAKEINTRESOURCEW(4), MAKEINTRESOURCEW(menu), language), nullptr)
                << menu << " " << language;
    for (UINT icon = 102; icon <= 110; ++icon)
        EXPECT_NE(FindResourceExW(module_, MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(icon), 1033), nullptr) << icon;
}
