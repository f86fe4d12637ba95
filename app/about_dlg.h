// about_dlg.h: CAboutDlg, the About box (template 100), opened by system commands 0x10 to 0x1F.
#ifndef PELMORA_ABOUT_DLG_H
#define PELMORA_ABOUT_DLG_H

#include "dialog.h"
#include "resource.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
};

#endif
