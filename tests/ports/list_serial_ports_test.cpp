// list_serial_ports_test.cpp: ListSerialPorts on Windows: the strategy the version selects, the test open and the completion of the names.
#include "inventory_fixture.h"
#include "name_completion.h"

namespace {

// The version that the machine reports, and the path that the first record must then have.
struct VersionCase {
    DWORD dwMajor;
    DWORD dwMinor;
    DWORD dwPlatform;
    const char* pszFirstPath;  // tells which strategy ran
};

TEST_F(Inventory, WindowsVersionSelectsTheStrategy)
{
    // The three strategies must give different first paths. The probe starts with COM1, so the
    // registry holds COM9 instead.
    const char* const BY_INTERFACE = "\\\\?\\usb#zr614";
    const char* const BY_PROBE = "\\\\.\\COM1";
    const char* const FROM_ENUM_KEY = "\\\\.\\COM9";
    // From major version 5 on the interfaces are used, whatever the platform. Below 5 the NT
    // platform gets the probe names, and every other platform in the table, even 0, gets the Enum
    // key walk.
    const VersionCase cases[] = {
        {10, 0, VER_PLATFORM_WIN32_NT, BY_INTERFACE},     {5, 0, VER_PLATFORM_WIN32_NT, BY_INTERFACE},
        {5, 0, VER_PLATFORM_WIN32_WINDOWS, BY_INTERFACE}, {4, 0, VER_PLATFORM_WIN32_NT, BY_PROBE},
        {3, 51, VER_PLATFORM_WIN32_NT, BY_PROBE},         {4, 10, VER_PLATFORM_WIN32_WINDOWS, FROM_ENUM_KEY},
        {4, 90, VER_PLATFORM_WIN32_WINDOWS, FROM_ENUM_KEY}, {4, 0, 0, FROM_ENUM_KEY},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.dwMajor) + "." + std::to_string(c.dwMinor) + " platform " +
                     std::to_string(c.dwPlatform));
        SetUp();
        vplat::SetWindowsVersion(c.dwMajor, c.dwMinor, c.dwPlatform);
        // Both the interface and the registry entry exist for each version, so the first path
        // shows the choice that was made and not merely what was there to be found.
        AddNamedInterface(BY_INTERFACE, "ZR614 USB UART (COM7)");
        vplat::SetRegistryText("Enum\\BIOS\\*PNP0501\\0000", "PORTNAME", "COM9");

        ASSERT_GT(enumerator.ListSerialPorts(ports, FALSE), 0);
        EXPECT_STREQ(ports[0].m_strDevicePath, c.pszFirstPath);
        // The complete listing must choose by the version in the same way. It also replaces the
        // records of the call before, or ports[0] would prove nothing.
        ASSERT_GT(enumerator.ListSerialPortsInFull(ports), 0);
        EXPECT_STREQ(ports[0].m_strDevicePath, c.pszFirstPath);
        ExpectNothingLeftOpen();
    }
}

TEST_F(Inventory, ListIsEmptiedFirstAlsoWhenTheEnumerationThenFails)
{
    // A record from an earlier listing. If the list were emptied only after the version was read,
    // it would still be there when that read fails.
    SPortInfo stale;
    stale.m_strPortName = "COM99";
    ports.Add(stale);
    vplat::FailInventoryCall(vplat::InventoryCall::GetVersionEx, 1, ERROR_INVALID_PARAMETER);

    EXPECT_EQ(FailureOf([&] { enumerator.ListSerialPorts(ports, FALSE); }), "Could not get OS version. (err=57)");
    EXPECT_EQ(ports.GetSize(), 0);

    ports.Add(stale);
    AddNamedInterface("\\\\?\\one", "One (COM1)");
    EXPECT_EQ(enumerator.ListSerialPorts(ports, FALSE), 1);
    EXPECT_STREQ(ports[0].m_strDevicePath, "\\\\?\\one");
}

