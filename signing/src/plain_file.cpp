/*
 * Reads and writes files through one C stream with 64-bit offsets and reports stream failures by
 * return value. ReadAt, Append and StreamPrefix seek before they transfer, so reads and writes may
 * be mixed and do not depend on the position an earlier call left. ReadFileBytes and
 * WriteFileBytes build on the class for whole files.
 */
#include "plain_file.h"

#include <windows.h>
#include <io.h>

#include <algorithm>
#include <vector>

namespace qxc {

PlainFile::PlainFile(const char* path, const char* mode)
    : stream_(path ? std::fopen(path, mode) : nullptr)
{
}

// Returns -1 when nothing is open, so the destructor can follow an explicit Close.
int PlainFile::Close()
{
    if (!stream_)
        return -1;
    const int result = std::fclose(stream_);
    stream_ = nullptr;
    return result;
}

int64_t PlainFile::Size()
{
    if (!stream_ || _fseeki64(stream_, 0, SEEK_END) != 0)
        return -1;
    return _ftelli64(stream_);
}

bool PlainFile::ReadAt(int64_t offset, void* buffer, size_t size)
{
    if (!stream_ || offset < 0 || _fseeki64(stream_, offset, SEEK_SET) != 0)
        return false;
    return std::fread(buffer, 1, size, stream_) == size;
}

bool PlainFile::ReadAll(std::string& content)
{
    const int64_t size = Size();
    // The upper bound lets callers keep the length in an int32_t. An empty file passes and gives
    // empty content with success.
    if (size < 0 || size > INT32_MAX)
        return false;
    content.resize(static_cast<size_t>(size));
    return ReadAt(0, content.data(), content.size());
}

bool PlainFile::Append(std::string_view bytes)
{
    if (!stream_ || _fseeki64(stream_, 0, SEEK_END) != 0)
        return false;
    return std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size();
}

bool PlainFile::Flush()
{
    return stream_ && std::fflush(stream_) == 0;
}

bool PlainFile::Truncate(int64_t length)
{
    // Flush also refuses a closed stream. Bytes left in the buffer could otherwise be written
    // after the cut and lengthen the file again.
    if (!Flush() || length < 0)
        return false;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_)));
    LARGE_INTEGER position;
    position.QuadPart = length;
    const bool cut = handle != INVALID_HANDLE_VALUE && SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) &&
                     SetEndOfFile(handle);
    // Let the stream find its position anew.
    _fseeki64(stream_, 0, SEEK_SET);
    return cut;
}

bool PlainFile::StreamPrefix(int64_t count, const std::function<void(const uint8_t*, size_t)>& sink)
{
    if (!stream_ || count < 0 || _fseeki64(stream_, 0, SEEK_SET) != 0)
        return false;
    std::vector<uint8_t> chunk(1 << 20);
    while (count > 0) {
        // A count of 2,500,000 gives pieces of 1,048,576, 1,048,576 and 402,848 bytes. The sink
        // may already have had earlier pieces when a later read falls short.
        const size_t want = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(chunk.size())));
        if (std::fread(chunk.data(), 1, want, stream_) != want)
            return false;
        sink(chunk.data(), want);
        count -= static_cast<int64_t>(want);
    }
    return true;
}

bool ReadFileBytes(const char* path, std::string& content, bool& opened)
{
    PlainFile file(path, "rb");
    opened = static_cast<bool>(file);
    return opened && file.ReadAll(content);
}

bool WriteFileBytes(const char* path, std::string_view content)
{
    PlainFile file(path, "wb");
    // Close is part of the result because buffered bytes may fail to be written only at fclose.
    return file && file.Append(content) && file.Close() == 0;
}

} // namespace qxc
