// list_sysfs_test.cpp: the sysfs listing and FindDevicePath on small fake sysfs trees made in a temporary directory.
#include "port_enumerator.h"
#include "port_records.h"
#include "virtual_platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets a directory tree of its own, which it fills through the helpers and hands to the
// enumerator as the root of sysfs. The result therefore does not depend on the ports of the
// machine that runs the test.
class Sysfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        vplat::Reset();
        std::string strTemplate = (fs::temp_directory_path() / "pelmora-sysfs-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // buffer, and root can be set only afterwards.
        ASSERT_NE(mkdtemp(&strTemplate[0]), nullptr);
        root = strTemplate;
        // The class directory has to exist before AddTty can put its links there.
        fs::create_directories(root / "class" / "tty");
    }
    void TearDown() override { fs::remove_all(root); }

    void WriteAttribute(const fs::path& file, const std::string& strValue)
    {
        fs::create_directories(file.parent_path());
        // The stream is a temporary and is closed at the end of the statement, so the value is on
        // disk before a listing reads it. A second write replaces the first. The line feed is
        // there because sysfs attributes end with one.
        std::ofstream(file) << strValue << '\n';
    }

    // A tty class entry linked to its directory below devices/strUnder, with a device link to
    // devices/strDevice when one is given.
    fs::path AddTty(const std::string& strName, const std::string& strUnder, const std::string& strDevice)
    {
        // The tty has a directory of its own below the device, and the class entry is only a link
        // to it, as in the real sysfs.
        fs::path ttyDir = root / "devices" / strUnder / "tty" / strName;
        fs::create_directories(ttyDir);
        // An empty strDevice makes a virtual terminal: without a device link the listing leaves
        // the entry out.
        if (!strDevice.empty()) {
            fs::create_directories(root / "devices" / strDevice);
            fs::create_directory_symlink(root / "devices" / strDevice, ttyDir / "device");
        }
        fs::create_directory_symlink(ttyDir, root / "class" / "tty" / strName);
        // The real directory goes back to the caller, which can add attributes such as type or
        // uevent.
        return ttyDir;
    }

    // A USB device directory with its vendor and, when given, its product string.
    void AddUsbDevice(const std::string& strDir, const char* pszProduct)
    {
        // The vendor file is enough to make a port USB: ttyUSB1 sits below a device without a
        // product string and still has the flag 1.
        WriteAttribute(root / "devices" / strDir / "idVendor", "0483");
        if (pszProduct)
            WriteAttribute(root / "devices" / strDir / "product", pszProduct);
    }

    void BindDriver(const std::string& strDevice, const char* pszDriver)
    {
        fs::path link = root / "devices" / strDevice / "driver";
        // The driver directory that the link points to is not created. symlink_status looks at the
        // link itself, where a plain exists would follow it, find nothing, and let the second port
        // of the same UART device try to create the link again.
        if (!fs::exists(fs::symlink_status(link)))
            fs::create_directory_symlink(root / "bus" / "drivers" / pszDriver, link);
    }

    // A port of the legacy 8250 driver; type 0 is a port without a UART. Since Linux 6.5 the tty's
    // device is a serial-base port device below the 8250 device.
    void AddLegacyUart(const std::string& strName, const char* pszType, bool bSerialBase = false)
    {
        // For ttyS3 with bSerialBase the device is
        // platform/serial8250/serial8250:0/serial8250:0.ttyS3; without it the device is
        // platform/serial8250 itself, shared by several ports.
        const std::string strUart = "platform/serial8250";
        const std::string strPort = bSerialBase ? strUart + "/serial8250:0/serial8250:0." + strName : strUart;
        fs::path ttyDir = AddTty(strName, strPort, strPort);
        BindDriver(strUart, "serial8250");
        // The nearest drivers are now port and ctrl, and serial8250 is two levels above the tty's
        // device. The listing has to look past both, or it would not recognise ttyS4 as a legacy
        // port without a UART.
        if (bSerialBase) {
            BindDriver(strUart + "/serial8250:0", "ctrl");
            BindDriver(strPort, "port");
        }
        if (pszType)
            WriteAttribute(ttyDir / "type", pszType);
    }

    // Eleven tty entries, of which six are real ports. They are added out of name order, so that
    // the sorted result is not just the order of creation.
    void BuildMachine()
    {
        const std::string strHub = "pci0000:00/0000:00:14.0/usb1";
        AddUsbDevice(strHub + "/1-1", "FT232R USB UART");
        // The device of this tty is a directory of its own below the USB interface, whereas that
        // of ttyACM0 is the interface itself. The product string is thus found at different
        // distances above them.
        AddTty("ttyUSB0", strHub + "/1-1/1-1:1.0/ttyUSB0", strHub + "/1-1/1-1:1.0/ttyUSB0");
        AddUsbDevice(strHub + "/1-2", "ZR614 USB UART");
        AddTty("ttyACM0", strHub + "/1-2/1-2:1.0", strHub + "/1-2/1-2:1.0");
        AddUsbDevice(strHub + "/1-3", nullptr);
        AddTty("ttyUSB1", strHub + "/1-3/1-3:1.0/ttyUSB1", strHub + "/1-3/1-3:1.0/ttyUSB1");
        AddLegacyUart("ttyS0", "4");
        // Type 0, and for ttyS2 a missing type file, keep a legacy port out of the list; type 4
        // lets it in.
        AddLegacyUart("ttyS1", "0");
        AddLegacyUart("ttyS2", nullptr);
        AddLegacyUart("ttyS3", "4", true);
        AddLegacyUart("ttyS4", "0", true);
        // This port has no type file either, but it is not bound to serial8250, so it is listed.
        AddTty("ttyAMA0", "platform/fe201000.serial", "platform/fe201000.serial");
        AddTty("tty1", "virtual", "");
        AddTty("ptmx", "virtual", "");
    }

    // The text of the failure of a listing of the sysfs at strRoot, or "(none)".
    std::string FailureOf(const std::string& strRoot)
    {
        try {
            enumerator.ListSerialPorts(ports, FALSE, strRoot.c_str());
        } catch (const CString& strFailure) {
            return static_cast<const char*>(strFailure);
        }
        return "(none)";
    }

    fs::path root;
    CPortEnumerator enumerator;
    CPortInfoArray ports;
};

