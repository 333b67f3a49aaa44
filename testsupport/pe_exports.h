// Reads the export table of a PE image (DLL or EXE) from its bytes.
// Plain code over bytes: no Windows header, so it also builds natively.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zwtest {

struct PeExport {
    std::string name;      // empty for an export by ordinal only
    uint32_t ordinal = 0;
    uint32_t rva = 0;      // address of the export, relative to the image base
};

// The exports in ordinal order, or nothing when the bytes are no well-formed PE image.
std::optional<std::vector<PeExport>> ParsePeExports(const std::vector<uint8_t>& image);

std::optional<std::vector<PeExport>> ReadPeExports(const std::string& path);

} // namespace zwtest
