/*
 * Turns the raw bytes of a PE image into its list of exports without loading the module.
 * ReadPeExports fetches the file and hands it to ParsePeExports, which goes from the headers to
 * the section table, then to the export directory and its tables. Reads pass through Reader, which
 * checks bounds, and a structure that does not fit ends the parse with no value. An image without
 * an export directory counts as well formed and gives an empty list.
 */
#include "pe_exports.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace zwtest {
namespace {

// Reads little-endian values. A number that would cross the end of the bytes reads as 0, so code
// that must tell this from a stored 0 asks Has first. It keeps a reference, so the vector must
// outlive it.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    bool Has(uint64_t offset, uint64_t size) const { return offset + size <= bytes_.size(); }
    uint16_t U16(uint64_t at) const { return Has(at, 2) ? uint16_t(bytes_[at] | bytes_[at + 1] << 8) : 0; }
    uint32_t U32(uint64_t at) const
    {
        return Has(at, 4) ? uint32_t(bytes_[at]) | uint32_t(bytes_[at + 1]) << 8 |
                                uint32_t(bytes_[at + 2]) << 16 | uint32_t(bytes_[at + 3]) << 24
                          : 0;
    }
    std::optional<std::string> CString(uint64_t at) const
    {
        std::string s;
        for (; at < bytes_.size(); ++at) {
            if (!bytes_[at])
                return s;
            s += char(bytes_[at]);
        }
        return std::nullopt;
    }

private:
    const std::vector<uint8_t>& bytes_;
};

struct Section {
    uint32_t va, size, raw, rawSize;
};

} // namespace

std::optional<std::vector<PeExport>> ParsePeExports(const std::vector<uint8_t>& image)
{
    Reader r(image);
    if (!r.Has(0, 64) || r.U16(0) != 0x5A4D)
        return std::nullopt;
    uint32_t pe = r.U32(0x3C);
    if (!r.Has(pe, 24) || r.U32(pe) != 0x4550)
        return std::nullopt;
    uint16_t sectionCount = r.U16(pe + 6);
    uint16_t optionalSize = r.U16(pe + 20);
    uint64_t opt = pe + 24;
    uint16_t magic = r.U16(opt);
    // The directory entries start 112 bytes into a PE32+ optional header and 96 into a PE32 one.
    // Another magic leaves dirs equal to opt and is refused.
    uint64_t dirs = opt + (magic == 0x20B ? 112 : magic == 0x10B ? 96 : 0);
    if (dirs == opt || !r.Has(dirs, 8) || optionalSize < dirs - opt + 8)
        return std::nullopt;
    uint32_t exportRva = r.U32(dirs);
    std::vector<PeExport> out;
    if (!exportRva)
        return out;

    std::vector<Section> sections;
    uint64_t sec = opt + optionalSize;
    for (uint16_t i = 0; i < sectionCount; ++i, sec += 40) {
        if (!r.Has(sec, 40))
            return std::nullopt;
        sections.push_back({r.U32(sec + 12), std::max(r.U32(sec + 8), r.U32(sec + 16)), r.U32(sec + 20),
                            r.U32(sec + 16)});
    }
    // With va 0x1000, raw 0x400 and rawSize 0x200, rva 0x1010 maps to offset 0x410, while rva
    // 0x1200 has no bytes in the file and gives nothing.
    auto toOffset = [&](uint32_t rva) -> std::optional<uint64_t> {
        for (const Section& s : sections)
            if (rva >= s.va && rva - s.va < s.rawSize)
                return uint64_t(s.raw) + (rva - s.va);
        return std::nullopt;
    };

    auto dir = toOffset(exportRva);
    if (!dir || !r.Has(*dir, 40))
        return std::nullopt;
    uint32_t base = r.U32(*dir + 16);
    uint32_t functionCount = r.U32(*dir + 20);
    uint32_t nameCount = r.U32(*dir + 24);
    auto functions = toOffset(r.U32(*dir + 28));
    auto names = toOffset(r.U32(*dir + 32));
    auto ordinals = toOffset(r.U32(*dir + 36));
    // The 64-bit product cannot wrap for a huge count. Passing this check also bounds
    // functionCount by the image size before nameOf is sized from it.
    if (functionCount && (!functions || !r.Has(*functions, uint64_t(functionCount) * 4)))
        return std::nullopt;
    if (nameCount && (!names || !ordinals || !r.Has(*names, uint64_t(nameCount) * 4) ||
                      !r.Has(*ordinals, uint64_t(nameCount) * 2)))
        return std::nullopt;

    std::vector<std::string> nameOf(functionCount);
    // Name i belongs to the function whose index is entry i of the ordinal table. That index does
    // not include base: with base 1, index 2 is ordinal 3.
    for (uint32_t i = 0; i < nameCount; ++i) {
        uint16_t index = r.U16(*ordinals + 2 * i);
        auto at = toOffset(r.U32(*names + 4 * i));
        if (index >= functionCount || !at)
            return std::nullopt;
        auto name = r.CString(*at);
        if (!name)
            return std::nullopt;
        nameOf[index] = *name;
    }
    for (uint32_t i = 0; i < functionCount; ++i) {
        uint32_t rva = r.U32(*functions + 4 * i);
        // A nameless slot with address 0 is a gap in the ordinals. With base 1 and addresses
        // 0x1000, 0, 0x1040, the ordinals 1 and 3 come out.
        if (rva || !nameOf[i].empty())
            out.push_back({nameOf[i], base + i, rva});
    }
    return out;
}

std::optional<std::vector<PeExport>> ReadPeExports(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParsePeExports(bytes);
}

} // namespace zwtest
