// data_exchange.cpp: the binding of a dialog's controls to their wrappers.
#include "data_exchange.h"

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    rControl.m_hWnd = pDX->m_pDlgWnd->GetDlgItem(nIDC);
}
