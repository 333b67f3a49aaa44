/*
 * Gives the tests their scratch files: temporary folders, whole-file reads and writes, conversions
 * between the ANSI code page and UTF-16, and a registered open command whose launches can be
 * observed. RecordedOpenCommand points the class at record_args.exe, and WaitForRecordOf then
 * polls the text file that this program leaves beside the tests.
 */
#include "test_files.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace shelltest {

TempFolder::TempFolder(const std::string& name)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps test programs that run at the same time apart; a leftover of the same
    // name is removed first.
    path_ = std::string(temp) + "zwshell-" + name + "-" + std::to_string(GetCurrentProcessId());
    RemoveTree(path_);
    MakeFolder(path_);
}

TempFolder::~TempFolder() { RemoveTree(path_); }

void MakeFolder(const std::string& path)
{
    // Starts at index 3 to skip a drive root: "C:\a\b" creates "C:\a", then "C:\a\b". Results are
    // ignored, since a parent that already exists makes CreateDirectoryA fail.
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
}

bool CopyTo(const std::string& from, const std::string& to) { return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0; }

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::wstring Wide(const std::string& text)
{
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), n);
    // With length -1 the count includes the terminator, which is dropped here: "ab" gives n = 3
    // and a length of 2.
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

std::string Narrow(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

RecordedOpenCommand::RecordedOpenCommand()
{
    DeleteFileA(Recorded().c_str());
    HKEY key;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, "ZorwellInstrument\\shell\\open\\command", 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    std::string command = "\"" + zwtest::ExeDir() + "\\record_args.exe\" \"%1\"";
    registered_ = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                 DWORD(command.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
}

RecordedOpenCommand::~RecordedOpenCommand() { RegDeleteTreeA(HKEY_CLASSES_ROOT, "ZorwellInstrument"); }

std::string RecordedOpenCommand::Recorded() { return zwtest::ExeDir() + "\\record_args.txt"; }

std::string RecordedOpenCommand::WaitForRecordOf(const std::string& text)
{
    // 400 rounds of 50 ms make the 20 s limit. The launched program runs on its own, so its record
    // may appear late or in part.
    for (int i = 0; i < 400; ++i) {
        std::string record = ReadText(Recorded());
        if (record.find(text) != std::string::npos)
            return record;
        Sleep(50);
    }
    return ReadText(Recorded());
}

} // namespace shelltest
