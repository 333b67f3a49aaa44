// qxsdu run as an installer runs it, with its records and Wine's INF folder
// checked afterwards.
#include "setup_testing.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <set>
#include <string>

namespace {

using setuptest::Exists;
using setuptest::ReadBytes;
using setuptest::RunProgram;
using setuptest::WriteBytes;

// Each path is the parent of the next one, so creation goes down this list and deletion goes up
// it.
const char kCorvane[] = "SOFTWARE\\Corvane";
const char kQxVel[] = "SOFTWARE\\Corvane\\QX-VEL";
const char kSignedInfs[] = "SOFTWARE\\Corvane\\QX-VEL\\Signed INFs";

// The defaulted comparison covers both type and bytes, which lets a test compare two whole Records
// maps with a single EXPECT_EQ.
struct RegistryValue {
    DWORD type = 0;
    std::string data; // raw bytes, terminator included
    bool operator==(const RegistryValue&) const = default;
};
using Records = std::map<std::string, RegistryValue>;

// Opens the key for reading and closes it again. Any error counts as absent, not only a missing
// key.
bool KeyExists(const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Maps each value name below the record key to its type and raw bytes. A missing key gives an
// empty map, the same as a key without values, so SetUp asks KeyExists when it needs to know which
// of the two it is.
Records ReadRecords()
{
    Records records;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSignedInfs, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return records;
    // The index rises until the call returns anything but success. That is normally
    // ERROR_NO_MORE_ITEMS after the last value, but a name or data too long for the buffers ends
    // the list as well.
    for (DWORD index = 0;; ++index) {
        char name[512];
        BYTE data[1024];
        // The call overwrites both sizes with the lengths it found, so they have to be set back to
        // the full buffer sizes for every value.
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        if (RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        // The name length comes back without its terminator, while the data length counts every
        // stored byte, the terminator of a REG_SZ included.
        records[std::string(name, nameSize)] = {type, std::string(reinterpret_cast<char*>(data), dataSize)};
    }
    RegCloseKey(key);
    return records;
}

// Writes a record directly, without an install. The key is opened and not created, so SetUp must
// have made it. A failed assertion leaves only this helper, and the calling test runs on.
void SetRecord(const std::string& name, const std::string& text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSignedInfs, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // The size counts the terminating NUL, as REG_SZ data should: "a.inf" is stored as 6 bytes.
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

std::string InfFolder()
{
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + "\\inf";
}

// Collects bare names of files and folders alike, including "." and ".." where the search returns
// them. That does no harm where two listings of the same folder are compared. A search that finds
// nothing gives an empty set.
std::set<std::string> FolderEntries(const std::string& folder)
{
    std::set<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.insert(entry.cFileName);
    while (FindNextFileA(search, &entry));
    FindClose(search);
    return names;
}

// A small valid INF whose text differs by tag, so that each is a copy of its own.
std::string InfText(const std::string& tag)
{
    // The tag ends up in the Maker string, which Provider refers to: "alpha" gives the last line
    // Maker="Zw test alpha".
    return "[Version]\r\n"
           "Signature=\"$Windows NT$\"\r\n"
           "Class=ZwTestClass\r\n"
           "ClassGuid={6A1C2F50-3C43-4E0B-9A55-1D6B0C1E7A11}\r\n"
           "Provider=%Maker%\r\n"
           "DriverVer=01/02/2024,1.0.0.0\r\n"
           "\r\n"
           "[Strings]\r\n"
           "Maker=\"Zw test " +
           tag + "\"\r\n";
}

// One version on each side of the split in uninstalling: Windows XP is 5.1 and Windows 2000 is
// 5.0.
const char* const kVersions[] = {"winxp", "win2k"};

// Keeps the record key and the INF folder as the test found them.
class QxsduProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These checks must come before the key is created and before the first run of qxsdu, or
        // keys made by the test would look as if they had been there already.
        createdCorvane_ = !KeyExists(kCorvane);
        createdQxVel_ = !KeyExists(kQxVel);
        createdSignedInfs_ = !KeyExists(kSignedInfs);
        if (createdCorvane_) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kCorvane, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                      nullptr),
                      ERROR_SUCCESS);
            RegCloseKey(key);
        }
        // Any run makes the record key below an existing SOFTWARE\Corvane.
        Qxsdu("zw-no-such-record.inf");
        ASSERT_TRUE(KeyExists(kSignedInfs));
        // TearDown deletes the names that are not in these two snapshots, so they have to be taken
        // before the test body installs anything.
        recordsBefore_ = ReadRecords();
        infFolderBefore_ = FolderEntries(InfFolder());
    }

    void TearDown() override
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSignedInfs, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            // ReadRecords has finished its enumeration before the first value is deleted. Deleting
            // while enumerating by index would shift the later values and skip some of them.
            for (const auto& [name, value] : ReadRecords())
                if (!recordsBefore_.count(name))
                    RegDeleteValueA(key, name.c_str());
            RegCloseKey(key);
        }
        // The deepest key goes first, because RegDeleteKeyA refuses a key that still has subkeys.
        // A key that was there before SetUp is kept.
        if (createdSignedInfs_)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSignedInfs);
        if (createdQxVel_)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, kQxVel);
        if (createdCorvane_)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, kCorvane);
        for (const std::string& name : FolderEntries(InfFolder()))
            if (!infFolderBefore_.count(name)) {
                std::string path = InfFolder() + "\\" + name;
                // DeleteFileA fails on a read-only file, and the uninstall test leaves such a copy
                // behind in its read-only winxp case.
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
    }

    // Runs qxsdu with the command line behind its name; it must end with 0.
    static void Qxsdu(const std::string& arguments)
    {
        // The first word of the command line becomes argv[0], so the program name is repeated
        // ahead of the arguments.
        setuptest::ProgramRun run = RunProgram("qxsdu.exe", "qxsdu.exe " + arguments);
        // A failed assertion returns from this function only. The caller goes on and meets the
        // consequences in its own checks.
        ASSERT_TRUE(run.finished) << arguments;
        EXPECT_EQ(run.exitCode, 0u) << arguments;
    }

    // Installs one INF from a folder of its own and returns its record.
    std::string InstallOne(const std::string& name, const std::string& tag)
    {
        // Earlier INFs of the same test are still in source_, so a later call installs them again
        // along with the new one. Only the record asked for is checked. EXPECT is used because
        // ASSERT cannot return from a function with a result.
        EXPECT_TRUE(WriteBytes(source_.Path() + "\\" + name, InfText(tag)));
        Qxsdu("installINFs " + source_.Path() + "\\");
        Records records = ReadRecords();
        EXPECT_EQ(records.count(name), 1u) << name;
        // A missing record is inserted here with empty data, so the caller gets an empty string
        // and has to assert that it is not empty. Otherwise the terminator is cut off: 9 stored
        // bytes for "kept.inf" give back 8 characters.
        const std::string& data = records[name].data;
        return data.empty() ? std::string() : data.substr(0, data.size() - 1);
    }

    setuptest::TempFolder source_;

