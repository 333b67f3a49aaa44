// The temporary directory of the library's temporary files.
#include "module_state.h"
#include "qxcrypt.h"

#include <cstring>

namespace {

// Zero at start, which TempDirIsSet reads as not set.
char tempDir[256];

} // namespace

QXCErr QXCSetTmpDir(const char* directory)
{
    if (directory == nullptr || *directory == '\0')
        return QXC_BAD_ARGUMENT;
    const size_t length = std::strlen(directory);
    const bool hasBackslash = directory[length - 1] == '\\';
    // Leaves room for the backslash and the NUL: 254 characters fit without a trailing backslash,
    // 255 with one. A refusal keeps the earlier setting.
    if (length + (hasBackslash ? 0 : 1) > sizeof tempDir - 1)
        return QXC_BAD_ARGUMENT;
    std::memcpy(tempDir, directory, length);
    if (!hasBackslash)
        tempDir[length] = '\\';
    tempDir[length + (hasBackslash ? 0 : 1)] = '\0';
    return QXC_OK;
}

const char* QXCGetTmpDir()
{
    // Points at the shared buffer, so a later QXCSetTmpDir changes the text the caller sees.
    return tempDir;
}

namespace qxc {

std::string TempDir()
{
    return tempDir;
}

std::string TempPath(const char* name)
{
    return TempDir() + name;
}

bool TempDirIsSet()
{
    return tempDir[0] != '\0';
}

} // namespace qxc
