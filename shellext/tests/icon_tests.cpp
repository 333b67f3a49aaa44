// The icon handler as Explorer uses it: Load, GetIconLocation, Extract.
#include "archive_controls.h"
#include "archive_fixture.h"
#include "shell_client.h"
#include "test_files.h"
#include "zwtest.h"

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

// Default values stand for a missing icon, so a null handle reads back as not present with width 0
// and needs no special case in the tests.
struct IconLook {
    bool present = false;
    int width = 0;
    COLORREF corner = 0;   // pixel (0, 0)
    COLORREF badge = 0;    // pixel (3, 25), inside the top-level frame's badge
};

// Reads an icon's pixels without taking it over: GetIconInfo hands out copies of the bitmaps,
// which are deleted here, while the icon itself stays with the caller to destroy.
IconLook Look(HICON icon)
{
    IconLook look;
    ICONINFO info = {};
    if (!icon || !GetIconInfo(icon, &info))
        return look;
    look.present = true;
    BITMAP bm = {};
    // A monochrome icon has no colour bitmap, so its mask supplies the width and both colours stay
    // 0.
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    look.width = bm.bmWidth;
    if (info.hbmColor) {
        HDC dc = CreateCompatibleDC(nullptr);
        BITMAPINFO bi = {};
        // The negative height asks for rows from the top down, which makes px[0] the top left
        // pixel. At 32 bits a row needs no padding, so the buffer is exactly width times height.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB};
        std::vector<uint32_t> px(size_t(bm.bmWidth) * bm.bmHeight);
        GetDIBits(dc, info.hbmColor, 0, UINT(bm.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
        // GetDIBits delivers 0x00RRGGBB but COLORREF is 0x00BBGGRR. The value 0x00000080 becomes
        // RGB(0, 0, 128), which is kNavy.
        auto rgb = [](uint32_t v) { return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); };
        look.corner = rgb(px[0]);
        // Row 25 exists only in bitmaps taller than 25 rows. At width 32 the index is 25 * 32 + 3
        // = 803; a 16 pixel icon keeps badge 0.
        if (bm.bmHeight > 25)
            look.badge = rgb(px[size_t(25) * bm.bmWidth + 3]);
        DeleteDC(dc);
        DeleteObject(info.hbmColor);
    }
    DeleteObject(info.hbmMask);
    return look;
}

const COLORREF kNavy = RGB(0, 0, 128);
const COLORREF kYellow = RGB(255, 255, 0);

class IconHandler : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(shell_.Module(), nullptr);
        WriteArchive(library_, {{"plain.vi", "p"}, {"top.vi", "t", 0x10}});
    }
    void TearDown() override { EXPECT_EQ(EngineLeftovers(shell_.Engine()), ""); }
    // Extracts the icons of a path loaded through IPersistFile.
    HRESULT Extract(const std::string& path, HICON* large, HICON* small)
    {
        // Follows the order of the shell: load the path, ask for the location, then extract. The
        // icons that come back belong to the caller.
        ComPtr<IPersistFile> file;
        EXPECT_EQ(shell_.Create(IID_IPersistFile, file.OutVoid()), S_OK);
        EXPECT_EQ(file->Load(Wide(path).c_str(), STGM_READ), S_OK);
        EXPECT_EQ(file->IsDirty(), S_FALSE);
        ComPtr<IExtractIconW> icon;
        EXPECT_EQ(file->QueryInterface(IID_IExtractIconW, icon.OutVoid()), S_OK);
        UINT flags = 0;
        int index = -1;
        wchar_t where[MAX_PATH] = L"";
        EXPECT_EQ(icon->GetIconLocation(GIL_FORSHELL, where, MAX_PATH, &index, &flags), S_OK);
        EXPECT_TRUE(flags & GIL_DONTCACHE);
        // The low word asks for a 32 pixel large icon, the high word for a 16 pixel small one.
        return icon->Extract(where, 0, large, small, MAKELONG(32, 16));
    }
    ShellExtension shell_;
    TempFolder temp_{"icon"};
    std::string library_ = temp_ / "lib.zar";
};

} // namespace

