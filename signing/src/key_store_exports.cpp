// Exports that fill and empty the store of trusted signer keys.
#include "export_guard.h"
#include "module_state.h"
#include "plain_file.h"
#include "signed_file.h"
#include "signer_key_store.h"
#include "validated_files.h"

using namespace qxc;

namespace {

// The certificate embedded in a signed file's trailer.
bool ReadCertificateFromSignedFile(const char* signedPath, std::string& certificate)
{
    PlainFile file(signedPath, "rb");
    FoundTrailer found;
    std::string trailer;
    Bytes field;
    // The order matters: the search fills found, whose file size and trailer length tell ReadTail
    // what to load, and only the loaded trailer can be searched for its certificate.
    if (!file || !FindSignatureTrailer(file, false, found) ||
        !ReadTail(file, found.fileSize, found.end.length, trailer) || !TrailerCertificate(AsBytes(trailer), field))
        return false;
    // Copied because field is a view into the local trailer, which ends with this function.
    certificate.assign(AsText(field));
    return true;
}

} // namespace

QXCErr QXCLoadKeys(const char* directory)
{
    return Guarded(QXC_BAD_ARGUMENT, [&] { return SignerKeys().LoadDirectory(directory); });
}

QXCErr QXCAddPubFile(const char* directory, const char* name)
{
    return Guarded(QXC_BAD_ARGUMENT, [&] { return SignerKeys().AddCertificateFile(directory, name); });
}

QXCErr QXCUnloadKeys()
{
    SignerKeys().Clear();
    // Emptied together with the keys, so that no path stays listed as validated on the strength of
    // a key that is no longer in the store.
    ValidatedPaths().Clear();
    return QXC_OK;
}

// Trusts the embedded certificate as it stands: the signed file is not validated.
QXCErr QXCInstallDCFromSignedFile(const char* signedPath, const char* directory, const char* name)
{
    return Guarded(QXC_BAD_ARGUMENT, [&] {
        if (IsEmptyText(signedPath) || IsEmptyText(directory) || IsEmptyText(name))
            return QXC_BAD_ARGUMENT;
        const std::string certificatePath = std::string(directory) + "\\" + name;
        // The limit covers the directory, one backslash and the name: a directory of 250
        // characters leaves 8 for the name.
        if (certificatePath.size() > kMaxComposedPath)
            return QXC_BAD_ARGUMENT;
        std::string certificate;
        if (ReadCertificateFromSignedFile(signedPath, certificate))
            WriteFileBytes(certificatePath.c_str(), certificate);
        // The code returned is that of adding the named file to the store; the read and write
        // above do not set one of their own.
        return QXCAddPubFile(directory, name);
    });
}
