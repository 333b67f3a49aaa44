// Owner of one buffered file stream; closes it on every way out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace qxc {

class PlainFile {
public:
    PlainFile() = default;
    PlainFile(const char* path, const char* mode);
    ~PlainFile() { Close(); }
    PlainFile(const PlainFile&) = delete;
    PlainFile& operator=(const PlainFile&) = delete;

    explicit operator bool() const { return stream_ != nullptr; }
    std::FILE* Stream() const { return stream_; }
    int Close();

    // The file's length, -1 on failure.
    int64_t Size();
    bool ReadAt(int64_t offset, void* buffer, size_t size);
    // The whole file.
    bool ReadAll(std::string& content);
    // Writes at the end of the file.
    bool Append(std::string_view bytes);
    bool Flush();
    bool Truncate(int64_t length);
    // Hands the first count bytes to sink in chunks; false on a short read.
    bool StreamPrefix(int64_t count, const std::function<void(const uint8_t*, size_t)>& sink);

private:
    std::FILE* stream_ = nullptr;
};

// Reads a whole file; false when it cannot be opened or read.
bool ReadFileBytes(const char* path, std::string& content, bool& opened);
// Creates or empties a file and writes the bytes.
bool WriteFileBytes(const char* path, std::string_view content);

} // namespace qxc
