// The paths that validated, each with the size and last-write time its file
// had then, so that a file changed since is validated again.
#pragma once

#include "qxcrypt.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace qxc {

struct FileStamp {
    uint64_t size = 0;
    uint64_t lastWrite = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of an open stream's file.
std::optional<FileStamp> StampOf(std::FILE* stream);

class ValidatedFiles {
public:
    bool Holds(const char* path, const FileStamp& stamp);
    void Remember(const char* path, const FileStamp& stamp);
    void Forget(const char* path);
    void Clear();

private:
    PathInfoList paths_;
    std::map<std::string, FileStamp> stamps_;
};

} // namespace qxc
