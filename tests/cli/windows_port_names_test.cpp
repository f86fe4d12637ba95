// windows_port_names_test.cpp: the port texts that the Windows updater takes, and its reasons for a port that did not open.
#include "windows_port_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A number, bare or after COM, counts from 1 to 256 and with at most three digits: "007" gives 7,
// yet "COM0012" is a BadNumber although its value would be 12. Text of another form, even "COM12 "
// with its trailing space, is a DeviceName.
TEST(WindowsPortNames, NumbersAndComNamesInAnyCaseNameComPortsAndTheRestDeviceNames)
{
    const struct {
        const char* text;
        PortText kind;
        DWORD dwNumber;
    } cases[] = {
        {"12", PortText::Number, 12},         {"COM12", PortText::Number, 12},
        {"com12", PortText::Number, 12},      {"cOm7", PortText::Number, 7},
        {"COM1", PortText::Number, 1},        {"COM256", PortText::Number, 256},
        {"007", PortText::Number, 7},         {"COM0", PortText::BadNumber, 0},
        {"COM257", PortText::BadNumber, 0},   {"0", PortText::BadNumber, 0},
        {"1000", PortText::BadNumber, 0},     {"COM0012", PortText::BadNumber, 0},
        {"COM", PortText::DeviceName, 0},     {"COM12 ", PortText::DeviceName, 0},
        {"COM-2", PortText::DeviceName, 0},   {"COMX", PortText::DeviceName, 0},
        {"\\\\.\\COM12", PortText::DeviceName, 0}, {"\\\\?\\usb#vid_0483", PortText::DeviceName, 0},
        {"", PortText::DeviceName, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The 99 is no expected result, so the cases that expect 0 pass only if ReadPortText
        // writes the number for BadNumber and DeviceName too.
        DWORD dwNumber = 99;
        EXPECT_EQ(ReadPortText(c.text, &dwNumber), c.kind);
        EXPECT_EQ(dwNumber, c.dwNumber);
    }
}

// The names of one port that --port takes, and a few that name others.
TEST(WindowsPortNames, NamesOfOnePortHaveOneIdentity)
{
    const struct {
        const char* first;
        const char* second;
        // True when both texts must name one port; the false cases differ in just one digit, such
        // as "7" and "17", to catch a comparison that is too loose.
        bool bSame;
    } cases[] = {
        {"7", "COM7", true},
        {"7", "\\\\.\\COM7", true},
        {"com7", "\\\\.\\com7", true},
        {"007", "COM7:", true},
        {"COM12", "\\\\.\\COM12", true},
        {"\\\\.\\CNCA0", "\\\\.\\cnca0", true},
        {"7", "17", false},
        {"COM7", "\\\\.\\COM17", false},
        {"\\\\.\\CNCA0", "\\\\.\\CNCA1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " and " + c.second);
        // Only equality of the two identities is tested, so their own form may change as long as
        // equal ports stay equal and different ones differ.
        EXPECT_EQ(PortIdentity(c.first) == PortIdentity(c.second), c.bSame);
    }
}

// The Windows error code picks the sentence and the advice: 2 and 3 mean absent, 5 and 32 in use,
// and the other codes tested get the general refusal. The code itself is shown in each text.
TEST(WindowsPortNames, OpenFailureSaysWhetherThePortIsAbsentInUseOrOtherwiseRefused)
{
    const char* const ABSENT = "Error: COM5 does not exist: nothing is attached under this name.";
    const char* const CHECK_ABSENT = "\r\nCheck the USB connection, and the port number in the Device Manager's Ports "
                                     "list; --list shows the serial ports.";
    const char* const IN_USE = "Error: COM5 is in use: another program holds it open, or access to it is denied.";
    const char* const CLOSE_HOLDER = "\r\nClose that program, or give another port with --port.";
    const char* const SEE_LIST = "\r\nSee the serial ports with --list, and give the instrument's with --port.";
    // The window's hedge "in use or does not exist" never comes with the exact reason.
    const struct {
        DWORD dwError;
        // The system's own description of the error, which may be empty or null. It appears only
        // in the general refusal: for code 5 "Access is denied." is left out. With code 31 it
        // follows "cannot be opened: "; with 1167 and no description the sentence ends at "cannot
        // be opened." without a dangling colon.
        const char* systemText;
        std::string text;
    } cases[] = {
        {2, "", std::string(ABSENT) + " (Windows error 2)" + CHECK_ABSENT},
        {3, "", std::string(ABSENT) + " (Windows error 3)" + CHECK_ABSENT},
        {5, "Access is denied.", std::string(IN_USE) + " (Windows error 5)" + CLOSE_HOLDER},
        {32, "", std::string(IN_USE) + " (Windows error 32)" + CLOSE_HOLDER},
        {31, "A device attached to the system is not functioning.",
         "Error: COM5 cannot be opened: A device attached to the system is not functioning. (Windows error 31)" +
             std::string(SEE_LIST)},
        {1167, "", "Error: COM5 cannot be opened. (Windows error 1167)" + std::string(SEE_LIST)},
        {1167, nullptr, "Error: COM5 cannot be opened. (Windows error 1167)" + std::string(SEE_LIST)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dwError);
        // The conversion to std::string makes this compare characters, even if the function
        // returns a character pointer.
        EXPECT_EQ(std::string(OpenFailureText("COM5", c.dwError, c.systemText)), c.text);
    }
}

}  // namespace
