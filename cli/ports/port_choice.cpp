// port_choice.cpp: the instrument's ports among the listed ones, and how a chosen port is named on the screen, on every system.
#include "port_naming.h"

#include "port_enumerator.h"

CString ChoiceName(const SPortChoice& choice)
{
    if (!choice.strName.IsEmpty())
        return choice.strName;
    CString strName;
    strName.Format("COM%d", static_cast<int>(choice.dwNumber));
    return strName;
}

std::vector<SPortChoice> ListInstrumentPorts()
{
    CPortInfoArray ports;
    ListMachinePorts(ports);
    std::vector<SPortChoice> instruments;
    for (int i = 0; i < ports.GetSize(); ++i) {
        if (IsInstrumentPort(ports[i]))
            instruments.push_back(ChoiceOfListedPort(ports[i]));
    }
    return instruments;
}
