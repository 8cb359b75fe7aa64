// The GDI skin backend in a real window (Wine under Xvfb in the Windows
// build): the built-in resource, files, raster copies read back from the
// window, and every handle given back.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/bmp_decode.h"
#include "gui/skin_bitmap_gdi.h"
#include "panel/engine_sink.h"
#include "panel/panel.h"
#include "tests/gui/broken_skins.h"
#include "tests/common/panel_picture.h"
#include "tests/common/skin_fixture.h"

namespace sonivex {
namespace {

using namespace testing;

// Checks the GDI backend by drawing into a real 300 x 156 window and comparing what it shows with
// a Canvas filled from the same skin's pixels. Each test declares its PanelWindow first, so the
// window is destroyed last, after whatever draws into it. A test draws or loads, pixels() copies
// the window back, and differingPixels must then count 0. Handles are followed with GetObjectType,
// which answers 0 once an object is deleted.
class PanelWindow {
public:
    PanelWindow() {
        // The zeroed class has no background brush, so DefWindowProcA erases nothing and a late
        // paint message cannot wipe what a test drew.
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "SonivexGdiTest";
        RegisterClassA(&wc);
        // A borderless pop-up has a client area as large as the window itself, and staying topmost
        // keeps other windows from covering the pixels that are read back.
        hwnd = CreateWindowExA(WS_EX_TOPMOST, "SonivexGdiTest", "gdi test", WS_POPUP | WS_VISIBLE, 0, 0, 300,
                               156, nullptr, nullptr, wc.hInstance, nullptr);
        pump();
    }
    ~PanelWindow() {
        // The class can be unregistered only once its window is gone, and it must go so that the
        // next test can register the same name.
        DestroyWindow(hwnd);
        UnregisterClassA("SonivexGdiTest", GetModuleHandleA(nullptr));
    }
    static void pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        GdiFlush();
    }
    // The window's client pixels as 0x00RRGGBB, through a 32-bit DIB.
    std::vector<std::uint32_t> pixels() const {
        pump();
        HDC windowDc = GetDC(hwnd);
        HDC memory = CreateCompatibleDC(windowDc);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 300;
        // A negative height puts the top row first in memory, so pixel (x, y) is at y * 300 + x,
        // the order a Canvas uses.
        info.bmiHeader.biHeight = -156;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, dib);
        BitBlt(memory, 0, 0, 300, 156, windowDc, 0, 0, SRCCOPY);
        GdiFlush();
        std::vector<std::uint32_t> out(300 * 156);
        const auto* p = static_cast<const std::uint32_t*>(bits);
        // The top byte of a 32-bit BI_RGB pixel carries no colour and may hold anything, so it is
        // masked off before comparing.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = p[i] & 0xFFFFFF;
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back first.
        SelectObject(memory, old);
        DeleteObject(dib);
        DeleteDC(memory);
        ReleaseDC(hwnd, windowDc);
        return out;
    }
    HWND hwnd = nullptr;
};

RgbImage builtinSkin() {
    RgbImage image;
    EXPECT_TRUE(loadBmpFile(SONIVEX_BUILTIN_SKIN, image));
    return image;
}

TEST(GdiSkinBitmap, CreateNeedsTheResourceAndAWindow) {
    PanelWindow window;
    ASSERT_NE(window.hwnd, nullptr);
    GdiSkinBitmap good;
    EXPECT_TRUE(good.create(window.hwnd, kBuiltinSkinResource));
    EXPECT_NE(good.windowDc(), nullptr);
    EXPECT_NE(good.memoryDc(), nullptr);
    EXPECT_NE(good.image(), nullptr);
    GdiSkinBitmap noResource;
    EXPECT_FALSE(noResource.create(window.hwnd, 4321));
    EXPECT_EQ(noResource.memoryDc(), nullptr);
    GdiSkinBitmap noWindow;
    EXPECT_FALSE(noWindow.create(nullptr, kBuiltinSkinResource));
    EXPECT_EQ(noWindow.windowDc(), nullptr);
    noWindow.blit({0, 0, 155, 299}, {0, 0, 155, 299});  // nothing to draw into: no effect
}

