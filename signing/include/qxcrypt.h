// The file-signing library: key pairs and personal certificates, the store of
// trusted signer keys, signing files with an appended trailer and validating
// them. Every function returns a QXCErr; none throws. Calls must be serialised
// by the caller: the library keeps process-global state and takes no lock.
#pragma once

enum QXCErr {
    QXC_OK = 0,
    QXC_EMPTY_FILE_OR_ROOT_KEY_WRITE = 1,
    QXC_NO_MEMORY = 2,
    QXC_PPK_CERTIFICATE_APPEND = 4,
    QXC_ROOT_KEY_FILE_CREATE = 6,
    QXC_TRAILER_CUT = 7,
    QXC_OPEN_FAILED = 8,
    QXC_OPEN_FAILED_ALT = 9,
    QXC_COPY_READ = 15,
    QXC_VALUE_READ = 16,
    QXC_SIGNATURE_READ = 19,
    QXC_COINFO_READ = 20,
    QXC_COINFO_LENGTH_READ = 21,
    QXC_CONTENT_READ = 24,
    QXC_LENGTH_READ = 25,
    QXC_CERT_MAGIC_READ = 26,
    QXC_TRAILER_MAGIC_READ = 29,
    QXC_SIGNED_PART_READ = 30,
    QXC_PRIVATE_KEY_READ = 32,
    QXC_PRIVATE_KEY_LENGTH_READ = 33,
    QXC_PPK_MAGIC_READ = 34,
    QXC_PUBLIC_KEY_READ = 35,
    QXC_KEY_LENGTH_READ = 36,
    QXC_COPY_WRITE = 38,
    QXC_SIGNATURE_TEMP_WRITE = 39,
    QXC_KEY_FILE_WRITE = 40,
    QXC_COINFO_WRITE = 41,
    QXC_END_MARKER_WRITE = 44,
    QXC_CERTIFICATE_WRITE = 45,
    QXC_CERTIFICATE_LENGTH_WRITE = 46,
    QXC_SIGNATURE_APPEND = 48,
    QXC_LENGTH_WRITE = 49,
    QXC_TRAILER_MAGIC_WRITE = 50,
    QXC_VALUE_WRITE = 51,
    QXC_TIME_LENGTH_WRITE = 52,
    QXC_SIGNED_PART_WRITE = 54,
    QXC_PRIVATE_KEY_WRITE = 56,
    QXC_PPK_MAGIC_WRITE = 58,
    QXC_PUBLIC_KEY_WRITE = 59,
    QXC_CERT_MAGIC_WRITE = 61,
    QXC_NO_TRAILER = 63,
    QXC_NOT_A_CERTIFICATE = 64,
    QXC_BAD_ARGUMENT = 65,
    QXC_NOT_A_PPK = 66,
    QXC_BAD_PUBLIC_KEY_SIZE = 67,
    QXC_BAD_TRAILER = 68,
    QXC_UNKNOWN_SIGNER = 71,
    QXC_SIGNATURE_INVALID = 73,
    QXC_SIGNING_FAILED = 74,
};

QXCErr QXCSetTmpDir(const char* directory);
const char* QXCGetTmpDir();

QXCErr QXCGenerateQXKeyPair(const char* privateKeyPath, const char* publicKeyPath);
QXCErr QXCGeneratePersonalPrivateKey(const char* personalPrivateKeyPath, const char* coInfo);
QXCErr QXCDecomposePerPrivateFile(const char* personalPrivateKeyPath, const char* privateKeyPath,
                                  const char* certificatePath);

QXCErr QXCLoadKeys(const char* directory);
QXCErr QXCAddPubFile(const char* directory, const char* name);
QXCErr QXCUnloadKeys();
QXCErr QXCInstallDCFromSignedFile(const char* signedPath, const char* directory, const char* name);

QXCErr QXCSignFile(const char* filePath, const char* privateKeyPath, const char* certificatePath,
                   int value);
QXCErr QXCValidateFile(const char* path);
QXCErr QXCGetCoInfo(const char* signedPath, char* buffer, unsigned int size);

struct PathInfoNode;

// A list of paths, newest first; the same path may be present more than once.
class PathInfoList {
public:
    enum INFO { INFO_NONE = 0, INFO_VALIDATED = 1 };

    PathInfoList();
    ~PathInfoList();

    bool add(const char* path, INFO info);
    bool remove(const char* path);
    bool contains(const char* path);
    int clear();

private:
    PathInfoList(const PathInfoList&);
    PathInfoList& operator=(const PathInfoList&) = delete;

    int count_;
    PathInfoNode* head_;
};
