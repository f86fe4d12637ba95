// window_capture.h: a picture of a window as the screen shows it, written as a 24-bit BMP file.
#ifndef PELMORA_WINDOW_CAPTURE_H
#define PELMORA_WINDOW_CAPTURE_H

#include <windows.h>

// False when the screen could not be read or the file not written.
bool CaptureWindow(HWND hWnd, const char* pszPath);

#endif
