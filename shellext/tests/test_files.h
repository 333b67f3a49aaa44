// Files and folders of the shell extension's tests.
#pragma once

#include <windows.h>

#include <string>

#include "zwtest.h"

namespace shelltest {

// A fresh, empty folder under the temporary folder, removed with its contents.
class TempFolder {
public:
    explicit TempFolder(const std::string& name);
    ~TempFolder();
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

void MakeFolder(const std::string& path);
bool CopyTo(const std::string& from, const std::string& to);
using zwtest::RemoveTree;
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);

// The class's open command registered to start the tests' record_args.exe,
// which writes its command line into Recorded(); the registration goes with it.
class RecordedOpenCommand {
public:
    RecordedOpenCommand(); // also removes an earlier record
    ~RecordedOpenCommand();
    RecordedOpenCommand(const RecordedOpenCommand&) = delete;
    RecordedOpenCommand& operator=(const RecordedOpenCommand&) = delete;
    bool Registered() const { return registered_; }
    static std::string Recorded();
    // The whole record once a launch has written a line that holds text
    // (what there is after 20 s).
    static std::string WaitForRecordOf(const std::string& text);

private:
    bool registered_ = false;
};

} // namespace shelltest
