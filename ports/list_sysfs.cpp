// list_sysfs.cpp: ListSerialPorts elsewhere than on Windows: the tty devices of sysfs that have a real port behind them.
#include "name_completion.h"
#include "port_enumerator.h"
#include "usb_identity.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The first line of a sysfs attribute, without its line end.
bool ReadAttribute(const fs::path& attribute, std::string& strValue)
{
    std::error_code ec;
    if (!fs::is_regular_file(attribute, ec))
        return false;
    std::ifstream in(attribute);
    if (!in.is_open())
        return false;
    strValue.clear();
    std::getline(in, strValue);
    if (!strValue.empty() && strValue.back() == '\r')
        strValue.pop_back();
    return true;
}

// The first directory from the tty's device upwards, within the sysfs tree, that `holds` accepts.
template <class Predicate>
bool FindUpwards(const fs::path& device, const fs::path& sysRoot, Predicate holds, fs::path& found)
{
    std::error_code ec;
    fs::path dir = fs::canonical(device, ec);
    if (ec)
        return false;
    for (; dir != sysRoot && dir.has_relative_path(); dir = dir.parent_path()) {
        if (holds(dir)) {
            found = dir;
            return true;
        }
    }
    return false;
}

bool IsBoundToSerial8250(const fs::path& dir)
{
    std::error_code ec;
    fs::path driver = fs::read_symlink(dir / "driver", ec);
    return !ec && driver.filename() == "serial8250";
}

bool IsUsbDevice(const fs::path& dir)
{
    std::error_code ec;
    return fs::exists(dir / "idVendor", ec);
}

// The 8250 driver registers its ports whether a UART answers there or not; a port without one
// reports type 0 (PORT_UNKNOWN). Since Linux 6.5 the tty's device is a serial-base port below the
// 8250 device rather than the 8250 device itself, hence the search upwards.
bool IsAbsentLegacyUart(const fs::path& tty, const fs::path& sysRoot)
{
    fs::path uart;
    if (!FindUpwards(tty / "device", sysRoot, IsBoundToSerial8250, uart))
        return false;
    std::string strType;
    return !ReadAttribute(tty / "type", strType) || std::strtol(strType.c_str(), nullptr, 10) == 0;
}

// The device node's name below /dev, as the kernel gives it to udev (DEVNAME in the tty's uevent);
// the tty's own name when there is none. A name that would lead out of /dev is not taken.
std::string DeviceNodeName(const fs::path& tty, const std::string& strTtyName)
{
    const std::string KEY = "DEVNAME=";
    std::error_code ec;
    if (!fs::is_regular_file(tty / "uevent", ec))
        return strTtyName;
    std::ifstream in(tty / "uevent");
    std::string strLine;
    while (std::getline(in, strLine)) {
        if (strLine.compare(0, KEY.size(), KEY) != 0)
            continue;
        const fs::path node = strLine.substr(KEY.size());
        bool bInsideDev = !node.empty() && node.is_relative();
        for (const fs::path& part : node)
            bInsideDev = bInsideDev && part != "..";
        return bInsideDev ? node.string() : strTtyName;
    }
    return strTtyName;
}

// A USB device's directory is named by its bus path: the bus number, '-', the port numbers from
// the root hub down joined by '.' ("1-2.3"). Root hubs ("usb1") have no such name.
bool IsBusPath(const std::string& strName)
{
    size_t nDash = strName.find('-');
    return nDash != std::string::npos && nDash > 0 && nDash + 1 < strName.size() &&
           strName.find_first_not_of("0123456789") == nDash &&
           strName.find_first_not_of("0123456789.", nDash + 1) == std::string::npos && strName.back() != '.';
}

void ReadUsbIdentity(const fs::path& usbDevice, SPortInfo& port)
{
    std::string strValue;
    if (ReadAttribute(usbDevice / "idVendor", strValue))
        port.m_strVendorId = UsbIdOf(strValue);
    if (ReadAttribute(usbDevice / "idProduct", strValue))
        port.m_strProductId = UsbIdOf(strValue);
    if (ReadAttribute(usbDevice / "serial", strValue))
        port.m_strSerialNumber = strValue.c_str();
    const std::string strName = usbDevice.filename().string();
    if (IsBusPath(strName))
        port.m_strUsbLocation = strName.c_str();
}

std::vector<std::string> EntryNames(const fs::path& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec)
        throw CString("Could not read from ") + dir.c_str();
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

int CPortEnumerator::ListSerialPorts(CPortInfoArray& ports, BOOL bSkipUnopenable)
{
    return ListSerialPorts(ports, bSkipUnopenable, SYSFS_ROOT);
}

int CPortEnumerator::ListSerialPorts(CPortInfoArray& ports, BOOL bSkipUnopenable, const char* pszSysRoot)
{
    ports.RemoveAll();
    ListPortsFromSysfs(ports, pszSysRoot);
    CompletePortNames(ports, bSkipUnopenable);
    return ports.GetSize();
}

void CPortEnumerator::ListPortsFromSysfs(CPortInfoArray& ports, const char* pszSysRoot)
{
    std::error_code ec;
    // macOS, for one, has no sysfs at all.
    if (!fs::exists(pszSysRoot, ec)) {
        throw CString("No ") + pszSysRoot +
              " on this system: the serial ports are listed on Linux only. Give the instrument's port with --port.";
    }
    const fs::path ttyClass = fs::path(pszSysRoot) / "class" / "tty";
    const std::vector<std::string> names = EntryNames(ttyClass);
    const fs::path sysRoot = fs::canonical(pszSysRoot, ec);

    for (const std::string& strName : names) {
        const fs::path tty = ttyClass / strName;
        // Virtual consoles and pseudo-terminals have no device behind them.
        if (!fs::exists(tty / "device", ec) || IsAbsentLegacyUart(tty, sysRoot))
            continue;
        SPortInfo port;
        port.m_strDevicePath = CString("/dev/") + DeviceNodeName(tty, strName).c_str();
        port.m_strPortName = strName.c_str();
        fs::path usbDevice;
        if (FindUpwards(tty / "device", sysRoot, IsUsbDevice, usbDevice)) {
            port.m_bUsb = TRUE;
            ReadUsbIdentity(usbDevice, port);
            std::string strProduct;
            if (ReadAttribute(usbDevice / "product", strProduct) && !strProduct.empty()) {
                port.m_strFriendlyName = (strProduct + " (" + strName + ")").c_str();
                port.m_strDescription = strProduct.c_str();
                port.m_strBusDescription = strProduct.c_str();
            }
        }
        ports.Add(port);
    }
}
