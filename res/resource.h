// resource.h: the identifiers of the program's resources and controls, shared with the resource scripts.
//
// Macros rather than constants because resource scripts read them too.
#ifndef PELMORA_RESOURCE_H
#define PELMORA_RESOURCE_H

#define IDD_ABOUTBOX 100
#define IDD_LOADER_DIALOG 102
#define IDR_MAINFRAME 128
// The image text; the engine finds it as resource "FILE" of this number.
#define IDR_FIRMWARE_TEXT 143

#define IDC_PORT_EDIT 1000
#define IDC_PROGRESS 1004
#define IDC_DOWNLOAD 1007
#define IDC_STATUS 1008
#define IDC_PORT_SPIN 1010

// System commands 0x10 to 0x1F open the About box.
#define IDM_ABOUTBOX 0x0010

#endif
