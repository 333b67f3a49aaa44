// Helpers of the storage tests: registry values set for a test and put
// back, folders of the build, and the leak balance of the doubles.
#pragma once

#include "qxvrkmem_controls.h"
#include "stq_double_controls.h"
#include "zwrt_controls.h"
#include "zwtest.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace storagetest {

constexpr const char* kStqKey = "Software\\Corvane\\Common\\STQ";
constexpr const char* kIcuKey = "Software\\Corvane\\Common\\VRK Shared";

// Sets (or, with no value, removes) a value under HKEY_LOCAL_MACHINE and
// restores what was there before when it goes.
class ScopedRegistryValue {
public:
    ScopedRegistryValue(const char* key, const char* name, std::optional<std::string> value, DWORD type = REG_SZ)
        : key_(key), name_(name)
    {
        HKEY k;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
        DWORD size = 0;
        if (RegQueryValueExA(k, name, nullptr, &oldType_, nullptr, &size) == ERROR_SUCCESS) {
            old_.emplace(size, '\0');
            RegQueryValueExA(k, name, nullptr, &oldType_, reinterpret_cast<BYTE*>(old_->data()), &size);
        }
        if (value)
            RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE*>(value->c_str()),
                           static_cast<DWORD>(value->size() + 1));
        else
            RegDeleteValueA(k, name);
        RegCloseKey(k);
    }
    ~ScopedRegistryValue()
    {
        HKEY k;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS)
            return;
        if (old_)
            RegSetValueExA(k, name_.c_str(), 0, oldType_, reinterpret_cast<const BYTE*>(old_->data()),
                           static_cast<DWORD>(old_->size()));
        else
            RegDeleteValueA(k, name_.c_str());
        RegCloseKey(k);
    }
    ScopedRegistryValue(const ScopedRegistryValue&) = delete;
    ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

private:
    std::string key_, name_;
    DWORD oldType_ = 0;
    std::optional<std::string> old_;
};

inline std::string BinPath(const std::string& relative)
{
    return zwtest::ExeDir() + "\\" + relative;
}

// A new empty folder under the temporary folder, removed with its files.
class TempFolder {
public:
    explicit TempFolder(const char* tag)
    {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        path_ = std::string(base) + "zwstorage-" + tag + "-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~TempFolder()
    {
        for (const std::string& f : files_)
            DeleteFileA(f.c_str());
        RemoveDirectoryA(path_.c_str());
    }
    const std::string& path() const { return path_; }
    bool Copy(const std::string& from, const char* name)
    {
        files_.push_back(path_ + "\\" + name);
        return CopyFileA(from.c_str(), files_.back().c_str(), FALSE) != 0;
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

} // namespace storagetest
