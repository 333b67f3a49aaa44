/*
 * Gives the tests whole-file access, the library's field encodings and a fixture with a clean
 * start. The encoders build on each other: Dec makes a fixed-width number, Field puts one before
 * its content, and Certificate joins a Magic and three Fields. SetUp must run before the fixture's
 * other helpers, because they place files under dir_. NewSigner and SignedFile call the library
 * itself, so their results are real signatures.
 */
#include "qxc_test_support.h"

#include <windows.h>

#include <fstream>
#include <sstream>

#include "zwtest.h"

namespace qxctest {

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string; use FileExists to tell missing from
    // empty.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps newline bytes as they are, which matters for offsets and signatures.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void MakeDir(const std::string& path)
{
    // The result is ignored so that an existing directory is no failure. The parent must exist, as
    // one level is made per call.
    CreateDirectoryA(path.c_str(), nullptr);
}

void SetLastWrite(const std::string& path, uint64_t fileTime)
{
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // FILETIME takes the low 32 bits first.
    FILETIME time{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
}

uint64_t LastWrite(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
}

std::string Dec(int32_t value)
{
    std::string text = std::to_string(value);
    // Dec(276) is "276", a NUL and seven spaces. A ten-character number gets the NUL and no space,
    // and an eleven-character one such as -2147483648 gets neither.
    if (text.size() < 11)
        text += '\0';
    while (text.size() < 11)
        text += ' ';
    return text;
}

std::string Magic(const std::string& text)
{
    // The text may have at most 30 characters, since the subtraction is unsigned.
    return text + std::string(30 - text.size(), '\0');
}

std::string Field(const std::string& content)
{
    return Dec(static_cast<int32_t>(content.size())) + content;
}

std::string Certificate(const std::string& publicKeyHex, const std::string& coInfo, int32_t time)
{
    // The NUL is part of the counted CoInfo. The total is 351 bytes plus the CoInfo's length.
    return Magic("QXPERDC_VER:1.0") + Field(publicKeyHex) + Field(coInfo + '\0') + Field(Dec(time));
}

std::string DataDir()
{
    return zwtest::ExeDir() + "\\qxc-data";
}

namespace {

std::string SignerFileLine(bool key, const char* file = "root-signer.txt")
{
    std::string text = ReadFile(DataDir() + "\\" + file);
    std::string out;
    // Dropping carriage returns makes files with either line ending give the same key and CoInfo.
    for (char c : text)
        if (c != '\r')
            out += c;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    const size_t newline = out.find('\n');
    // The first line is the key and the rest, which may have several lines, is the CoInfo.
    return key ? out.substr(0, newline) : out.substr(newline + 1);
}

} // namespace

std::string RootPublicKeyHex()
{
    return SignerFileLine(true);
}

std::string RootCoInfo()
{
    return SignerFileLine(false);
}

bool BuiltWithTestRootSigner()
{
    return SignerFileLine(true) == SignerFileLine(true, "test-root-signer.txt");
}

std::string RootPrivateKeyPath()
{
    return DataDir() + "\\test-root-private.key";
}

CurrentDirectory::CurrentDirectory(const std::string& dir)
{
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    previous_ = previous;
    // EXPECT and not ASSERT, because the ASSERT macros return from the function and cannot be used
    // in a constructor.
    EXPECT_TRUE(SetCurrentDirectoryA(dir.c_str())) << dir;
}

CurrentDirectory::~CurrentDirectory()
{
    SetCurrentDirectoryA(previous_.c_str());
}

void QxcTest::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Names of parameterized tests contain slashes, which would act as path separators.
    for (char& c : name)
        if (c == '/')
            c = '_';
    MakeDir(zwtest::ExeDir() + "\\qxc-work");
    dir_ = zwtest::ExeDir() + "\\qxc-work\\" + name;
    // Clearing happens at the start and not in TearDown, so a test's files can be looked at after
    // the run.
    RemoveTree(dir_);
    MakeDir(dir_);
    MakeDir(TmpDir());
    // The key store belongs to the process, so entries of an earlier test would still be there.
    QXCUnloadKeys();
    ASSERT_EQ(QXCSetTmpDir(TmpDir().c_str()), QXC_OK);
}

void QxcTest::TearDown()
{
    QXCUnloadKeys();
}

SignerFiles QxcTest::NewSigner(const std::string& name, const std::string& coInfo, const std::string& keysDir)
{
    // The certificate is put into keysDir but not into the key store; a test must still add or
    // load it.
    MakeDir(keysDir);
    SignerFiles files;
    files.privateKeyPath = Path(name + ".key");
    files.certificatePath = keysDir + "\\" + name + ".percert";
    files.coInfo = coInfo;
    const std::string ppk = Path(name + ".ppk");
    EXPECT_EQ(QXCGeneratePersonalPrivateKey(ppk.c_str(), coInfo.c_str()), QXC_OK);
    EXPECT_EQ(QXCDecomposePerPrivateFile(ppk.c_str(), files.privateKeyPath.c_str(), files.certificatePath.c_str()),
              QXC_OK);
    files.certificate = ReadFile(files.certificatePath);
    return files;
}

std::string QxcTest::SignedFile(const std::string& name, const std::string& content, const SignerFiles& signer,
                                int value)
{
    const std::string path = Path(name);
    // Signing works in place, so the file is written first and read back afterwards.
    WriteFile(path, content);
    EXPECT_EQ(QXCSignFile(path.c_str(), signer.privateKeyPath.c_str(), signer.certificatePath.c_str(), value),
              QXC_OK);
    return ReadFile(path);
}

} // namespace qxctest