TEST_F(Sysfs, ListsRealPortsByNameWithUsbProductNames)
{
    BuildMachine();

    EXPECT_EQ(enumerator.ListSerialPorts(ports, FALSE, root.c_str()), 6);

    // A USB port with a product string gets the friendly name "product (tty name)", from which the
    // completion makes the description. The ports without one show their tty name in both.
    EXPECT_EQ(Records(ports), (std::vector<std::string>{
                                  Record("/dev/ttyACM0", "ttyACM0", "ZR614 USB UART (ttyACM0)", 1, "ZR614 USB UART"),
                                  Record("/dev/ttyAMA0", "ttyAMA0", "ttyAMA0", 0, "ttyAMA0"),
                                  Record("/dev/ttyS0", "ttyS0", "ttyS0", 0, "ttyS0"),
                                  Record("/dev/ttyS3", "ttyS3", "ttyS3", 0, "ttyS3"),
                                  Record("/dev/ttyUSB0", "ttyUSB0", "FT232R USB UART (ttyUSB0)", 1, "FT232R USB UART"),
                                  Record("/dev/ttyUSB1", "ttyUSB1", "ttyUSB1", 1, "ttyUSB1"),
                              }));
}

TEST_F(Sysfs, SkipUnopenableKeepsOnlyPortsThatOpen)
{
    BuildMachine();
    vplat::ScriptedPeer instrument;
    // Only this path has something to open, so the other five listed ports drop out.
    vplat::Attach("/dev/ttyACM0", &instrument);

    EXPECT_EQ(enumerator.ListSerialPorts(ports, TRUE, root.c_str()), 1);
    EXPECT_STREQ(ports[0].m_strDevicePath, "/dev/ttyACM0");
    EXPECT_EQ(vplat::OpenHandles(), 0);
}

