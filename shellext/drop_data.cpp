/*
 * Turns file lists and entry lists into byte blocks and back. The builders write numbers and
 * UTF-16 units byte by byte in little-endian order, and the parsers read them the same way, so
 * blocks need no alignment. The parsers check the header and any count first, then walk the texts
 * with TextReader, which stops at the end it was given. A parser that returns false may leave part
 * of its output filled, so the output counts only after true.
 */
#include "drop_data.h"

#include <cstring>

namespace zwshell {
namespace {

uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }

void Put64(uint8_t* p, uint64_t v)
{
    Put32(p, uint32_t(v));
    Put32(p + 4, uint32_t(v >> 32));
}

char16_t Unit(const uint8_t* p) { return char16_t(p[0] | p[1] << 8); }

// Reads texts ended by a 0 from [at, end) of a block; never past its end.
struct TextReader {
    const uint8_t* at;
    const uint8_t* end;

    // The next text; false when no terminator lies inside the block.
    bool Next(std::u16string& text)
    {
        text.clear();
        // Needs two whole bytes per unit, so an odd byte at the end of the block is never read as
        // half a unit.
        for (; size_t(end - at) >= 2; at += 2) {
            char16_t c = Unit(at);
            if (c == 0) {
                at += 2;
                return true;
            }
            text.push_back(c);
        }
        return false;
    }
    bool Next(std::string& text)
    {
        const void* zero = at < end ? std::memchr(at, 0, size_t(end - at)) : nullptr;
        if (!zero)
            return false;
        auto stop = static_cast<const uint8_t*>(zero);
        text.assign(reinterpret_cast<const char*>(at), size_t(stop - at));
        at = stop + 1;
        return true;
    }
};

// Texts up to the empty one that ends the list.
template <typename Text>
bool ReadList(TextReader& list, std::vector<Text>& names)
{
    for (;;) {
        Text name;
        if (!list.Next(name))
            return false;
        // An empty text ends the list, so a block that starts with one is a valid list without
        // names.
        if (name.empty())
            return true;
        names.push_back(std::move(name));
    }
}

void PutText(std::vector<uint8_t>& out, const std::u16string& text)
{
    for (char16_t c : text) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

} // namespace

bool BuildGroupDescriptor(const std::vector<DescribedFile>& files, std::vector<uint8_t>& out)
{
    // Zeroing the block first supplies the terminator of each name and clears the fields that are
    // not set below. Two files take 4 + 2 * 592 = 1188 bytes.
    out.assign(kDescriptorHeaderSize + kDescriptorSize * files.size(), 0);
    Put32(out.data(), uint32_t(files.size()));
    for (size_t i = 0; i < files.size(); ++i) {
        const DescribedFile& f = files[i];
        // The field has 260 units with the terminator: a name of 259 still fits, one of 260 is
        // refused.
        if (f.name.size() >= kDescriptorNameUnits)
            return false;
        uint8_t* d = out.data() + kDescriptorHeaderSize + kDescriptorSize * i;
        Put32(d, f.flags);
        Put32(d + 36, f.attributes);
        Put64(d + 56, f.writeTime);
        // The size is stored with its high half first, unlike the write time: 5 GiB, 0x140000000,
        // becomes 1 at offset 64 and 0x40000000 at offset 68.
        Put32(d + 64, uint32_t(f.size >> 32));
        Put32(d + 68, uint32_t(f.size));
        for (size_t k = 0; k < f.name.size(); ++k) {
            d[kDescriptorNameOffset + 2 * k] = uint8_t(f.name[k]);
            d[kDescriptorNameOffset + 2 * k + 1] = uint8_t(f.name[k] >> 8);
        }
    }
    return true;
}

bool ParseGroupDescriptor(const uint8_t* bytes, size_t size, std::vector<DescribedFile>& out)
{
    out.clear();
    if (!bytes || size < kDescriptorHeaderSize)
        return false;
    uint32_t count = Get32(bytes);
    // Dividing the space instead of multiplying the count avoids an overflow. A block of 1188
    // bytes has room for (1188 - 4) / 592 = 2 descriptors, so a count of 3 fails.
    if (count > (size - kDescriptorHeaderSize) / kDescriptorSize)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* d = bytes + kDescriptorHeaderSize + kDescriptorSize * i;
        DescribedFile f;
        f.flags = Get32(d);
        f.attributes = Get32(d + 36);
        f.writeTime = Get64(d + 56);
        f.size = uint64_t(Get32(d + 64)) << 32 | Get32(d + 68);
        // The reader ends with this descriptor, so a name without a terminator cannot run on into
        // the next one.
        TextReader name{d + kDescriptorNameOffset, d + kDescriptorSize};
        if (!name.Next(f.name))
            return false;
        out.push_back(std::move(f));
    }
    return true;
}

bool ParseDropFiles(const uint8_t* bytes, size_t size, DroppedFiles& out)
{
    out = DroppedFiles();
    if (!bytes || size < kDropFilesHeaderSize)
        return false;
    uint32_t offset = Get32(bytes);
    // The offset counts from the start of the block, so a list cannot begin inside the header or
    // at the block's end.
    if (offset < kDropFilesHeaderSize || offset >= size)
        return false;
    out.wide = Get32(bytes + 16) != 0;
    TextReader list{bytes + offset, bytes + size};
    return out.wide ? ReadList(list, out.wideNames) : ReadList(list, out.ansiNames);
}

std::vector<uint8_t> BuildEntryList(const EntryList& list)
{
    // The count comes first, then the texts with two zero bytes after each: a path of 4 units and
    // one name of 4 units take 4 + 10 + 10 = 24 bytes. Lengths are not checked here, but
    // ParseEntryList refuses texts that are empty or over its limits.
    std::vector<uint8_t> out(4);
    Put32(out.data(), uint32_t(list.names.size()));
    PutText(out, list.library);
    for (const std::u16string& name : list.names)
        PutText(out, name);
    return out;
}

bool ParseEntryList(const uint8_t* bytes, size_t size, EntryList& out)
{
    out = EntryList();
    if (!bytes || size < 4)
        return false;
    uint32_t count = Get32(bytes);
    TextReader texts{bytes + 4, bytes + size};
    // The path is read before the count is tested, because only the bytes after it can hold names.
    if (!texts.Next(out.library) || out.library.empty() || out.library.size() > kMaxLibraryPathUnits)
        return false;
    // Each name needs at least two units: a count beyond the block fails here.
    if (count > size_t(texts.end - texts.at) / 4)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::u16string name;
        if (!texts.Next(name) || name.empty() || name.size() > kMaxEntryNameUnits)
            return false;
        out.names.push_back(std::move(name));
    }
    return true;
}

} // namespace zwshell
