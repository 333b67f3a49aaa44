// Validating signed files against the key store, and reading their signer.
#include "export_guard.h"
#include "module_state.h"
#include "plain_file.h"
#include "rsa_crypto.h"
#include "signed_file.h"
#include "signer_key_store.h"
#include "validated_files.h"

#include <algorithm>
#include <cstring>

using namespace qxc;

namespace {

// The signature of an open file, checked against the store's key for its signer.
QXCErr ValidateOpenFile(PlainFile& file)
{
    FoundTrailer found;
    if (!FindSignatureTrailer(file, true, found))
        return QXC_NO_TRAILER;
    const int64_t size = found.fileSize;
    if (size < kSignedPartDistance)
        return QXC_SIGNED_PART_READ;

    std::string tailBytes;
    // Loads enough for both ways of reading: the whole trailer for its magic, and at least 296
    // bytes for the fields at fixed distances. A trailer of 1337 loads 1337 bytes, one of 200
    // loads 296, and a file of 290 bytes is loaded whole and fails later at the value field.
    if (!ReadTail(file, size, std::min(size, std::max(found.end.length, kValueDistance)), tailBytes))
        return QXC_TRAILER_MAGIC_READ;
    const Bytes tail = AsBytes(tailBytes);
    if (QXCErr err = CheckTrailerMagic(tail, found.end.length))
        return err;
    Bytes signatureHex;
    if (QXCErr err = ReadSignatureField(tail, signatureHex))
        return err;
    // The embedded certificate only says which signer to look up; the key itself comes from the
    // store. A trailer of the older kind has no CoInfo and so ends as an unknown signer.
    const SignerKey* signer = found.coInfo.empty() ? nullptr : SignerKeys().Find(found.coInfo);
    if (signer == nullptr)
        return QXC_UNKNOWN_SIGNER;
    // The value is not used further; reading it gives a malformed field its own error before the
    // file is hashed.
    int32_t value = 0;
    if (QXCErr err = ReadValueField(tail, value))
        return err;

    // A stored key or signature that makes the decoder throw counts as an invalid signature.
    return Guarded(QXC_SIGNATURE_INVALID, [&] {
        HexVerifier verifier(signer->keyHex, AsText(signatureHex));
        if (!file.StreamPrefix(size - kSignedPartDistance,
                               [&](const uint8_t* bytes, size_t count) { verifier.Update(bytes, count); }))
            return QXC_SIGNED_PART_READ;
        return verifier.Verify() ? QXC_OK : QXC_SIGNATURE_INVALID;
    });
}

} // namespace

QXCErr QXCValidateFile(const char* path)
{
    return Guarded(QXC_SIGNATURE_INVALID, [&] {
        if (IsEmptyText(path))
            return QXC_BAD_ARGUMENT;
        PlainFile file(path, "rb");
        if (!file)
            return QXC_BAD_ARGUMENT;
        // Taken before the file is read, so that a change during the read shows next time.
        const auto stamp = StampOf(file.Stream());
        // An unchanged stamp answers without reading the file again. Without a stamp the file is
        // checked in full and the result is not remembered.
        if (stamp && ValidatedPaths().Holds(path, *stamp))
            return QXC_OK;
        // Dropped before the check, so that a failed one leaves no earlier success behind.
        ValidatedPaths().Forget(path);

        const QXCErr result = ValidateOpenFile(file);
        if (result == QXC_OK && stamp)
            ValidatedPaths().Remember(path, *stamp);
        return result;
    });
}

QXCErr QXCGetCoInfo(const char* signedPath, char* buffer, unsigned int size)
{
    return Guarded(QXC_BAD_ARGUMENT, [&] {
        if (IsEmptyText(signedPath) || buffer == nullptr)
            return QXC_BAD_ARGUMENT;
        PlainFile file(signedPath, "rb");
        if (!file)
            return QXC_BAD_ARGUMENT;
        FoundTrailer found;
        // Reads the name out of the embedded certificate; the signature is not checked here.
        if (!FindSignatureTrailer(file, true, found))
            return QXC_NO_TRAILER;
        // The older kind is found as a trailer but has no CoInfo to give.
        if (found.end.kind != TrailerKind::Current)
            return QXC_BAD_TRAILER;
        // As strncpy with count size, then a NUL at buffer[size]: the caller's
        // buffer holds size + 1 bytes.
        const size_t copied = std::min<size_t>(found.coInfo.size(), size);
        std::memcpy(buffer, found.coInfo.data(), copied);
        // With size 8 the text "abc" fills 3 bytes, 5 zeros follow and buffer[8] gets the NUL;
        // with size 2 the text is cut to "ab" and the call still succeeds.
        std::memset(buffer + copied, 0, size - copied);
        buffer[size] = '\0';
        return QXC_OK;
    });
}
