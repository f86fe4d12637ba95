// port_choice.cpp: how a chosen port is named on the screen, on every system.
#include "port_naming.h"

CString ChoiceName(const SPortChoice& choice)
{
    if (!choice.strName.IsEmpty())
        return choice.strName;
    CString strName;
    strName.Format("COM%d", static_cast<int>(choice.dwNumber));
    return strName;
}
