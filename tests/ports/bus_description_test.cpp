// bus_description_test.cpp: the bus-reported description that the command line's complete walk reads, and the choice of the instrument's port by it, on the scripted inventory.
#include "inventory_fixture.h"

#include <optional>

namespace {

using vplat::ComPortInterface;
using vplat::InventoryCall;

ComPortInterface UsbPort(const char* pszFriendly, const char* pszDescription, std::optional<std::u16string> busDesc)
{
    ComPortInterface iface;
    iface.strDevicePath = "\\\\?\\usb#vid_0483&pid_5740#zr";
    iface.friendlyName = pszFriendly;
    iface.deviceDesc = pszDescription;
    iface.locationInformation = "USB";
    iface.portName = "COM4";
    iface.busReportedDesc = std::move(busDesc);
    return iface;
}

// The maker's driver names the port after the instrument; Windows' own usbser.sys names every
// CDC-ACM port alike and keeps the product string in the bus-reported description. The window
// keeps to the friendly name; the command line takes either.
TEST_F(Inventory, CommandLineKnowsTheInstrumentByItsBusDescriptionAndTheWindowByItsFriendlyName)
{
    const struct {
        const char* pszCase;
        ComPortInterface iface;
        const char* pszBusDescription;
        bool bCommandLineTakes;
        int nWindowPort;
    } cases[] = {
        {"the maker's driver", UsbPort("ZR614 USB UART (COM4)", "ZR614 USB UART", u"ZR614 USB UART"), "ZR614 USB UART",
         true, 4},
        {"usbser.sys, a ZR614", UsbPort("USB Serial Device (COM4)", "USB Serial Device", u"ZR614 usb uart"),
         "ZR614 usb uart", true, -1},
        {"usbser.sys, another device", UsbPort("USB Serial Device (COM4)", "USB Serial Device", u"Pico CDC UART"),
         "Pico CDC UART", false, -1},
        {"usbser.sys, no bus description", UsbPort("USB Serial Device (COM4)", "USB Serial Device", std::nullopt), "",
         false, -1},
        {"the maker's driver, no bus description", UsbPort("ZR614 USB UART (COM4)", "ZR614 USB UART", std::nullopt),
         "", true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        SetUp();
        vplat::AddComPortInterface(c.iface);

        ASSERT_EQ(enumerator.ListSerialPortsInFull(ports), 1);
        EXPECT_STREQ(ports[0].m_strPortName, "COM4");
        EXPECT_STREQ(ports[0].m_strBusDescription, c.pszBusDescription);
        EXPECT_EQ(IsInstrumentPort(ports[0]), c.bCommandLineTakes);
        EXPECT_EQ(enumerator.FindDevicePort(), c.nWindowPort);
        ExpectNothingLeftOpen();
    }
}

TEST_F(Inventory, BusDescriptionIsReadAsUtf16AndOnlyAsAString)
{
    const struct {
        const char* pszCase;
        std::u16string text;
        DEVPROPTYPE type;
        const char* pszExpected;
    } cases[] = {
        {"letters beyond ASCII", u"Z\u00e4hler ZR614 USB UART \u2013 Br\u00fccke", DEVPROP_TYPE_STRING,
         "Z\xc3\xa4hler ZR614 USB UART \xe2\x80\x93 Br\xc3\xbc" "cke"},
        {"a pair of surrogates", u"ZR614 \U0001F50C", DEVPROP_TYPE_STRING, "ZR614 \xf0\x9f\x94\x8c"},
        {"a surrogate alone", std::u16string(u"ZR") + char16_t(0xD800) + u"614" + char16_t(0xDC00),
         DEVPROP_TYPE_STRING, "ZR\xef\xbf\xbd" "614\xef\xbf\xbd"},
        {"empty", u"", DEVPROP_TYPE_STRING, ""},
        // A string list (DEVPROP_TYPE_STRING_LIST) is no description.
        {"not a string", u"ZR614 USB UART", 0x2012, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        SetUp();
        ComPortInterface iface = UsbPort("USB Serial Device (COM4)", "USB Serial Device", c.text);
        iface.busReportedDescType = c.type;
        vplat::AddComPortInterface(iface);

        enumerator.ListSerialPortsInFull(ports);
        ASSERT_EQ(ports.GetSize(), 1);
        EXPECT_EQ(std::string(ports[0].m_strBusDescription), c.pszExpected);
        ExpectNothingLeftOpen();
    }
}

TEST_F(Inventory, PortWhoseBusDescriptionCannotBeReadIsListedWithoutIt)
{
    vplat::AddComPortInterface(UsbPort("USB Serial Device (COM4)", "USB Serial Device", u"ZR614 USB UART"));
    vplat::AddComPortInterface(UsbPort("USB Serial Device (COM5)", "USB Serial Device", u"ZR614 USB UART"));
    // Each description is read twice, its size and then itself: the first port's second read fails.
    vplat::FailInventoryCall(InventoryCall::GetDeviceProperty, 2, ERROR_GEN_FAILURE);

    enumerator.ListSerialPortsInFull(ports);
    ASSERT_EQ(ports.GetSize(), 2);
    EXPECT_STREQ(ports[0].m_strBusDescription, "");
    EXPECT_STREQ(ports[1].m_strBusDescription, "ZR614 USB UART");

    // Before Windows Vista setupapi.dll has no such call: every port is listed without it.
    SetUp();
    vplat::SetDevicePropertiesKnown(false);
    vplat::AddComPortInterface(UsbPort("USB Serial Device (COM4)", "USB Serial Device", u"ZR614 USB UART"));
    enumerator.ListSerialPortsInFull(ports);
    ASSERT_EQ(ports.GetSize(), 1);
    EXPECT_STREQ(ports[0].m_strBusDescription, "");
    ExpectNothingLeftOpen();
}

TEST_F(Inventory, WindowsWalkReadsNoBusDescription)
{
    vplat::AddComPortInterface(UsbPort("USB Serial Device (COM4)", "USB Serial Device", u"ZR614 USB UART"));
    enumerator.ListSerialPorts(ports, FALSE);
    ASSERT_EQ(ports.GetSize(), 1);
    EXPECT_STREQ(ports[0].m_strBusDescription, "");
    EXPECT_EQ(vplat::InventoryCallCount(InventoryCall::GetDeviceProperty), 0);
}

}  // namespace
