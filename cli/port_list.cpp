// port_list.cpp: --list, the machine's serial ports, one line each, with the instrument's marked.
#include "port_list.h"

#include "command_line.h"
#include "port_enumerator.h"
#include "port_naming.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Lists the serial ports as a table on standard output in two passes: the first copies each port
// into a SListedPort and finds the widest text of each column, the second prints the rows padded
// to those widths. No row can be printed before all are read, because a later port may widen a
// column.
struct SListedPort {
    std::string strName;
    std::string strFriendlyName;
    std::string strDescription;
    bool bUsb;
    bool bInstrument;
};

// nWidth must be at least the length of strText: the subtraction is unsigned and would wrap to a
// huge count. With width 5, COM3 gets one blank and COM10 none.
std::string Padded(const std::string& strText, size_t nWidth)
{
    return strText + std::string(nWidth - strText.size(), ' ');
}

}  // namespace

int ListPorts()
{
    CPortInfoArray ports;
    try {
        ListMachinePorts(ports);
    } catch (const CString& strFailure) {
        std::fprintf(stderr, "%s\n", static_cast<const char*>(strFailure));
        return EXIT_FAILED;
    }

    std::vector<SListedPort> listed;
    // The updater takes the first port whose friendly name shows the instrument.
    bool bMarked = false;
    size_t nNameWidth = 0;
    size_t nFriendlyWidth = 0;
    size_t nDescriptionWidth = 0;
    for (int i = 0; i < ports.GetSize(); ++i) {
        const SPortInfo& info = ports[i];
        // The values follow the order of the struct's fields. Only the first match gets
        // bInstrument, so bMarked must be updated after this statement.
        SListedPort port = {static_cast<const char*>(ListedPortName(info.m_strDevicePath, info.m_strPortName)),
                            static_cast<const char*>(info.m_strFriendlyName),
                            static_cast<const char*>(info.m_strDescription), info.m_bUsb != FALSE,
                            !bMarked && IsInstrumentFriendlyName(info.m_strFriendlyName)};
        bMarked = bMarked || port.bInstrument;
        nNameWidth = std::max(nNameWidth, port.strName.size());
        nFriendlyWidth = std::max(nFriendlyWidth, port.strFriendlyName.size());
        nDescriptionWidth = std::max(nDescriptionWidth, port.strDescription.size());
        listed.push_back(port);
    }

    for (const SListedPort& port : listed) {
        std::string strLine = std::string(port.bInstrument ? "* " : "  ") + Padded(port.strName, nNameWidth) +
                              "  " + Padded(port.strFriendlyName, nFriendlyWidth) + "  " +
                              Padded(port.strDescription, nDescriptionWidth) + "  " +
                              (port.bUsb ? "USB" : "not USB");
        std::printf("%s\n", strLine.c_str());
    }
    // An empty listing is no failure: the note goes to standard error and the status stays
    // EXIT_OK.
    if (listed.empty())
        std::fprintf(stderr, "No serial ports found.\n");
    return EXIT_OK;
}
