// port_inventory_test.cpp: pelmora-cli --list and the choice of the instrument's port, on fake sysfs trees
// that PELMORA_SYSFS_ROOT points the program at.
#include "simulator_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using std::chrono::milliseconds;

// Nothing here waits on a device: only a hung program comes near it.
const milliseconds INVENTORY_RUN_LIMIT(20000);
const char* const NOT_FOUND = "ZR614 USB communication port not found.";
const char* const CHECK_CONNECTION = "Check USB connection to ZR614 and restart program.";
// Stands for the tree's directory in the expected lines.
const std::string ROOT_MARK = "$ROOT";

// A sysfs tree as the port listing reads it: class/tty entries linked to their directories below
// devices/, with a device link where a real port stands behind the tty.
class FakeSysfs {
public:
    explicit FakeSysfs(const fs::path& root) : m_root(root) {}

    void AddTtyClass() { fs::create_directories(m_root / "class" / "tty"); }

    void AddUsbPort(const std::string& strName, const std::string& strUsbDevice, const char* pszProduct,
                    const char* pszSerial = nullptr)
    {
        const std::string strUsbDir = "pci0000:00/0000:00:14.0/usb1/" + strUsbDevice;
        Write(m_root / "devices" / strUsbDir / "idVendor", "0483");
        Write(m_root / "devices" / strUsbDir / "product", pszProduct);
        if (pszSerial)
            Write(m_root / "devices" / strUsbDir / "serial", pszSerial);
        const std::string strInterface = strUsbDir + "/" + strUsbDevice + ":1.0";
        AddTty(strName, strInterface, strInterface);
    }

    // A legacy 8250 port with a UART that answers (type 4, a 16550A).
    void AddLegacyUart(const std::string& strName)
    {
        const std::string strUart = "platform/serial8250";
        fs::path ttyDir = AddTty(strName, strUart, strUart);
        fs::create_directory_symlink(m_root / "bus" / "drivers" / "serial8250", m_root / "devices" / strUart / "driver");
        Write(ttyDir / "type", "4");
    }

    void AddVirtualConsole(const std::string& strName) { AddTty(strName, "virtual", ""); }

private:
    static void Write(const fs::path& file, const std::string& strValue)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << strValue << '\n';
    }

    fs::path AddTty(const std::string& strName, const std::string& strUnder, const std::string& strDevice)
    {
        fs::path ttyDir = m_root / "devices" / strUnder / "tty" / strName;
        fs::create_directories(ttyDir);
        if (!strDevice.empty())
            fs::create_directory_symlink(m_root / "devices" / strDevice, ttyDir / "device");
        fs::create_directory_symlink(ttyDir, m_root / "class" / "tty" / strName);
        return ttyDir;
    }

    fs::path m_root;
};

// The USB serial adapter's name holds "USB" and "UART" but not "ZR614": it is not the instrument.
void MachineWithoutInstrument(FakeSysfs& sysfs)
{
    sysfs.AddTtyClass();
    sysfs.AddUsbPort("ttyUSB0", "1-1", "FT232R USB UART");
    sysfs.AddLegacyUart("ttyS0");
    sysfs.AddVirtualConsole("tty1");
}

void MachineWithInstrument(FakeSysfs& sysfs)
{
    MachineWithoutInstrument(sysfs);
    sysfs.AddUsbPort("ttyACM0", "1-2", "ZR614 USB UART");
}

// Two instruments and an adapter, each with its serial number.
void MachineWithTwoInstruments(FakeSysfs& sysfs)
{
    sysfs.AddTtyClass();
    sysfs.AddUsbPort("ttyUSB0", "1-1", "FT232R USB UART", "A50285BI");
    sysfs.AddLegacyUart("ttyS0");
    sysfs.AddUsbPort("ttyACM1", "1-3", "ZR614 USB UART", "ZR-0043");
    sysfs.AddUsbPort("ttyACM0", "1-2", "ZR614 USB UART", "ZR-0042");
}

void InstrumentOnAcm7(FakeSysfs& sysfs)
{
    MachineWithoutInstrument(sysfs);
    sysfs.AddUsbPort("ttyACM7", "1-2", "ZR614 USB UART");
}

// A device whose USB strings would set the terminal's title, clear its screen, send a C1 control
// (as UTF-8 and as a bare byte) and turn the text around.
void InstrumentWithHostileStrings(FakeSysfs& sysfs)
{
    sysfs.AddTtyClass();
    sysfs.AddUsbPort("ttyACM0", "1-2", "ZR614 USB UART\x1b]0;owned\x07\x1b[2J\xc2\x9b\xe2\x80\xae", "ZR\x9b-42");
}

void WithoutTtyClass(FakeSysfs&)
{
}

struct InventoryCase {
    const char* name;
    void (*build)(FakeSysfs&);
    std::vector<std::string> arguments;
    int exitStatus;
    std::vector<std::string> output;  // the first lines of standard output, ROOT_MARK for the tree
    bool bWholeOutput;                // no more lines follow them
    std::vector<std::string> errors;  // standard error, whole
};

