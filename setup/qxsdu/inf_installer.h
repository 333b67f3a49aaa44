// Installing the INF files of a directory into the system's INF store.
#pragma once

#include <string>

namespace qxsdu {

// Installs every INF entry that a search of directory + "*" returns, and
// records each installed copy's name. 0 when the search ran to its end,
// -1 when it could not start or broke off.
int InstallInfsFromDirectory(const std::string& directory);

// Installs directory + "\" + name and records the system's name for the copy
// under key; true when the record was written.
bool InstallOneInf(const std::string& directory, const std::string& name, const char* key);

} // namespace qxsdu
