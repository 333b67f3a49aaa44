// Signing a file in place: its old trailer is cut off and a new one appended.
#include "export_guard.h"
#include "plain_file.h"
#include "rsa_crypto.h"
#include "signed_file.h"

using namespace qxc;

namespace {

// Appends the trailer up to the signature; the certificate's length out.
QXCErr AppendTrailerHead(PlainFile& file, const char* certificatePath, int value, int32_t& certificateLength)
{
    std::string field;
    AppendMagic(field, kTrailerMagic);
    if (!file.Append(field))
        return QXC_TRAILER_MAGIC_WRITE;

    std::string certificate;
    bool opened = false;
    // The magic is already in the file when the certificate turns out unreadable; QXCSignFile cuts
    // off such a partial trailer.
    const bool read = ReadFileBytes(certificatePath, certificate, opened);
    if (!opened)
        return QXC_OPEN_FAILED;
    if (!read)
        return QXC_CONTENT_READ;
    if (certificate.empty())
        return QXC_LENGTH_READ;
    // The cast loses nothing, since ReadFileBytes refuses files longer than INT32_MAX.
    certificateLength = static_cast<int32_t>(certificate.size());

    field.clear();
    AppendField(field, certificate);
    if (!file.Append(field))
        return QXC_CERTIFICATE_WRITE;
    if (!file.Append(EncodeDecimal(value)))
        return QXC_VALUE_WRITE;
    // Flushing here reports a failed write of buffered bytes before the signature is computed.
    return file.Flush() ? QXC_OK : QXC_VALUE_WRITE;
}

// The signature over the first signedLength bytes of the file.
QXCErr SignPrefix(PlainFile& file, const char* privateKeyPath, int64_t signedLength, std::string& signatureHex)
{
    // A key that cannot be decoded throws inside, and the guard turns that into
    // QXC_SIGNING_FAILED.
    return Guarded(QXC_SIGNING_FAILED, [&] {
        std::string keyHex;
        bool opened = false;
        if (!ReadFileBytes(privateKeyPath, keyHex, opened))
            return QXC_SIGNING_FAILED;
        HexSigner signer(keyHex);
        // The bytes are read back from the file, so the signature covers the new magic,
        // certificate and value as they were written.
        if (!file.StreamPrefix(signedLength, [&](const uint8_t* bytes, size_t size) { signer.Update(bytes, size); }))
            return QXC_SIGNING_FAILED;
        signatureHex = signer.FinishHex();
        return QXC_OK;
    });
}

// Writes what lies behind the signed part. The order is fixed, because readers locate these fields
// by their distance from the end of the file.
QXCErr AppendTrailerTail(PlainFile& file, const std::string& signatureHex, int32_t certificateLength)
{
    const int32_t signatureLength = static_cast<int32_t>(signatureHex.size());
    if (!file.Append(EncodeDecimal(signatureLength)))
        return QXC_LENGTH_WRITE;
    if (!file.Append(signatureHex))
        return QXC_SIGNATURE_APPEND;
    // sizeof counts the NUL too, giving the 7 bytes that ParseTrailerEnd compares.
    if (!file.Append(std::string_view(kEndMarker, sizeof kEndMarker)))
        return QXC_END_MARKER_WRITE;
    // The total covers the whole trailer, this field included: a certificate of 1000 bytes and a
    // signature of 256 hex digits give 1000 + 256 + 81 = 1337.
    if (!file.Append(EncodeDecimal(certificateLength + signatureLength + static_cast<int32_t>(kTrailerFixedSize))) ||
        !file.Flush())
        return QXC_LENGTH_WRITE;
    return QXC_OK;
}

QXCErr AppendTrailer(PlainFile& file, const char* privateKeyPath, const char* certificatePath, int value,
                     int64_t contentLength)
{
    int32_t certificateLength = 0;
    if (QXCErr err = AppendTrailerHead(file, certificatePath, value, certificateLength))
        return err;
    // The two decimals are the certificate's length and the value. With 5000 bytes of content, a
    // 30-byte magic and a 1000-byte certificate this is 5000 + 22 + 30 + 1000 = 6052, which is
    // also the finished size of 6337 less kSignedPartDistance.
    const int64_t signedLength = contentLength + 2 * static_cast<int64_t>(kDecimalSize) + kMagicSize + certificateLength;
    std::string signatureHex;
    if (QXCErr err = SignPrefix(file, privateKeyPath, signedLength, signatureHex))
        return err;
    return AppendTrailerTail(file, signatureHex, certificateLength);
}

} // namespace

QXCErr QXCSignFile(const char* filePath, const char* privateKeyPath, const char* certificatePath, int value)
{
    return Guarded(QXC_SIGNING_FAILED, [&] {
        if (IsEmptyText(filePath) || IsEmptyText(privateKeyPath) || IsEmptyText(certificatePath))
            return QXC_BAD_ARGUMENT;
        PlainFile file(filePath, "r+b");
        if (!file)
            return QXC_OPEN_FAILED_ALT;
        // The old trailer must go before the content is measured, or it would be signed as part of
        // the content.
        if (!StripSignatureTrailer(file))
            return QXC_TRAILER_CUT;
        const int64_t contentLength = file.Size();
        // Catches a file that held nothing but a trailer, and also the -1 of a failed Size.
        if (contentLength <= 0)
            return QXC_EMPTY_FILE_OR_ROOT_KEY_WRITE;

        // Also when appending throws (no memory), the file is cut back to its content.
        const QXCErr result = Guarded(QXC_SIGNING_FAILED, [&] {
            return AppendTrailer(file, privateKeyPath, certificatePath, value, contentLength);
        });
        // Removes whatever part of the new trailer was written. The former trailer is not
        // restored, so the file is then unsigned.
        if (result != QXC_OK)
            file.Truncate(contentLength);
        return result;
    });
}
