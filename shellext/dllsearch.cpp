/*
 * Finds the run-time engine, checks its version, fills g_host with its functions and starts the
 * engine client. BindRuntime drives these steps and ReleaseRuntime undoes them; WaitHostClient
 * then tells whether the client can be used. The archive lock is separate state: InitArchiveLock
 * must run before anything enters it, and OpenArchiveLocked and CloseArchiveUnlocked hold it
 * across the whole time an archive is open.
 */
#include "dllsearch.h"

#include "host_binding.h"
#include "host_functions.h"

#include <cstring>
#include <string>

// Filled by BindHostFunctions; the pointers lead into the engine module and hold only while it
// stays loaded.
HostTable g_host;

namespace zwshell {
namespace {

HMODULE g_engine = nullptr;
// Volatile because the engine stores the handle from its own thread while WaitHostClient polls it.
HostClient volatile g_client = nullptr;
CRITICAL_SECTION g_archiveLock;
bool g_archiveLockReady = false;

constexpr size_t kTextSize = 260;

// The names that the binding layer binds on first call; they are checked
// here so that a broken engine is refused at load and not met later.
constexpr const char* kLazyNames[] = {"DBPrintf", "DSDisposePtr", "PStrCpy", "DSNewPtr",
                                      "HObjListInsert", "AZNewHClr", "TToStd", "RevBL"};

bool IsFile(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A string value of the registry, terminated; empty when missing or of another type.
std::string RegistryText(HKEY root, const char* key, const char* value)
{
    HKEY k;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
        return {};
    char buffer[kTextSize + 1] = {};
    DWORD type = 0, size = kTextSize;
    LONG status = RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(k);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    // Registry strings may lack their terminator. The buffer has one byte more than the query may
    // fill, so even a value of 260 bytes can be ended here; a longer one fails the query and gives
    // an empty text.
    buffer[size < kTextSize ? size : kTextSize] = '\0';
    return buffer;
}

std::string ExecutablePath()
{
    char path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut, so it counts as unknown.
    return n && n < MAX_PATH ? std::string(path, n) : std::string();
}

std::string IniFolder(const std::string& exe)
{
    if (exe.size() < 4)
        return {};
    // Swaps the last four characters, so "C:\App\tool.exe" becomes "C:\App\tool.ini".
    std::string ini = exe.substr(0, exe.size() - 4) + ".ini";
    char value[kTextSize + 1] = {};
    GetPrivateProfileStringA("ZWRT", "DLLPath", "", value, kTextSize, ini.c_str());
    return value;
}

std::string ExecutableFolder(const std::string& exe)
{
    size_t slash = exe.rfind('\\');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string RegistryFolder(const char* version)
{
    return RegistryText(HKEY_LOCAL_MACHINE, (std::string("SOFTWARE\\Corvane\\Zorwell Run-Time\\") + version).c_str(),
                        "Path");
}

std::string DefaultFolder(const char* version)
{
    char expanded[kTextSize + 1] = {};
    DWORD n = ExpandEnvironmentStringsA("%ProgramFiles%\\Corvane\\Shared\\Zorwell Run-Time\\", expanded, kTextSize);
    std::string folder;
    // An undefined variable is left as it stands, so a leading '%' shows that nothing was
    // expanded. The count includes the terminator and exceeds the buffer size when the text does
    // not fit.
    if (n != 0 && n <= kTextSize && expanded[0] != '%') {
        folder = expanded;
    } else {
        std::string programs =
            RegistryText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
        folder = programs.empty() ? std::string("c:\\Program Files\\Corvane\\Shared\\Zorwell Run-Time\\")
                                  : programs + "\\Corvane\\Shared\\Zorwell Run-Time\\";
    }
    return folder + version;
}

} // namespace

DWORD FindRuntimeDll(const char* fileName, HMODULE* moduleOut, char* pathOut, size_t pathSize, const char* version)
{
    std::string exe = ExecutablePath();
    // In order of preference: the first folder that holds the file wins, and an empty text means
    // that the source gave none.
    const std::string candidates[] = {IniFolder(exe), ExecutableFolder(exe), RegistryFolder(version),
                                      DefaultFolder(version)};
    std::string chosen;
    for (const std::string& folder : candidates) {
        if (folder.empty())
            continue;
        // The file name brings its own leading backslash: "C:\App" and "\zwrt.dll" give
        // "C:\App\zwrt.dll".
        std::string path = folder + fileName;
        if ((pathOut && path.size() >= pathSize) || path.size() >= MAX_PATH)
            continue; // does not fit: no candidate
        if (IsFile(path)) {
            chosen = path;
            break;
        }
    }
    if (chosen.empty())
        return kNoEngineFound; // nothing is loaded from the loader's search path
    if (pathOut)
        std::memcpy(pathOut, chosen.c_str(), chosen.size() + 1);
    // Without moduleOut the file is only located. When it is loaded, the altered search path makes
    // the loader look for its dependencies in the engine's own folder; that flag needs a full
    // path.
    if (!moduleOut)
        return 0;
    *moduleOut = LoadLibraryExA(chosen.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return *moduleOut ? 0 : GetLastError();
}

bool RuntimeVersionMatches(HMODULE module, const char* version)
{
    // The export is a variable that holds a pointer to the text, so GetProcAddress yields the
    // variable's address and the text is one step further.
    auto marker = reinterpret_cast<const char* const*>(GetProcAddress(module, "gZWRTVersion"));
    return marker && *marker && std::strcmp(*marker, version) == 0;
}

HMODULE FindLoadedRuntime(const char* moduleName, const char* version)
{
    HMODULE module = GetModuleHandleA(moduleName);
    if (!module || !RuntimeVersionMatches(module, version))
        return nullptr;
    wchar_t path[1024];
    DWORD n = GetModuleFileNameW(module, path, 1024);
    if (n == 0 || n >= 1024)
        return nullptr;
    // GetModuleHandleA adds no reference. Loading the same path again takes one, which the caller
    // can later give back with FreeLibrary.
    return LoadLibraryW(path);
}

bool BindHostFunctions(HMODULE module)
{
#define ZW_BIND(name)                                                                        \
    g_host.name = reinterpret_cast<decltype(g_host.name)>(reinterpret_cast<void*>(GetProcAddress(module, #name))); \
    if (!g_host.name)                                                                        \
        return false;
    ZW_HOST_FUNCTIONS(ZW_BIND)
#undef ZW_BIND
    for (const char* name : kLazyNames)
        if (!GetProcAddress(module, name))
            return false;
    return true;
}

DWORD BindRuntime()
{
    // A null name stands for the program itself, which may contain the engine; next comes a
    // zwrt.dll already in the process, and only then the search on disk.
    HMODULE module = FindLoadedRuntime(nullptr, kRequiredVersion);
    if (!module)
        module = FindLoadedRuntime("zwrt.dll", kRequiredVersion);
    if (!module) {
        char path[520];
        DWORD err = FindRuntimeDll("\\zwrt.dll", &module, path, sizeof path, kRequiredVersion);
        if (err != 0)
            return err;
        if (!RuntimeVersionMatches(module, kRequiredVersion)) {
            FreeLibrary(module);
            return kEngineVersionMismatch;
        }
    }
    SetZWRTModule(module);
    DWORD result = BindHostFunctions(module) ? 0 : kEngineFunctionMissing;
    if (result == 0) {
        g_client = nullptr;
        result = static_cast<DWORD>(g_host.InitUIThreadClient(const_cast<HostClient*>(&g_client), "ZWShellExt.dll"));
    }
    // Whichever way the module was found, one reference to it is held here, so a single
    // FreeLibrary balances it.
    if (result != 0) {
        SetZWRTModule(nullptr);
        FreeLibrary(module);
        return result;
    }
    g_engine = module;
    return 0;
}

void ReleaseRuntime()
{
    if (!g_engine)
        return;
    // The client must go before the module, since the function that ends it lives there.
    if (g_client)
        g_host.UninitZWClient(g_client);
    g_client = nullptr;
    FreeLibrary(g_engine);
    g_engine = nullptr;
    SetZWRTModule(nullptr);
}

HMODULE EngineModule() { return g_engine; }

int32_t WaitHostClient()
{
    if (!g_engine)
        return 1;
    // The engine's client thread stores the handle soon after the module
    // loads; one that never comes must not hold the shell's thread for good.
    ULONGLONG until = GetTickCount64() + kClientWaitMs;
    while (!g_client) {
        if (GetTickCount64() >= until)
            return 1;
        Sleep(kClientPollMs);
    }
    return g_host.WaitZWClientReady(g_client);
}

void InitArchiveLock()
{
    InitializeCriticalSection(&g_archiveLock);
    g_archiveLockReady = true;
}

void DeleteArchiveLock()
{
    if (g_archiveLockReady)
        DeleteCriticalSection(&g_archiveLock);
    g_archiveLockReady = false;
}

void EnterArchiveLock() { EnterCriticalSection(&g_archiveLock); }
void LeaveArchiveLock() { LeaveCriticalSection(&g_archiveLock); }

MgErr OpenArchiveLocked(HostPath path, HostArchive* archive, int32_t readOnly)
{
    // The lock stays held on return even when the open fails, so each call needs its
    // CloseArchiveUnlocked; that one takes a null archive and then only leaves the lock.
    EnterArchiveLock();
    return g_host.OpenArchive(path, archive, readOnly, 0, 0);
}

MgErr CloseArchiveUnlocked(HostArchive archive)
{
    MgErr err = archive ? g_host.CloseArchive(archive) : 0;
    LeaveArchiveLock();
    return err;
}

} // namespace zwshell
