// The library's process-global state: the temporary directory, the store of
// trusted signer keys and the paths that validated. Callers serialise calls.
#pragma once

#include <string>

namespace qxc {

class SignerKeyStore;
class ValidatedFiles;

// Longest path the library composes, without its NUL.
inline constexpr size_t kMaxComposedPath = 259;

// The temporary directory, ending with a backslash.
std::string TempDir();
// The temporary directory followed by a file name.
std::string TempPath(const char* name);
bool TempDirIsSet();

SignerKeyStore& SignerKeys();
ValidatedFiles& ValidatedPaths();

// Name of the temporary file that holds the built-in root key.
inline constexpr const char* kRootKeyTempName = "QXCActPubQX.tmp";

} // namespace qxc