const InventoryCase CASES[] = {
    {"ListMarksOnlyTheInstrument", MachineWithInstrument, {"--list"}, 0,
     {"* /dev/ttyACM0  ZR614 USB UART (ttyACM0)   ZR614 USB UART   USB      taken without --port",
      "  /dev/ttyS0    ttyS0                      ttyS0            not USB",
      "  /dev/ttyUSB0  FT232R USB UART (ttyUSB0)  FT232R USB UART  USB"},
     true, {}},
    {"ListMarksEveryInstrumentWithItsSerialNumber", MachineWithTwoInstruments, {"--list"}, 0,
     {"* /dev/ttyACM0  ZR614 USB UART (ttyACM0)   ZR614 USB UART   USB      ZR-0042   taken without --port",
      "* /dev/ttyACM1  ZR614 USB UART (ttyACM1)   ZR614 USB UART   USB      ZR-0043",
      "  /dev/ttyS0    ttyS0                      ttyS0            not USB",
      "  /dev/ttyUSB0  FT232R USB UART (ttyUSB0)  FT232R USB UART  USB      A50285BI"},
     true, {}},
    {"ListAsJsonWithTheUsbIdentity", MachineWithTwoInstruments, {"--list", "--json"}, 0,
     {"{\"ports\":["
      "{\"port\":\"/dev/ttyACM0\",\"friendly_name\":\"ZR614 USB UART (ttyACM0)\",\"description\":\"ZR614 USB UART\","
      "\"usb\":true,\"vendor_id\":\"0483\",\"product_id\":null,\"serial_number\":\"ZR-0042\",\"usb_location\":\"1-2\","
      "\"bus_description\":\"ZR614 USB UART\",\"instrument\":true,\"taken_without_port\":true},"
      "{\"port\":\"/dev/ttyACM1\",\"friendly_name\":\"ZR614 USB UART (ttyACM1)\",\"description\":\"ZR614 USB UART\","
      "\"usb\":true,\"vendor_id\":\"0483\",\"product_id\":null,\"serial_number\":\"ZR-0043\",\"usb_location\":\"1-3\","
      "\"bus_description\":\"ZR614 USB UART\",\"instrument\":true,\"taken_without_port\":false},"
      "{\"port\":\"/dev/ttyS0\",\"friendly_name\":\"ttyS0\",\"description\":\"ttyS0\",\"usb\":false,\"vendor_id\":null,"
      "\"product_id\":null,\"serial_number\":null,\"usb_location\":null,\"bus_description\":null,\"instrument\":false,\"taken_without_port\":false},"
      "{\"port\":\"/dev/ttyUSB0\",\"friendly_name\":\"FT232R USB UART (ttyUSB0)\",\"description\":\"FT232R USB UART\","
      "\"usb\":true,\"vendor_id\":\"0483\",\"product_id\":null,\"serial_number\":\"A50285BI\",\"usb_location\":\"1-1\","
      "\"bus_description\":\"FT232R USB UART\",\"instrument\":false,\"taken_without_port\":false}]}"},
     true, {}},
    {"ListShowsTheControlsOfUsbStringsAsEscapes", InstrumentWithHostileStrings, {"--list"}, 0,
     {"* /dev/ttyACM0  ZR614 USB UART\\e]0;owned\\x07\\e[2J\\x9b\\u202e (ttyACM0)  "
      "ZR614 USB UART\\e]0;owned\\x07\\e[2J\\x9b\\u202e  USB  ZR\\x9b-42  taken without --port"},
     true, {}},
    {"ListAsJsonEscapesTheControlsOfUsbStrings", InstrumentWithHostileStrings, {"--list", "--json"}, 0,
     {"{\"ports\":[{\"port\":\"/dev/ttyACM0\",\"friendly_name\":\"ZR614 USB "
      "UART\\u001b]0;owned\\u0007\\u001b[2J\\u009b\\u202e (ttyACM0)\",\"description\":\"ZR614 USB "
      "UART\\u001b]0;owned\\u0007\\u001b[2J\\u009b\\u202e\",\"usb\":true,\"vendor_id\":\"0483\",\"product_id\":null,"
      "\"serial_number\":\"ZR\\u009b-42\",\"usb_location\":\"1-2\",\"bus_description\":\"ZR614 USB "
      "UART\\u001b]0;owned\\u0007\\u001b[2J\\u009b\\u202e\",\"instrument\":true,\"taken_without_port\":true}]}"},
     true, {}},
    // The run without --port takes the port that --list names.
    {"TwoInstrumentsWithoutPortOption", MachineWithTwoInstruments, {}, 1,
     {"ZR614 found on /dev/ttyACM0", "Error: /dev/ttyACM0 does not exist."}, false, {}},
    {"ListWithoutInstrumentMarksNone", MachineWithoutInstrument, {"--list"}, 0,
     {"  /dev/ttyS0    ttyS0                      ttyS0            not USB",
      "  /dev/ttyUSB0  FT232R USB UART (ttyUSB0)  FT232R USB UART  USB"},
     true, {}},
    {"ListFailureGoesToStandardError", WithoutTtyClass, {"--list"}, 1, {}, true,
     {"Could not read from " + ROOT_MARK + "/class/tty"}},
    {"NoInstrumentWithoutPortOption", MachineWithoutInstrument, {}, 1, {NOT_FOUND, CHECK_CONNECTION}, true, {}},
    {"EnumerationFailureWithoutPortOption", WithoutTtyClass, {}, 1, {NOT_FOUND, CHECK_CONNECTION}, true,
     {"Could not read from " + ROOT_MARK + "/class/tty"}},
    // --wait may take any instrument's port, and a transcript has no business on a serial port:
    // refused before the loop begins.
    {"WaitWithTheTranscriptOnAPort", MachineWithInstrument, {"--wait", "--trace", "/dev/ttyS0"}, 2, {}, true,
     {"pelmora-cli: the transcript /dev/ttyS0 is the same file as the port /dev/ttyS0; give --trace a file of its own"}},
    // No /dev/ttyACM7 here: the open fails after the choice.
    {"InstrumentChosenWithoutPortOption", InstrumentOnAcm7, {}, 1,
     {"ZR614 found on /dev/ttyACM7", "Error: /dev/ttyACM7 does not exist."}, false, {}},
};

