/*
 * Runs a program that stands beside the test executable and collects its standard output, and
 * prepares files, folders and a registry value for tests. Handles are held in UniqueHandle, so
 * early returns still close them. RunProgram and ReadBytes share ReadAll, which works on pipes as
 * well as files. WineVersionSetting and TempFolder undo their work in their destructors, so the
 * object must outlive the program runs that depend on it.
 */
#include "setup_testing.h"

#include "zwtest.h"

#include <memory>
#include <vector>

namespace setuptest {

namespace {

// Accepts both null and INVALID_HANDLE_VALUE as no handle, since CreateFile reports failure with
// the second.
struct HandleCloser {
    void operator()(HANDLE handle) const
    {
        if (handle && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// Ends at the end of a file, when the last write end of a pipe closes, or on a read error; bytes
// read before an error are returned too.
std::string ReadAll(HANDLE pipe)
{
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    return bytes;
}

} // namespace

ProgramRun RunProgram(const std::string& program, const std::string& commandLine,
                      const std::string& workingDirectory)
{
    // Returned as it is when the pipe or the process cannot be created, so finished is also false
    // for a program that never started.
    ProgramRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return run;
    UniqueHandle reader(readEnd), writer(writeEnd);
    // The pipe was created inheritable for the sake of its write end; the child has no use for the
    // read end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);

    const std::string application = zwtest::ExeDir() + "\\" + program;
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(application.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &process))
        return run;
    UniqueHandle processHandle(process.hProcess), threadHandle(process.hThread);
    // ReadFile reports the end only when no write end is left, so a copy kept here would make
    // ReadAll wait forever.
    writer.reset(); // the child holds the only write end now

    // Reading comes before waiting: a child that fills the pipe blocks until someone reads, and
    // would not end.
    run.output = ReadAll(readEnd);
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        return run;
    }
    run.finished = true;
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    return run;
}

WineVersionSetting::WineVersionSetting(const std::string& exeName, const std::string& version)
    : keyPath_("Software\\Wine\\AppDefaults\\" + exeName)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return;
    // Remembered for the destructor, which removes the key only if it was new here.
    createdKey_ = disposition == REG_CREATED_NEW_KEY;
    RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                   static_cast<DWORD>(version.size() + 1));
    RegCloseKey(key);
}

WineVersionSetting::~WineVersionSetting()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath_.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, "Version");
        RegCloseKey(key);
    }
    if (createdKey_)
        RegDeleteKeyA(HKEY_CURRENT_USER, keyPath_.c_str());
}

TempFolder::TempFolder()
{
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    static unsigned counter = 0;
    // A taken name makes CreateDirectory fail and the next number is tried: process 1234 starts
    // with zwsetup1234_1. The static counter keeps several folders of one process apart.
    for (;;) {
        path_ = std::string(base) + "zwsetup" + std::to_string(GetCurrentProcessId()) + "_" +
                std::to_string(++counter);
        if (CreateDirectoryA(path_.c_str(), nullptr))
            break;
    }
}

TempFolder::~TempFolder() { RemoveTree(path_); }

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

namespace {
// Takes ownership of the handle. A file that cannot be opened gives no value, an empty one an
// empty string.
std::optional<std::string> ReadOpened(HANDLE handle)
{
    UniqueHandle file(handle);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    return ReadAll(handle);
}
} // namespace

std::optional<std::string> ReadBytes(const std::string& path)
{
    return ReadOpened(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

std::optional<std::string> ReadBytes(const std::wstring& path)
{
    return ReadOpened(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

// True for folders as well as files.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

} // namespace setuptest
