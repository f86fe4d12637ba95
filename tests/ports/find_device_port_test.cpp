// find_device_port_test.cpp: FindDevicePort: the instrument's COM number read from the friendly names that the enumeration gives.
#include "inventory_fixture.h"

namespace {

// One row holds the friendly names in the order in which they are added, and the number that
// FindDevicePort must give for them. -1 stands both for no matching name and for a first match
// without a number after its COM.
struct FriendlyNamesCase {
    std::vector<std::string> names;
    int nExpected;
};

TEST_F(Inventory, FindDevicePortReadsTheNumberAfterComOfTheFirstMatchingName)
{
    // A name matches when it holds ZR614, USB and UART in whatever case and order; the three names
    // that each lack one of them give -1. The first match decides alone: COMPORT (COM5) gives -1,
    // since no number follows its first COM, although COM6 comes next. Blanks and a sign before
    // the digits are read as part of the number, so COM-2 gives -2.
    const FriendlyNamesCase cases[] = {
        {{}, -1},
        {{"Communications Port (COM1)", "USB Serial Device (COM4)"}, -1},
        {{"ZR614 usb Uart (com12)"}, 12},
        {{"UART of the ZR614 over USB on COM8"}, 8},
        {{"ZR614 UART (COM3)", "ZR614 USB (COM4)", "USB UART (COM5)"}, -1},
        {{"ZR614 USB UART", "ZR614 USB UART (COM4)"}, 4},
        {{"ZR614 USB UART (COM3)", "ZR614 USB UART (COM4)"}, 3},
        {{"ZR614 USB UART (COM 7)"}, 7},
        {{"ZR614 USB UART (COM\t 11)"}, 11},
        {{"ZR614 USB UART (COM+9)"}, 9},
        {{"ZR614 USB UART (COM-2)"}, -2},
        {{"ZR614 USB UART COMPORT (COM5)", "ZR614 USB UART (COM6)"}, -1},
        {{"ZR614 USB UART (COM)", "ZR614 USB UART (COM6)"}, -1},
    };
    for (const FriendlyNamesCase& c : cases) {
        SCOPED_TRACE(c.names.empty() ? "no ports" : c.names.front());
        // GoogleTest runs SetUp once for the whole test, so each row calls it again to drop the
        // interfaces of the row before.
        SetUp();
        for (size_t i = 0; i < c.names.size(); ++i)
            AddNamedInterface("\\\\?\\port" + std::to_string(i), c.names[i]);

        // The old text shows that a search which ends without a failure empties the string, also
        // when it finds nothing.
        CString strFailure = "stale";
        EXPECT_EQ(enumerator.FindDevicePort(&strFailure), c.nExpected);
        EXPECT_TRUE(strFailure.IsEmpty());
        ExpectNothingLeftOpen();
    }
}

TEST_F(Inventory, PortHeldOpenByAnotherProgramIsStillFound)
{
    vplat::ScriptedPeer instrument;
    vplat::Attach("\\\\?\\usb#zr614", &instrument);
    AddNamedInterface("\\\\?\\usb#zr614", "ZR614 USB UART (COM7)");
    // Share mode 0 keeps a second open from succeeding, so the 7 below can only come from the
    // friendly name, not from opening the port.
    HANDLE hHeld = CreateFileA("\\\\?\\usb#zr614", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hHeld, INVALID_HANDLE_VALUE);

    EXPECT_EQ(enumerator.FindDevicePort(), 7);
    CloseHandle(hHeld);
}

TEST_F(Inventory, FailureOfTheEnumerationGivesMinusOneAndKeepsItsText)
{
    AddNamedInterface("\\\\?\\usb#zr614", "ZR614 USB UART (COM7)");
    vplat::FailInventoryCall(vplat::InventoryCall::GetClassDevs, 1, 0xD);
    vplat::FailInventoryCall(vplat::InventoryCall::GetClassDevs, 2, 0xD);

    CString strFailure;
    EXPECT_EQ(enumerator.FindDevicePort(&strFailure), -1);
    EXPECT_STREQ(strFailure, "SetupDiGetClassDevs failed. (err=d)");
    // The second set failure meets a call without a string for the text: it gives -1 as well and
    // throws nothing. The third enumeration has no failure set and finds COM7.
    EXPECT_EQ(enumerator.FindDevicePort(), -1);
    ExpectNothingLeftOpen();

    EXPECT_EQ(enumerator.FindDevicePort(&strFailure), 7);
    EXPECT_TRUE(strFailure.IsEmpty());
}

}  // namespace
