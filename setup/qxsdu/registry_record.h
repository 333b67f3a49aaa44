// String values under HKEY_LOCAL_MACHINE, the way qxsdu keeps its records.
#pragma once

#include <optional>
#include <string>

namespace qxsdu {

// The key that holds one value per installed INF file.
inline constexpr const char* kSignedInfsKeyPath = "SOFTWARE\\Corvane\\QX-VEL\\Signed INFs";

// Creates the sub-key child under an existing HKLM\parent; creates nothing
// when the parent is missing.
bool EnsureRegistryKey(const char* parent, const char* child);

// The value called name, read into 260 bytes, up to its first NUL.
std::optional<std::string> ReadRegistryString(const char* key, const std::string& name);

// Sets name to text as REG_SZ with its terminating NUL.
bool WriteRegistryString(const char* key, const std::string& name, const std::string& text);

bool DeleteRegistryValue(const char* key, const std::string& name);

} // namespace qxsdu
