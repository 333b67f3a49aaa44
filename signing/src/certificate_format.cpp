/*
 * Lays a certificate out as a magic field followed by three length-prefixed fields, and takes it
 * apart again with a FieldReader. A field's place depends on the lengths before it, so the readers
 * walk the fields in stored order and return a code that tells which step failed. The last two
 * functions share the caller's reader and leave it behind their part, so the private key part must
 * be read before the certificate part. Byte results are views into the input, which must outlive
 * them.
 */
#include "certificate_format.h"

#include <algorithm>

namespace qxc {

std::string BuildCertificate(std::string_view publicKeyHex, std::string_view coInfo, int32_t time)
{
    std::string certificate;
    AppendMagic(certificate, kCertificateMagic);
    AppendField(certificate, publicKeyHex);
    std::string coInfoField(coInfo);
    coInfoField.push_back('\0');
    AppendField(certificate, coInfoField);
    // The time is a decimal nested in a counted field, 22 bytes in all. With a 276-character key
    // and the CoInfo "ab", the certificate takes 30 + 287 + 14 + 22 = 353 bytes.
    AppendField(certificate, EncodeDecimal(time));
    return certificate;
}

namespace {

QXCErr CheckCertificateMagic(FieldReader& reader)
{
    Bytes magic;
    if (!reader.Magic(magic))
        return QXC_CERT_MAGIC_READ;
    return MagicMatches(magic, kCertificateMagic) ? QXC_OK : QXC_NOT_A_CERTIFICATE;
}

} // namespace

QXCErr ReadCertificatePublicKey(Bytes certificate, Bytes& key)
{
    FieldReader reader(certificate);
    if (QXCErr err = CheckCertificateMagic(reader))
        return err;
    // A longer key field is accepted and handed out whole. A shorter one has already been stored
    // in key when the code is returned, so only QXC_OK makes key usable.
    if (!reader.Field(key) || key.size() < static_cast<size_t>(kPublicKeyHexLength))
        return QXC_PUBLIC_KEY_READ;
    return QXC_OK;
}

QXCErr ReadCertificateCoInfo(Bytes certificate, std::string& coInfo)
{
    coInfo.clear();
    // Input shorter than the magic leaves nothing to read, so it fails at the count below with 36.
    FieldReader reader(certificate, kMagicSize);
    int32_t keyLength = 0;
    if (!reader.Count(keyLength))
        return QXC_KEY_LENGTH_READ;
    Bytes field;
    if (!reader.Skip(keyLength) || !reader.Field(field))
        return QXC_COINFO_READ;
    const auto nul = std::find(field.begin(), field.end(), uint8_t{0});
    if (nul == field.end())
        return QXC_COINFO_READ;
    coInfo.assign(field.begin(), nul);
    return QXC_OK;
}

QXCErr ReadCertificateTime(Bytes certificate, int32_t& time)
{
    FieldReader reader(certificate);
    if (QXCErr err = CheckCertificateMagic(reader))
        return err;
    int32_t keyLength = 0;
    if (!reader.Count(keyLength))
        return QXC_KEY_LENGTH_READ;
    int32_t coInfoLength = 0;
    if (!reader.Skip(keyLength) || !reader.Count(coInfoLength))
        return QXC_COINFO_LENGTH_READ;
    Bytes timeField;
    if (!reader.Skip(coInfoLength) || !reader.Field(timeField))
        return QXC_VALUE_READ;
    // ParseDecimal has no failure result: an empty or non-numeric time field yields 0 together
    // with QXC_OK.
    time = ParseDecimal(timeField);
    return QXC_OK;
}

QXCErr ReadPrivateKeyPart(FieldReader& reader, Bytes& privateKeyHex)
{
    Bytes magic;
    if (!reader.Magic(magic))
        return QXC_PPK_MAGIC_READ;
    if (!MagicMatches(magic, kPrivateKeyFileMagic))
        return QXC_NOT_A_PPK;
    int32_t length = 0;
    if (!reader.Count(length))
        return QXC_PRIVATE_KEY_LENGTH_READ;
    if (!reader.Content(length, privateKeyHex))
        return QXC_PRIVATE_KEY_READ;
    return QXC_OK;
}

QXCErr ReadCertificatePart(FieldReader& reader, Bytes& certificate)
{
    int32_t length = 0;
    if (!reader.Count(length))
        return QXC_LENGTH_READ;
    if (!reader.Content(length, certificate))
        return QXC_CONTENT_READ;
    return MagicMatches(certificate, kCertificateMagic) ? QXC_OK : QXC_NOT_A_CERTIFICATE;
}

} // namespace qxc