private:
    // Set for each key that was missing at the start of SetUp.
    bool createdCorvane_ = false, createdQxVel_ = false, createdSignedInfs_ = false;
    Records recordsBefore_;
    std::set<std::string> infFolderBefore_;
};

// Fills one folder with entries that must be installed and entries that must be skipped, installs
// it in one run, then uninstalls each record by name.
TEST_F(QxsduProgram, InstallsAndRecordsEveryInfEntryOfTheFolder)
{
    const std::string dir = source_.Path();
    // The expected result, from source name to the text its copy must hold. The backup file
    // belongs here because ".inf" inside the name is enough; it need not be the ending.
    const std::map<std::string, std::string> installed = {
        {"alpha.inf", InfText("alpha")},
        {"Bravo.inf", InfText("bravo")},
        {"delta.inf.bak", InfText("delta")},
        {"echo.inf", InfText("echo")},
    };
    for (const auto& [name, text] : installed)
        ASSERT_TRUE(WriteBytes(dir + "\\" + name, text));
    // These entries stay out of the map because they must be skipped: two differ from ".inf" in
    // case, one has another extension, and the last is a folder with a fitting name.
    ASSERT_TRUE(WriteBytes(dir + "\\CHARLIE.INF", InfText("charlie")));
    ASSERT_TRUE(WriteBytes(dir + "\\golf.Inf", InfText("golf")));
    ASSERT_TRUE(WriteBytes(dir + "\\notes.txt", "not an INF file\r\n"));
    ASSERT_TRUE(CreateDirectoryA((dir + "\\folder.inf").c_str(), nullptr));
    ASSERT_TRUE(SetFileAttributesA((dir + "\\echo.inf").c_str(), FILE_ATTRIBUTE_READONLY));
    // Read after the read-only flag is set, so that the comparison after the install covers the
    // flag too.
    const DWORD echoAttributes = GetFileAttributesA((dir + "\\echo.inf").c_str());

    Qxsdu("installINFs " + dir + "\\");

    const Records records = ReadRecords();
    std::set<std::string> recordedCopies;
    for (const auto& [name, text] : installed) {
        SCOPED_TRACE(name);
        auto record = records.find(name);
        ASSERT_NE(record, records.end());
        EXPECT_EQ(record->second.type, static_cast<DWORD>(REG_SZ));
        const std::string& data = record->second.data;
        // At least one character and the terminator, without which back() and the cut below would
        // have nothing to work on.
        ASSERT_GE(data.size(), 2u);
        EXPECT_EQ(data.back(), '\0');
        const std::string copy = data.substr(0, data.size() - 1);
        // A record has to be a bare file name, since it is joined to the INF folder to find the
        // copy.
        EXPECT_EQ(copy.find_first_of("\\/:"), std::string::npos) << copy;
        EXPECT_EQ(copy.find('\0'), std::string::npos);
        EXPECT_EQ(ReadBytes(InfFolder() + "\\" + copy), text) << copy;
        recordedCopies.insert(copy);
    }
    // A set drops duplicates, so a smaller size means that two INFs were recorded with the same
    // copy.
    EXPECT_EQ(recordedCopies.size(), installed.size());
    for (const char* skipped : {"CHARLIE.INF", "golf.Inf", "notes.txt", "folder.inf"})
        EXPECT_EQ(records.count(skipped), 0u) << skipped;
    // With the checks above, this shows that nothing else was recorded. It needs a record key that
    // held no values before the install.
    EXPECT_EQ(records.size(), installed.size());

    // Attributes are given back after the install.
    EXPECT_EQ(GetFileAttributesA((dir + "\\echo.inf").c_str()), echoAttributes);
    // Shows that the flag was really set at the start; without it, the comparison above could pass
    // on a file that was never read-only.
    EXPECT_NE(echoAttributes & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_NE(GetFileAttributesA((dir + "\\folder.inf").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);

    // Each recorded name uninstalls its own copy, on either version. Wine keeps
    // the source's name for the copy, so delta.inf.bak's copy is no ".inf"
    // file name: its record goes, but no file is deleted for it.
    int turn = 0;
    // The map sorts by byte value, capitals first, so the versions fall as Bravo.inf winxp,
    // alpha.inf win2k, delta.inf.bak winxp and echo.inf win2k.
    for (const auto& [name, text] : installed) {
        SCOPED_TRACE(name);
        const std::string& data = records.at(name).data;
        const std::string copyName = data.substr(0, data.size() - 1);
        const std::string copy = InfFolder() + "\\" + copyName;
        // Decides whether the copy must be gone: "echo.inf" qualifies, "delta.inf.bak" does not,
        // and a bare ".inf" fails the length test.
        const bool infName = copyName.size() > 4 && copyName.ends_with(".inf");
        {
            setuptest::WineVersionSetting version("qxsdu.exe", kVersions[turn++ % 2]);
            Qxsdu(name);
        }
        EXPECT_EQ(Exists(copy), !infName) << copyName;
        EXPECT_EQ(ReadRecords().count(name), 0u);
    }
    EXPECT_EQ(ReadRecords(), Records());
}

TEST_F(QxsduProgram, FolderWithoutFinalBackslashSearchesItsParentByPrefix)
{
    // "...\zwsrc" searches "...\zwsrc*" in the parent: the entry zwsrc1.inf
    // found there is installed from "...\zwsrc\zwsrc1.inf", and inside.inf,
    // which only the folder zwsrc holds, is not looked at.
    const std::string dir = source_.Path();
    ASSERT_TRUE(CreateDirectoryA((dir + "\\zwsrc").c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(dir + "\\zwsrc\\inside.inf", InfText("inside")));
    // Two files share the name zwsrc1.inf but differ in text, so the content of the installed copy
    // tells which of them was the source.
    ASSERT_TRUE(WriteBytes(dir + "\\zwsrc\\zwsrc1.inf", InfText("inner")));
    ASSERT_TRUE(WriteBytes(dir + "\\zwsrc1.inf", InfText("beside")));

    Qxsdu("installINFs " + dir + "\\zwsrc");

    Records records = ReadRecords();
    EXPECT_EQ(records.count("inside.inf"), 0u);
    ASSERT_EQ(records.count("zwsrc1.inf"), 1u);
    const std::string& data = records["zwsrc1.inf"].data;
    EXPECT_EQ(ReadBytes(InfFolder() + "\\" + data.substr(0, data.size() - 1)), InfText("inner"));
}

TEST_F(QxsduProgram, UninstallRemovesTheRecordedCopyOnEachVersion)
{
    struct Case {
        const char* version;
        bool readOnlyCopy;
        bool copyGone;
    };
    // On 5.1 and later SetupAPI deletes the copy, which cannot delete a
    // read-only one; on 5.0 qxsdu clears the attribute and deletes it itself.
    const Case cases[] = {
        {"winxp", false, true},
        {"win2k", false, true},
        {"winxp", true, false},
        {"win2k", true, true},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.readOnlyCopy ? " read-only" : ""));
        // A new name for each case, so that the read-only copy left by the third case is not the
        // file the fourth one checks.
        const std::string name = "uninst" + std::to_string(++number) + ".inf";
        const std::string copy = InstallOne(name, name);
        ASSERT_FALSE(copy.empty());
        const std::string copyPath = InfFolder() + "\\" + copy;
        ASSERT_TRUE(Exists(copyPath));
        // Swaps the last three characters, so uninst1.inf gives uninst1.pnf. The copy name must
        // end in a three-letter extension.
        std::string pnfPath = copyPath;
        pnfPath.replace(pnfPath.size() - 3, 3, "pnf");
        ASSERT_TRUE(WriteBytes(pnfPath, "precompiled"));
        // The flag goes on the installed copy, not on the source, and only after the install, so
        // that just the uninstall meets it.
        if (c.readOnlyCopy)
            SetFileAttributesA(copyPath.c_str(), FILE_ATTRIBUTE_READONLY);

        {
            setuptest::WineVersionSetting version("qxsdu.exe", c.version);
            Qxsdu(name);
        }

        // The record must go in every case, even where the read-only copy stays.
        EXPECT_EQ(ReadRecords().count(name), 0u);
        EXPECT_EQ(Exists(copyPath), !c.copyGone);
        // The .pnf file is checked for 5.0 only; what becomes of it under winxp is left open.
        if (std::string(c.version) == "win2k") {
            EXPECT_FALSE(Exists(pnfPath));
        }
    }
}

TEST_F(QxsduProgram, UnsafeRecordLosesItsRecordButDeletesNoFile)
{
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    // The victim lies one level above the INF folder, so "..\zwvictim.inf" joined to that folder
    // leads exactly to it.
    const std::string victim = std::string(windows) + "\\zwvictim.inf";
    // Uninstalling on 5.0 also removes the .pnf file beside a copy, so a neighbour of the victim
    // is watched as well.
    const std::string victimPnf = std::string(windows) + "\\zwvictim.pnf";
    const std::string outside = source_.Path() + "\\outside.inf";
    const std::string unsafeRecords[] = {
        "..\\zwvictim.inf",
        "../zwvictim.inf",
        victim,
        outside,
        "C:" + outside.substr(2),
    };
    for (const char* version : kVersions)
        for (const std::string& record : unsafeRecords) {
            SCOPED_TRACE(std::string(version) + " " + record);
            // All three files are written anew each round, so a round that deletes one does not
            // make the following rounds fail too.
            ASSERT_TRUE(WriteBytes(victim, "victim"));
            ASSERT_TRUE(WriteBytes(victimPnf, "victim"));
            ASSERT_TRUE(WriteBytes(outside, "outside"));
            SetRecord("unsafe.inf", record);
            {
                setuptest::WineVersionSetting setting("qxsdu.exe", version);
                Qxsdu("unsafe.inf");
            }
            EXPECT_EQ(ReadRecords().count("unsafe.inf"), 0u);
            EXPECT_TRUE(Exists(victim));
            EXPECT_TRUE(Exists(victimPnf));
            EXPECT_TRUE(Exists(outside));
        }
    // These two lie in the Windows folder itself, which TearDown does not look through.
    DeleteFileA(victim.c_str());
    DeleteFileA(victimPnf.c_str());
}

TEST_F(QxsduProgram, NameWithoutRecordChangesNothing)
{
    // One real record and copy are installed first, so that there is something a wrong match could
    // remove.
    const std::string copy = InstallOne("kept.inf", "kept");
    ASSERT_FALSE(copy.empty());
    const Records before = ReadRecords();
    const std::set<std::string> infBefore = FolderEntries(InfFolder());
    for (const char* version : kVersions) {
        setuptest::WineVersionSetting setting("qxsdu.exe", version);
        Qxsdu("nothing.inf");
        Qxsdu("nothing.inf trailing words");
    }
    // Records are compared by name, type and bytes, the INF folder by its entry names alone.
    EXPECT_EQ(ReadRecords(), before);
    EXPECT_EQ(FolderEntries(InfFolder()), infBefore);
}

} // namespace
