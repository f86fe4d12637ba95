// port_enumerator.h: CPortEnumerator, the list of the machine's serial ports and the instrument's port among them.
//
// The listing operations report a failure of the enumeration by throwing a CString that holds its
// message; FindDevicePort and FindDevicePath catch it. On Windows the list comes from the strategy that the Windows version selects; elsewhere
// from the tty devices of sysfs. The Windows strategies are built elsewhere too, over a scripted
// inventory, for their tests (library pelmora_ports_win32).
#ifndef PELMORA_PORT_ENUMERATOR_H
#define PELMORA_PORT_ENUMERATOR_H

#include "port_info.h"
#include "win32_ports.h"

// The instrument's port is the one whose friendly name holds "ZR614", "USB" and "UART" in any
// letter case.
bool IsInstrumentFriendlyName(const CString& strFriendlyName);

// The command line's test, which knows a ZR614 by the name that the device gives itself too: its
// friendly name or its bus description shows the instrument by the same words.
bool IsInstrumentPort(const SPortInfo& port);

#ifndef _WIN32
// Where sysfs stands on a running system.
const char* const SYSFS_ROOT = "/sys";
#endif

class CPortEnumerator {
public:
    virtual ~CPortEnumerator() = default;

    // Empties ports, fills it by the system's strategy, completes the names of every record and
    // returns the number of records. With bSkipUnopenable, a port that cannot be opened at this
    // moment is left out.
    int ListSerialPorts(CPortInfoArray& ports, BOOL bSkipUnopenable);

    // ListSerialPorts without the test open, for the command line: on Windows 2000 and later by
    // ListPortsByInterfaceInFull. Defined with the Windows strategies.
    int ListSerialPortsInFull(CPortInfoArray& ports);

    // The COM port number of the first port whose friendly name shows the instrument, or -1. A
    // failure of the enumeration gives -1 too; its message goes to *pstrFailure, which is emptied
    // otherwise.
    int FindDevicePort(CString* pstrFailure = nullptr);

    // The Windows strategies: they append to ports as they find it.
    void ListPortsByInterface(CPortInfoArray& ports);
    // As ListPortsByInterface, but a path may be of any length, a device whose path cannot be read
    // is passed over instead of failing the listing, and each record gets the port's COM name
    // ("PortName" of the device's hardware key) as its port name, the device's USB location and
    // its bus-reported description.
    void ListPortsByInterfaceInFull(CPortInfoArray& ports);
    void ListPortsByProbe(CPortInfoArray& ports);
    void ListPortsFromEnumKey(CPortInfoArray& ports);
    void ListPortsFromDeviceKey(HKEY hDeviceKey, BOOL bUsbPorts, CPortInfoArray& ports);

#ifndef _WIN32
    // ListSerialPorts over the sysfs mounted at pszSysRoot; the two-argument form reads SYSFS_ROOT.
    int ListSerialPorts(CPortInfoArray& ports, BOOL bSkipUnopenable, const char* pszSysRoot);

    // Appends the tty devices of pszSysRoot/class/tty that have a real port behind them, by name.
    void ListPortsFromSysfs(CPortInfoArray& ports, const char* pszSysRoot);

    // The device path of the first port that IsInstrumentPort takes, or an empty string; failures
    // as with FindDevicePort.
    CString FindDevicePath(CString* pstrFailure = nullptr, const char* pszSysRoot = SYSFS_ROOT);
#endif

private:
    typedef void (CPortEnumerator::*InterfaceStrategy)(CPortInfoArray& ports);
    int ListByVersion(CPortInfoArray& ports, BOOL bSkipUnopenable, InterfaceStrategy listByInterface);
};

#endif
