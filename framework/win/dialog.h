// dialog.h: CDialog, a modal dialog built from a dialog template of the program's resources.
//
// The dialog procedure is one switch that calls the handlers below. A handler that wants the
// system's default processing for the message at hand calls Default(); the base handlers do.
#ifndef PELMORA_DIALOG_H
#define PELMORA_DIALOG_H

#include "data_exchange.h"
#include "wnd.h"

class CDialog : public CWnd {
public:
    // With no parent, the application's main window owns the dialog (unless it is the dialog).
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

    // Runs the dialog until EndDialog; the result is EndDialog's, or -1 when it could not be made.
    INT_PTR DoModal();
    void EndDialog(int nResult);

protected:
    // Binds the controls through DoDataExchange; true gives the focus to the first control that
    // takes it.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);

    // True when the command was handled. The base turns IDOK and IDCANCEL into OnOK and OnCancel
    // and routes every other command to the application.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void OnOK();
    // Escape: a close request.
    virtual void OnCancel();
    // Every way of closing ends up here; the base ends the dialog with IDCANCEL.
    virtual void OnClose();
    virtual void OnSysCommand(UINT nID, LPARAM lParam);
    virtual void OnPaint();
    virtual HCURSOR OnQueryDragIcon();
    virtual void OnTimer(UINT_PTR nIDEvent);

    void Default();

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT nMessage, WPARAM wParam, LPARAM lParam);
    HWND GetOwnerHwnd() const;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    // Set by Default() for the message being handled; a flag per message, since handlers run
    // nested message loops (message boxes) that dispatch further messages.
    bool* m_pbWantsDefault;
};

#endif
