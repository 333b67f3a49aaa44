/*
 * Keeps string values under HKEY_LOCAL_MACHINE, opening the key anew in each call and closing it
 * before returning, so no handle is shared between calls. The installer writes a record, and the
 * uninstaller reads it and then deletes it. EnsureRegistryKey needs an existing parent, so a
 * nested path has to be built from the top down, as WinMain does.
 */
#include "registry_record.h"

#include <windows.h>

#include <cstring>

namespace qxsdu {

namespace {

constexpr DWORD kReadBufferSize = 260;

// An open key of HKEY_LOCAL_MACHINE, closed when it goes.
class LocalMachineKey {
public:
    LocalMachineKey(const char* path, REGSAM access)
    {
        // Null stands for "not open" in both the bool test and the destructor, so a failed open
        // must leave exactly that.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key_) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~LocalMachineKey()
    {
        if (key_)
            RegCloseKey(key_);
    }
    LocalMachineKey(const LocalMachineKey&) = delete;
    LocalMachineKey& operator=(const LocalMachineKey&) = delete;

    explicit operator bool() const { return key_ != nullptr; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

} // namespace

bool EnsureRegistryKey(const char* parent, const char* child)
{
    LocalMachineKey parentKey(parent, KEY_ALL_ACCESS);
    if (!parentKey)
        return false;
    HKEY childKey = nullptr;
    // Opens the sub-key when it already exists, so repeated runs succeed too. Only its existence
    // matters, and the handle is closed at once.
    LONG status = RegCreateKeyExA(parentKey.get(), child, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &childKey, nullptr);
    if (status != ERROR_SUCCESS)
        return false;
    RegCloseKey(childKey);
    return true;
}

std::optional<std::string> ReadRegistryString(const char* key, const std::string& name)
{
    LocalMachineKey openKey(key, KEY_READ);
    if (!openKey)
        return std::nullopt;
    char buffer[kReadBufferSize];
    // Holds the buffer's capacity going in and the number of bytes stored coming out. A value over
    // 260 bytes makes the query fail, which gives nothing rather than a cut-off name.
    DWORD size = sizeof buffer;
    if (RegQueryValueExA(openKey.get(), name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // A registry string may be stored without its NUL, so the search is bounded by size. The 9
    // bytes of "oem3.inf" with its NUL give 8 characters; without a NUL all bytes are taken.
    const void* end = std::memchr(buffer, '\0', size);
    return std::string(buffer, end ? static_cast<const char*>(end) - buffer : size);
}

bool WriteRegistryString(const char* key, const std::string& name, const std::string& text)
{
    LocalMachineKey openKey(key, KEY_ALL_ACCESS);
    if (!openKey)
        return false;
    // The size has to include the NUL: "oem12.inf" is written as 10 bytes. An existing value of
    // that name is replaced.
    return RegSetValueExA(openKey.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

bool DeleteRegistryValue(const char* key, const std::string& name)
{
    LocalMachineKey openKey(key, KEY_ALL_ACCESS);
    if (!openKey)
        return false;
    return RegDeleteValueA(openKey.get(), name.c_str()) == ERROR_SUCCESS;
}

} // namespace qxsdu
