// win_app.h: CWinApp, the application object: the program's start, its main window, its message
// boxes and the commands that no window handles.
//
// A program defines exactly one global object of a class derived from CWinApp; WinMain runs its
// InitInstance.
#ifndef PELMORA_WIN_APP_H
#define PELMORA_WIN_APP_H

#include "wnd.h"

class CWinApp {
public:
    // pszAppName: the caption of the base's message boxes.
    explicit CWinApp(const char* pszAppName);
    virtual ~CWinApp();

    // The program's work. A dialog-based program runs its window here and answers false: there
    // is nothing left for a message loop to do.
    virtual BOOL InitInstance() = 0;
    // Every message box of the program passes here; the result is the button pressed.
    virtual int DoMessageBox(const char* pszPrompt, UINT nType, UINT nIDPrompt);
    // Commands that no window handled; true when this one was.
    virtual BOOL OnCommand(UINT nID);

    // ID_APP_EXIT: a close request of the main window.
    void OnAppExit();
    // The program carries no help content: the help command only answers with the system's beep.
    void OnHelp();

    const char* m_pszAppName;
    HINSTANCE m_hInstance;
    CWnd* m_pMainWnd;

private:
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
int AfxMessageBox(const char* pszText, UINT nType = MB_OK, UINT nIDHelp = 0);

#endif
