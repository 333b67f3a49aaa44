/*
 * Interprets trailer bytes that the caller has already loaded. ParseTrailerEnd tells the kind and
 * length from the last 18 bytes, and the caller uses that length to load the rest.
 * TrailerCertificate and TrailerCoInfo then read forward from the trailer's start, while the
 * signature and value are found by counting back from the end.
 */
#include "trailer_format.h"

#include "certificate_format.h"

namespace qxc {

namespace {

bool MarkerIs(Bytes marker, const char* text)
{
    // Seven bytes compared as a NUL-terminated text.
    for (size_t i = 0; i < 7; ++i) {
        if (marker[i] != static_cast<uint8_t>(text[i]))
            return false;
        // Both markers have six characters, so the match ends at the NUL in the seventh byte.
        if (text[i] == '\0')
            return true;
    }
    return false;
}

} // namespace

TrailerEnd ParseTrailerEnd(Bytes last18, int64_t fileSize)
{
    if (last18.size() != kTrailerEndSize || fileSize < static_cast<int64_t>(kTrailerEndSize))
        return {};
    const int64_t field = ParseDecimal(last18.subspan(7, kDecimalSize));
    if (MarkerIs(last18.first(7), kEndMarker)) {
        // In a file of 6337 bytes a field of 1337 is accepted; 80 is less than the fixed fields
        // need, and 6338 would begin before the file.
        if (field < kTrailerFixedSize || field > fileSize)
            return {};
        return {TrailerKind::Current, field};
    }
    if (MarkerIs(last18.first(7), kOlderEndMarker)) {
        // The older kind does not count its own length field: 500 here means a trailer of 511
        // bytes.
        const int64_t length = field + static_cast<int64_t>(kDecimalSize);
        if (field < 0 || length > fileSize)
            return {};
        return {TrailerKind::Older, length};
    }
    return {};
}

bool TrailerCertificate(Bytes trailer, Bytes& certificate)
{
    FieldReader reader(trailer, kMagicSize);
    return trailer.size() >= kMagicSize && reader.Field(certificate);
}

bool TrailerCoInfo(Bytes trailer, std::string& coInfo)
{
    Bytes certificate;
    return TrailerCertificate(trailer, certificate) && ReadCertificateCoInfo(certificate, coInfo) == QXC_OK;
}

QXCErr CheckTrailerMagic(Bytes tail, int64_t trailerLength)
{
    if (trailerLength < static_cast<int64_t>(kMagicSize) || trailerLength > static_cast<int64_t>(tail.size()))
        return QXC_TRAILER_MAGIC_READ;
    // The tail may be longer than the trailer, so the start is counted from the back: for 296
    // bytes and a trailer of 200 it is offset 96.
    Bytes magic = tail.subspan(tail.size() - static_cast<size_t>(trailerLength), kMagicSize);
    return MagicMatches(magic, kTrailerMagic) ? QXC_OK : QXC_BAD_TRAILER;
}

QXCErr ReadSignatureField(Bytes tail, Bytes& signatureHex)
{
    if (tail.size() < static_cast<size_t>(kSignedPartDistance))
        return QXC_SIGNATURE_READ;
    // The distance of 285 is 11 for the length, 256 for the signature, 7 for the marker and 11 for
    // the total. It fits only signatures of 256 hex digits, which is 128 bytes.
    FieldReader reader(tail, tail.size() - static_cast<size_t>(kSignedPartDistance));
    return reader.Field(signatureHex) ? QXC_OK : QXC_SIGNATURE_READ;
}

QXCErr ReadValueField(Bytes tail, int32_t& value)
{
    if (tail.size() < static_cast<size_t>(kValueDistance))
        return QXC_VALUE_READ;
    // The value is the last signed field, 11 bytes before the signature's length.
    FieldReader reader(tail, tail.size() - static_cast<size_t>(kValueDistance));
    return reader.Decimal(value) ? QXC_OK : QXC_VALUE_READ;
}

} // namespace qxc
