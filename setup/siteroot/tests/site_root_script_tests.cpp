/*
 * Checks the two steps from directory to script line separately, each with tables of input and
 * exact expected output. The path cases use wide text, the script cases raw bytes, so that
 * double-byte characters can be given as their single bytes. The script tests split at the first
 * slash: one covers what is encoded after it, the other what is encoded before it.
 */
#include "site_root_script.h"

#include <gtest/gtest.h>

namespace {

TEST(SiteRootUrlPath, FirstColonBecomesBarAndBackslashesSlashes)
{
    // Only the first colon changes, so "C:\a:b\" keeps its second one. The last but one case shows
    // that a character whose code page 932 form ends in 0x5C stays whole.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\Program Files\\Site\\", L"C|/Program Files/Site/"},
        {L"\\\\srv\\sh\\", L"//srv/sh/"},
        {L"C:", L"C|"},
        {L"C:\\a:b\\", L"C|/a:b/"},
        {L"sub\\dir", L"sub/dir"},
        {L"C:/already/", L"C|/already/"},
        {L"\u8868\u793A\\", L"\u8868\u793A/"},
        {L"", L""},
    };
    for (auto [directory, expected] : cases)
        EXPECT_EQ(siteroot::ToUrlPath(directory), expected);
}

TEST(SiteRootScript, EncodesEveryByteAfterTheFirstSlash)
{
    // After the slash even letters and digits are encoded: 'P' is 0x50 and becomes "%50".
    const std::pair<std::string, std::string> cases[] = {
        {"C|/Program Files/Site/", "siteRoot=\"file:/C|/%50%72%6f%67%72%61%6d%20%46%69%6c%65%73/%53%69%74%65/\";\n"},
        {"//srv/sh/", "siteRoot=\"file:///%73%72%76/%73%68/\";\n"},
        {"C|", "siteRoot=\"file:/C|\";\n"},
        {"C|/a:b/", "siteRoot=\"file:/C|/%61%3a%62/\";\n"},
        {"/AZaz09-_.~%", "siteRoot=\"file://%41%5a%61%7a%30%39%2d%5f%2e%7e%25\";\n"},
        // double-byte characters: raw before the first '/', each byte encoded after it
        {"\x95\x5C\x8E\xA6/", "siteRoot=\"file:/\x95\x5C\x8E\xA6/\";\n"},
        {"sub/\x95\x5C\x8E\xA6/", "siteRoot=\"file:/sub/%95%5c%8e%a6/\";\n"},
        {"C|/\xFF\x80", "siteRoot=\"file:/C|/%ff%80\";\n"},
        {"", "siteRoot=\"file:/\";\n"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(siteroot::SiteRootScript(path), expected) << path;
}

TEST(SiteRootScript, EncodesWhatCouldEndTheStringBeforeTheFirstSlash)
{
    // Texts with control bytes or a NUL are built with an explicit length, since "a\0b" would
    // otherwise end after one character. In the second case the slash inside the tag switches to
    // full encoding, so 's' becomes "%73" from there on.
    const std::pair<std::string, std::string> cases[] = {
        {"x\";alert(1);//", "siteRoot=\"file:/x%22%3balert(1)%3b//\";\n"},
        {"</script><script>", "siteRoot=\"file:/%3c/%73%63%72%69%70%74%3e%3c%73%63%72%69%70%74%3e\";\n"},
        {"<b>", "siteRoot=\"file:/%3cb%3e\";\n"},
        {"a'b", "siteRoot=\"file:/a%27b\";\n"},
        {std::string("\t\r\n\x7F\x01", 5), "siteRoot=\"file:/%09%0d%0a%7f%01\";\n"},
        {std::string("a\0b", 3), "siteRoot=\"file:/a%00b\";\n"},
        {"a b|c(1)+=", "siteRoot=\"file:/a b|c(1)+=\";\n"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(siteroot::SiteRootScript(path), expected) << path;
}

} // namespace
