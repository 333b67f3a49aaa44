// The store of trusted signer keys, by the CoInfo of their certificates.
// Each entry keeps the key bytes it was added with; validation uses those,
// never the entry's temporary key file, which others could change.
#pragma once

#include "qxcrypt.h"

#include <cstdint>
#include <list>
#include <string>

namespace qxc {

struct SignerKey {
    SignerKey(std::string keyPath, std::string coInfo, std::string keyHex, int32_t time);
    ~SignerKey(); // deletes the temporary key file
    SignerKey(const SignerKey&) = delete;
    SignerKey& operator=(const SignerKey&) = delete;

    std::string keyPath;
    std::string coInfo;
    std::string keyHex;
    int32_t time;
};

class SignerKeyStore {
public:
    ~SignerKeyStore() { Clear(); }

    QXCErr LoadDirectory(const char* directory);
    QXCErr AddCertificateFile(const char* directory, const char* name);
    QXCErr RemoveByCoInfo(const std::string& coInfo);
    void Clear();

    // The most recently added entry for the CoInfo, or null.
    const SignerKey* Find(const std::string& coInfo) const;
    int Count() const { return static_cast<int>(entries_.size()); }

private:
    QXCErr AddEntry(const std::string& keyPath, const std::string& coInfo, const std::string& keyHex,
                    int32_t time);
    QXCErr AddBuiltInRootKey();
    void ApplyRevocations(const char* directory);

    std::list<SignerKey> entries_; // newest first
    int32_t tempKeyCounter_ = 1;
};

} // namespace qxc
