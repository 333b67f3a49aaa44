// Helpers of the QXCrypt tests: files, a work directory per test, and the
// library's field encodings written out independently of the library.
#pragma once

#include "qxcrypt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zwtest.h"

namespace qxctest {

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
void MakeDir(const std::string& path);
using zwtest::RemoveTree;
// Sets the file's last-write time (FILETIME units) so that a change shows.
void SetLastWrite(const std::string& path, uint64_t fileTime);
uint64_t LastWrite(const std::string& path);

// Encodings as the file formats define them.
std::string Dec(int32_t value);                   // 11 bytes
std::string Magic(const std::string& text);       // 30 bytes
std::string Field(const std::string& content);    // count, then content
std::string Certificate(const std::string& publicKeyHex, const std::string& coInfo, int32_t time);

// The root signer the library is built with (qxc-data beside the tests).
std::string DataDir();
std::string RootPublicKeyHex();
std::string RootCoInfo();
std::string RootPrivateKeyPath(); // of the test root signer
// False for a build with another root signer: then nothing can sign as it.
bool BuiltWithTestRootSigner();
#define QXC_REQUIRE_TEST_ROOT_SIGNER()                                                   \
    if (!::qxctest::BuiltWithTestRootSigner())                                           \
    GTEST_SKIP() << "built with another root signer"

struct SignerFiles {
    std::string privateKeyPath;
    std::string certificatePath; // keysDir\name.percert
    std::string certificate;
    std::string coInfo;
};

// Sets the current directory for its lifetime (children inherit it).
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& dir);
    ~CurrentDirectory();
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::string previous_;
};

// A fresh work directory, an empty key store and the temporary directory
// set to dir\tmp for every test.
class QxcTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return dir_ + "\\" + name; }
    std::string TmpDir() const { return dir_ + "\\tmp"; }
    // A new signer: a personal private key file split into key and certificate.
    // The certificate goes to keysDir (created when missing).
    SignerFiles NewSigner(const std::string& name, const std::string& coInfo, const std::string& keysDir);
    // Writes content to a file and signs it; the signed bytes.
    std::string SignedFile(const std::string& name, const std::string& content, const SignerFiles& signer,
                           int value = 7);

    std::string dir_;
};

} // namespace qxctest