TEST(GdiSkinBitmap, ThePanelDrawnInTheWindowMatchesTheSkin) {
    PanelWindow window;
    auto engine = std::make_unique<Engine>();
    EngineSink sink(engine.get());
    Panel panel(&sink, nullptr);
    auto* skin = new GdiSkinBitmap;
    ContainerView* root = panel.build(skin, window.hwnd);
    root->draw();
    const RgbImage image = builtinSkin();
    Canvas expected = firstPanelPicture([&image](int x, int y) { return image.at(x, y); });
    EXPECT_EQ(differingPixels(window.pixels(), expected.pixels()), 0);

    // A click on the bypass button changes exactly its rectangle.
    panel.press({40, 97});
    panel.release({40, 97});
    EXPECT_TRUE(engine->bypassed());
    // The arguments are source x and y, width, height, then target x and y: 81 x 21 pixels go from
    // (301, 30) to (7, 87). The click at (40, 97) is inside, as the target covers x 7 to 87 and y
    // 87 to 107.
    expected.copy(301, 30, 81, 21, 7, 87);
    EXPECT_EQ(differingPixels(window.pixels(), expected.pixels()), 0);

    // A skin file replaces the image; a missing one keeps it.
    TempDir dir;
    writeFile(dir.file("soniunique.bmp"), uniqueSkinBytes(3));
    root->loadSkin(dir.file("missing.bmp").c_str(), 0);
    EXPECT_EQ(differingPixels(window.pixels(), expected.pixels()), 0);
    root->loadSkin(dir.file("soniunique.bmp").c_str(), 0);
    Canvas unique = firstPanelPicture([](int x, int y) { return uniqueSkinPixel(x, y, 3); });
    unique.copy(301, 30, 81, 21, 7, 87);  // bypass is still on
    EXPECT_EQ(differingPixels(window.pixels(), unique.pixels()), 0);
    panel.destroy();
}

TEST(GdiSkinBitmap, AnEightBitSkinFileShowsItsPaletteColours) {
    PanelWindow window;
    Panel panel(nullptr, nullptr);
    ContainerView* root = panel.build(new GdiSkinBitmap, window.hwnd);
    TempDir dir;
    writeFile(dir.file("soniindexed.bmp"), paletteSkinBytes());
    root->loadSkin(dir.file("soniindexed.bmp").c_str(), 0);
    const Canvas expected = firstPanelPicture([](int x, int y) {
        // The cast wraps the index at 256, and the colour must match the palette in the file. At
        // (40, 10) the sum 290 wraps to 34, or 0x22, which gives 0x2266AA. For high indices the
        // product passes 24 bits, hence the mask.
        const std::uint32_t index = static_cast<std::uint8_t>(x * 7 + y);
        return (index * 0x010305u) & 0xFFFFFFu;
    });
    EXPECT_EQ(differingPixels(window.pixels(), expected.pixels()), 0);
    panel.destroy();
}

TEST(GdiSkinBitmap, ABrokenSkinFileIsRefusedAndTheImageShownStays) {
    PanelWindow window;
    Panel panel(nullptr, nullptr);
    auto* skin = new GdiSkinBitmap;
    ContainerView* root = panel.build(skin, window.hwnd);
    TempDir dir;
    writeFile(dir.file("sonigood.bmp"), uniqueSkinBytes(3));
    ASSERT_TRUE(skin->loadFromFile(dir.file("sonigood.bmp").c_str(), 0));
    root->draw();
    const Canvas shown = firstPanelPicture([](int x, int y) { return uniqueSkinPixel(x, y, 3); });
    ASSERT_EQ(differingPixels(window.pixels(), shown.pixels()), 0);
    HGDIOBJ image = skin->image();
    for (const BrokenSkin& broken : brokenSkins()) {
        SCOPED_TRACE(broken.name);
        const std::string path = dir.file(std::string("soni") + broken.name + ".bmp");
        if (broken.folder)
            ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
        else
            writeFile(path, broken.bytes);
        EXPECT_FALSE(skin->loadFromFile(path.c_str(), 0));
        // An unchanged handle shows that nothing was swapped, which equal pixels alone would not.
        EXPECT_EQ(skin->image(), image);
        // Drawing again takes the pixels from the image; without it the window would go on showing
        // the earlier picture even if the image had been damaged.
        root->draw();
        EXPECT_EQ(differingPixels(window.pixels(), shown.pixels()), 0);
    }
    panel.destroy();
}

TEST(GdiSkinBitmap, EveryHandleIsReleased) {
    PanelWindow window;
    TempDir dir;
    writeFile(dir.file("a.bmp"), uniqueSkinBytes(1));
    auto* skin = new GdiSkinBitmap;
    ASSERT_TRUE(skin->create(window.hwnd, kBuiltinSkinResource));
    HGDIOBJ first = skin->image();
    ASSERT_TRUE(skin->loadFromFile(dir.file("a.bmp").c_str(), 0));
    HGDIOBJ second = skin->image();
    EXPECT_NE(first, second);
    EXPECT_EQ(GetObjectType(first), 0u);  // the replaced image is gone
    EXPECT_EQ(GetObjectType(second), static_cast<DWORD>(OBJ_BITMAP));
    HGDIOBJ memory = skin->memoryDc();
    EXPECT_EQ(GetObjectType(memory), static_cast<DWORD>(OBJ_MEMDC));
    delete skin;
    EXPECT_EQ(GetObjectType(second), 0u);
    EXPECT_EQ(GetObjectType(memory), 0u);
}

}  // namespace
}  // namespace sonivex
