// Uninstalling an INF file that qxsdu recorded.
#pragma once

#include <string>

namespace qxsdu {

// Uninstalls the INF installed from a file called name, through SetupAPI on
// Windows XP and later, else by deleting its files.
bool UninstallInfCommand(const std::string& name);

// Looks up name's record under key, uninstalls the recorded copy and deletes
// the record; false when there is no record or the uninstall failed.
bool UninstallInf(const std::string& name, const char* key, bool useSetupApi);

bool UninstallOemInfWithSetupApi(const std::string& oemName);
bool DeleteOemInfFiles(const std::string& oemName);

// True on Windows 5.1 and later.
bool IsXpOrLater();

} // namespace qxsdu
