/*
 * Keeps a path list and a map of stamps in step. A path counts as held when both know it and the
 * stamp is equal, so whatever changes one changes the other.
 */
#include "validated_files.h"

#include <windows.h>
#include <io.h>

namespace qxc {

std::optional<FileStamp> StampOf(std::FILE* stream)
{
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return FileStamp{(uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
                     (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime};
}

bool ValidatedFiles::Holds(const char* path, const FileStamp& stamp)
{
    const auto found = stamps_.find(path);
    return found != stamps_.end() && found->second == stamp && paths_.contains(path);
}

void ValidatedFiles::Remember(const char* path, const FileStamp& stamp)
{
    // The list keeps duplicates, so a path already in it is not added again; if add fails, no
    // stamp is stored.
    if (!paths_.contains(path) && !paths_.add(path, PathInfoList::INFO_VALIDATED))
        return;
    stamps_[path] = stamp;
}

void ValidatedFiles::Forget(const char* path)
{
    // remove takes out one copy per call.
    while (paths_.remove(path)) {
    }
    stamps_.erase(path);
}

void ValidatedFiles::Clear()
{
    paths_.clear();
    stamps_.clear();
}

} // namespace qxc
