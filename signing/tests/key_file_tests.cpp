// The temporary directory, the exported path list, key pairs, personal
// certificates and personal private key files.
#include "qxc_test_support.h"

#include "zwtest.h"

#include <gmock/gmock.h>

#include <cctype>
#include <ctime>

using namespace qxctest;

namespace {

// Empty text is refused, because ReadFile gives an empty string for a missing file and that must
// not pass as hex. The cast is needed since isdigit is undefined for negative char values.
bool IsUpperHex(const std::string& text)
{
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'F'))
            return false;
    return !text.empty();
}

} // namespace

ZW_SCENARIO(tmp_dir_starts_as_current_directory)
{
    ZW_REQUIRE(std::string(QXCGetTmpDir()) == ".\\");
    return 0;
}

TEST(TmpDir, StartsAsTheCurrentDirectory)
{
    // The directory is state of the whole process and other tests change it, as QxcTest::SetUp
    // does, so the starting value is checked in a process of its own.
    EXPECT_EQ(zwtest::RunScenario("tmp_dir_starts_as_current_directory"), 0);
}

TEST(TmpDir, SetAppendsOneBackslashAndRefusesWhatDoesNotFit)
{
    struct Case {
        std::string input;
        QXCErr result;
        std::string stored;
    };
    const std::string fits(254, 'a'), full(255, 'b'), tooLong(256, 'c');
    // The rows run in order, and a refused input must leave the value stored by the row before.
    // The limit is 255 characters with the closing backslash: 254 letters plus the added one fit,
    // 254 letters with their own backslash fit unchanged, and 255 letters would become 256.
    const Case cases[] = {
        {"C:\\Temp", QXC_OK, "C:\\Temp\\"},
        {"C:\\Temp\\", QXC_OK, "C:\\Temp\\"},
        {"", QXC_BAD_ARGUMENT, "C:\\Temp\\"},
        {fits, QXC_OK, fits + "\\"},
        {full.substr(0, 254) + "\\", QXC_OK, full.substr(0, 254) + "\\"},
        {full, QXC_BAD_ARGUMENT, full.substr(0, 254) + "\\"},
        {tooLong + "\\", QXC_BAD_ARGUMENT, full.substr(0, 254) + "\\"},
    };
    ASSERT_EQ(QXCSetTmpDir("C:\\Temp"), QXC_OK);
    for (const Case& c : cases) {
        EXPECT_EQ(QXCSetTmpDir(c.input.c_str()), c.result) << c.input.size();
        EXPECT_EQ(std::string(QXCGetTmpDir()), c.stored) << c.input.size();
    }
    EXPECT_EQ(QXCSetTmpDir(nullptr), QXC_BAD_ARGUMENT);
    EXPECT_EQ(std::string(QXCGetTmpDir()), full.substr(0, 254) + "\\");
    // Puts the starting value back, since the setting outlives this test.
    EXPECT_EQ(QXCSetTmpDir(".\\"), QXC_OK);
}

TEST(PathInfoListExport, KeepsDuplicatesAndComparesCase)
{
    PathInfoList list;
    EXPECT_FALSE(list.contains("a.vi"));
    EXPECT_TRUE(list.add("a.vi", PathInfoList::INFO_VALIDATED));
    EXPECT_TRUE(list.add("a.vi", PathInfoList::INFO_VALIDATED));
    EXPECT_TRUE(list.add("b.vi", PathInfoList::INFO_NONE));
    EXPECT_FALSE(list.contains("A.VI"));
    EXPECT_TRUE(list.remove("a.vi"));
    // Two copies were added, so one remove leaves the path in the list; it takes the second remove
    // to make contains false.
    EXPECT_TRUE(list.contains("a.vi"));
    EXPECT_TRUE(list.remove("a.vi"));
    EXPECT_FALSE(list.contains("a.vi"));
    EXPECT_FALSE(list.remove("a.vi"));
    EXPECT_FALSE(list.add(nullptr, PathInfoList::INFO_NONE));
    // b.vi is still in the list here, so the 0 is not a count of the entries that clear took out.
    EXPECT_EQ(list.clear(), 0);
    EXPECT_FALSE(list.contains("b.vi"));
}

class KeyFiles : public QxcTest {};

