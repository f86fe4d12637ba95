// data_exchange.h: CDataExchange and DDX_Control, the binding of a dialog's controls to their wrappers.
#ifndef PELMORA_DATA_EXCHANGE_H
#define PELMORA_DATA_EXCHANGE_H

#include "wnd.h"

class CDataExchange {
public:
    explicit CDataExchange(CWnd* pDlgWnd) : m_pDlgWnd(pDlgWnd) {}

    CWnd* m_pDlgWnd;
};

// Binds rControl to the dialog's control nIDC.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

#endif
