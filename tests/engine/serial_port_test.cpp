// serial_port_test.cpp: CSerialPort's calls into Windows and the results it gives, on the virtual line.
#include "serial_port.h"
#include "virtual_platform.h"

#include <gtest/gtest.h>

namespace {

// Runs CSerialPort against a simulated "COM3" and checks both the values its calls return and what
// it handed to Windows: the DCB, the COMMTIMEOUTS and the number of calls. gtest builds a new
// fixture for each test, and SetUp resets the virtual platform before it attaches the scripted
// peer, so call counts and settings do not carry over from one test to the next. Time is virtual
// too: a test reads vplat::Now() before and after a call and compares the difference to the
// millisecond.
class SerialPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        vplat::Reset();
        vplat::Attach("COM3", &peer);
    }
    vplat::ScriptedPeer peer;
};

TEST_F(SerialPort, OpensRawEightBitsWithoutFlowControlAndModemLinesOff)
{
    CSerialPort port;
    ASSERT_EQ(port.Open("COM3", 921600, 2000), 1);
    const DCB* dcb = vplat::LastDcb("COM3");
    ASSERT_NE(dcb, nullptr);
    EXPECT_EQ(dcb->DCBlength, sizeof(DCB));
    EXPECT_EQ(dcb->BaudRate, 921600u);
    EXPECT_EQ(dcb->ByteSize, 8);
    EXPECT_EQ(dcb->Parity, NOPARITY);
    EXPECT_EQ(dcb->StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb->fBinary, 1u);
    // The flags are unsigned bit-fields, so none can cancel another: the sum is zero exactly when
    // every flag in it is off.
    EXPECT_EQ(dcb->fParity + dcb->fOutxCtsFlow + dcb->fOutxDsrFlow + dcb->fDsrSensitivity + dcb->fTXContinueOnXoff +
                  dcb->fOutX + dcb->fInX + dcb->fErrorChar + dcb->fNull + dcb->fAbortOnError,
              0u);
    EXPECT_EQ(dcb->fDtrControl, DTR_CONTROL_DISABLE);
    EXPECT_EQ(dcb->fRtsControl, RTS_CONTROL_DISABLE);
    EXPECT_EQ(dcb->XonLim + dcb->XoffLim + dcb->ErrorChar + dcb->EofChar + dcb->EvtChar, 0);
    // Unused with XON/XOFF off, but Windows refuses a DCB whose two characters are equal.
    EXPECT_EQ(dcb->XonChar, 0x11);
    EXPECT_EQ(dcb->XoffChar, 0x13);
    EXPECT_TRUE(vplat::IsValidDcb(*dcb));

    const COMMTIMEOUTS* to = vplat::LastTimeouts("COM3");
    ASSERT_NE(to, nullptr);
    // The third argument of Open goes unchanged into all three read time-outs, so a read of n
    // bytes may take up to 2000 * n + 2000 ms in total.
    EXPECT_EQ(to->ReadIntervalTimeout, 2000u);
    EXPECT_EQ(to->ReadTotalTimeoutMultiplier, 2000u);
    EXPECT_EQ(to->ReadTotalTimeoutConstant, 2000u);
    EXPECT_EQ(to->WriteTotalTimeoutMultiplier, 1u) << "the line time of a byte, in whole milliseconds";
    EXPECT_EQ(to->WriteTotalTimeoutConstant, 1000u);
}

TEST_F(SerialPort, VirtualLineRefusesTheDcbsThatWindowsRefuses)
{
    // The zeroed members are settings as well, NOPARITY and ONESTOPBIT among them, so the valid
    // DCB needs values just for what follows.
    DCB good{};
    good.DCBlength = sizeof good;
    good.BaudRate = 921600;
    good.ByteSize = 8;
    good.XonChar = 0x11;
    good.XoffChar = 0x13;
    struct {
        const char* why;
        void (*spoil)(DCB&);
    } const cases[] = {
        {"XON and XOFF both NUL", [](DCB& d) { d.XonChar = d.XoffChar = 0; }},
        {"nine data bits", [](DCB& d) { d.ByteSize = 9; }},
        {"no line speed", [](DCB& d) { d.BaudRate = 0; }},
        {"unknown parity", [](DCB& d) { d.Parity = 5; }},
    };
    EXPECT_TRUE(vplat::IsValidDcb(good));
    HANDLE h = CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    for (const auto& c : cases) {
        // A fresh copy for each case limits it to a single fault; otherwise a refusal could stem
        // from the case before.
        DCB bad = good;
        c.spoil(bad);
        EXPECT_FALSE(SetCommState(h, &bad)) << c.why;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.why;
    }
    EXPECT_TRUE(SetCommState(h, &good));
    CloseHandle(h);
}