TEST_F(KeyFiles, KeyPairIsUpperCaseHexOfPkcs1Keys)
{
    const std::string priv = Path("k.priv"), pub = Path("k.pub");
    ASSERT_EQ(QXCGenerateQXKeyPair(priv.c_str(), pub.c_str()), QXC_OK);
    const std::string publicKey = ReadFile(pub), privateKey = ReadFile(priv);
    // The DER key is 138 bytes: 3 for the SEQUENCE header, 3 for the INTEGER header, 129 for the
    // modulus and 3 for the exponent. Two hex digits per byte make 276.
    EXPECT_EQ(publicKey.size(), 276u);
    EXPECT_TRUE(IsUpperHex(publicKey));
    // SEQUENCE of 135 bytes, INTEGER of 129 bytes (a zero, 128 modulus bytes), INTEGER 17.
    EXPECT_EQ(publicKey.substr(0, 14), "30818702818100");
    // The last three bytes, digits 270 to 275: tag 02, length 01, value 0x11, which is 17.
    EXPECT_EQ(publicKey.substr(270), "020111");
    EXPECT_TRUE(IsUpperHex(privateKey));
    EXPECT_EQ(privateKey.substr(0, 4), "3082"); // a SEQUENCE longer than 255 bytes
    // Digits 0 to 3 are the tag and the length form and 4 to 7 the two length bytes, so the first
    // INTEGER starts at digit 8.
    EXPECT_EQ(privateKey.substr(8, 6), "020100"); // version 0

    // Two pairs differ.
    ASSERT_EQ(QXCGenerateQXKeyPair(priv.c_str(), Path("k2.pub").c_str()), QXC_OK);
    EXPECT_NE(ReadFile(Path("k2.pub")), publicKey);
}

TEST_F(KeyFiles, KeyPairRefusesMissingPathsAndUncreatableFiles)
{
    const std::string ok = Path("x.pub");
    EXPECT_EQ(QXCGenerateQXKeyPair(nullptr, ok.c_str()), QXC_BAD_ARGUMENT);
    EXPECT_EQ(QXCGenerateQXKeyPair(ok.c_str(), ""), QXC_BAD_ARGUMENT);
    // A file that cannot be created gives the same code as a missing argument.
    EXPECT_EQ(QXCGenerateQXKeyPair(Path("no\\such\\dir.priv").c_str(), ok.c_str()), QXC_BAD_ARGUMENT);
}

TEST_F(KeyFiles, PersonalPrivateKeyFileHoldsKeyAndCertificate)
{
    const std::string ppk = Path("me.ppk");
    // The clock is read on both sides of the call, so that the time in the certificate can be
    // checked against a range and not an exact second.
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(QXCGeneratePersonalPrivateKey(ppk.c_str(), "X"), QXC_OK);
    const std::time_t after = std::time(nullptr);
    const std::string file = ReadFile(ppk);

    // 41 is the 30-byte magic plus the 11-byte key length. Stopping here keeps the substr calls
    // below within the file.
    ASSERT_GT(file.size(), 41u);
    EXPECT_EQ(file.substr(0, 30), Magic("QXPERPRIVATEKEY_VER:1.0"));
    const int k = std::atoi(file.substr(30, 11).c_str());
    // The key length varies from key to key, so the offsets below are built on k. Text that is no
    // number would give 0 and stop here.
    ASSERT_GT(k, 1000);
    EXPECT_EQ(file.substr(30, 11), Dec(k));
    EXPECT_TRUE(IsUpperHex(file.substr(41, k)));
    // The whole file is magic and key length (41), the key (k), the certificate length (11) and
    // the certificate (352), with nothing after it.
    ASSERT_EQ(file.size(), 41u + k + 11 + 352);
    EXPECT_EQ(file.substr(41 + k, 11), Dec(352));

    // A certificate for a one-character CoInfo is 352 bytes.
    const std::string certificate = file.substr(52 + k);
    EXPECT_EQ(certificate.substr(0, 30), Magic("QXPERDC_VER:1.0"));
    // Numbers are stored as text ended by a NUL and padded with spaces to 11 bytes. Here the
    // literal is spelled out, which also checks the Dec helper.
    EXPECT_EQ(certificate.substr(30, 11), std::string("276\0       ", 11));
    EXPECT_TRUE(IsUpperHex(certificate.substr(41, 276)));
    // The CoInfo length counts the closing NUL, so "X" is stored as 2. The field starts at 317,
    // which is 41 plus the 276 digits of the key.
    EXPECT_EQ(certificate.substr(317, 11 + 2), Dec(2) + std::string("X\0", 2));
    // The time is itself an 11-byte number in a counted field: its length is at 330 and its digits
    // start at 341, and 341 + 11 gives the 352 bytes.
    EXPECT_EQ(certificate.substr(330, 11), Dec(11));
    const long time = std::atol(certificate.substr(341, 11).c_str());
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);

    // No working file stays behind, and no private key lies in one.
    EXPECT_FALSE(FileExists(Path("me.tmpperprkey")));
    EXPECT_FALSE(FileExists(Path("me.tmppercert")));

    const std::string priv = Path("me.key"), cert = Path("me.percert");
    ASSERT_EQ(QXCDecomposePerPrivateFile(ppk.c_str(), priv.c_str(), cert.c_str()), QXC_OK);
    // Splitting copies both parts byte for byte, so each output equals its slice of the file.
    EXPECT_EQ(ReadFile(priv), file.substr(41, k));
    EXPECT_EQ(ReadFile(cert), certificate);
}

