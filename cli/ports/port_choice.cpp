// port_choice.cpp: the instrument's ports among the listed ones, and how a chosen port is named on the screen, on every system.
#include "port_naming.h"

#include "port_enumerator.h"

// Gives a port choice the name users see and works on ports by that name, so a choice made by
// number and one made by name can be compared. Listing the machine's ports and deciding whether
// two names open one device are left to functions written per system.
CString ChoiceName(const SPortChoice& choice)
{
    if (!choice.strName.IsEmpty())
        return choice.strName;
    CString strName;
    strName.Format("COM%d", static_cast<int>(choice.dwNumber));
    return strName;
}

bool FindPortGivenTwice(const std::vector<SPortChoice>& ports, size_t* pnFirst, size_t* pnSecond)
{
    // The pair with the smallest second place wins: for A, B, B, A it is places 1 and 2, not 0 and
    // 3. Without a pair the outputs stay untouched.
    for (size_t nSecond = 1; nSecond < ports.size(); ++nSecond) {
        for (size_t nFirst = 0; nFirst < nSecond; ++nFirst) {
            if (SamePort(ChoiceName(ports[nFirst]), ChoiceName(ports[nSecond]))) {
                *pnFirst = nFirst;
                *pnSecond = nSecond;
                return true;
            }
        }
    }
    return false;
}

std::vector<SPortChoice> ListInstrumentPorts()
{
    CPortInfoArray ports;
    ListMachinePorts(ports);
    std::vector<SPortChoice> instruments;
    for (int i = 0; i < ports.GetSize(); ++i) {
        if (IsInstrumentFriendlyName(ports[i].m_strFriendlyName))
            instruments.push_back(ChoiceOfListedPort(ports[i]));
    }
    return instruments;
}
