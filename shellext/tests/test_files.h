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

} // namespace shelltest
