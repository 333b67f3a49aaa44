// Exports that make key pairs, personal certificates and personal private key
// files. Keys are made in memory; only the final files are written.
#include "certificate_format.h"
#include "export_guard.h"
#include "plain_file.h"
#include "rsa_crypto.h"

#include <cstring>
#include <ctime>

using namespace qxc;

namespace {

// Tied to kPublicKeyHexLength: a key of another size would be refused by the length check in
// QXCGeneratePersonalPrivateKey.
constexpr unsigned int kModulusBits = 1024;
constexpr size_t kMaxDerivedPath = 255;

// Callers rely on the output path being refused unless it has a "." with
// room behind it for an 11-character suffix within 255 characters.
bool OutputPathAcceptable(const char* path)
{
    // The first dot of the whole path counts, even one in a directory name. It may stand at index
    // 243 at most, since 243 + 1 + 11 = 255.
    const char* dot = std::strchr(path, '.');
    return dot != nullptr && static_cast<size_t>(dot - path) + 1 + std::strlen("tmpperprkey") <= kMaxDerivedPath;
}

// Writes the parts in the order in which ReadPrivateKeyPart and ReadCertificatePart expect them.
// Each part is appended separately so that a failure gets its own code; what was written before it
// is not removed.
QXCErr WritePersonalPrivateKeyFile(const char* path, const std::string& privateKeyHex,
                                   const std::string& certificate)
{
    PlainFile file(path, "w+b");
    std::string field;
    AppendMagic(field, kPrivateKeyFileMagic);
    if (!file.Append(field))
        return QXC_PPK_MAGIC_WRITE;
    field.clear();
    AppendField(field, privateKeyHex);
    if (!file.Append(field))
        return QXC_PRIVATE_KEY_WRITE;
    if (!file.Append(EncodeDecimal(static_cast<int32_t>(certificate.size()))))
        return QXC_CERTIFICATE_LENGTH_WRITE;
    // Success includes the close, so a file that fails to close is reported like a failed append
    // of the certificate.
    if (!file.Append(certificate) || file.Close() != 0)
        return QXC_PPK_CERTIFICATE_APPEND;
    return QXC_OK;
}

} // namespace

QXCErr QXCGenerateQXKeyPair(const char* privateKeyPath, const char* publicKeyPath)
{
    return Guarded(QXC_BAD_ARGUMENT, [&] {
        if (IsEmptyText(privateKeyPath) || IsEmptyText(publicKeyPath))
            return QXC_BAD_ARGUMENT;
        const HexKeyPair keys = GenerateHexKeyPair(kModulusBits);
        // The private key goes first. If the public key cannot be written, the private key file
        // stays in place, and both failures give the same code.
        if (!WriteFileBytes(privateKeyPath, keys.privateKeyHex) || !WriteFileBytes(publicKeyPath, keys.publicKeyHex))
            return QXC_BAD_ARGUMENT;
        return QXC_OK;
    });
}

QXCErr QXCGeneratePersonalPrivateKey(const char* personalPrivateKeyPath, const char* coInfo)
{
    return Guarded(QXC_BAD_ARGUMENT, [&] {
        if (IsEmptyText(personalPrivateKeyPath) || IsEmptyText(coInfo) ||
            !OutputPathAcceptable(personalPrivateKeyPath))
            return QXC_BAD_ARGUMENT;
        // Key generation and the size check come before the output is opened, so a failure in
        // either leaves an existing file at that path untouched.
        const HexKeyPair keys = GenerateHexKeyPair(kModulusBits);
        // The certificate would be unreadable with a shorter key, as ReadCertificatePublicKey asks
        // for at least 276 characters.
        if (keys.publicKeyHex.size() != static_cast<size_t>(kPublicKeyHexLength))
            return QXC_BAD_PUBLIC_KEY_SIZE;
        const std::string certificate =
            BuildCertificate(keys.publicKeyHex, coInfo, static_cast<int32_t>(std::time(nullptr)));
        return WritePersonalPrivateKeyFile(personalPrivateKeyPath, keys.privateKeyHex, certificate);
    });
}

QXCErr QXCDecomposePerPrivateFile(const char* personalPrivateKeyPath, const char* privateKeyPath,
                                  const char* certificatePath)
{
    return Guarded(QXC_BAD_ARGUMENT, [&] {
        PlainFile source(personalPrivateKeyPath, "rb");
        PlainFile keyOut(privateKeyPath, "wb");
        PlainFile certificateOut(certificatePath, "wb");
        std::string content;
        if (!source)
            return QXC_BAD_ARGUMENT;
        if (!source.ReadAll(content))
            return QXC_PPK_MAGIC_READ;

        // One reader serves both parts: the certificate is looked for where the private key ended.
        // The key and certificate views point into content, which must stay unchanged until both
        // are written.
        FieldReader reader(AsBytes(content));
        Bytes key, certificate;
        if (QXCErr err = ReadPrivateKeyPart(reader, key))
            return err;
        // The key file is written and closed before the certificate part is parsed, so the codes
        // 25, 24 and 64 can come with a finished key file.
        if (!keyOut.Append(AsText(key)) || keyOut.Close() != 0)
            return QXC_PRIVATE_KEY_WRITE;
        if (QXCErr err = ReadCertificatePart(reader, certificate))
            return err;
        if (!certificateOut.Append(AsText(certificate)) || certificateOut.Close() != 0)
            return QXC_CERTIFICATE_WRITE;
        return QXC_OK;
    });
}
