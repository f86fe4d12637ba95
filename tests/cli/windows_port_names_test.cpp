// windows_port_names_test.cpp: the port texts that the Windows updater takes, and its reasons for a port that did not open.
#include "windows_port_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
        EXPECT_EQ(PortIdentity(c.first) == PortIdentity(c.second), c.bSame);
    }
}

TEST(WindowsPortNames, OpenFailureSaysWhetherThePortIsAbsentInUseOrOtherwiseRefused)
{
    const struct {
        DWORD dwError;
        const char* systemText;
        const char* reason;
    } cases[] = {
        {2, "", "No such port: nothing is attached under this name. Check the USB connection, and the port number in "
                "the Device Manager. (Windows error 2)"},
        {3, "", "No such port: nothing is attached under this name. Check the USB connection, and the port number in "
                "the Device Manager. (Windows error 3)"},
        {5, "Access is denied.", "The port is in use: another program holds it open, or access to it is denied. "
                                 "(Windows error 5)"},
        {32, "", "The port is in use: another program holds it open, or access to it is denied. (Windows error 32)"},
        {31, "A device attached to the system is not functioning.",
         "A device attached to the system is not functioning. (Windows error 31)"},
        {1167, "", "The port could not be opened. (Windows error 1167)"},
        {1167, nullptr, "The port could not be opened. (Windows error 1167)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dwError);
        EXPECT_STREQ(OpenFailureReason(c.dwError, c.systemText), c.reason);
    }
}

}  // namespace
