/*
 * Turns a list of typed resources into one flat byte block and back. After an eight-byte mark and
 * a count, each resource follows as type, id, name length, name, data size and data, with its
 * numbers in little-endian order. The big-endian helpers are separate and serve numbers inside a
 * resource's data.
 */
#include "archive_file.h"

#include <cstring>

namespace zwdbl {
namespace {

constexpr char kMagic[8] = {'Z', 'W', 'D', 'B', 'L', 'A', 'R', '1'};

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct Reader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    // The position never passes the end, so this subtraction cannot wrap, whereas at + n could for
    // a huge n.
    bool Take(void* out, size_t n)
    {
        if (bytes.size() - at < n)
            return false;
        std::memcpy(out, bytes.data() + at, n);
        at += n;
        return true;
    }
    bool Get32(uint32_t& v)
    {
        uint8_t b[4];
        if (!Take(b, 4))
            return false;
        v = b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24);
        return true;
    }
};

} // namespace

uint32_t ReadBE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

void WriteBE32(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

std::vector<uint8_t> EncodeArchive(const std::vector<ArchiveResource>& resources)
{
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    Put32(out, static_cast<uint32_t>(resources.size()));
    for (const auto& r : resources) {
        Put32(out, r.type);
        Put32(out, static_cast<uint32_t>(r.id));
        out.push_back(static_cast<uint8_t>(r.name.size()));
        // The mask matches the one-byte length above: a name of 300 characters stores length 44
        // and its first 44 characters.
        out.insert(out.end(), r.name.begin(), r.name.begin() + (r.name.size() & 0xFF));
        Put32(out, static_cast<uint32_t>(r.data.size()));
        out.insert(out.end(), r.data.begin(), r.data.end());
    }
    return out;
}

bool DecodeArchive(const std::vector<uint8_t>& bytes, std::vector<ArchiveResource>& resources)
{
    Reader in{bytes};
    char magic[8];
    uint32_t count = 0;
    if (!in.Take(magic, 8) || std::memcmp(magic, kMagic, 8) != 0 || !in.Get32(count))
        return false;
    // The list is emptied only once the header fits. A failure further on returns false but leaves
    // the resources decoded so far in it.
    resources.clear();
    for (uint32_t i = 0; i < count; ++i) {
        ArchiveResource r;
        uint32_t id = 0, size = 0;
        uint8_t n = 0;
        if (!in.Get32(r.type) || !in.Get32(id) || !in.Take(&n, 1))
            return false;
        r.id = static_cast<int32_t>(id);
        r.name.resize(n);
        // The size is compared with the bytes left before anything is copied, so a false size
        // allocates nothing.
        if (!in.Take(r.name.data(), n) || !in.Get32(size) || bytes.size() - in.at < size)
            return false;
        r.data.assign(bytes.begin() + in.at, bytes.begin() + in.at + size);
        in.at += size;
        resources.push_back(std::move(r));
    }
    return true;
}

} // namespace zwdbl
