// Personal certificates and personal private key files, as the key store,
// the certificate installation and QXCDecomposePerPrivateFile read them.
//
// Precondition (the callers'): the bytes are a whole file as read from
// disk. The fuzz input is such a file; a second certificate is built from
// parts taken from the input and read back.
//
// Invariants: every field handed out lies inside the file; a public key is
// the content of the field behind the magic and at least 276 bytes long; a
// CoInfo holds no NUL; a certificate part of a private key file starts with
// the certificate magic; a certificate that the library builds reads back
// the key, CoInfo and time that it was built from.
#include "certificate_format.h"
#include "fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>

using namespace qxc;

namespace {

void ReadAsCertificate(Bytes file)
{
    Bytes key;
    if (ReadCertificatePublicKey(file, key) == QXC_OK) {
        FUZZ_CHECK(LiesInside(key, file) && key.size() >= static_cast<size_t>(kPublicKeyHexLength));
        FUZZ_CHECK(key.data() == file.data() + kMagicSize + kDecimalSize);
    }
    std::string coInfo = "left over";
    if (ReadCertificateCoInfo(file, coInfo) == QXC_OK) {
        FUZZ_CHECK(coInfo.find('\0') == std::string::npos && coInfo.size() < file.size());
    } else {
        FUZZ_CHECK(coInfo.empty());
    }
    int32_t time = 0;
    ReadCertificateTime(file, time);
}

void ReadAsPrivateKeyFile(Bytes file)
{
    FieldReader reader(file);
    Bytes key, certificate;
    if (ReadPrivateKeyPart(reader, key) != QXC_OK)
        return;
    FUZZ_CHECK(LiesInside(key, file) && reader.Position() == kMagicSize + kDecimalSize + key.size());
    if (ReadCertificatePart(reader, certificate) == QXC_OK) {
        FUZZ_CHECK(LiesInside(certificate, file) && MagicMatches(certificate, kCertificateMagic));
        FUZZ_CHECK(reader.Position() <= file.size());
    }
}

void BuildAndReadBack(FuzzedDataProvider& parts)
{
    const std::string key = parts.ConsumeRandomLengthString(400);
    std::string coInfo = parts.ConsumeRandomLengthString(100);
    coInfo.erase(std::remove(coInfo.begin(), coInfo.end(), '\0'), coInfo.end());
    const int32_t time = parts.ConsumeIntegral<int32_t>();
    const std::string certificate = BuildCertificate(key, coInfo, time);
    const Bytes bytes = AsBytes(certificate);

    Bytes keyRead;
    const QXCErr keyResult = ReadCertificatePublicKey(bytes, keyRead);
    if (key.size() >= static_cast<size_t>(kPublicKeyHexLength)) {
        FUZZ_CHECK(keyResult == QXC_OK && AsText(keyRead) == key);
    } else {
        FUZZ_CHECK(keyResult == QXC_PUBLIC_KEY_READ);
    }
    std::string coInfoRead;
    FUZZ_CHECK(ReadCertificateCoInfo(bytes, coInfoRead) == QXC_OK && coInfoRead == coInfo);
    int32_t timeRead = 0;
    FUZZ_CHECK(ReadCertificateTime(bytes, timeRead) == QXC_OK && timeRead == time);

    FieldReader reader(bytes);
    Bytes magic;
    FUZZ_CHECK(reader.Magic(magic) && MagicMatches(magic, kCertificateMagic));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Bytes file(data, size);
    ReadAsCertificate(file);
    ReadAsPrivateKeyFile(file);
    FuzzedDataProvider parts(data, size);
    BuildAndReadBack(parts);
    return 0;
}
