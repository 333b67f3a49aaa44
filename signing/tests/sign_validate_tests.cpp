// Signing files, validating them against the key store, the store itself,
// and signed files that are malformed.
#include "qxc_test_support.h"

#include "zwtest.h"

#include <windows.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <set>

using namespace qxctest;

namespace {

const std::string kAliceCoInfo = "Alice Instruments\n1 Main Road\n12345 Town\n+1 555 0100";
const std::string kBobCoInfo = "Bob Measurement Ltd\n2 High Street\n67890 City\n+1 555 0200";

// With the default seed the bytes run through 'a' to 'w' and repeat after 23; index 4 gives 28 %
// 23 = 5, an 'f'. There are no capitals among them, so the content cannot hold one of the end
// markers by chance.
std::string Content(size_t size, char seed = 'a')
{
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>(seed + i * 7 % 23);
    return content;
}

std::set<std::string> FilesIn(const std::string& dir, const std::string& pattern)
{
    std::set<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dir + "\\" + pattern).c_str(), &data);
    // No match gives an empty set, which the tests use to show that files are gone.
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
        names.insert(data.cFileName);
    while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

class Signing : public QxcTest {
protected:
    void SetUp() override
    {
        // The base must come first: it makes the work directory that Path and NewSigner use.
        // Afterwards alice.percert lies in keys_, but the key store is still empty.
        QxcTest::SetUp();
        keys_ = Path("keys");
        alice_ = NewSigner("alice", kAliceCoInfo, keys_);
    }

    // The trailer of a signed file as the format lays it out.
    std::string ExpectedTrailer(const std::string& signedBytes, size_t contentLength, const std::string& certificate,
                                int value)
    {
        const std::string head = Magic("QXPERSIGNATURE_VER:1.0") + Field(certificate) + Dec(value);
        // The signature cannot be predicted here, so it is taken from the file itself, after the
        // head and its own 11-byte length. All the other bytes are built independently.
        const std::string signature = signedBytes.substr(contentLength + head.size() + 11, 256);
        // The closing number counts the whole trailer, itself included: magic 30, certificate
        // length 11, value 11, signature length 11, signature 256, end marker 7 and this number 11
        // make 337 besides the certificate.
        return head + Field(signature) + std::string("QXSIGN\0", 7) +
               Dec(static_cast<int32_t>(certificate.size() + 337));
    }

    std::string keys_;
    SignerFiles alice_;
};

} // namespace

TEST_F(Signing, RoundTripThroughTheStore)
{
    const std::string content = Content(1000);
    const std::string signedBytes = SignedFile("f.bin", content, alice_, -42);
    const size_t c = alice_.certificate.size();
    // Checked with ASSERT because the slices below rely on this size.
    ASSERT_EQ(signedBytes.size(), content.size() + c + 337);
    EXPECT_EQ(signedBytes.substr(0, content.size()), content);
    EXPECT_EQ(signedBytes.substr(content.size()), ExpectedTrailer(signedBytes, content.size(), alice_.certificate, -42));
    // Skips the magic (30), the certificate length (11), the certificate (c), the value (11) and
    // the signature length (11).
    const std::string signature = signedBytes.substr(content.size() + 30 + 11 + c + 11 + 11, 256);
    EXPECT_TRUE(std::all_of(signature.begin(), signature.end(),
                            [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) || (ch >= 'A' && ch <= 'F'); }));

    // A ten-digit negative value fills its field without a NUL.
    const std::string extreme = SignedFile("g.bin", content, alice_, INT32_MIN);
    EXPECT_EQ(extreme.substr(content.size() + 41 + c, 11), "-2147483648");

    // The signer is unknown until its certificate is added.
    EXPECT_EQ(QXCValidateFile(Path("f.bin").c_str()), QXC_UNKNOWN_SIGNER);
    ASSERT_EQ(QXCAddPubFile(keys_.c_str(), "alice.percert"), QXC_OK);
    EXPECT_EQ(QXCValidateFile(Path("f.bin").c_str()), QXC_OK);
    // The repeat covers a path that has already validated once and is remembered.
    EXPECT_EQ(QXCValidateFile(Path("f.bin").c_str()), QXC_OK);

    // The store's entry has its temporary key file, named after the certificate.
    const auto temp = FilesIn(TmpDir(), "alice.percert*");
    ASSERT_EQ(temp.size(), 1u);
    // In a certificate the key starts at 41, after the magic and the key length. The temporary
    // file holds just these 276 digits.
    EXPECT_EQ(ReadFile(TmpDir() + "\\" + *temp.begin()), alice_.certificate.substr(41, 276));
    // No working copies of the signed part or the signature.
    EXPECT_FALSE(FileExists(TmpDir() + "\\QXCTarget.tmp"));
    EXPECT_FALSE(FileExists(TmpDir() + "\\QXCSignature.tmp"));
}

