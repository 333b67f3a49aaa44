#include "inf_uninstaller.h"

#include "qxsdu_command.h"
#include "registry_record.h"

#include <windows.h>

#include <optional>

namespace qxsdu {

namespace {

constexpr DWORD kPathBufferSize = 260;
constexpr DWORD kForceDelete = 1; // SUOI_FORCEDELETE
using UninstallOemInfFn = BOOL(WINAPI*)(const char* infFileName, DWORD flags, void* reserved);

// A directory reported by the system into a buffer of 260 characters;
// nothing when the call fails or the text does not fit.
template <typename Query>
std::optional<std::string> SystemDirectory(Query query)
{
    char buffer[kPathBufferSize];
    UINT length = query(buffer, kPathBufferSize);
    if (length == 0 || length >= kPathBufferSize)
        return std::nullopt;
    return std::string(buffer, length);
}

// A loaded module, released when it goes.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const std::string& path) : module_(LoadLibraryA(path.c_str())) {}
    ~LoadedLibrary()
    {
        if (module_)
            FreeLibrary(module_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    explicit operator bool() const { return module_ != nullptr; }
    FARPROC Proc(const char* name) const { return GetProcAddress(module_, name); }

private:
    HMODULE module_;
};

bool DeleteFileInDirectory(const std::string& directory, const std::string& name)
{
    const std::string path = directory + "\\" + name;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileA(path.c_str()) != FALSE;
}

} // namespace

bool IsXpOrLater()
{
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version; // 148 bytes
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&version);
#pragma GCC diagnostic pop
    return version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion >= 1);
}

bool UninstallOemInfWithSetupApi(const std::string& oemName)
{
    std::optional<std::string> systemDir = SystemDirectory(GetSystemDirectoryA);
    if (!systemDir)
        return false;
    LoadedLibrary setupApi(*systemDir + "\\setupapi.dll");
    if (!setupApi)
        return false;
    auto uninstall = reinterpret_cast<UninstallOemInfFn>(
        reinterpret_cast<void*>(setupApi.Proc("SetupUninstallOEMInfA")));
    if (!uninstall)
        return true; // a system without the function has nothing to undo through it
    return uninstall(oemName.c_str(), kForceDelete, nullptr) == TRUE;
}

bool DeleteOemInfFiles(const std::string& oemName)
{
    std::optional<std::string> windowsDir = SystemDirectory(GetWindowsDirectoryA);
    if (!windowsDir)
        return false;
    const std::string infDir = *windowsDir + "\\inf";
    std::string pnfName = oemName;
    if (ToPnfName(pnfName))
        DeleteFileInDirectory(infDir, pnfName);
    return DeleteFileInDirectory(infDir, oemName);
}

bool UninstallInf(const std::string& name, const char* key, bool useSetupApi)
{
    std::optional<std::string> oemName = ReadRegistryString(key, name);
    if (!oemName)
        return false;
    bool uninstalled = false;
    // The record becomes part of a path that is deleted: anything other than
    // a plain INF file name loses its record but deletes no file.
    if (IsPlainInfFileName(*oemName))
        uninstalled = useSetupApi ? UninstallOemInfWithSetupApi(*oemName) : DeleteOemInfFiles(*oemName);
    DeleteRegistryValue(key, name);
    return uninstalled;
}

bool UninstallInfCommand(const std::string& name)
{
    return UninstallInf(name, kSignedInfsKeyPath, IsXpOrLater());
}

} // namespace qxsdu
