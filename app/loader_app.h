// loader_app.h: CLoaderApp, the application object: runs the updater window and gives every
// message box of the program its caption and owner.
#ifndef PELMORA_LOADER_APP_H
#define PELMORA_LOADER_APP_H

#include "win_app.h"

class CLoaderApp : public CWinApp {
public:
    CLoaderApp();

    BOOL InitInstance() override;
    int DoMessageBox(const char* pszPrompt, UINT nType, UINT nIDPrompt) override;
    BOOL OnCommand(UINT nID) override;
};

#endif
