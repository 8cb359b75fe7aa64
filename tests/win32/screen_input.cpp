/*
 * Reads pixels back from the screen through GDI, saves them as BMP pictures, and produces pointer
 * and key input with SendInput. Captures and pictures share one layout, rows from the top with one
 * 0x00RRGGBB value per pixel, so a capture can go straight to writeBmp. Input is only queued when
 * a call returns: a window reacts once its thread pumps messages, so a test has to pump before it
 * looks at the result.
 */
#include "tests/win32/screen_input.h"

#include <cstdio>

namespace sonivex::test {
namespace {

void sendKey(WORD key, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    // SendInput does not derive the scan code from the virtual key, so it is looked up here for
    // the key message to carry.
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

}  // namespace

std::vector<std::uint32_t> captureScreen(const RECT& area) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // Starts as all zeros, so a bitmap that cannot be created yields a black picture of the right
    // size.
    std::vector<std::uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks for rows from the top down; a positive one would turn the result
    // upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // At four bytes per pixel rows need no padding, so pixel i of the bitmap is pixel i of the
    // result.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib != nullptr) {
        HGDIOBJ old = SelectObject(memory, dib);
        BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
        // GDI may batch its drawing; the bits must not be read before the copy has really been
        // made.
        GdiFlush();
        const auto* p = static_cast<const std::uint32_t*>(bits);
        // The top byte has no defined content in this format, so it is cleared to let colours be
        // compared directly.
        for (size_t i = 0; i < out.size(); ++i) out[i] = p[i] & 0xFFFFFFu;
        // A bitmap cannot be deleted while it is selected into a device context.
        SelectObject(memory, old);
        DeleteObject(dib);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return out;
}

RECT clientOnScreen(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    // The client rectangle starts at 0, 0, so shifting it by the origin's screen position is
    // enough.
    OffsetRect(&client, origin.x, origin.y);
    return client;
}

RECT frameOnScreen(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    return frame;
}

// Expects width * height pixels, top row first. False means that the file could not be opened or
// closed properly.
bool writeBmp(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels) {
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, and (15 + 3) / 4 * 4
    // gives 16.
    const int stride = (width * 3 + 3) / 4 * 4;
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(stride * height);
    BITMAPFILEHEADER file{};
    // Stored low byte first, this puts the letters "BM" at the start of the file.
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + imageBytes;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = imageBytes;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fwrite(&file, sizeof file, 1, f);
    std::fwrite(&header, sizeof header, 1, f);
    // One buffer serves every row; its padding bytes are never written and stay zero.
    std::vector<unsigned char> row(static_cast<size_t>(stride), 0);
    // A positive biHeight means the bottom row comes first in the file, so the rows are written
    // from last to first.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            // A 24-bit BMP holds blue, green, red, so the lowest byte goes first.
            row[static_cast<size_t>(x) * 3] = static_cast<unsigned char>(c & 0xFF);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<unsigned char>((c >> 8) & 0xFF);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<unsigned char>((c >> 16) & 0xFF);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

void pointerTo(HWND window, int x, int y, DWORD buttons) {
    POINT at{x, y};
    ClientToScreen(window, &at);
    // Absolute coordinates run from 0 to 65535 across the screen; Wine takes
    // (dx * width) >> 16, so the smallest dx that reaches the pixel hits it.
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Rounds up. For x = 101 on a screen 800 wide this gives 8274, and 8274 * 800 >> 16 is 101;
    // rounding down to 8273 would hit pixel 100. The product is formed in 64 bits because it
    // passes the 32-bit range from x = 32768.
    input.mi.dx = static_cast<LONG>((static_cast<long long>(at.x) * 65536 + width - 1) / width);
    input.mi.dy = static_cast<LONG>((static_cast<long long>(at.y) * 65536 + height - 1) / height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
    SendInput(1, &input, sizeof input);
}

// Press and release are separate calls, so a drag is leftDown, one or more pointerTo, then leftUp.
void leftDown(HWND window, int x, int y) { pointerTo(window, x, y, MOUSEEVENTF_LEFTDOWN); }
void leftUp(HWND window, int x, int y) { pointerTo(window, x, y, MOUSEEVENTF_LEFTUP); }
void rightDown(HWND window, int x, int y) { pointerTo(window, x, y, MOUSEEVENTF_RIGHTDOWN); }
void rightUp(HWND window, int x, int y) { pointerTo(window, x, y, MOUSEEVENTF_RIGHTUP); }
// Keys take no window: the input goes to whichever window has the keyboard focus.
void keyDown(WORD key) { sendKey(key, 0); }
void keyUp(WORD key) { sendKey(key, KEYEVENTF_KEYUP); }

}  // namespace sonivex::test