TEST_F(IconHandler, FramesTheEnginesPictureByKindAndTopLevel)
{
    struct Case { std::string path; bool rendered; bool topBadge; bool typeIcon; } cases[] = {
        {temp_ / "outside.vi", true, false, true},
        {library_ + "\\plain.vi", true, false, true},
        {library_ + "\\top.vi", true, true, true},
        {temp_ / "menu.rtm", true, false, false},
        {temp_ / "norender.ctl", false, false, true},
    };
    for (auto& c : cases) {
        HICON large = nullptr, small = nullptr;
        HRESULT hr = Extract(c.path, &large, &small);
        // 7 has the sign bit clear, so a SUCCEEDED check would let it pass as success. The exact
        // value is compared to tell it from S_OK.
        EXPECT_EQ(hr, c.rendered ? S_OK : HRESULT(7)) << c.path;
        IconLook big = Look(large), little = Look(small);
        // A large icon is expected from either source, a small one only from the type icon:
        // menu.rtm gives a large icon alone, norender.ctl gives both without a rendered picture.
        EXPECT_EQ(big.present, c.rendered || c.typeIcon) << c.path;
        EXPECT_EQ(little.present, c.typeIcon) << c.path;
        if (c.typeIcon) {
            EXPECT_EQ(little.width, 16) << c.path;
        }
        if (c.rendered) {
            EXPECT_EQ(big.width, 32) << c.path;
            EXPECT_EQ(big.corner, kNavy) << c.path;
            EXPECT_EQ(big.badge == kYellow, c.topBadge) << c.path;
        }
        if (large)
            DestroyIcon(large);
        if (small)
            DestroyIcon(small);
    }
}

TEST_F(IconHandler, ClientNotReadyGivesTheTypeIcons)
{
    // The setting outlives this temporary object, so it is put back to zeros right after the
    // extraction.
    ArchiveDouble(shell_.Engine()).ClientResults(0, 3);
    HICON large = nullptr, small = nullptr;
    EXPECT_EQ(Extract(temp_ / "x.vit", &large, &small), S_FALSE);
    ArchiveDouble(shell_.Engine()).ClientResults(0, 0);
    IconLook big = Look(large), little = Look(small);
    EXPECT_TRUE(big.present);
    EXPECT_EQ(big.width, 32);
    // A corner that is not navy shows that the large icon lacks the frame drawn around rendered
    // pictures.
    EXPECT_NE(big.corner, kNavy);
    EXPECT_EQ(little.width, 16);
    DestroyIcon(large);
    DestroyIcon(small);
}

TEST_F(IconHandler, FolderHandsOutTheEntrysHandler)
{
    ComPtr<IShellFolder> folder;
    ASSERT_TRUE(shell_.OpenFolder(library_, folder));
    auto items = ItemsNamed(folder.p, {L"top.vi"});
    ASSERT_EQ(items.size(), 1u);
    ComPtr<IExtractIconW> icon;
    ASSERT_EQ(folder->GetUIObjectOf(nullptr, 1, const_cast<LPCITEMIDLIST*>(items.data()), IID_IExtractIconW, nullptr,
                                    icon.OutVoid()),
              S_OK);
    // The item ids are gone before the extraction, so the handler must not depend on them.
    FreeItems(items);
    HICON large = nullptr, small = nullptr;
    // The size 32 has a high word of 0, so no small size is named and the small icon is not
    // checked.
    EXPECT_EQ(icon->Extract(L"", 0, &large, &small, 32), S_OK);
    EXPECT_EQ(Look(large).badge, kYellow);
    DestroyIcon(large);
    DestroyIcon(small);
}

TEST_F(IconHandler, PersistFileAnswersOnlyLoad)
{
    ComPtr<IPersistFile> file;
    ASSERT_EQ(shell_.Create(IID_IPersistFile, file.OutVoid()), S_OK);
    CLSID id;
    LPOLESTR name = nullptr;
    EXPECT_EQ(file->GetClassID(&id), E_FAIL);
    EXPECT_EQ(file->Save(nullptr, TRUE), E_FAIL);
    EXPECT_EQ(file->SaveCompleted(nullptr), E_FAIL);
    EXPECT_EQ(file->GetCurFile(&name), E_FAIL);
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(file->QueryInterface(IID_IUnknown, unknown.OutVoid()), S_OK);
    // The objects held by file and unknown are still alive here, which must keep the module
    // loaded.
    EXPECT_EQ(shell_.CanUnload(), S_FALSE);
}
