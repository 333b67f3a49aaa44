// Running the setup programs as an installer does, and the files, folders and
// Wine settings that their tests prepare and clean up again.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "zwtest.h"

namespace setuptest {

struct ProgramRun {
    bool finished = false; // false: it did not end in time and was killed
    DWORD exitCode = 0;
    std::string output; // standard output, byte for byte
};

// Starts the program of this name beside the test executable with the command
// line exactly as given (its first word is what the program sees as its name)
// and waits for it to end.
ProgramRun RunProgram(const std::string& program, const std::string& commandLine,
                      const std::string& workingDirectory = {});

// A Windows version that Wine reports to one program while this lives.
class WineVersionSetting {
public:
    WineVersionSetting(const std::string& exeName, const std::string& version);
    ~WineVersionSetting();
    WineVersionSetting(const WineVersionSetting&) = delete;
    WineVersionSetting& operator=(const WineVersionSetting&) = delete;

private:
    std::string keyPath_;
    bool createdKey_ = false;
};

// A fresh folder under the temporary folder, removed with all it holds.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; } // without a final backslash

private:
    std::string path_;
};

using zwtest::RemoveTree;

bool WriteBytes(const std::string& path, const std::string& bytes);
std::optional<std::string> ReadBytes(const std::string& path);
std::optional<std::string> ReadBytes(const std::wstring& path);
bool Exists(const std::string& path);

} // namespace setuptest
