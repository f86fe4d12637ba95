// port_list.cpp: --list, the machine's serial ports, one line each, every instrument's marked and the one a run without --port takes named.
#include "port_list.h"

#include "command_line.h"
#include "json_text.h"
#include "port_enumerator.h"
#include "port_naming.h"
#include "shown_text.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const TAKEN_TEXT = "taken without --port";
const char* const COLUMN_GAP = "  ";

// The columns of one port's line, the mark of an instrument's port first. The names come from
// the device (its USB product string, its serial number): a terminal must not obey them. The bus
// description stands beside the description where it says something else, as it does under
// Windows' own usbser.sys ("USB Serial Device" and "ZR614 USB UART").
std::vector<std::string> Columns(const SPortInfo& info, bool bInstrument, bool bTaken)
{
    const CString strBusDescription =
        info.m_strBusDescription == info.m_strDescription ? CString() : info.m_strBusDescription;
    return {bInstrument ? "*" : " ",
            ShownText(static_cast<const char*>(ListedPortName(info.m_strDevicePath, info.m_strPortName))),
            ShownText(static_cast<const char*>(info.m_strFriendlyName)),
            ShownText(static_cast<const char*>(info.m_strDescription)),
            ShownText(static_cast<const char*>(strBusDescription)),
            info.m_bUsb ? "USB" : "not USB",
            ShownText(static_cast<const char*>(info.m_strSerialNumber)),
            bTaken ? TAKEN_TEXT : ""};
}

// The rows in columns as wide as their widest cell, without blanks at the ends of the lines; a
// column empty in every row takes no room.
std::string Table(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<size_t> widths;
    for (const std::vector<std::string>& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    std::string strTable;
    for (const std::vector<std::string>& row : rows) {
        std::string strLine;
        // The mark stands one blank before the name.
        strLine += row[0] + " ";
        for (size_t i = 1; i < row.size(); ++i) {
            if (widths[i] > 0)
                strLine += row[i] + std::string(widths[i] - row[i].size(), ' ') + COLUMN_GAP;
        }
        strLine.erase(strLine.find_last_not_of(' ') + 1);
        strTable += strLine + "\n";
    }
    return strTable;
}

// A port of the listing as JSON, its USB identity null where unknown.
std::string PortJson(const SPortInfo& info, bool bInstrument, bool bTaken)
{
    auto textOrNull = [](CJsonObject& object, const char* pszName, const CString& strValue) {
        if (strValue.IsEmpty())
            object.Null(pszName);
        else
            object.Text(pszName, static_cast<const char*>(strValue));
    };
    CJsonObject port;
    port.Text("port", static_cast<const char*>(ListedPortName(info.m_strDevicePath, info.m_strPortName)))
        .Text("friendly_name", static_cast<const char*>(info.m_strFriendlyName))
        .Text("description", static_cast<const char*>(info.m_strDescription))
        .Boolean("usb", info.m_bUsb != FALSE);
    textOrNull(port, "vendor_id", info.m_strVendorId);
    textOrNull(port, "product_id", info.m_strProductId);
    textOrNull(port, "serial_number", info.m_strSerialNumber);
    textOrNull(port, "usb_location", info.m_strUsbLocation);
    textOrNull(port, "bus_description", info.m_strBusDescription);
    return port.Boolean("instrument", bInstrument).Boolean("taken_without_port", bTaken).Close();
}

// Lists the machine's ports, each through addPort(port, instrument, taken); false when the
// enumeration fails, which is said on standard error.
template <typename AddPort>
bool EachPort(AddPort addPort)
{
    CPortInfoArray ports;
    try {
        ListMachinePorts(ports);
    } catch (const CString& strFailure) {
        std::fprintf(stderr, "%s\n", static_cast<const char*>(strFailure));
        return false;
    }
    // A run without --port takes the first port whose friendly name or bus description shows the
    // instrument.
    bool bTakenFound = false;
    for (int i = 0; i < ports.GetSize(); ++i) {
        bool bInstrument = IsInstrumentPort(ports[i]);
        addPort(ports[i], bInstrument, bInstrument && !bTakenFound);
        bTakenFound = bTakenFound || bInstrument;
    }
    if (ports.GetSize() == 0)
        std::fprintf(stderr, "No serial ports found.\n");
    return true;
}

}  // namespace

int ListPorts()
{
    std::vector<std::vector<std::string>> rows;
    if (!EachPort([&rows](const SPortInfo& info, bool bInstrument, bool bTaken) {
            rows.push_back(Columns(info, bInstrument, bTaken));
        }))
        return EXIT_FAILED;
    std::fputs(Table(rows).c_str(), stdout);
    return EXIT_OK;
}

int ListPortsAsJson()
{
    std::string strPorts;
    if (!EachPort([&strPorts](const SPortInfo& info, bool bInstrument, bool bTaken) {
            strPorts += (strPorts.empty() ? "" : ",") + PortJson(info, bInstrument, bTaken);
        }))
        return EXIT_FAILED;
    std::printf("%s\n", CJsonObject().Json("ports", "[" + strPorts + "]").Close().c_str());
    return EXIT_OK;
}
