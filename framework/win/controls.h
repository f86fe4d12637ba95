// controls.h: the wrappers of the dialog controls that the program uses.
//
// Each is bound to its control by DDX_Control during the dialog's set-up.
#ifndef PELMORA_CONTROLS_H
#define PELMORA_CONTROLS_H

#include "wnd.h"

class CStatic : public CWnd {};

class CProgressCtrl : public CWnd {
public:
    void SetRange(short nLower, short nUpper);
    int SetPos(int nPos);
};

class CSpinButtonCtrl : public CWnd {
public:
    void SetRange(short nLower, short nUpper);
    int SetPos(int nPos);
    // The whole answer of UDM_GETPOS: the position in the low word, nonzero in the high word when
    // the buddy's text is no valid position.
    DWORD GetPos() const;
};

#endif