TEST_F(Signing, ResigningReplacesTheTrailerWithTheSameBytes)
{
    const std::string content = Content(300);
    const std::string once = SignedFile("f.bin", content, alice_);
    ASSERT_EQ(QXCSignFile(Path("f.bin").c_str(), alice_.privateKeyPath.c_str(), alice_.certificatePath.c_str(), 7),
              QXC_OK);
    // Equal bytes show two things: the first trailer was cut off before signing, and the signature
    // has no random part.
    EXPECT_EQ(ReadFile(Path("f.bin")), once);
    // Another value gives another trailer over the same content.
    ASSERT_EQ(QXCSignFile(Path("f.bin").c_str(), alice_.privateKeyPath.c_str(), alice_.certificatePath.c_str(), 8),
              QXC_OK);
    const std::string other = ReadFile(Path("f.bin"));
    // The value has a fixed width and the certificate is the same, so the size stays while the
    // value and the signature change.
    EXPECT_EQ(other.size(), once.size());
    EXPECT_EQ(other.substr(0, content.size()), content);
    EXPECT_NE(other, once);
}

TEST_F(Signing, OlderTrailerIsCutOffBeforeSigning)
{
    const std::string content = Content(500);
    // The expected result: the same content, signer and value (SignedFile's default of 7) on a
    // file that had no trailer.
    const std::string fresh = SignedFile("fresh.bin", content, alice_);
    // The older kind ends in the marker SIGNED with a NUL and a number that counts the body and
    // the marker, but not itself. Here that is 18 + 7 = 25, so 36 bytes have to go.
    const std::string older = "older trailer body" + std::string("SIGNED\0", 7);
    WriteFile(Path("old.bin"), content + older + Dec(static_cast<int32_t>(older.size())));
    ASSERT_EQ(QXCSignFile(Path("old.bin").c_str(), alice_.privateKeyPath.c_str(), alice_.certificatePath.c_str(), 7),
              QXC_OK);
    EXPECT_EQ(ReadFile(Path("old.bin")), fresh);
}

