// list_interface_test.cpp: the COM-port device interfaces strategy of Windows 2000 and later, on the scripted inventory.
#include "inventory_fixture.h"

#include <optional>

namespace {

using vplat::ComPortInterface;
using vplat::InventoryCall;

// Unlike AddNamedInterface, this one can leave out each of the three properties and only builds
// the interface. The caller can still change it, as with bPresent, before it is added.
ComPortInterface Interface(const std::string& strPath, std::optional<std::string> friendly,
                           std::optional<std::string> desc, std::optional<std::string> location)
{
    ComPortInterface iface;
    iface.strDevicePath = strPath;
    iface.friendlyName = std::move(friendly);
    iface.deviceDesc = std::move(desc);
    iface.locationInformation = std::move(location);
    return iface;
}

TEST_F(Inventory, InterfacesWithBothNamesAreListedInOrderAndUsbFollowsTheLocation)
{
    // 255 characters is the longest name that is read. With 256 the read fails, and the interface
    // is left out like one that has no such name, for the friendly name and the description alike.
    const std::string strLongest(255, 'F');
    const std::string strTooLong(256, 'F');
    ComPortInterface absent = Interface("\\\\?\\absent", "Gone (COM9)", "Gone", "USB");
    absent.bPresent = false;
    // The order here is the order of the expected records. The location sets the USB flag only
    // when it begins with USB in capitals: USB\VID_0483 gives 1, while "usb port 2", "US" and
    // "Port_#0001 on USB hub" give 0, as does a missing location.
    for (const ComPortInterface& iface : {
             Interface("\\\\?\\usb#zr614", "ZR614 USB UART (COM7)", "USB Serial Device", "USB\\VID_0483"),
             Interface("\\\\?\\no-friendly", std::nullopt, "No friendly name", "USB"),
             Interface("\\\\?\\acpi#pnp0501", "Communications Port (COM1)", "Communications Port", std::nullopt),
             Interface("\\\\?\\no-desc", "No description (COM2)", std::nullopt, "USB"),
             Interface("\\\\?\\lower", "Lower (COM3)", "Lower", "usb port 2"),
             Interface("\\\\?\\short", "Short (COM4)", "Short", "US"),
             Interface("\\\\?\\hub", "Hub (COM8)", "Hub", "Port_#0001 on USB hub"),
             Interface("\\\\?\\longest", strLongest, "Longest", "USB"),
             Interface("\\\\?\\too-long-friendly", strTooLong, "Too long", "USB"),
             Interface("\\\\?\\too-long-desc", "Too long desc (COM5)", strTooLong, "USB"),
             absent,
             Interface("\\\\?\\last", "Last (COM6)", "Last", "USB"),
         })
        vplat::AddComPortInterface(iface);

    enumerator.ListPortsByInterface(ports);

    // Seven of the twelve interfaces remain. Left out are the two that lack a name, the two with a
    // name of 256 characters and the one that is not present. The port name is empty throughout,
    // since this walk does not read it.
    EXPECT_EQ(Records(ports), (std::vector<std::string>{
                                  Record("\\\\?\\usb#zr614", "", "ZR614 USB UART (COM7)", 1, "USB Serial Device"),
                                  Record("\\\\?\\acpi#pnp0501", "", "Communications Port (COM1)", 0, "Communications Port"),
                                  Record("\\\\?\\lower", "", "Lower (COM3)", 0, "Lower"),
                                  Record("\\\\?\\short", "", "Short (COM4)", 0, "Short"),
                                  Record("\\\\?\\hub", "", "Hub (COM8)", 0, "Hub"),
                                  Record("\\\\?\\longest", "", strLongest.c_str(), 1, "Longest"),
                                  Record("\\\\?\\last", "", "Last (COM6)", 1, "Last"),
                              }));
    ExpectNothingLeftOpen();
}

TEST_F(Inventory, NoInterfacePresentGivesAnEmptyListWithoutFailure)
{
    // An exception would fail the test here, so the end of the enumeration at the very first index
    // must count as an empty list.
    EXPECT_EQ(enumerator.ListSerialPorts(ports, FALSE), 0);
    ExpectNothingLeftOpen();
}

TEST_F(Inventory, EmptyFriendlyNameStaysEmptyAndTheDescriptionAsRead)
{
    // An empty friendly name is not a missing one, so the interface is listed. The completion
    // would fill it from the port name, which is empty too, and it does not cut a description that
    // was read, so (COM3) stays in it.
    AddNamedInterface("\\\\?\\blank", "", "Blank device (COM3)");
    EXPECT_EQ(enumerator.ListSerialPorts(ports, FALSE), 1);
    EXPECT_EQ(Records(ports), std::vector<std::string>{Record("\\\\?\\blank", "", "", 0, "Blank device (COM3)")});
}

TEST_F(Inventory, DevicePathOf256CharactersFitsAndOneMoreFailsTheWholeEnumeration)
{
    // 4 + 252 = 256 characters, the longest path that fits; the q below makes it 257.
    const std::string strFits = "\\\\?\\" + std::string(252, 'p');
    // The empty description tells whether the completion ran, as that would have made it "Fits"
    // from the friendly name.
    AddNamedInterface(strFits, "Fits (COM1)", "");
    AddNamedInterface(strFits + "q", "Too long (COM2)");
    AddNamedInterface("\\\\?\\never-read", "Never (COM3)");

    // The code in the text is hexadecimal: 7a is 122, ERROR_INSUFFICIENT_BUFFER. The exception
    // ends the walk at the second interface, so the third is not reached.
    EXPECT_EQ(FailureOf([&] { enumerator.ListSerialPorts(ports, FALSE); }),
              "SetupDiGetDeviceInterfaceDetail failed. (err=7a)");
    // The record read before the failure stays, its names not completed.
    EXPECT_EQ(Records(ports), std::vector<std::string>{Record(strFits.c_str(), "", "Fits (COM1)", 0, "")});
    ExpectNothingLeftOpen();
}

// nCall counts the calls of that one function from 1, and nRecordsBefore is the number of records
// that must still be in the list after the exception.
struct SetupFailure {
    InventoryCall call;
    int nCall;
    DWORD dwError;
    const char* pszMessage;
    int nRecordsBefore;
};

TEST_F(Inventory, EverySetupFailureGivesItsMessageAndReleasesTheDeviceSet)
{
    // Each interface takes one EnumDeviceInterfaces and one GetDeviceInterfaceDetail call, so a
    // failure of the second call of either comes when the first interface is already recorded. The
    // codes appear in hexadecimal: 87 as 57 and 31 as 1f.
    const SetupFailure failures[] = {
        {InventoryCall::GetClassDevs, 1, ERROR_ACCESS_DENIED, "SetupDiGetClassDevs failed. (err=5)", 0},
        {InventoryCall::EnumDeviceInterfaces, 1, ERROR_INVALID_PARAMETER, "SetupDiEnumDeviceInterfaces failed. (err=57)", 0},
        {InventoryCall::EnumDeviceInterfaces, 2, 0xE0000203u, "SetupDiEnumDeviceInterfaces failed. (err=e0000203)", 1},
        {InventoryCall::GetDeviceInterfaceDetail, 2, ERROR_GEN_FAILURE, "SetupDiGetDeviceInterfaceDetail failed. (err=1f)", 1},
    };
    for (const SetupFailure& f : failures) {
        SCOPED_TRACE(f.pszMessage);
        // A fresh machine for each row, so that the calls are counted from 1 again and the records
        // of the row before are gone.
        SetUp();
        AddNamedInterface("\\\\?\\first", "First (COM1)");
        AddNamedInterface("\\\\?\\second", "Second (COM2)");
        vplat::FailInventoryCall(f.call, f.nCall, f.dwError);

        EXPECT_EQ(FailureOf([&] { enumerator.ListPortsByInterface(ports); }), f.pszMessage);
        EXPECT_EQ(ports.GetSize(), f.nRecordsBefore);
        ExpectNothingLeftOpen();
    }
}

TEST_F(Inventory, UnreadablePropertyLeavesTheInterfaceOutOrItsUsbFlagZeroButFailsNothing)
{
    vplat::AddComPortInterface(Interface("\\\\?\\first", "First (COM1)", "First", "USB"));
    vplat::AddComPortInterface(Interface("\\\\?\\second", "Second (COM2)", "Second", "USB"));
    // The reads go: friendly name, description, location, interface by interface.
    vplat::FailInventoryCall(InventoryCall::GetDeviceRegistryProperty, 1, ERROR_GEN_FAILURE);
    // The first interface uses up two reads, its failed friendly name and its description, and its
    // location is not asked for. The second takes reads 3, 4 and 5, so the fifth is its location:
    // it stays listed, with the USB flag 0 in spite of "USB".
    vplat::FailInventoryCall(InventoryCall::GetDeviceRegistryProperty, 5, ERROR_GEN_FAILURE);

    enumerator.ListPortsByInterface(ports);

    EXPECT_EQ(Records(ports), std::vector<std::string>{Record("\\\\?\\second", "", "Second (COM2)", 0, "Second")});
    ExpectNothingLeftOpen();
}

}  // namespace
