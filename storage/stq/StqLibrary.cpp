/*
 * Loads stq.dll from the registered folder and forwards calls to its exported functions. stqInit
 * must succeed before the other wrappers can find their entries, and each successful stqInit is
 * paired with one stqCleanup, because a use count in the single StqLibrary instance decides when
 * the module is freed. Errors that the entries report through their last argument become
 * exceptions.
 */
#include "StqLibrary.h"

#include <cwchar>

namespace qx::stq {

namespace {

constexpr DWORD kBinDirChars = 2000;

template <typename Fn>
Fn Entry(const char* name)
{
    // The entry is looked up on each call, so no pointer is kept that could outlast an unload.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(StqLibrary::instance().getProc(name)));
}

// Calls an entry point that reports its error through its last argument.
template <typename Result, typename Fn, typename... Args>
Result CallReporting(const char* name, Args... args)
{
    int32_t err = 0;
    // The error slot is appended after the caller's arguments, so Fn must take an int32_t pointer
    // last.
    Result result = Entry<Fn>(name)(args..., &err);
    if (err != 0)
        throw Exception(err);
    return result;
}

} // namespace

StqLibrary& StqLibrary::instance()
{
    static StqLibrary library;
    return library;
}

vrk::WString ReadStqBinDir()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Corvane\\Common\\STQ", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return vrk::WString();
    // 2000 bytes of data into 2000 zeroed characters: always terminated.
    wchar_t buffer[kBinDirChars] = {};
    DWORD size = kBinDirChars;
    LONG rc = RegQueryValueExW(key, L"binDir", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    // An empty value counts as no folder, which also keeps the last-character test below from
    // indexing before the text.
    if (rc != ERROR_SUCCESS || buffer[0] == 0)
        return vrk::WString();
    vrk::WString dir(buffer);
    if (dir[dir.length() - 1] == L'\\')
        return dir;
    return dir + vrk::WString(L"\\");
}

vrk::WString StqLibraryPath()
{
    // A folder "D:\bin" gives "D:\bin\stq.dll"; without a folder the result is just "stq.dll".
    return ReadStqBinDir() + vrk::WString(L"stq.dll");
}

bool StqLibrary::load()
{
    // Only the first use reads the registry and loads; later calls just raise the count.
    if (useCount_ == 0) {
        vrk::WString path = StqLibraryPath();
        // By its full path with the altered search path, stq.dll's own
        // dependencies resolve from its folder; the bare name searches as usual.
        bool full = std::wcschr(path.c_str(), L'\\') != nullptr;
        module_ = LoadLibraryExW(path.c_str(), nullptr, full ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    }
    if (!module_)
        return false;
    // A failed load is not counted, so it needs no unload.
    ++useCount_;
    return true;
}

void StqLibrary::unload()
{
    // After two loads the first unload keeps the module and the second frees it. Resetting to 0
    // keeps a surplus unload from making the count negative.
    if (--useCount_ <= 0) {
        useCount_ = 0;
        if (module_) {
            FreeLibrary(module_);
            module_ = nullptr;
        }
    }
}

FARPROC StqLibrary::getProc(const char* name) const
{
    if (!module_)
        throw Exception(kLoaderError, vrk::WString(L"stq not initialized"));
    FARPROC entry = GetProcAddress(module_, name);
    if (!entry)
        throw Exception(kLoaderError, vrk::WString(L"cannot find function"));
    return entry;
}

bool stqInit()
{
    StqLibrary& library = StqLibrary::instance();
    if (!library.load())
        return false;
    // The direct lookup lets a missing entry return false, where getProc would throw.
    FARPROC entry = GetProcAddress(library.module(), "stqInit");
    if (!entry) {
        // Without its initialisation the library is of no use: undo the load.
        library.unload();
        return false;
    }
    reinterpret_cast<StqInitFn>(reinterpret_cast<void*>(entry))();
    return true;
}

void stqCleanup()
{
    StqLibrary& library = StqLibrary::instance();
    if (!library.module())
        throw Exception(kLoaderError, vrk::WString(L"stq not initialized"));
    // The library's own cleanup has to run while the module is still loaded; when the entry is
    // missing, the use is given back all the same.
    if (FARPROC entry = GetProcAddress(library.module(), "stqCleanup"))
        reinterpret_cast<StqCleanupFn>(reinterpret_cast<void*>(entry))();
    library.unload();
}

Environment* stqGetEnvironment(int32_t first, vrk::WString* name, int32_t second)
{
    return CallReporting<Environment*, StqGetEnvironmentFn>("stqGetEnvironment", first, name, second);
}

ValueContainer* stqCreateContainer()
{
    return CallReporting<ValueContainer*, StqCreateContainerFn>("stqCreateContainer");
}

InstList* stqCreateInstList()
{
    return CallReporting<InstList*, StqCreateInstListFn>("stqCreateInstList");
}

} // namespace qx::stq
