/*
 * Fills and searches the list of signer keys. LoadDirectory adds the certificates of a directory,
 * then the built-in root key if its CoInfo is still absent, and lastly takes out what the
 * "revoked" subdirectory names. Each key added is also written to a file in the temporary
 * directory, which the entry owns and deletes when it is destroyed. The temporary directory should
 * therefore be set before keys are loaded.
 */
#include "signer_key_store.h"

#include "certificate_format.h"
#include "module_state.h"
#include "plain_file.h"
#include "root_signer.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace qxc {

namespace {

// The root key comes without a certificate to read a time from, so its entry gets this fixed one.
constexpr int32_t kRootEntryTime = 975566963;

std::optional<std::string> JoinPath(std::initializer_list<std::string_view> parts)
{
    std::string path;
    for (std::string_view part : parts)
        path += part;
    // A path that is too long gives no value instead of a shortened one, which could name another
    // file.
    if (path.size() > kMaxComposedPath)
        return std::nullopt;
    return path;
}

// Names of the files in directory that match the pattern, in search order.
std::vector<std::string> FindFiles(const std::string& directory, const char* pattern)
{
    std::vector<std::string> names;
    const auto search = JoinPath({directory, "\\", pattern});
    // A path that is too long, a missing directory and a directory without matches all give an
    // empty list.
    if (!search)
        return names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(search->c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileA has already delivered the first match, so the body runs before the next one
    // is asked for.
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.emplace_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

std::string RootKeyHex()
{
    // Copies the whole array; the length comes from its bounds, not from a terminator.
    return std::string(std::begin(kBuiltInRootKey), std::end(kBuiltInRootKey));
}

std::string RootCoInfo()
{
    return std::string(std::begin(kBuiltInRootCoInfo), std::end(kBuiltInRootCoInfo));
}

} // namespace

SignerKey::SignerKey(std::string keyPath, std::string coInfo, std::string keyHex, int32_t time)
    : keyPath(std::move(keyPath)), coInfo(std::move(coInfo)), keyHex(std::move(keyHex)), time(time)
{
}

SignerKey::~SignerKey()
{
    // Entries cannot be copied, so no second object deletes the same file while the first still
    // needs it.
    DeleteFileA(keyPath.c_str());
}

QXCErr SignerKeyStore::AddEntry(const std::string& keyPath, const std::string& coInfo,
                                const std::string& keyHex, int32_t time)
{
    if (keyPath.empty() || coInfo.empty())
        return QXC_BAD_ARGUMENT;
    // Duplicates are not refused. The new entry goes to the front, where Find meets it before an
    // older one with the same CoInfo. It is built in place because SignerKey can be neither copied
    // nor moved.
    entries_.emplace_front(keyPath, coInfo, keyHex, time);
    return QXC_OK;
}

QXCErr SignerKeyStore::AddCertificateFile(const char* directory, const char* name)
{
    if (directory == nullptr || *directory == '\0' || name == nullptr || *name == '\0')
        return QXC_BAD_ARGUMENT;
    const auto certificatePath = JoinPath({directory, "\\", name});
    if (!certificatePath)
        return QXC_BAD_ARGUMENT;

    std::string certificate;
    bool opened = false;
    if (!ReadFileBytes(certificatePath->c_str(), certificate, opened))
        return QXC_OPEN_FAILED;
    Bytes key;
    std::string coInfo;
    int32_t time = 0;
    // All three fields are read before a file is created, so a malformed certificate leaves
    // nothing in the temporary directory.
    if (QXCErr err = ReadCertificatePublicKey(AsBytes(certificate), key))
        return err;
    if (QXCErr err = ReadCertificateCoInfo(AsBytes(certificate), coInfo))
        return err;
    if (QXCErr err = ReadCertificateTime(AsBytes(certificate), time))
        return err;

    // The counter gives a certificate added twice two files, such as a.percert1 and a.percert2, so
    // that removing one entry does not delete the other's file.
    const auto keyPath = JoinPath({TempDir(), name, std::to_string(tempKeyCounter_++)});
    if (!keyPath)
        return QXC_BAD_ARGUMENT;
    // Only the first kPublicKeyHexLength bytes of the key field are kept as the key.
    const std::string keyHex(AsText(key.first(kPublicKeyHexLength)));
    PlainFile keyFile(keyPath->c_str(), "w+b");
    if (!keyFile)
        return QXC_OPEN_FAILED_ALT;
    if (!keyFile.Append(keyHex) || keyFile.Close() != 0) {
        DeleteFileA(keyPath->c_str());
        return QXC_KEY_FILE_WRITE;
    }
    return AddEntry(*keyPath, coInfo, keyHex, time);
}

QXCErr SignerKeyStore::AddBuiltInRootKey()
{
    // The name is fixed, so two root entries would share one file, and removing either would
    // delete it for both. LoadDirectory prevents this by looking for the root's CoInfo first.
    const std::string keyPath = TempPath(kRootKeyTempName);
    PlainFile keyFile(keyPath.c_str(), "w+b");
    if (!keyFile)
        return QXC_ROOT_KEY_FILE_CREATE;
    const std::string keyHex = RootKeyHex();
    if (!keyFile.Append(keyHex) || keyFile.Close() != 0)
        return QXC_EMPTY_FILE_OR_ROOT_KEY_WRITE;
    return AddEntry(keyPath, RootCoInfo(), keyHex, kRootEntryTime);
}

QXCErr SignerKeyStore::LoadDirectory(const char* directory)
{
    if (directory == nullptr)
        return QXC_BAD_ARGUMENT;
    QXCErr result = QXC_OK;
    for (const std::string& name : FindFiles(directory, "*.percert")) {
        const QXCErr err = AddCertificateFile(directory, name.c_str());
        // One bad certificate does not stop the others from loading; the first error is kept for
        // the caller.
        if (result == QXC_OK)
            result = err;
    }
    if (Find(RootCoInfo()) == nullptr) {
        // A failure here replaces an earlier certificate error.
        if (QXCErr err = AddBuiltInRootKey())
            result = err;
    }
    // Must come last, since it can only take out entries that are already in the list; the root
    // key's entry can be removed this way as well.
    ApplyRevocations(directory);
    return result;
}

void SignerKeyStore::ApplyRevocations(const char* directory)
{
    const std::string revoked = std::string(directory) + "\\revoked";
    for (const std::string& name : FindFiles(revoked, "*.percert")) {
        const auto path = JoinPath({revoked, "\\", name});
        std::string certificate, coInfo;
        bool opened = false;
        // The match is by the CoInfo inside the certificate; its file name plays no part.
        if (path && ReadFileBytes(path->c_str(), certificate, opened) &&
            ReadCertificateCoInfo(AsBytes(certificate), coInfo) == QXC_OK)
            RemoveByCoInfo(coInfo);
    }
}

QXCErr SignerKeyStore::RemoveByCoInfo(const std::string& coInfo)
{
    if (coInfo.empty())
        return QXC_BAD_ARGUMENT;
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const SignerKey& entry) { return entry.coInfo == coInfo; });
    if (found == entries_.end())
        return QXC_UNKNOWN_SIGNER;
    entries_.erase(found);
    return QXC_OK;
}

void SignerKeyStore::Clear()
{
    // Destroying the entries deletes their key files too, and pointers obtained from Find become
    // invalid.
    entries_.clear();
}

const SignerKey* SignerKeyStore::Find(const std::string& coInfo) const
{
    // The list keeps its nodes in place, so the returned pointer survives later additions and ends
    // with the removal of its own entry.
    for (const SignerKey& entry : entries_) {
        if (entry.coInfo == coInfo)
            return &entry;
    }
    return nullptr;
}

} // namespace qxc
