// Signature trailers, found from the end of a file as signing, validation,
// QXCGetCoInfo and the certificate installation find them.
//
// Precondition (the callers'): the bytes are a whole file of the size that
// the file reports; the readers of fixed distances get the file's last
// min(size, max(trailer length, 296)) bytes, as validation reads them. The
// fuzz input is such a file; a second file is built from parts taken from
// the input, with a trailer laid out as the signing writes it, and read back.
//
// Invariants: a trailer found is never longer than the file, a current one
// at least its 81 fixed bytes; every field handed out lies inside the bytes;
// a CoInfo holds no NUL; a trailer laid out by the format is found with its
// length, its CoInfo, signature and value.
#include "certificate_format.h"
#include "fuzz_check.h"
#include "trailer_format.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>

using namespace qxc;

namespace {

Bytes Last(Bytes file, int64_t count)
{
    return file.last(static_cast<size_t>(count));
}

struct Read {
    TrailerEnd end;
    bool coInfoRead = false;
    std::string coInfo;
    QXCErr magic = QXC_OK, signature = QXC_OK, value = QXC_OK;
    Bytes signatureHex;
    int32_t valueField = 0;
};

Read ReadFile(Bytes file)
{
    Read read;
    if (file.size() < kTrailerEndSize)
        return read;
    const auto fileSize = static_cast<int64_t>(file.size());
    read.end = ParseTrailerEnd(Last(file, kTrailerEndSize), fileSize);
    FUZZ_CHECK(read.end.length <= fileSize);
    if (read.end.kind == TrailerKind::None)
        return read;
    FUZZ_CHECK(read.end.length >= (read.end.kind == TrailerKind::Current ? kTrailerFixedSize : 11));
    if (read.end.kind != TrailerKind::Current)
        return read;

    const Bytes trailer = Last(file, read.end.length);
    Bytes certificate;
    if (TrailerCertificate(trailer, certificate))
        FUZZ_CHECK(LiesInside(certificate, trailer));
    read.coInfoRead = TrailerCoInfo(trailer, read.coInfo);
    if (read.coInfoRead)
        FUZZ_CHECK(read.coInfo.find('\0') == std::string::npos);

    if (fileSize < kSignedPartDistance)
        return read;
    const Bytes tail = Last(file, std::min(fileSize, std::max(read.end.length, kValueDistance)));
    read.magic = CheckTrailerMagic(tail, read.end.length);
    read.signature = ReadSignatureField(tail, read.signatureHex);
    if (read.signature == QXC_OK)
        FUZZ_CHECK(LiesInside(read.signatureHex, tail));
    read.value = ReadValueField(tail, read.valueField);
    return read;
}

// A signed file laid out field by field as the signing writes it.
void SignAndReadBack(FuzzedDataProvider& parts)
{
    std::string content = parts.ConsumeRandomLengthString(64);
    if (content.empty())
        content = "x";
    std::string coInfo = parts.ConsumeRandomLengthString(40);
    coInfo.erase(std::remove(coInfo.begin(), coInfo.end(), '\0'), coInfo.end());
    const std::string certificate =
        BuildCertificate(std::string(kPublicKeyHexLength, 'A'), coInfo, parts.ConsumeIntegral<int32_t>());
    const int32_t value = parts.ConsumeIntegral<int32_t>();
    const std::string signature(256, "0123456789ABCDEF"[parts.ConsumeIntegralInRange(0, 15)]);

    std::string file = content;
    AppendMagic(file, kTrailerMagic);
    AppendField(file, certificate);
    AppendDecimal(file, value);
    AppendField(file, signature);
    file.append(kEndMarker, sizeof kEndMarker);
    AppendDecimal(file, static_cast<int32_t>(certificate.size() + signature.size() + kTrailerFixedSize));

    const Read read = ReadFile(AsBytes(file));
    FUZZ_CHECK(read.end.kind == TrailerKind::Current);
    FUZZ_CHECK(read.end.length == static_cast<int64_t>(file.size() - content.size()));
    FUZZ_CHECK(read.coInfoRead && read.coInfo == coInfo);
    FUZZ_CHECK(read.magic == QXC_OK && read.signature == QXC_OK && AsText(read.signatureHex) == signature);
    FUZZ_CHECK(read.value == QXC_OK && read.valueField == value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadFile(Bytes(data, size));
    FuzzedDataProvider parts(data, size);
    SignAndReadBack(parts);
    return 0;
}
