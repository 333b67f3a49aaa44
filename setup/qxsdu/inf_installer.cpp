/*
 * Copies the INF files of a directory into the system's INF store and records, under each source
 * name, the name that the system chose for the copy. InstallInfsFromDirectory runs the search and
 * passes candidates to InstallOneInf, whose result does not affect its own. UninstallInf later
 * finds the copy through that record.
 */
#include "inf_installer.h"

#include "qxsdu_command.h"
#include "registry_record.h"

#include <windows.h>
#include <setupapi.h>

namespace qxsdu {

namespace {

constexpr DWORD kDestinationBufferSize = 260;

// A running directory search, closed when it goes.
class FileSearch {
public:
    FileSearch(const std::string& pattern, WIN32_FIND_DATAA& entry)
        : handle_(FindFirstFileA(pattern.c_str(), &entry)) {}
    ~FileSearch()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            FindClose(handle_);
    }
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    bool Started() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Next(WIN32_FIND_DATAA& entry) { return FindNextFileA(handle_, &entry) != FALSE; }

private:
    HANDLE handle_;
};

} // namespace

int InstallInfsFromDirectory(const std::string& directory)
{
    std::optional<std::string> pattern = InfSearchPattern(directory);
    if (!pattern)
        return -1;
    WIN32_FIND_DATAA entry{};
    FileSearch search(*pattern, entry);
    if (!search.Started())
        return -1;
    // Opening the search has already filled entry with the first result, so it is handled before
    // Next is called.
    do {
        if (IsInfCandidate(entry.cFileName))
            InstallOneInf(directory, entry.cFileName, kSignedInfsKeyPath);
    } while (search.Next(entry));
    // The last call to fail was FindNextFileA, so errors inside InstallOneInf do not count. The
    // code is read before search is destroyed, as closing the handle could change it.
    return GetLastError() == ERROR_NO_MORE_FILES ? 0 : -1;
}

bool InstallOneInf(const std::string& directory, const std::string& name, const char* key)
{
    const std::string path = directory + "\\" + name;
    // Read before the next line clears them, so that they can be put back after the copy.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);

    char destination[kDestinationBufferSize] = {};
    char* fileNamePart = nullptr;
    bool recorded = false;
    // fileNamePart points into destination, at the last part of the full path: for a copy stored
    // as C:\Windows\INF\oem12.inf the record's text is oem12.inf.
    if (SetupCopyOEMInfA(path.c_str(), nullptr, SPOST_PATH, 0, destination, kDestinationBufferSize, nullptr,
                         &fileNamePart) == TRUE &&
        fileNamePart)
        recorded = WriteRegistryString(key, name, fileNamePart);

    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesA(path.c_str(), attributes);
    return recorded;
}

} // namespace qxsdu
