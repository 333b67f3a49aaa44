// The setup programs as files: no exports, a window-less or console
// subsystem, and the execution level that qxsdu and devsweep request.
#include "zwtest.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Image {
    const char* file;
    WORD subsystem;
    bool asInvokerManifest;
};

const Image kImages[] = {
    {"qxsdu.exe", IMAGE_SUBSYSTEM_WINDOWS_GUI, true},
    {"devsweep.exe", IMAGE_SUBSYSTEM_WINDOWS_GUI, true},
    {"siteroot.exe", IMAGE_SUBSYSTEM_WINDOWS_CUI, false},
};

std::string PathOf(const Image& image) { return zwtest::ExeDir() + "\\" + image.file; }

// Reads the subsystem from the file's headers; 0 stands for a file that is missing, too short or
// no PE image, and matches no entry of kImages.
WORD SubsystemOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(IMAGE_DOS_HEADER))
        return 0;
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || bytes.size() < dos->e_lfanew + sizeof(IMAGE_NT_HEADERS32))
        return 0;
    // The 32-bit layout serves for 64-bit images too, because Subsystem lies at the same offset in
    // both optional headers.
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes.data() + dos->e_lfanew);
    return nt->Signature == IMAGE_NT_SIGNATURE ? nt->OptionalHeader.Subsystem : 0;
}

std::string ManifestOf(const std::string& path)
{
    // Mapped as data, the program is not run and its imports are not loaded.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return {};
    std::string text;
    // 24 is the type RT_MANIFEST, and 1 the id under which an executable carries its own manifest.
    if (HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
        if (HGLOBAL loaded = LoadResource(module, resource))
            text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, resource));
    }
    // The resource lies in the mapping, so its text is copied before the module is freed.
    FreeLibrary(module);
    return text;
}

TEST(SetupImages, ExportNothing)
{
    for (const Image& image : kImages)
        EXPECT_EQ(zwtest::CompareExports(PathOf(image), {}), "") << image.file;
}

TEST(SetupImages, RunWithoutWindowOrOnTheConsole)
{
    for (const Image& image : kImages)
        EXPECT_EQ(SubsystemOf(PathOf(image)), image.subsystem) << image.file;
}

TEST(SetupImages, InstallerProgramsRunAsInvoker)
{
    for (const Image& image : kImages) {
        if (!image.asInvokerManifest)
            continue;
        // A missing manifest gives an empty text, so both searches fail. They match the exact
        // spelling, quotes included.
        const std::string manifest = ManifestOf(PathOf(image));
        EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << image.file;
        EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos) << image.file;
    }
}

} // namespace