TEST_F(Sysfs, FindDevicePathGivesTheFirstInstrumentByName)
{
    BuildMachine();
    // A second device whose product differs from that of ttyACM0 only in case. It sorts after
    // ttyACM0, so the answer must not change.
    AddUsbDevice("pci0000:00/0000:00:14.0/usb1/1-4", "zr614 usb uart");
    AddTty("ttyACM1", "pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0", "pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0");

    CString strFailure = "stale";
    // The old text must be gone afterwards, as with FindDevicePort.
    EXPECT_STREQ(enumerator.FindDevicePath(&strFailure, root.c_str()), "/dev/ttyACM0");
    EXPECT_TRUE(strFailure.IsEmpty());
}

TEST_F(Sysfs, FindDevicePathWithoutInstrumentIsEmpty)
{
    AddUsbDevice("usb1/1-1", "FT232R USB UART");
    AddTty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0");

    // Finding no instrument is not a failure: the path is empty, and the pointer for the text may
    // be null.
    EXPECT_STREQ(enumerator.FindDevicePath(nullptr, root.c_str()), "");
}

TEST_F(Sysfs, DeviceNodeComesFromTheKernelsNameUnlessItLeavesDev)
{
    // DEVNAME is taken relative to /dev, so serial/zr614-1 gives /dev/serial/zr614-1. An absolute
    // name, one with .. parts or an empty one is refused, and /dev with the tty name is used, as
    // when the uevent file or its DEVNAME line is missing.
    const struct {
        const char* name;
        const char* uevent;  // nullptr: no uevent file
        const char* path;
    } cases[] = {
        {"ttyACM0", "MAJOR=166\nMINOR=0\nDEVNAME=ttyACM0", "/dev/ttyACM0"},
        {"ttyACM1", "MAJOR=166\nMINOR=1\nDEVNAME=serial/zr614-1", "/dev/serial/zr614-1"},
        {"ttyACM2", "MAJOR=166\nMINOR=2", "/dev/ttyACM2"},
        {"ttyACM3", nullptr, "/dev/ttyACM3"},
        {"ttyACM4", "DEVNAME=../etc/passwd", "/dev/ttyACM4"},
        {"ttyACM5", "DEVNAME=/etc/passwd", "/dev/ttyACM5"},
        {"ttyACM6", "DEVNAME=serial/../../tmp/x", "/dev/ttyACM6"},
        {"ttyACM7", "DEVNAME=", "/dev/ttyACM7"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        // The 6 skips the letters of ttyACM, so that ttyACM3 gets the USB directory usb1/1-3.
        const std::string strUsb = std::string("usb1/1-") + (c.name + 6);
        AddUsbDevice(strUsb, "ZR614 USB UART");
        fs::path tty = AddTty(c.name, strUsb + "/tty", strUsb + "/tty");
        if (c.uevent)
            WriteAttribute(tty / "uevent", c.uevent);
        // The rows run from ttyACM0 to ttyACM7, which is also the order by name in which the
        // listing gives them.
        expected.push_back(c.path);
    }

    enumerator.ListSerialPorts(ports, FALSE, root.c_str());

    std::vector<std::string> paths;
    for (int i = 0; i < ports.GetSize(); ++i)
        paths.push_back(static_cast<const char*>(ports[i].m_strDevicePath));
    EXPECT_EQ(paths, expected);
}

TEST_F(Sysfs, UsbPortsCarryTheDevicesIdsSerialNumberAndBusPath)
{
    // Longer than the 255 characters at which names end on Windows; the serial number must come
    // through uncut.
    const std::string strLongSerial(300, 'S');
    // The bus path is the last part of the device's directory, so 1-2/1-2.4/1-2.4.1 gives 1-2.4.1.
    // Ids that are not four hex digits come out empty and valid ones in lower case. Unlike the
    // Windows instance ID, where one bad id empties the whole identity, the serial number and the
    // bus path remain here. The serial number keeps its bytes, blanks and the UTF-8 pair included.
    const struct {
        const char* usbDir;  // below usb1; its last part names the device's directory
        const char* vendor;
        const char* product;
        const char* serial;  // nullptr: the device gives none
        const char* identity;
    } cases[] = {
        {"1-1", "0483", "5740", "ZR614-000123", "0483 5740 ZR614-000123 1-1"},
        {"1-2/1-2.4/1-2.4.1", "0483", "5740", "7", "0483 5740 7 1-2.4.1"},
        {"1-3", "0483", "5740", nullptr, "0483 5740  1-3"},
        {"1-4", "0483", "5740", "", "0483 5740  1-4"},
        {"1-5", "0483", "5740", "A&B C/\xc3\xbc#", "0483 5740 A&B C/\xc3\xbc# 1-5"},
        {"1-6", "0483", "5740", strLongSerial.c_str(), ""},
        {"1-7", "0A5C", "ABCD", "x", "0a5c abcd x 1-7"},
        {"1-8", "483", "57400", "x", "  x 1-8"},
        {"1-9", "04g3", "", "x", "  x 1-9"},
    };
    int n = 0;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        // Nine rows give the numbers 0 to 8, single digits, so the order by name is the order of
        // the table.
        const std::string strTty = "ttyACM" + std::to_string(n++);
        const std::string strDevice = std::string("usb1/") + c.usbDir;
        AddUsbDevice(strDevice, "ZR614 USB UART");
        // Replaces the vendor that AddUsbDevice has just written.
        WriteAttribute(root / "devices" / strDevice / "idVendor", c.vendor);
        WriteAttribute(root / "devices" / strDevice / "idProduct", c.product);
        if (c.serial)
            WriteAttribute(root / "devices" / strDevice / "serial", c.serial);
        AddTty(strTty, strDevice + "/" + strTty, strDevice + "/" + strTty);
        const std::string strLast = fs::path(c.usbDir).filename().string();
        // An empty identity marks the row with the long serial number, whose text is put together
        // here instead of in the table.
        expected.push_back(*c.identity ? c.identity : "0483 5740 " + strLongSerial + " " + strLast);
    }
    // A port that is not USB must have four empty fields, which leaves the three blanks between
    // them. Its name sorts after those of the ttyACM ports, so it comes last.
    AddLegacyUart("ttyS0", "4");
    expected.push_back("   ");

    enumerator.ListSerialPorts(ports, FALSE, root.c_str());

    EXPECT_EQ(Identities(ports), expected);
}