TEST_F(Inventory, SkipUnopenableRemovesPortsHeldElsewhereAndKeepsTheOrder)
{
    UseWindowsNt4();
    // Of the sixteen probe names only these three have something behind them. COM3 is then held
    // with share mode 0, so its test open fails like that of a port that does not exist.
    vplat::ScriptedPeer com2, com3, com5;
    vplat::Attach("\\\\.\\COM2", &com2);
    vplat::Attach("\\\\.\\COM3", &com3);
    vplat::Attach("\\\\.\\COM5", &com5);
    HANDLE hHeld = CreateFileA("\\\\.\\COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hHeld, INVALID_HANDLE_VALUE);

    EXPECT_EQ(enumerator.ListSerialPorts(ports, TRUE), 2);
    EXPECT_EQ(Records(ports), (std::vector<std::string>{
                                  Record("\\\\.\\COM2", "COM2", "COM2", 0, "COM2"),
                                  Record("\\\\.\\COM5", "COM5", "COM5", 0, "COM5"),
                              }));
    // The one open handle is the test's own hHeld, so the test opens of COM2 and COM5 were closed
    // again.
    EXPECT_EQ(vplat::OpenHandles(), 1);

    // Without the test open the held port and the absent ones are all listed again.
    EXPECT_EQ(enumerator.ListSerialPorts(ports, FALSE), 16);
    CloseHandle(hHeld);
    ExpectNothingLeftOpen();
}

// The first three fields go in and the last two are expected back. The port name serves only as a
// source for the empty names.
struct CompletionCase {
    const char* pszFriendly;
    const char* pszPort;
    const char* pszDescription;
    const char* pszFriendlyAfter;
    const char* pszDescriptionAfter;
};

// Needs no fixture, since the completion works on the list alone.
TEST(NameCompletion, EmptyNamesAreFilledAndTheDescriptionCutBeforeAClosingBracketPart)
{
    // An empty description is the friendly name cut before its first " (", provided that text
    // stands before it and the first closing bracket after it is the last character. "A (B (COM3)"
    // gives "A", but "Port (A) (COM3)" stays whole because its first closing bracket comes too
    // early. A missing blank before the bracket, or one after it, prevents the cut too. A given
    // description is not touched.
    const CompletionCase cases[] = {
        {"USB Serial Port (COM3)", "", "", "USB Serial Port (COM3)", "USB Serial Port"},
        {"Port (A) (COM3)", "", "", "Port (A) (COM3)", "Port (A) (COM3)"},
        {" (COM3)", "", "", " (COM3)", " (COM3)"},
        {"Modem", "", "", "Modem", "Modem"},
        {"Modem(COM3)", "", "", "Modem(COM3)", "Modem(COM3)"},
        {"Modem (COM3) ", "", "", "Modem (COM3) ", "Modem (COM3) "},
        {"A (B (COM3)", "", "", "A (B (COM3)", "A"},
        {"USB Serial Port (COM3)", "COM3", "Given", "USB Serial Port (COM3)", "Given"},
        {"", "COM4", "", "COM4", "COM4"},
        {"", "", "", "", ""},
    };
    CPortInfoArray ports;
    for (const CompletionCase& c : cases) {
        SPortInfo port;
        port.m_strFriendlyName = c.pszFriendly;
        port.m_strPortName = c.pszPort;
        port.m_strDescription = c.pszDescription;
        ports.Add(port);
    }

    CompletePortNames(ports, FALSE);

    // The loop below pairs records and rows by index, so the count has to agree before it starts.
    ASSERT_EQ(ports.GetSize(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < ports.GetSize(); ++i) {
        SCOPED_TRACE(cases[i].pszFriendly);
        EXPECT_STREQ(ports[i].m_strFriendlyName, cases[i].pszFriendlyAfter);
        EXPECT_STREQ(ports[i].m_strDescription, cases[i].pszDescriptionAfter);
    }
}

}  // namespace
