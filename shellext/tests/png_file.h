// Writes a picture as a PNG file (8-bit RGB, stored deflate blocks), for the
// screenshots that tests keep as artefacts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shelltest {

// rgb holds height rows of width pixels, three bytes each, top row first.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

} // namespace shelltest