TEST_F(SerialPort, WriteToADeviceThatTakesNothingFailsAfterItsTimeOut)
{
    CSerialPort port;
    ASSERT_EQ(port.Open("COM3", 921600, 2000), 1);
    port.SetTimeouts(1);
    peer.StopTakingAt(0);
    BYTE abPiece[4] = {1, 2, 3, 4};
    vplat::Time start = vplat::Now();
    EXPECT_EQ(port.Write(abPiece, 4), 0);
    // The write limit is multiplier * bytes + constant, here 1 * 4 + 1000 ms. These are still the
    // values that Open set: SetTimeouts(1) leaves the write side alone.
    EXPECT_EQ(vplat::Now() - start, 1000u + 4u);
    EXPECT_EQ(peer.Written(), "");
}

TEST_F(SerialPort, FailedSetUpClosesTheHandleAndTheNextOpenTriesInFull)
{
    for (vplat::Call call : {vplat::Call::SetupComm, vplat::Call::SetCommState, vplat::Call::SetCommTimeouts}) {
        CSerialPort port;
        vplat::Fail(call);
        EXPECT_EQ(port.Open("COM3", 921600, 2000), 0);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(vplat::OpenHandles(), 0);
        int nCreates = vplat::CallCount(vplat::Call::CreateFile);
        // The injected failure is spent by the first Open, so the same object must now succeed.
        // nCreates is taken anew in each round because the count runs on across the rounds.
        EXPECT_EQ(port.Open("COM3", 921600, 2000), 1);
        EXPECT_EQ(vplat::CallCount(vplat::Call::CreateFile), nCreates + 1);
    }
}

TEST_F(SerialPort, MissingPortFailsAndTheSameObjectOpensAnotherLater)
{
    CSerialPort port;
    EXPECT_EQ(port.Open("COM9", 921600, 2000), 0);
    EXPECT_EQ(port.Open("COM3", 921600, 2000), 1);
}

TEST_F(SerialPort, OpenOnAnOpenPortFailsAndLeavesItWorking)
{
    CSerialPort port;
    ASSERT_EQ(port.Open("COM3", 921600, 2000), 1);
    EXPECT_EQ(port.Open("COM3", 921600, 2000), 0);
    // Still one CreateFile: the second Open is refused before Windows is asked, and the first
    // handle stays in use.
    EXPECT_EQ(vplat::CallCount(vplat::Call::CreateFile), 1);
    BYTE by = 'x';
    EXPECT_EQ(port.Write(&by, 1), 1);
    EXPECT_EQ(peer.Written(), "x");
}

TEST_F(SerialPort, ClosedPortCallsNothing)
{
    CSerialPort port;
    BYTE buf[4];
    EXPECT_EQ(port.Write(buf, 1), 0);
    EXPECT_EQ(port.Read(buf, 1), 0);
    EXPECT_EQ(port.Close(), 1);
    EXPECT_EQ(port.SetTimeouts(1), 0);
    EXPECT_EQ(vplat::CallCount(vplat::Call::ReadFile) + vplat::CallCount(vplat::Call::WriteFile), 0);
}

TEST_F(SerialPort, ReadsUnderTheTimeoutRule)
{
    CSerialPort port;
    ASSERT_EQ(port.Open("COM3", 921600, 2000), 1);
    port.SetTimeouts(1);
    BYTE buf[4];

    vplat::Time start = vplat::Now();
    EXPECT_EQ(port.Read(buf, 1), 0);
    EXPECT_EQ(vplat::Now() - start, 2u) << "one byte under 1 ms gives up after 2 ms";

    port.SetTimeouts(4000);
    start = vplat::Now();
    EXPECT_EQ(port.Read(buf, 1), 0);
    EXPECT_EQ(vplat::Now() - start, 8000u);

    // All three bytes arrive 10 ms from now. The total limit would be 4000 * 4 + 4000 = 20000 ms,
    // so the 4000 ms of silence after the last byte end the read first, at 4010 ms. Read reports 0
    // although bytes came: a partial read counts as a failure.
    peer.Send("abc", vplat::Now() + 10);
    start = vplat::Now();
    EXPECT_EQ(port.Read(buf, 4), 0) << "three bytes of four";
    EXPECT_EQ(vplat::Now() - start, 10u + 4000u) << "the interval time-out ends the read after the third byte";
}

TEST_F(SerialPort, DeletingAnOpenPortClosesIt)
{
    CSerialPort* port = new CSerialPort;
    ASSERT_EQ(port->Open("COM3", 921600, 2000), 1);
    EXPECT_EQ(vplat::OpenHandles(), 1);
    delete port;
    EXPECT_EQ(vplat::OpenHandles(), 0);
}

}  // namespace
