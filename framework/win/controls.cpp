// controls.cpp: the control wrappers over the common controls' messages.
#include "controls.h"

#include <commctrl.h>

void CProgressCtrl::SetRange(short nLower, short nUpper)
{
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper));
}

int CProgressCtrl::SetPos(int nPos)
{
    return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos)));
}

void CSpinButtonCtrl::SetRange(short nLower, short nUpper)
{
    // The up-down control takes its upper limit in the low word.
    SendMessage(UDM_SETRANGE, 0, MAKELPARAM(nUpper, nLower));
}

int CSpinButtonCtrl::SetPos(int nPos)
{
    return static_cast<short>(LOWORD(SendMessage(UDM_SETPOS, 0, MAKELPARAM(nPos, 0))));
}

DWORD CSpinButtonCtrl::GetPos() const
{
    return static_cast<DWORD>(SendMessage(UDM_GETPOS));
}
