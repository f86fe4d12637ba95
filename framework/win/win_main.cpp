// win_main.cpp: the program's entry point, which hands over to the one application object.
#include "win_app.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return 1;
    pApp->m_hInstance = hInstance;
    // The window has ended whatever InitInstance answers: dialog-based programs run it inside.
    pApp->InitInstance();
    return 0;
}
