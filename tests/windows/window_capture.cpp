// window_capture.cpp: copies a window's rectangle of the screen into a BMP file.
#include "window_capture.h"

#include <cstdio>
#include <vector>

namespace {

// Copies the part of the screen that a window covers and stores it as an uncompressed 24-bit BMP.
// CaptureWindow measures the window, copies its pixels through a memory bitmap, fetches them as
// rows and passes them to WriteBmp, which puts the two headers in front. The positive height means
// bottom-up rows in both, so the pixels go to the file unchanged.
bool WriteBmp(const char* pszPath, int cx, int cy, const std::vector<BYTE>& pixels)
{
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = cx;
    info.biHeight = cy;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(pixels.size());

    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + info.biSizeImage;

    FILE* pFile = std::fopen(pszPath, "wb");
    if (!pFile)
        return false;
    bool bWritten = std::fwrite(&file, sizeof file, 1, pFile) == 1 && std::fwrite(&info, sizeof info, 1, pFile) == 1 &&
                    std::fwrite(pixels.data(), 1, pixels.size(), pFile) == pixels.size();
    // The close comes first in the test, so the file is closed even after a failed write; buffered
    // bytes may fail only here.
    return std::fclose(pFile) == 0 && bWritten;
}

}  // namespace

bool CaptureWindow(HWND hWnd, const char* pszPath)
{
    RECT rect;
    if (!GetWindowRect(hWnd, &rect))
        return false;
    int cx = rect.right - rect.left;
    int cy = rect.bottom - rect.top;
    if (cx <= 0 || cy <= 0)
        return false;

    // The source is the whole screen, so anything lying over the window is in the picture too.
    HDC hScreen = GetDC(nullptr);
    HDC hMemory = CreateCompatibleDC(hScreen);
    HBITMAP hBitmap = CreateCompatibleBitmap(hScreen, cx, cy);
    HGDIOBJ hOld = SelectObject(hMemory, hBitmap);
    bool bCopied = BitBlt(hMemory, 0, 0, cx, cy, hScreen, rect.left, rect.top, SRCCOPY) != 0;
    // GetDIBits requires a bitmap that is not selected into a device context.
    SelectObject(hMemory, hOld);

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = cx;
    info.bmiHeader.biHeight = cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and get 16.
    int nStride = (cx * 3 + 3) / 4 * 4;
    std::vector<BYTE> pixels(static_cast<size_t>(nStride) * cy);
    bCopied = bCopied && GetDIBits(hMemory, hBitmap, 0, cy, pixels.data(), &info, DIB_RGB_COLORS) == cy;

    DeleteObject(hBitmap);
    DeleteDC(hMemory);
    ReleaseDC(nullptr, hScreen);
    return bCopied && WriteBmp(pszPath, cx, cy, pixels);
}