TEST_F(KeyFiles, PersonalPrivateKeyRefusesBadArguments)
{
    EXPECT_EQ(QXCGeneratePersonalPrivateKey(nullptr, "X"), QXC_BAD_ARGUMENT);
    EXPECT_EQ(QXCGeneratePersonalPrivateKey(Path("a.ppk").c_str(), ""), QXC_BAD_ARGUMENT);
    EXPECT_EQ(QXCGeneratePersonalPrivateKey(Path("a.ppk").c_str(), nullptr), QXC_BAD_ARGUMENT);
    // The output path needs a "."; the work directory's name has one.
    MakeDir(Path("plain"));
    EXPECT_EQ(QXCGeneratePersonalPrivateKey("nodotpath", "X"), QXC_BAD_ARGUMENT);
    // The name is relative, so a file made by mistake would lie in the process's current directory
    // and not in the test's work directory.
    EXPECT_FALSE(FileExists("nodotpath"));
    EXPECT_EQ(QXCGeneratePersonalPrivateKey(std::string(300, 'p').append(".ppk").c_str(), "X"), QXC_BAD_ARGUMENT);
}

// Each malformed personal private key file gives its code; the outputs keep
// what was written before the failure.
TEST_F(KeyFiles, DecomposeReportsEachMalformedPart)
{
    // The key and certificate contents are filler. Splitting goes by magics and lengths, so no
    // real key is needed.
    const std::string key(600, 'A');
    const std::string certificate = Certificate(std::string(276, 'B'), "Co", 5);
    const std::string good = Magic("QXPERPRIVATEKEY_VER:1.0") + Field(key) + Field(certificate);
    struct Case {
        const char* what;
        std::string file;
        QXCErr result;
        std::string keyOut, certificateOut;
    };
    // In the good file the key length is at 30, the key at 41, the certificate length at 641 and
    // the certificate at 652. The cut at 645 therefore leaves 4 of the 11 bytes of the certificate
    // length. Rows that fail from that point on expect the key output filled, since the key is
    // written before the certificate is read.
    const Case cases[] = {
        {"good", good, QXC_OK, key, certificate},
        {"certificate, not ppk", certificate, QXC_NOT_A_PPK, "", ""},
        {"empty", "", QXC_PPK_MAGIC_READ, "", ""},
        {"short magic", good.substr(0, 29), QXC_PPK_MAGIC_READ, "", ""},
        {"no key length", good.substr(0, 35), QXC_PRIVATE_KEY_LENGTH_READ, "", ""},
        {"negative key length", Magic("QXPERPRIVATEKEY_VER:1.0") + Dec(-5) + key, QXC_PRIVATE_KEY_LENGTH_READ, "", ""},
        {"key beyond the file", Magic("QXPERPRIVATEKEY_VER:1.0") + Dec(2000000000) + key, QXC_PRIVATE_KEY_READ, "", ""},
        {"no certificate length", good.substr(0, 41 + 600 + 4), QXC_LENGTH_READ, key, ""},
        {"certificate beyond the file", good.substr(0, good.size() - 1), QXC_CONTENT_READ, key, ""},
        {"negative certificate length", Magic("QXPERPRIVATEKEY_VER:1.0") + Field(key) + Dec(-1) + certificate,
         QXC_LENGTH_READ, key, ""},
        {"certificate magic", Magic("QXPERPRIVATEKEY_VER:1.0") + Field(key) + Field("QXPERDC_VER:1.1" + certificate.substr(15)),
         QXC_NOT_A_CERTIFICATE, key, ""},
    };
    const std::string in = Path("in.ppk"), keyOut = Path("out.key"), certOut = Path("out.percert");
    for (const Case& c : cases) {
        WriteFile(in, c.file);
        // With old content in both outputs, an empty result shows that the file was truncated,
        // even by a call that failed, and not just left alone.
        WriteFile(keyOut, "old");
        WriteFile(certOut, "old");
        EXPECT_EQ(QXCDecomposePerPrivateFile(in.c_str(), keyOut.c_str(), certOut.c_str()), c.result) << c.what;
        EXPECT_EQ(ReadFile(keyOut), c.keyOut) << c.what;
        EXPECT_EQ(ReadFile(certOut), c.certificateOut) << c.what;
    }
    EXPECT_EQ(QXCDecomposePerPrivateFile(Path("missing.ppk").c_str(), keyOut.c_str(), certOut.c_str()),
              QXC_BAD_ARGUMENT);
    // The loop left its last malformed input in place. A good one is needed so that the failure
    // comes from the output path.
    WriteFile(in, good);
    EXPECT_EQ(QXCDecomposePerPrivateFile(in.c_str(), Path("no\\dir.key").c_str(), certOut.c_str()),
              QXC_PRIVATE_KEY_WRITE);
}

