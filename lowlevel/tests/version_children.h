// Copies of a test program that Wine runs under a given Windows version
// (its per-application "Version" setting), to run scenarios in.
#pragma once

#include "zwtest.h"

#include <windows.h>

#include <memory>
#include <string>

namespace versionchild {

// Copies this program to dir\name and sets Wine's version for that name.
// Returns the copy's path, or "" on failure.
inline std::string Prepare(const std::string& dir, const std::string& name, const std::string& version)
{
    CreateDirectoryA(dir.c_str(), nullptr);
    std::string path = dir + "\\" + name;
    if (!CopyFileA(zwtest::ThisExePath().c_str(), path.c_str(), FALSE))
        return "";
    std::string key = "Software\\Wine\\AppDefaults\\" + name;
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr))
        return "";
    LONG rc = RegSetValueExA(h, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                             DWORD(version.size() + 1));
    RegCloseKey(h);
    return rc ? "" : path;
}

inline std::unique_ptr<zwtest::ChildProcess> Run(const std::string& exe, const std::string& scenario)
{
    return zwtest::ChildProcess::Start("\"" + exe + "\" --zw-scenario=" + scenario, {.captureDebugOutput = true});
}

} // namespace versionchild
