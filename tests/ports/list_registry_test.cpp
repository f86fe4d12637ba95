// list_registry_test.cpp: the Windows NT 4.0 probe names and the Windows 95/98/Me Enum key walk, on the scripted inventory.
#include "inventory_fixture.h"

namespace {

using vplat::InventoryCall;

// Values are read into 128 bytes. 127 characters and their zero just fit, 128 characters fit only
// when stored without the zero, and 128 with it are one byte too many. A key name of this length
// does not fit either.
const std::string NAME_OF_128(128, 'N');

TEST_F(Inventory, ProbeListsCom1ToCom16WithoutOpeningAny)
{
    UseWindowsNt4();
    // No port is attached to the machine, so the sixteen records are names only and do not tell
    // which ports exist.
    EXPECT_EQ(enumerator.ListSerialPorts(ports, FALSE), 16);

    std::vector<std::string> expected;
    for (int n = 1; n <= 16; ++n) {
        std::string strName = "COM" + std::to_string(n);
        // The walk gives the path and the port name; the completion then copies the port name,
        // here COM1 to COM16, into the two empty names.
        expected.push_back(Record(("\\\\.\\" + strName).c_str(), strName.c_str(), strName.c_str(), 0, strName.c_str()));
    }
    EXPECT_EQ(Records(ports), expected);
    EXPECT_EQ(vplat::CallCount(vplat::Call::CreateFile), 0);
}

// The machine of the walk: serial ports below BIOS, USB serial ports below USBPORTS, and keys that
// are passed over. Names of 128 characters end their level of the walk.
void BuildWindows98Registry()
{
    // USBPORTS names COM1 once more further down. The later entry replaces the data of this one,
    // while the record keeps its place at the head of the list.
    vplat::SetRegistryText("Enum\\BIOS\\*PNP0501\\0000", "PORTNAME", "COM1");
    vplat::SetRegistryText("Enum\\BIOS\\*PNP0501\\0000", "FRIENDLYNAME", "Communications Port (COM1)");
    // Stored without their terminating zeros.
    vplat::SetRegistryValue("Enum\\BIOS\\*PNP0501\\0001", "PORTNAME", "COM2");
    vplat::SetRegistryValue("Enum\\BIOS\\*PNP0501\\0001", "FRIENDLYNAME", "Modem (COM2)");
    // An instance without PORTNAME is left out, whatever its friendly name says.
    vplat::SetRegistryText("Enum\\BIOS\\*PNP0501\\0002", "FRIENDLYNAME", "No port name (COM9)");
    // 127 characters and the zero fill the 128 bytes exactly, so this port is listed; the next
    // one, a character longer, is passed over.
    vplat::SetRegistryText("Enum\\BIOS\\*PNP0501\\0003", "PORTNAME", std::string(127, 'P'));
    vplat::SetRegistryText("Enum\\BIOS\\*PNP0501\\0004", "PORTNAME", NAME_OF_128);
    // Below an ordinary bus key only *PNP0501 and *PNP0500 are taken for serial ports, so COM11 is
    // not listed.
    vplat::SetRegistryText("Enum\\BIOS\\PNP0C02\\0000", "PORTNAME", "COM11");
    vplat::SetRegistryText("Enum\\BIOS\\*PNP0500\\0000", "PORTNAME", "COM3");
    // A friendly name that does not fit is left empty and the port stays, unlike a port name that
    // does not fit.
    vplat::SetRegistryText("Enum\\BIOS\\*PNP0500\\0000", "FRIENDLYNAME", NAME_OF_128);
    // Stored without a zero, the 128 characters fit and are listed in full.
    vplat::SetRegistryValue("Enum\\BIOS\\*PNP0500\\0001", "PORTNAME", NAME_OF_128);
    // The name of this instance key is too long to be enumerated, which ends the level of
    // *PNP0500: neither COM12 nor COM13 after it is listed.
    vplat::SetRegistryText("Enum\\BIOS\\*PNP0500\\" + NAME_OF_128, "PORTNAME", "COM12");
    vplat::SetRegistryText("Enum\\BIOS\\*PNP0500\\0002", "PORTNAME", "COM13");
    // The device key is compared with regard to case, so the lower-case form is passed over here.
    vplat::SetRegistryText("Enum\\ACPI\\*pnp0501\\0000", "PORTNAME", "COM10");
    // The same one level up: the long device key ends the walk below ACPI, COM15 is not reached,
    // and the walk goes on with USBPORTS.
    vplat::SetRegistryText("Enum\\ACPI\\" + NAME_OF_128 + "\\0000", "PORTNAME", "COM14");
    vplat::SetRegistryText("Enum\\ACPI\\*PNP0500\\0000", "PORTNAME", "COM15");
    vplat::SetRegistryText("Enum\\USBPORTS\\ZR614\\0000", "PORTNAME", "COM1");
    vplat::SetRegistryText("Enum\\USBPORTS\\ZR614\\0000", "FRIENDLYNAME", "ZR614 USB UART (COM1)");
    // Below USBPORTS the name of the device key does not matter, so the form that was passed over
    // below ACPI is listed here, with the USB flag.
    vplat::SetRegistryText("Enum\\USBPORTS\\*pnp0501\\0000", "PORTNAME", "COM4");
    // At the top level the long name ends the whole walk, so COM17 below Root is not reached.
    vplat::SetRegistryText("Enum\\" + NAME_OF_128 + "\\*PNP0501\\0000", "PORTNAME", "COM16");
    vplat::SetRegistryText("Enum\\Root\\*PNP0501\\0000", "PORTNAME", "COM17");
}

TEST_F(Inventory, EnumKeyWalkListsEachPortNameOnceWithTheDataReadLast)
{
    UseWindows98();
    BuildWindows98Registry();

    enumerator.ListPortsFromEnumKey(ports);

    const std::string strPort127(127, 'P');
    // COM1 stands first, where BIOS put it, but with the friendly name and the USB flag that
    // USBPORTS gave it later. The descriptions are empty because this method does not complete the
    // names.
    EXPECT_EQ(Records(ports), (std::vector<std::string>{
                                  Record("\\\\.\\COM1", "COM1", "ZR614 USB UART (COM1)", 1, ""),
                                  Record("\\\\.\\COM2", "COM2", "Modem (COM2)", 0, ""),
                                  Record(("\\\\.\\" + strPort127).c_str(), strPort127.c_str(), "", 0, ""),
                                  Record("\\\\.\\COM3", "COM3", "", 0, ""),
                                  Record(("\\\\.\\" + NAME_OF_128).c_str(), NAME_OF_128.c_str(), "", 0, ""),
                                  Record("\\\\.\\COM4", "COM4", "", 1, ""),
                              }));
    ExpectNothingLeftOpen();
}

TEST_F(Inventory, OnlyTheBusKeyNamedExactlyUsbportsIsReadInFull)
{
    // Written in another case, the key counts as an ordinary bus: its *PNP0501 is listed without
    // the USB flag and its ZR614 is passed over.
    vplat::SetRegistryText("Enum\\UsbPorts\\*PNP0501\\0000", "PORTNAME", "COM5");
    vplat::SetRegistryText("Enum\\UsbPorts\\ZR614\\0000", "PORTNAME", "COM6");

    enumerator.ListPortsFromEnumKey(ports);

    EXPECT_EQ(Records(ports), std::vector<std::string>{Record("\\\\.\\COM5", "COM5", "", 0, "")});
}

TEST_F(Inventory, Windows98ListingCompletesTheNamesOfTheRegistryRecords)
{
    UseWindows98();
    // ListSerialPorts completes what the walk leaves empty. The description of COM6 is its
    // friendly name without the bracket part, and COM1, which has no friendly name, gets its port
    // name for both.
    vplat::SetRegistryText("Enum\\USBPORTS\\ZR614\\0000", "PORTNAME", "COM6");
    vplat::SetRegistryText("Enum\\USBPORTS\\ZR614\\0000", "FRIENDLYNAME", "ZR614 USB UART (COM6)");
    vplat::SetRegistryText("Enum\\BIOS\\*PNP0501\\0000", "PORTNAME", "COM1");

    EXPECT_EQ(enumerator.ListSerialPorts(ports, FALSE), 2);
    EXPECT_EQ(Records(ports), (std::vector<std::string>{
                                  Record("\\\\.\\COM6", "COM6", "ZR614 USB UART (COM6)", 1, "ZR614 USB UART"),
                                  Record("\\\\.\\COM1", "COM1", "COM1", 0, "COM1"),
                              }));
}

// nOpen counts the RegOpenKeyEx calls from 1. The fifth, for example, is instance 0001: COM1 from
// 0000 is then in the list, so one record remains.
struct KeyFailure {
    int nOpen;
    const char* pszMessage;
    int nRecordsBefore;
};

TEST_F(Inventory, EveryKeyThatCannotBeOpenedGivesItsMessageAndAllHeldKeysAreClosed)
{
    // Opened in this order: Enum, BIOS, *PNP0501, 0000, 0001, USBPORTS, ZR614, 0000.
    const KeyFailure failures[] = {
        {1, "Could not read from HKLM\\Enum", 0},
        {2, "Could not read from HKLM\\Enum\\BIOS", 0},
        {3, "Could not read from HKLM\\Enum\\BIOS\\*PNP0501", 0},
        {4, "Could not read from HKLM\\Enum\\...\\0000", 0},
        {5, "Could not read from HKLM\\Enum\\...\\0001", 1},
        {6, "Could not read from HKLM\\Enum\\USBPORTS", 2},
        {7, "Could not read from HKLM\\Enum\\USBPORTS\\ZR614", 2},
        {8, "Could not read from HKLM\\Enum\\...\\0000", 2},
    };
    for (const KeyFailure& f : failures) {
        SCOPED_TRACE(f.nOpen);
        // Starts the count of opened keys at 1 again and drops the failure and the records of the
        // row before.
        SetUp();
        UseWindows98();
        vplat::SetRegistryText("Enum\\BIOS\\*PNP0501\\0000", "PORTNAME", "COM1");
        vplat::SetRegistryText("Enum\\BIOS\\*PNP0501\\0001", "PORTNAME", "COM2");
        vplat::SetRegistryText("Enum\\USBPORTS\\ZR614\\0000", "PORTNAME", "COM5");
        vplat::FailInventoryCall(InventoryCall::RegOpenKeyEx, f.nOpen, ERROR_ACCESS_DENIED);

        // For an instance key the text has dots in place of its parents, as ListPortsFromDeviceKey
        // is given a handle and not the path that led to it.
        EXPECT_EQ(FailureOf([&] { enumerator.ListSerialPorts(ports, FALSE); }), f.pszMessage);
        // What was read before the failure stays, its names not completed.
        ASSERT_EQ(ports.GetSize(), f.nRecordsBefore);
        // The completion would have filled these with COM1 and COM2, so empty names show that the
        // exception came before it.
        for (int i = 0; i < ports.GetSize(); ++i)
            EXPECT_TRUE(ports[i].m_strFriendlyName.IsEmpty());
        ExpectNothingLeftOpen();
    }
}

TEST_F(Inventory, AnErrorOfRegEnumKeyExEndsOnlyItsLevelOfTheWalk)
{
    UseWindows98();
    // The first enumeration gives BIOS and the second fails below it, so COM1 is not reached. The
    // walk then returns to the top level and finds USBPORTS, and no exception tells of the error.
    vplat::SetRegistryText("Enum\\BIOS\\*PNP0501\\0000", "PORTNAME", "COM1");
    vplat::SetRegistryText("Enum\\USBPORTS\\ZR614\\0000", "PORTNAME", "COM5");
    // The second enumeration asks BIOS for its first device key.
    vplat::FailInventoryCall(InventoryCall::RegEnumKeyEx, 2, ERROR_GEN_FAILURE);

    enumerator.ListPortsFromEnumKey(ports);

    EXPECT_EQ(Records(ports), std::vector<std::string>{Record("\\\\.\\COM5", "COM5", "", 1, "")});
    ExpectNothingLeftOpen();
}

TEST_F(Inventory, DeviceKeyUpdatesTheListItIsGivenAndClosesOnlyItsInstanceKeys)
{
    vplat::SetRegistryText("Enum\\USBPORTS\\ZR614\\0000", "PORTNAME", "COM3");
    vplat::SetRegistryText("Enum\\USBPORTS\\ZR614\\0000", "FRIENDLYNAME", "ZR614 USB UART (COM3)");
    vplat::SetRegistryText("Enum\\USBPORTS\\ZR614\\0001", "PORTNAME", "COM8");
    // An instance without a port name adds no record and does not stop the walk.
    vplat::AddRegistryKey("Enum\\USBPORTS\\ZR614\\0002");
    // COM1 is not below the device key and must stay as it is. COM3 is there: its record is
    // overwritten as a whole, which also empties the description set here.
    SPortInfo com1;
    com1.m_strPortName = "COM1";
    SPortInfo com3;
    com3.m_strPortName = "COM3";
    com3.m_strDescription = "replaced";
    ports.Add(com1);
    ports.Add(com3);

    HKEY hDevice = nullptr;
    // The test opens the device key itself and so remains its owner. The walk may use the handle
    // but must not close it.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Enum\\USBPORTS\\ZR614", 0, KEY_READ, &hDevice), ERROR_SUCCESS);
    // TRUE is what gives the records of COM3 and COM8 their USB flag; it does not touch that of
    // COM1.
    enumerator.ListPortsFromDeviceKey(hDevice, TRUE, ports);
    EXPECT_EQ(Records(ports), (std::vector<std::string>{
                                  Record("", "COM1", "", 0, ""),
                                  Record("\\\\.\\COM3", "COM3", "ZR614 USB UART (COM3)", 1, ""),
                                  Record("\\\\.\\COM8", "COM8", "", 1, ""),
                              }));
    // The one key left is hDevice; the three instance keys opened below it are closed.
    EXPECT_EQ(vplat::OpenRegistryKeys(), 1);

    // A failure leaves the device key to its owner.
    vplat::FailInventoryCall(InventoryCall::RegOpenKeyEx, vplat::InventoryCallCount(InventoryCall::RegOpenKeyEx) + 2,
                             ERROR_ACCESS_DENIED);
    // The failure was set two opens beyond those counted so far, so 0000 still opens and 0001 is
    // the one that is refused.
    EXPECT_EQ(FailureOf([&] { enumerator.ListPortsFromDeviceKey(hDevice, FALSE, ports); }),
              "Could not read from HKLM\\Enum\\...\\0001");
    EXPECT_EQ(vplat::OpenRegistryKeys(), 1);
    // Closed before the last check, which expects no open key at all.
    RegCloseKey(hDevice);
    ExpectNothingLeftOpen();
}

}  // namespace
