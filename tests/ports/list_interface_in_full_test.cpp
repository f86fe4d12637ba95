// list_interface_in_full_test.cpp: the USB identity from the device instance ID, and the command line's complete walk over the COM-port interfaces, on the scripted inventory.
#include "inventory_fixture.h"

#include <optional>

namespace {

using vplat::ComPortInterface;
using vplat::InventoryCall;

// Builds an interface that a walk lists, since it has both names, and that counts as USB by its
// location. Path, instance ID and port name are left to the caller; std::nullopt stands for a
// property that the device does not have.
ComPortInterface Instrument(const std::string& strPath, std::optional<std::string> instanceId,
                            std::optional<std::string> portName = std::nullopt)
{
    ComPortInterface iface;
    iface.strDevicePath = strPath;
    iface.friendlyName = "ZR614 USB UART (COM7)";
    iface.deviceDesc = "ZR614 USB UART";
    iface.locationInformation = "USB";
    iface.instanceId = std::move(instanceId);
    iface.portName = std::move(portName);
    return iface;
}

TEST_F(Inventory, BothWalksReadTheUsbIdentityFromTheDeviceInstanceId)
{
    const std::string strLong(190, 'L');
    const std::string strLonger(400, 'M');
    // Vendor and product need exactly four hex digits each and come out in lower case, while the
    // serial number keeps its case: VID_0A5C with x1 gives 0a5c and x1. A last part with an
    // ampersand, such as 5&2C3D4E5F&0&2, is made by Windows and is no serial number, so that field
    // stays empty. An ID of another form, such as PID_57400 or FTDIBUS, leaves the whole identity
    // empty. The blank at the end of each identity stands before the location, which is empty
    // here.
    const struct {
        std::optional<std::string> instanceId;
        std::string identity;  // "vendor product serial location"
    } cases[] = {
        {"USB\\VID_0483&PID_5740\\ZR614000123", "0483 5740 ZR614000123 "},
        {"usb\\vid_0A5C&pid_ABCD\\x1", "0a5c abcd x1 "},
        {"USB\\VID_0483&PID_5740\\5&2C3D4E5F&0&2", "0483 5740  "},
        {"USB\\VID_0483&PID_5740&MI_00\\6&1A2B3C4D&0&0000", "0483 5740  "},
        {"USB\\VID_0483&PID_5740\\", "0483 5740  "},
        {"USB\\VID_0483&PID_5740\\A_B.C-D{E}#F", "0483 5740 A_B.C-D{E}#F "},
        {"USB\\VID_0483&PID_5740\\" + strLong, "0483 5740 " + strLong + " "},
        {"USB\\VID_0483&PID_5740\\" + strLonger, "0483 5740 " + strLonger + " "},
        {"USB\\VID_0483&PID_5740", "   "},
        {"USB\\VID_483&PID_5740\\X", "   "},
        {"USB\\VID_0483&PID_57400\\X", "   "},
        {"USB\\VID_04G3&PID_5740\\X", "   "},
        {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", "   "},
        {"ACPI\\PNP0501\\1", "   "},
        {std::nullopt, "   "},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        // The count of rows so far serves as a running number, which gives each interface a path
        // of its own.
        vplat::AddComPortInterface(Instrument("\\\\?\\usb#" + std::to_string(expected.size()), c.instanceId));
        expected.push_back(c.identity);
    }

    enumerator.ListPortsByInterface(ports);
    EXPECT_EQ(Identities(ports), expected);
    // Emptied so that the second comparison sees the records of the complete walk alone.
    ports.RemoveAll();
    enumerator.ListPortsByInterfaceInFull(ports);
    EXPECT_EQ(Identities(ports), expected);
    ExpectNothingLeftOpen();
}

TEST_F(Inventory, CompleteWalkTakesPathsOfAnyLengthAndPassesOverADeviceItCannotRead)
{
    // 8 + 1000 = 1008 characters, far above the 256 at which ListPortsByInterface still takes a
    // path.
    const std::string strLongPath = "\\\\?\\usb#" + std::string(1000, 'p');
    vplat::AddComPortInterface(Instrument(strLongPath, std::nullopt, "COM3"));
    vplat::AddComPortInterface(Instrument("\\\\?\\unreadable", std::nullopt, "COM4"));
    vplat::AddComPortInterface(Instrument("\\\\?\\usb#zr614", std::nullopt, "COM7"));
    // The complete walk reads each path twice, its size and then itself: the second interface's
    // second read fails.
    vplat::FailInventoryCall(InventoryCall::GetDeviceInterfaceDetail, 4, ERROR_GEN_FAILURE);

    enumerator.ListPortsByInterfaceInFull(ports);

    // The second interface is missing, yet the third is there and nothing was thrown: here a
    // failed read costs one device, not the enumeration.
    EXPECT_EQ(Records(ports), (std::vector<std::string>{
                                  Record(strLongPath.c_str(), "COM3", "ZR614 USB UART (COM7)", 1, "ZR614 USB UART"),
                                  Record("\\\\?\\usb#zr614", "COM7", "ZR614 USB UART (COM7)", 1, "ZR614 USB UART"),
                              }));
    ExpectNothingLeftOpen();
}

TEST_F(Inventory, CompleteWalkNamesEachPortByItsHardwareKeyAndTheWindowsWalkDoesNot)
{
    vplat::AddComPortInterface(Instrument("\\\\?\\named", std::nullopt, "COM12"));
    vplat::AddComPortInterface(Instrument("\\\\?\\unnamed", std::nullopt));
    vplat::AddComPortInterface(Instrument("\\\\?\\key-refused", std::nullopt, "COM13"));
    vplat::AddComPortInterface(Instrument("\\\\?\\value-refused", std::nullopt, "COM14"));
    // The two counts hit different devices. The interfaces open keys 1 to 4 in order, so the third
    // open is that of key-refused. That device then has no value to read, so the reads are 1 for
    // named, 2 for unnamed and 3 for value-refused.
    vplat::FailInventoryCall(InventoryCall::OpenDevRegKey, 3, ERROR_ACCESS_DENIED);
    vplat::FailInventoryCall(InventoryCall::RegQueryValueEx, 3, ERROR_ACCESS_DENIED);

    // A port whose name cannot be read stays in the list with an empty name, so the count is 4 in
    // spite of the two refusals.
    EXPECT_EQ(enumerator.ListSerialPortsInFull(ports), 4);
    std::vector<std::string> names;
    for (int i = 0; i < ports.GetSize(); ++i)
        names.push_back(static_cast<const char*>(ports[i].m_strPortName));
    EXPECT_EQ(names, (std::vector<std::string>{"COM12", "", "", ""}));

    // The same four devices again: this walk leaves even COM12 out of the port name, and the
    // friendly name remains the only source of the number.
    enumerator.ListSerialPorts(ports, FALSE);
    for (int i = 0; i < ports.GetSize(); ++i)
        EXPECT_STREQ(ports[i].m_strPortName, "");
    ExpectNothingLeftOpen();
}

TEST_F(Inventory, CompleteWalkTakesTheUsbLocationFromTheFirstLocationPath)
{
    // The table keeps a pointer into this string, so it has to live as long as the cases do.
    const std::string strPort = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)";
    const struct {
        // The property is a list of texts, each ended by a zero. The zero is added as a character
        // to a std::string, because a plain literal would end at it.
        std::optional<std::string> paths;
        // The first path of the list is taken and a USBMI part at its end is cut off, so
        // USB(4)#USBMI(0) gives the path up to USB(4). A first path without USB parts gives an
        // empty location, and so does the one of 45 + 250 = 295 characters.
        const char* location;
    } cases[] = {
        {strPort + '\0' + "ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS02)#ACPI(HS03)" + '\0', strPort.c_str()},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)#USBMI(0)" + std::string(1, '\0'),
         "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)"},
        {"ACPI(_SB_)#ACPI(PCI0)#ACPI(UAR1)" + std::string(1, '\0'), ""},
        {strPort + std::string(250, '1') + '\0', ""},
        {std::nullopt, ""},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        ComPortInterface iface = Instrument("\\\\?\\usb#" + std::to_string(expected.size()), std::nullopt);
        iface.locationPaths = c.paths;
        vplat::AddComPortInterface(iface);
        expected.push_back(c.location);
    }

    enumerator.ListPortsByInterfaceInFull(ports);
    std::vector<std::string> locations;
    for (int i = 0; i < ports.GetSize(); ++i)
        locations.push_back(static_cast<const char*>(ports[i].m_strUsbLocation));
    EXPECT_EQ(locations, expected);

    // The same devices go through the other walk, which must leave the location empty even where a
    // location path exists.
    ports.RemoveAll();
    enumerator.ListPortsByInterface(ports);
    for (int i = 0; i < ports.GetSize(); ++i)
        EXPECT_STREQ(ports[i].m_strUsbLocation, "");
    ExpectNothingLeftOpen();
}

}  // namespace