// Certificates added to the key store: each malformed one gives its code.
TEST_F(KeyFiles, AddPubFileReportsEachMalformedCertificate)
{
    // Not a real key: adding a certificate checks its layout and the key's length, and the good
    // row passes with these digits.
    const std::string key(276, 'C');
    const std::string magic = Magic("QXPERDC_VER:1.0");
    struct Case {
        const char* what;
        std::string file;
        QXCErr result;
    };
    // Key lengths above 276 are accepted, while 275 is refused although all of its bytes are
    // there. Numbers may have leading blanks, as in "  276". A CoInfo must end with a NUL inside
    // its counted bytes, so "Co" counted as 2 fails and "Co" with its NUL counted as 3 passes.
    const Case cases[] = {
        {"good", Certificate(key, "Co", 9), QXC_OK},
        {"longer key field", Certificate(key + "00", "Co", 9), QXC_OK},
        {"counts with leading spaces", magic + std::string("  276\0     ", 11) + key +
                                           std::string(" \t3\0       ", 11) + std::string("Co\0", 3) + Field(Dec(9)),
         QXC_OK},
        {"empty", "", QXC_CERT_MAGIC_READ},
        {"wrong magic", Magic("QXPERDC_VER:2.0") + Field(key) + Field(std::string("Co\0", 3)) + Field(Dec(9)),
         QXC_NOT_A_CERTIFICATE},
        {"private key file", Magic("QXPERPRIVATEKEY_VER:1.0") + Field(key), QXC_NOT_A_CERTIFICATE},
        {"key shorter than 276", Certificate(key.substr(0, 275), "Co", 9), QXC_PUBLIC_KEY_READ},
        {"negative key length", magic + Dec(-276) + key, QXC_PUBLIC_KEY_READ},
        {"key beyond the file", magic + Dec(276) + key.substr(0, 100), QXC_PUBLIC_KEY_READ},
        {"no CoInfo", magic + Field(key), QXC_COINFO_READ},
        {"negative CoInfo length", magic + Field(key) + Dec(-3) + "Co", QXC_COINFO_READ},
        {"CoInfo beyond the file", magic + Field(key) + Dec(50) + "Co", QXC_COINFO_READ},
        {"CoInfo without NUL", magic + Field(key) + Field("Co") + Field(Dec(9)), QXC_COINFO_READ},
        {"no time", magic + Field(key) + Field(std::string("Co\0", 3)), QXC_VALUE_READ},
        {"time beyond the file", magic + Field(key) + Field(std::string("Co\0", 3)) + Dec(11) + "12", QXC_VALUE_READ},
    };
    const std::string keys = Path("keys");
    MakeDir(keys);
    for (const Case& c : cases) {
        // The same name is used for each row, so the code comes from the content alone. Accepted
        // rows stay in the key store until TearDown empties it.
        WriteFile(keys + "\\c.percert", c.file);
        EXPECT_EQ(QXCAddPubFile(keys.c_str(), "c.percert"), c.result) << c.what;
    }
    // A missing certificate has a code of its own here, while QXCDecomposePerPrivateFile answers a
    // missing input with QXC_BAD_ARGUMENT.
    EXPECT_EQ(QXCAddPubFile(keys.c_str(), "missing.percert"), QXC_OPEN_FAILED);
    EXPECT_EQ(QXCAddPubFile(keys.c_str(), ""), QXC_BAD_ARGUMENT);
    EXPECT_EQ(QXCAddPubFile(nullptr, "c.percert"), QXC_BAD_ARGUMENT);
    EXPECT_EQ(QXCAddPubFile(keys.c_str(), std::string(300, 'n').c_str()), QXC_BAD_ARGUMENT);
}