TEST_F(Sysfs, SystemWithoutSysfsSaysSoAndNamesTheWayOut)
{
    // Here the root itself is missing, which has a text of its own; a root without its tty class
    // gives another one, as the next test shows.
    const std::string strMissing = (root / "absent").string();

    EXPECT_EQ(FailureOf(strMissing),
              "No " + strMissing + " on this system: the serial ports are listed on Linux only. Give the "
              "instrument's port with --port.");
}

TEST_F(Sysfs, MissingTtyClassFailsWithItsTextAfterTheListWasEmptied)
{
    fs::remove_all(root / "class");
    const std::string strExpected = "Could not read from " + (root / "class" / "tty").string();
    // An empty record that must be gone afterwards, which shows that the list is emptied before
    // the class directory is read.
    ports.Add(SPortInfo());

    try {
        enumerator.ListSerialPorts(ports, FALSE, root.c_str());
        // Reached only when nothing was thrown; without it the test would pass in silence if the
        // listing returned normally.
        ADD_FAILURE() << "no failure";
    } catch (const CString& strFailure) {
        EXPECT_EQ(std::string(strFailure), strExpected);
    }
    EXPECT_EQ(ports.GetSize(), 0);

    CString strFailure;
    // FindDevicePath does not let the exception out: it gives an empty path and hands over the
    // text. That text is how a caller can tell a failure from a search that found nothing.
    EXPECT_STREQ(enumerator.FindDevicePath(&strFailure, root.c_str()), "");
    EXPECT_EQ(std::string(strFailure), strExpected);
}

}  // namespace