// ctest names each case by this rather than by its bytes.
void PrintTo(const InventoryCase& c, std::ostream* pStream)
{
    *pStream << c.name;
}

std::string WithRoot(const std::string& strLine, const std::string& strRoot)
{
    std::string strText = strLine;
    std::string::size_type nAt = strText.find(ROOT_MARK);
    if (nAt != std::string::npos)
        strText.replace(nAt, ROOT_MARK.size(), strRoot);
    return strText;
}

std::vector<std::string> Texts(const std::vector<TimedLine>& lines)
{
    std::vector<std::string> texts;
    for (const TimedLine& line : lines)
        texts.push_back(line.text);
    return texts;
}

// The child inherits this process's environment; the variable goes with the fixture.
class PortInventory : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string strTemplate = (fs::temp_directory_path() / "pelmora-e2e-sysfs-XXXXXX").string();
        ASSERT_NE(mkdtemp(&strTemplate[0]), nullptr);
        root = strTemplate;
    }
    void TearDown() override
    {
        unsetenv("PELMORA_SYSFS_ROOT");
        fs::remove_all(root);
    }

    // The exit status of the updater run with these arguments, its output in *pUpdater.
    int Run(const char* pszSysfsRoot, const std::vector<std::string>& arguments, ChildProcess* pUpdater)
    {
        setenv("PELMORA_SYSFS_ROOT", pszSysfsRoot, 1);
        std::vector<std::string> argv = {UPDATER};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::string strError;
        EXPECT_TRUE(pUpdater->Start(argv, &strError)) << strError;
        return pUpdater->Wait(INVENTORY_RUN_LIMIT);
    }

    fs::path root;
};

class PortInventoryCase : public PortInventory, public ::testing::WithParamInterface<InventoryCase> {};

TEST_P(PortInventoryCase, PrintsAndEndsAsExpected)
{
    const InventoryCase& c = GetParam();
    FakeSysfs sysfs(root);
    c.build(sysfs);

    ChildProcess updater;
    int nStatus = Run(root.c_str(), c.arguments, &updater);
    std::vector<std::string> output = Texts(updater.Output());
    std::vector<std::string> errors = Texts(updater.Errors());
    SCOPED_TRACE("stdout:\n" + updater.RawOutput() + "stderr:\n" + Joined(updater.Errors()));

    EXPECT_EQ(nStatus, c.exitStatus);
    std::vector<std::string> expectedOutput;
    for (const std::string& strLine : c.output)
        expectedOutput.push_back(WithRoot(strLine, root.string()));
    if (!c.bWholeOutput && output.size() > expectedOutput.size())
        output.resize(expectedOutput.size());
    EXPECT_EQ(output, expectedOutput);
    std::vector<std::string> expectedErrors;
    for (const std::string& strLine : c.errors)
        expectedErrors.push_back(WithRoot(strLine, root.string()));
    EXPECT_EQ(errors, expectedErrors);
}

INSTANTIATE_TEST_SUITE_P(FakeSysfs, PortInventoryCase, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<InventoryCase>& caseInfo) { return caseInfo.param.name; });

// An empty variable is as good as none: the machine's own /sys, not a directory named "".
TEST_F(PortInventory, EmptyRootReadsTheMachinesSysfs)
{
    ChildProcess fromSys;
    ChildProcess fromEmpty;
    int nSysStatus = Run("/sys", {"--list"}, &fromSys);
    int nEmptyStatus = Run("", {"--list"}, &fromEmpty);

    EXPECT_EQ(nEmptyStatus, nSysStatus);
    EXPECT_EQ(fromEmpty.RawOutput(), fromSys.RawOutput());
    EXPECT_EQ(Joined(fromEmpty.Errors()), Joined(fromSys.Errors()));
}

}  // namespace