TEST_F(Signing, FailuresLeaveTheContentWithoutTrailer)
{
    const std::string content = Content(200);
    const std::string signedBytes = SignedFile("signed.bin", content, alice_);
    WriteFile(Path("empty.percert"), "");
    // A certificate too large to be held in memory (sparse, so it costs no disk).
    {
        HANDLE huge = CreateFileA(Path("huge.percert").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(huge, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size;
        // The size still fits a signed 32-bit number, so the row below tests the failed allocation
        // and not an overflowing length.
        size.QuadPart = 1900000000;
        EXPECT_TRUE(SetFilePointerEx(huge, size, nullptr, FILE_BEGIN) && SetEndOfFile(huge));
        // The handle shares no access, so the library could not open the file before this.
        CloseHandle(huge);
    }
    // The number covers the "x" and the marker, 1 + 7 = 8. Cutting off the trailer leaves nothing,
    // which is why this row gets the code of an empty file.
    const std::string olderOnly = std::string("x") + std::string("SIGNED\0", 7) + Dec(8);
    struct Case {
        const char* what;
        std::string file;
        std::string key, certificate;
        QXCErr result;
        std::string after;
    };
    // An existing trailer is cut off before the signature is made, so the signed file comes back
    // as bare content when its key is missing. Failures with the certificate must not leave half a
    // trailer behind either.
    const Case cases[] = {
        {"empty file", "", alice_.privateKeyPath, alice_.certificatePath, QXC_EMPTY_FILE_OR_ROOT_KEY_WRITE, ""},
        {"only an older trailer", olderOnly, alice_.privateKeyPath, alice_.certificatePath,
         QXC_EMPTY_FILE_OR_ROOT_KEY_WRITE, ""},
        {"missing private key", content, Path("missing.key"), alice_.certificatePath, QXC_SIGNING_FAILED, content},
        {"certificate as private key", content, alice_.certificatePath, alice_.certificatePath, QXC_SIGNING_FAILED,
         content},
        {"signed, missing private key", signedBytes, Path("missing.key"), alice_.certificatePath, QXC_SIGNING_FAILED,
         content},
        {"missing certificate", content, alice_.privateKeyPath, Path("missing.percert"), QXC_OPEN_FAILED, content},
        {"empty certificate", content, alice_.privateKeyPath, Path("empty.percert"), QXC_LENGTH_READ, content},
        {"certificate too large for memory", content, alice_.privateKeyPath, Path("huge.percert"), QXC_NO_MEMORY,
         content},
    };
    for (const Case& c : cases) {
        // Each row starts from its own bytes, because the call before has changed the file.
        WriteFile(Path("f.bin"), c.file);
        EXPECT_EQ(QXCSignFile(Path("f.bin").c_str(), c.key.c_str(), c.certificate.c_str(), 1), c.result) << c.what;
        EXPECT_EQ(ReadFile(Path("f.bin")), c.after) << c.what;
    }
    // Removed here because TearDown leaves the work directory in place.
    DeleteFileA(Path("huge.percert").c_str());
    // A missing file to sign has a different code from a missing certificate, which gives
    // QXC_OPEN_FAILED above.
    EXPECT_EQ(QXCSignFile(Path("none.bin").c_str(), alice_.privateKeyPath.c_str(), alice_.certificatePath.c_str(), 1),
              QXC_OPEN_FAILED_ALT);
    EXPECT_EQ(QXCSignFile(nullptr, "k", "c", 1), QXC_BAD_ARGUMENT);
    EXPECT_EQ(QXCSignFile(Path("f.bin").c_str(), "", "c", 1), QXC_BAD_ARGUMENT);
    EXPECT_EQ(QXCSignFile(Path("f.bin").c_str(), "k", nullptr, 1), QXC_BAD_ARGUMENT);
}

// One changed byte anywhere in what the signature covers fails the file; a
// changed CoInfo names a signer the store does not hold.
TEST_F(Signing, ChangedBytesFailValidation)
{
    const std::string content = Content(800);
    const std::string good = SignedFile("good.bin", content, alice_);
    const size_t start = content.size(); // the trailer's start
    const size_t c = alice_.certificate.size();
    // From the trailer's start: 41 to the certificate, then its magic (30), key length (11), key
    // (276) and CoInfo length (11).
    const size_t coInfoAt = start + 41 + 30 + 11 + 276 + 11;
    // Proves the offset arithmetic before the rows rely on it.
    ASSERT_EQ(good.substr(coInfoAt, kAliceCoInfo.size()), kAliceCoInfo);
    struct Case {
        const char* what;
        size_t offset;
        QXCErr result;
    };
    // The value field starts 296 bytes before the end: total 11, marker 7, signature 256,
    // signature length 11 and the value's own 11. The store is searched by CoInfo, so a changed
    // CoInfo finds no entry, while a changed key in the certificate still finds the signer and
    // then fails on the signature.
    const Case cases[] = {
        {"first content byte", 0, QXC_SIGNATURE_INVALID},
        {"last content byte", start - 1, QXC_SIGNATURE_INVALID},
        {"value field", good.size() - 296, QXC_SIGNATURE_INVALID},
        {"key text in the certificate", start + 41 + 41 + 100, QXC_SIGNATURE_INVALID},
        {"certificate time", start + 41 + c - 5, QXC_SIGNATURE_INVALID},
        {"signature text", good.size() - 100, QXC_SIGNATURE_INVALID},
        {"CoInfo in the certificate", coInfoAt, QXC_UNKNOWN_SIGNER},
    };
    for (const Case& cs : cases) {
        std::string bad = good;
        // The replacement has to differ from the byte that is there, so a '1' becomes a '2' and
        // anything else a '1'.
        bad[cs.offset] = bad[cs.offset] == '1' ? '2' : '1';
        WriteFile(Path("bad.bin"), bad);
        // Unloading also empties the remembered paths, so bad.bin and good.bin are both checked
        // from their bytes in each round.
        QXCUnloadKeys();
        ASSERT_EQ(QXCAddPubFile(keys_.c_str(), "alice.percert"), QXC_OK);
        EXPECT_EQ(QXCValidateFile(Path("bad.bin").c_str()), cs.result) << cs.what;
        EXPECT_EQ(QXCValidateFile(Path("good.bin").c_str()), QXC_OK) << cs.what;
    }
}

ZW_SCENARIO(validate_in_new_process)
{
    // Run with the current directory set to the work directory of the caller.
    ZW_REQUIRE(QXCAddPubFile("keys", "alice.percert") == QXC_OK);
    // The valid file comes first, so that the failure after it is due to the changed byte and not
    // to a store that did not load.
    ZW_REQUIRE(QXCValidateFile("good.bin") == QXC_OK);
    ZW_REQUIRE(QXCValidateFile("bad.bin") == QXC_SIGNATURE_INVALID);
    return 0;
}

TEST_F(Signing, ChangedFileFailsInANewProcess)
{
    const std::string good = SignedFile("good.bin", Content(64), alice_);
    std::string bad = good;
    // Flips the lowest bit of one content byte; the size and the trailer stay as they were.
    bad[3] ^= 1;
    WriteFile(Path("bad.bin"), bad);
    // The scenario uses relative names, so this has to stay in place until RunScenario returns.
    CurrentDirectory inWorkDir(dir_);
    EXPECT_EQ(zwtest::RunScenario("validate_in_new_process"), 0);
}

// A validated path is answered from memory only while its file keeps its
// size and last-write time.
TEST_F(Signing, ValidatedPathIsAnsweredWhileTheFileIsUnchanged)
{
    const std::string content = Content(400);
    const std::string good = SignedFile("f.bin", content, alice_);
    const std::string path = Path("f.bin");
    ASSERT_EQ(QXCAddPubFile(keys_.c_str(), "alice.percert"), QXC_OK);
    // This success is what makes the path remembered; the steps below build on it.
    ASSERT_EQ(QXCValidateFile(path.c_str()), QXC_OK);

    // Revoking the signer leaves the remembered path valid ...
    const std::string revoking = Path("revoking");
    MakeDir(revoking);
    MakeDir(revoking + "\\revoked");
    WriteFile(revoking + "\\revoked\\alice.percert", alice_.certificate);
    // Loading adds to the store and does not empty it first. A certificate in the revoked
    // subdirectory takes the matching entry out, so from here on the signer is unknown.
    ASSERT_EQ(QXCLoadKeys(revoking.c_str()), QXC_OK);
    EXPECT_EQ(QXCValidateFile(path.c_str()), QXC_OK);
    // ... but not the same file under another spelling of its path.
    std::string upper = path;
    // Windows opens the same file under both spellings, but remembered paths are compared by case.
    // This one is therefore validated in full and meets the revoked signer.
    upper.replace(upper.size() - 5, 5, "F.BIN");
    EXPECT_EQ(QXCValidateFile(upper.c_str()), QXC_UNKNOWN_SIGNER);

    // The file is replaced by changed bytes of the same size: validated anew.
    ASSERT_EQ(QXCAddPubFile(keys_.c_str(), "alice.percert"), QXC_OK);
    // The signer was added again just before, so the changed bytes fail on the signature and not
    // on an unknown signer.
    const uint64_t written = LastWrite(path);
    std::string bad = good;
    bad[10] ^= 1;
    WriteFile(path, bad);
    // Moves the time on by one second, in units of 100 nanoseconds. The size is the same, so
    // without this a quick rewrite could keep the old stamp and look unchanged.
    SetLastWrite(path, written + 10000000);
    EXPECT_EQ(QXCValidateFile(path.c_str()), QXC_SIGNATURE_INVALID);
    // Asked twice, because a failed validation must not leave the path remembered as valid.
    EXPECT_EQ(QXCValidateFile(path.c_str()), QXC_SIGNATURE_INVALID);
    // Restored: valid again.
    WriteFile(path, good);
    // Two seconds after the first write, so the stamp differs from both earlier ones.
    SetLastWrite(path, written + 20000000);
    EXPECT_EQ(QXCValidateFile(path.c_str()), QXC_OK);
    // Emptying the store empties the remembered paths.
    QXCUnloadKeys();
    // The file itself is unchanged, so the new answer comes from the emptied store and paths.
    EXPECT_EQ(QXCValidateFile(path.c_str()), QXC_UNKNOWN_SIGNER);
}

TEST_F(Signing, BuiltInRootSignerValidatesAfterLoading)
{
    QXC_REQUIRE_TEST_ROOT_SIGNER();
    const std::string rootCertificate = Certificate(RootPublicKeyHex(), RootCoInfo(), 975566963);
    WriteFile(Path("root.cert"), rootCertificate);
    const std::string file = Path("r.bin");
    WriteFile(file, Content(3000));
    ASSERT_EQ(QXCSignFile(file.c_str(), RootPrivateKeyPath().c_str(), Path("root.cert").c_str(), 3), QXC_OK);
    // The built-in key takes no part until QXCLoadKeys has run.
    EXPECT_EQ(QXCValidateFile(file.c_str()), QXC_UNKNOWN_SIGNER);

    MakeDir(Path("empty"));
    // A directory without certificates is enough: loading it puts the built-in root signer into
    // the store.
    ASSERT_EQ(QXCLoadKeys(Path("empty").c_str()), QXC_OK);
    EXPECT_EQ(ReadFile(TmpDir() + "\\QXCActPubQX.tmp"), RootPublicKeyHex());
    EXPECT_EQ(QXCValidateFile(file.c_str()), QXC_OK);

    char coInfo[200] = {};
    // The size passed is one less than the array, since the closing NUL is written at that index.
    ASSERT_EQ(QXCGetCoInfo(file.c_str(), coInfo, sizeof coInfo - 1), QXC_OK);
    EXPECT_EQ(std::string(coInfo), RootCoInfo());

    QXCUnloadKeys();
    EXPECT_FALSE(FileExists(TmpDir() + "\\QXCActPubQX.tmp"));
}

TEST_F(Signing, CertificateWithTheRootCoInfoReplacesTheBuiltInKey)
{
    QXC_REQUIRE_TEST_ROOT_SIGNER();
    // The directory's certificate carries the root CoInfo with Alice's key.
    const std::string aliceKey = alice_.certificate.substr(41, 276);
    const std::string dir = Path("rootdir");
    MakeDir(dir);
    // Same CoInfo as the built-in signer, but another key, so the two compete for one name.
    WriteFile(dir + "\\root.percert", Certificate(aliceKey, RootCoInfo(), 1));

    WriteFile(Path("root.cert"), Certificate(RootPublicKeyHex(), RootCoInfo(), 1));
    WriteFile(Path("byroot.bin"), Content(100));
    ASSERT_EQ(QXCSignFile(Path("byroot.bin").c_str(), RootPrivateKeyPath().c_str(), Path("root.cert").c_str(), 0),
              QXC_OK);
    WriteFile(Path("byalice.bin"), Content(100));
    // This file carries the root certificate but is signed with Alice's key, so it can pass only
    // if the store's key is used and not the one in the file.
    ASSERT_EQ(QXCSignFile(Path("byalice.bin").c_str(), alice_.privateKeyPath.c_str(), Path("root.cert").c_str(), 0),
              QXC_OK);

    ASSERT_EQ(QXCLoadKeys(dir.c_str()), QXC_OK);
    // The file would exist if the built-in key had been loaded beside the one from the directory.
    EXPECT_FALSE(FileExists(TmpDir() + "\\QXCActPubQX.tmp"));
    // A real root signature fails now, because the key held under the root CoInfo is Alice's.
    EXPECT_EQ(QXCValidateFile(Path("byroot.bin").c_str()), QXC_SIGNATURE_INVALID);
    EXPECT_EQ(QXCValidateFile(Path("byalice.bin").c_str()), QXC_OK);
}

// Trust rests on the key bytes read when the entry was added, not on the
// temporary key file that anyone may overwrite later.
TEST_F(Signing, OverwrittenTemporaryKeyFileChangesNothing)
{
    ASSERT_EQ(QXCAddPubFile(keys_.c_str(), "alice.percert"), QXC_OK);
    const auto tempFiles = FilesIn(TmpDir(), "alice.percert*");
    // The set must hold one name before begin() is read below.
    ASSERT_EQ(tempFiles.size(), 1u);
    const std::string tempKey = TmpDir() + "\\" + *tempFiles.begin();
    EXPECT_EQ(ReadFile(tempKey), alice_.certificate.substr(41, 276));

    ASSERT_EQ(QXCGenerateQXKeyPair(Path("m.priv").c_str(), Path("m.pub").c_str()), QXC_OK);
    WriteFile(tempKey, ReadFile(Path("m.pub")));
    WriteFile(Path("forged.bin"), Content(100));
    // Signed with the new key but carrying Alice's certificate, so validation looks up Alice's
    // entry. It would pass if the key were read again from the overwritten file.
    ASSERT_EQ(QXCSignFile(Path("forged.bin").c_str(), Path("m.priv").c_str(), alice_.certificatePath.c_str(), 0),
              QXC_OK);
    SignedFile("genuine.bin", Content(100), alice_);
    EXPECT_EQ(QXCValidateFile(Path("forged.bin").c_str()), QXC_SIGNATURE_INVALID);
    // Shows that the entry still works with its own key and that forged.bin was not refused for
    // lack of a signer.
    EXPECT_EQ(QXCValidateFile(Path("genuine.bin").c_str()), QXC_OK);
}

TEST_F(Signing, LoadingRevokingAndUnloadingTheStore)
{
    const SignerFiles bob = NewSigner("bob", kBobCoInfo, keys_);
    // The same certificate with just its 30-byte magic changed, so the version text is the one
    // reason for refusal.
    WriteFile(keys_ + "\\bad.percert", Magic("QXPERDC_VER:0.9") + alice_.certificate.substr(30));
    SignedFile("a.bin", Content(90), alice_);
    SignedFile("b.bin", Content(90), bob);

    // One bad certificate does not stop the others; its code is the result.
    EXPECT_EQ(QXCLoadKeys(keys_.c_str()), QXC_NOT_A_CERTIFICATE);
    EXPECT_EQ(QXCValidateFile(Path("a.bin").c_str()), QXC_OK);
    EXPECT_EQ(QXCValidateFile(Path("b.bin").c_str()), QXC_OK);
    // The bad certificate does not keep the built-in root key from being loaded either.
    EXPECT_EQ(ReadFile(TmpDir() + "\\QXCActPubQX.tmp"), RootPublicKeyHex());

    // Loading again holds every certificate twice.
    EXPECT_EQ(QXCLoadKeys(keys_.c_str()), QXC_NOT_A_CERTIFICATE);
    const auto twice = FilesIn(TmpDir(), "alice.percert*");
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(FilesIn(TmpDir(), "bob.percert*").size(), 2u);

    // A revocation removes the newer copy only.
    const std::string revoking = Path("revoking");
    MakeDir(revoking);
    MakeDir(revoking + "\\revoked");
    // The file name differs from alice.percert on purpose: a revocation goes by the certificate,
    // not by its name.
    WriteFile(revoking + "\\revoked\\x.percert", alice_.certificate);
    EXPECT_EQ(QXCLoadKeys(revoking.c_str()), QXC_OK);
    const auto once = FilesIn(TmpDir(), "alice.percert*");
    ASSERT_EQ(once.size(), 1u);
    // "alice.percert" has 13 characters and the store's number follows it. The numbers are
    // compared as integers, because the set sorts names as text and would put 10 before 9.
    auto suffix = [](const std::string& name) { return std::atoi(name.substr(13).c_str()); };
    const int older = std::min(suffix(*twice.begin()), suffix(*twice.rbegin()));
    // The copy that stays is the one with the lower number, the first one loaded.
    EXPECT_EQ(suffix(*once.begin()), older);

    // Unloading deletes every temporary key file; the counter goes on.
    EXPECT_EQ(QXCUnloadKeys(), QXC_OK);
    EXPECT_TRUE(FilesIn(TmpDir(), "*.percert*").empty());
    EXPECT_FALSE(FileExists(TmpDir() + "\\QXCActPubQX.tmp"));
    ASSERT_EQ(QXCAddPubFile(keys_.c_str(), "alice.percert"), QXC_OK);
    const auto after = FilesIn(TmpDir(), "alice.percert*");
    ASSERT_EQ(after.size(), 1u);
    // The new number lies above both earlier ones, so it shows that unloading does not start the
    // count again.
    EXPECT_GT(suffix(*after.begin()), std::max(suffix(*twice.begin()), suffix(*twice.rbegin())));
    EXPECT_EQ(QXCLoadKeys(nullptr), QXC_BAD_ARGUMENT);
}

TEST_F(Signing, InstallingTheCertificateOfASignedFile)
{
    // The certificate goes to a directory that is not loaded, so the signed file is the one way
    // for it to reach the store.
    const SignerFiles bob = NewSigner("bob", kBobCoInfo, Path("elsewhere"));
    SignedFile("b.bin", Content(150), bob);
    const std::string target = Path("installed");
    MakeDir(target);
    EXPECT_EQ(QXCValidateFile(Path("b.bin").c_str()), QXC_UNKNOWN_SIGNER);
    EXPECT_EQ(QXCInstallDCFromSignedFile(Path("b.bin").c_str(), target.c_str(), "bob.percert"), QXC_OK);
    EXPECT_EQ(ReadFile(target + "\\bob.percert"), bob.certificate);
    // No separate QXCAddPubFile is needed: installing writes the certificate and also adds it to
    // the store.
    EXPECT_EQ(QXCValidateFile(Path("b.bin").c_str()), QXC_OK);

    WriteFile(Path("plain.bin"), Content(150));
    // A file without a trailer has no certificate to write, so the one to be added does not exist
    // and the call reports a failed open.
    EXPECT_EQ(QXCInstallDCFromSignedFile(Path("plain.bin").c_str(), target.c_str(), "none.percert"), QXC_OPEN_FAILED);
    EXPECT_FALSE(FileExists(target + "\\none.percert"));
    // An older certificate of that name is added as it stands.
    WriteFile(target + "\\old.percert", alice_.certificate);
    EXPECT_EQ(QXCInstallDCFromSignedFile(Path("plain.bin").c_str(), target.c_str(), "old.percert"), QXC_OK);
    EXPECT_EQ(QXCInstallDCFromSignedFile(nullptr, target.c_str(), "x"), QXC_BAD_ARGUMENT);
    EXPECT_EQ(QXCInstallDCFromSignedFile(Path("b.bin").c_str(), target.c_str(), ""), QXC_BAD_ARGUMENT);
}

TEST_F(Signing, GetCoInfoCopiesLikeStrncpyAndEndsAtSize)
{
    const std::string coInfo = "Abcdef";
    const SignerFiles six = NewSigner("six", coInfo, keys_);
    SignedFile("s.bin", Content(50), six);
    const std::string path = Path("s.bin");

    char buffer[16];
    // The filler shows which bytes the call wrote.
    std::fill(std::begin(buffer), std::end(buffer), '#');
    ASSERT_EQ(QXCGetCoInfo(path.c_str(), buffer, 4), QXC_OK);
    // With size 4 the call writes four characters and a NUL at index 4, five bytes in all. The
    // buffer must therefore be one byte larger than the size passed.
    EXPECT_EQ(std::string(buffer, 6), std::string("Abcd\0#", 6));

    std::fill(std::begin(buffer), std::end(buffer), '#');
    ASSERT_EQ(QXCGetCoInfo(path.c_str(), buffer, 10), QXC_OK);
    // With size 10 the six characters are followed by four NULs up to the size and one more at
    // index 10; the byte at 11 is untouched.
    EXPECT_EQ(std::string(buffer, 12), std::string("Abcdef\0\0\0\0\0#", 12));

    WriteFile(Path("plain.bin"), Content(500));
    EXPECT_EQ(QXCGetCoInfo(Path("plain.bin").c_str(), buffer, 10), QXC_NO_TRAILER);
    const std::string older = Content(400) + std::string("SIGNED\0", 7);
    WriteFile(Path("older.bin"), older + Dec(static_cast<int32_t>(older.size())));
    // An older trailer is recognized as one, but yields no CoInfo, so its code differs from that
    // of a file with no trailer.
    EXPECT_EQ(QXCGetCoInfo(Path("older.bin").c_str(), buffer, 10), QXC_BAD_TRAILER);
    EXPECT_EQ(QXCGetCoInfo(Path("missing.bin").c_str(), buffer, 10), QXC_BAD_ARGUMENT);
    EXPECT_EQ(QXCGetCoInfo("", buffer, 10), QXC_BAD_ARGUMENT);
    EXPECT_EQ(QXCGetCoInfo(path.c_str(), nullptr, 10), QXC_BAD_ARGUMENT);
    EXPECT_EQ(QXCValidateFile(nullptr), QXC_BAD_ARGUMENT);
    EXPECT_EQ(QXCValidateFile(Path("missing.bin").c_str()), QXC_BAD_ARGUMENT);
}

// Malformed trailers: every length is checked against the bytes present,
// and each file gives its code.
TEST_F(Signing, MalformedTrailersGiveTheirCodes)
{
    // With the signer known, a row that gets past the layout checks goes on to the signature.
    ASSERT_EQ(QXCAddPubFile(keys_.c_str(), "alice.percert"), QXC_OK);
    const std::string content = Content(700);
    const std::string good = SignedFile("good.bin", content, alice_);
    const size_t F = good.size(), S = content.size();
    // All offsets count from the content's end: the certificate follows 41 bytes of magic and
    // length, its key length follows its own magic, and the CoInfo length follows the 276 key
    // digits.
    const size_t certAt = S + 41, keyLengthAt = certAt + 30, coInfoLengthAt = keyLengthAt + 11 + 276;
    // Overwrites bytes in place, so the file keeps its length and the other offsets stay valid.
    // Text shorter than the field leaves the rest of the field as it was.
    auto with = [&](size_t offset, const std::string& bytes) {
        std::string file = good;
        file.replace(offset, bytes.size(), bytes);
        return file;
    };
    std::string noNul = good;
    // Hits the NUL that ends the CoInfo while its length stays the same.
    noNul[coInfoLengthAt + 11 + kAliceCoInfo.size()] = 'x';
    const std::string olderBody = Content(600) + std::string("SIGNED\0", 7);
    // The body is 607 bytes and the number says 407, so this trailer starts at offset 200.
    const std::string olderBig = olderBody + Dec(static_cast<int32_t>(olderBody.size() - 200));
    std::string olderWithMagic = olderBig;
    // Puts the current magic where the older trailer starts, so validation gets past the magic
    // check and ends at an unknown signer.
    olderWithMagic.replace(200, 30, Magic("QXPERSIGNATURE_VER:1.0"));

    struct Case {
        const char* what;
        std::string file;
        QXCErr validate, coInfo;
    };
    // Counted from the end, the total length is at 11, the marker at 18 and the signature length
    // at 285. The two results differ where a fault lies outside what QXCGetCoInfo needs: it still
    // answers with a damaged signature length or trailer magic. A signature length of 254 fits the
    // bytes present, so that row fails as a signature and not as a read.
    const Case cases[] = {
        {"good", good, QXC_OK, QXC_OK},
        {"last byte missing", good.substr(0, F - 1), QXC_NO_TRAILER, QXC_NO_TRAILER},
        {"total length beyond the file", with(F - 11, Dec(static_cast<int32_t>(F + 1))), QXC_NO_TRAILER, QXC_NO_TRAILER},
        {"total length huge", with(F - 11, "99999999999"), QXC_NO_TRAILER, QXC_NO_TRAILER},
        {"total length below the minimum", with(F - 11, Dec(80)), QXC_NO_TRAILER, QXC_NO_TRAILER},
        {"total length negative", with(F - 11, Dec(-400)), QXC_NO_TRAILER, QXC_NO_TRAILER},
        {"total length not a number", with(F - 11, "xyz"), QXC_NO_TRAILER, QXC_NO_TRAILER},
        {"end marker", with(F - 18, "QXSIGM"), QXC_NO_TRAILER, QXC_NO_TRAILER},
        {"certificate length negative", with(S + 30, Dec(-1)), QXC_NO_TRAILER, QXC_NO_TRAILER},
        {"certificate length beyond the file", with(S + 30, Dec(static_cast<int32_t>(F))), QXC_NO_TRAILER,
         QXC_NO_TRAILER},
        {"key length negative", with(keyLengthAt, Dec(-276)), QXC_NO_TRAILER, QXC_NO_TRAILER},
        {"key length huge", with(keyLengthAt, Dec(2147483647)), QXC_NO_TRAILER, QXC_NO_TRAILER},
        {"CoInfo length negative", with(coInfoLengthAt, Dec(-2)), QXC_NO_TRAILER, QXC_NO_TRAILER},
        {"CoInfo length beyond the certificate", with(coInfoLengthAt, Dec(5000)), QXC_NO_TRAILER, QXC_NO_TRAILER},
        {"CoInfo without NUL", noNul, QXC_NO_TRAILER, QXC_NO_TRAILER},
        {"signature length negative", with(F - 285, Dec(-256)), QXC_SIGNATURE_READ, QXC_OK},
        {"signature length beyond the file", with(F - 285, Dec(300)), QXC_SIGNATURE_READ, QXC_OK},
        {"signature length short", with(F - 285, Dec(254)), QXC_SIGNATURE_INVALID, QXC_OK},
        {"trailer magic", with(S, "QXPERSIGNATURE_VER:2.0"), QXC_BAD_TRAILER, QXC_OK},
        {"tiny file", "QXSIGN", QXC_NO_TRAILER, QXC_NO_TRAILER},
        {"only end fields", good.substr(F - 18), QXC_NO_TRAILER, QXC_NO_TRAILER},
        {"older kind, short file", std::string("abc") + std::string("SIGNED\0", 7) + Dec(10), QXC_SIGNED_PART_READ,
         QXC_BAD_TRAILER},
        {"older kind", olderBig, QXC_BAD_TRAILER, QXC_BAD_TRAILER},
        {"older kind with a matching magic", olderWithMagic, QXC_UNKNOWN_SIGNER, QXC_BAD_TRAILER},
        {"older kind longer than the file", olderBody + Dec(static_cast<int32_t>(olderBody.size() + 1)), QXC_NO_TRAILER,
         QXC_NO_TRAILER},
    };
    char buffer[200];
    for (const Case& c : cases) {
        const std::string path = Path("m.bin");
        WriteFile(path, c.file);
        // All rows share one path, and many have the size of the good file, which the first row
        // leaves remembered. The index in the table gives each its own time, one second apart, so
        // no row is answered from memory.
        SetLastWrite(path, LastWrite(Path("good.bin")) + 10000000 * (&c - cases + 1));
        EXPECT_EQ(QXCValidateFile(path.c_str()), c.validate) << c.what;
        EXPECT_EQ(QXCGetCoInfo(path.c_str(), buffer, sizeof buffer - 1), c.coInfo) << c.what;
        if (c.coInfo == QXC_OK) {
            // The buffer is not cleared between rows, so it is compared only after a success.
            EXPECT_EQ(std::string(buffer), kAliceCoInfo) << c.what;
        }
    }
}

// Files for the independent verifier (a CTest step that runs after this one).
TEST_F(Signing, WritesFilesForAnIndependentVerifier)
{
    const std::string out = zwtest::ExeDir() + "\\qxc-interop";
    // Removes the files of an earlier run, so that the verifier cannot pick up old ones.
    RemoveTree(out);
    MakeDir(out);
    // Signing happens in the work directory, and the finished bytes are copied out.
    WriteFile(out + "\\signed.bin", SignedFile("i.bin", Content(5000), alice_, 12345));
    WriteFile(out + "\\alice.percert", alice_.certificate);
    ASSERT_EQ(QXCGenerateQXKeyPair((out + "\\pair.priv").c_str(), (out + "\\pair.pub").c_str()), QXC_OK);
    // Returns without a skip: the files written so far are complete, and just the root-signed one
    // needs the test root's private key.
    if (!BuiltWithTestRootSigner())
        return;
    WriteFile(out + "\\byroot.bin", Content(100));
    WriteFile(Path("root.cert"), Certificate(RootPublicKeyHex(), RootCoInfo(), 1));
    ASSERT_EQ(QXCSignFile((out + "\\byroot.bin").c_str(), RootPrivateKeyPath().c_str(), Path("root.cert").c_str(), 0),
              QXC_OK);
}

ZW_SCENARIO(store_with_temporary_key_files)
{
    // Run in the caller's work directory; ends with the store filled.
    ZW_REQUIRE(QXCSetTmpDir("tmp") == QXC_OK);
    ZW_REQUIRE(QXCLoadKeys("keys") == QXC_OK);
    WIN32_FIND_DATAA data;
    // Proves that the temporary files exist while the store is filled; otherwise finding none
    // afterwards would show nothing.
    HANDLE find = FindFirstFileA("tmp\\alice.percert*", &data);
    ZW_REQUIRE(find != INVALID_HANDLE_VALUE);
    FindClose(find);
    ZW_REQUIRE(GetFileAttributesA("tmp\\QXCActPubQX.tmp") != INVALID_FILE_ATTRIBUTES);
    // Returns without QXCUnloadKeys, so that removing the files is left to the library as the
    // process ends.
    return 0;
}

TEST_F(Signing, TemporaryKeyFilesGoWhenTheLibraryIsUnloaded)
{
    CurrentDirectory inWorkDir(dir_);
    EXPECT_EQ(zwtest::RunScenario("store_with_temporary_key_files"), 0);
    // This process has not filled its own store in this test, so files found here would be left
    // from the scenario.
    EXPECT_TRUE(FilesIn(TmpDir(), "*.percert*").empty());
    EXPECT_FALSE(FileExists(TmpDir() + "\\QXCActPubQX.tmp"));
}
