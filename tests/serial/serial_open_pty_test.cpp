// serial_open_pty_test.cpp: opening CSerialPort on a pseudo-terminal: line settings, failed and
// repeated opens, and the exclusive hold on the port.
#include "serial_port_fixture.h"

#include "pseudo_terminal.h"
#include "win32.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

class PtyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_pty.Create()); }

    const char* Path() const { return m_pty.SlavePath().c_str(); }

    // The port answers on both sides of the line.
    void ExpectLineWorks(CSerialPort& port)
    {
        port.SetTimeouts(200);
        EXPECT_EQ(port.Write("hi", 2), 1);
        EXPECT_EQ(m_pty.Receive(2, 2000), "hi");
        ASSERT_TRUE(m_pty.Send("ok"));
        char achBuf[2] = {};
        EXPECT_EQ(port.Read(achBuf, 2), 1);
        EXPECT_EQ(std::string(achBuf, 2), "ok");
    }

    PtyPair m_pty;
};

typedef OpenPortTest SerialLineSettingsTest;

TEST_F(SerialLineSettingsTest, LineIsRawEightBitsNoParityOneStopBit)
{
    // On a pty the master reads back the settings that the slave side was given.
    termios tio;
    ASSERT_EQ(tcgetattr(m_pty.MasterFd(), &tio), 0);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | BRKINT), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
#ifdef B921600
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B921600));
    EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B921600));
#endif
}

TEST_F(SerialLineSettingsTest, BytesPassUnchanged)
{
    // CR, NL, XON/XOFF, the interrupt and end-of-file characters and NUL are data on this line.
    const std::string control("\r\n\x11\x13\x03\x04\x00\x7f\xff", 9);
    m_port.SetTimeouts(200);
    ASSERT_TRUE(m_pty.Send(control));
    char achBuf[9] = {};
    EXPECT_EQ(m_port.Read(achBuf, 9), 1);
    EXPECT_EQ(std::string(achBuf, 9), control);
    EXPECT_EQ(m_port.Write(control.data(), 9), 1);
    EXPECT_EQ(m_pty.Receive(9, 2000), control);
}

struct SpeedCase {
    DWORD dwBaud;
    speed_t code;
};

std::string SpeedName(const SpeedCase& c)
{
    return "Baud" + std::to_string(c.dwBaud);
}

// The rate, so that test listings stay readable and the same from one build to the next.
void PrintTo(const SpeedCase& c, std::ostream* pOut)
{
    *pOut << SpeedName(c);
}

class SerialSpeedTest : public PtyTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SerialSpeedTest, OpenSetsTheLineSpeed)
{
    CSerialPort port;
    ASSERT_EQ(port.Open(Path(), GetParam().dwBaud, OPEN_TIMEOUT_MS), 1);
    termios tio;
    ASSERT_EQ(tcgetattr(m_pty.MasterFd(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), GetParam().code);
}

const SpeedCase SPEED_CASES[] = {
    {9600, B9600},
    {115200, B115200},
#ifdef B921600
    {921600, B921600},
#endif
};

INSTANTIATE_TEST_SUITE_P(Rates, SerialSpeedTest, ::testing::ValuesIn(SPEED_CASES),
                         [](const ::testing::TestParamInfo<SpeedCase>& caseInfo) { return SpeedName(caseInfo.param); });

// The settings of a line that some other program uses in its own way: a cooked terminal at 9600.
termios CookedLine(int nFd)
{
    termios tio;
    tcgetattr(nFd, &tio);
    tio.c_iflag |= ICRNL | IXON;
    tio.c_oflag |= OPOST;
    tio.c_lflag |= ICANON | ECHO | ISIG;
    tio.c_cc[VMIN] = 1;
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    return tio;
}

void ExpectSameSettings(const termios& actual, const termios& expected)
{
    EXPECT_EQ(actual.c_iflag, expected.c_iflag);
    EXPECT_EQ(actual.c_oflag, expected.c_oflag);
    EXPECT_EQ(actual.c_cflag, expected.c_cflag);
    EXPECT_EQ(actual.c_lflag, expected.c_lflag);
    EXPECT_EQ(actual.c_cc[VMIN], expected.c_cc[VMIN]);
    EXPECT_EQ(cfgetospeed(&actual), cfgetospeed(&expected));
}

typedef PtyTest SerialSettingsBackTest;

// Closing the port, and a program that ends by quick_exit with the port open, leave the line as
// the port found it.
TEST_F(SerialSettingsBackTest, LineGetsBackTheSettingsItHadBeforeTheOpen)
{
    const termios before = CookedLine(m_pty.MasterFd());
    ASSERT_EQ(tcsetattr(m_pty.MasterFd(), TCSANOW, &before), 0);
    termios tio;
    {
        CSerialPort port;
        ASSERT_EQ(port.Open(Path(), LINE_BAUD, OPEN_TIMEOUT_MS), 1);
        ASSERT_EQ(tcgetattr(m_pty.MasterFd(), &tio), 0);
        EXPECT_EQ(tio.c_lflag & ICANON, 0u) << "the open made the line raw";
        port.Close();
    }
    ASSERT_EQ(tcgetattr(m_pty.MasterFd(), &tio), 0);
    SCOPED_TRACE("after Close");
    ExpectSameSettings(tio, before);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CSerialPort* pPort = new CSerialPort;
        std::quick_exit(pPort->Open(Path(), LINE_BAUD, OPEN_TIMEOUT_MS) == 1 ? 0 : 1);
    }
    int nStatus = -1;
    ASSERT_EQ(waitpid(child, &nStatus, 0), child);
    EXPECT_EQ(nStatus, 0) << "the child opened the port";
    ASSERT_EQ(tcgetattr(m_pty.MasterFd(), &tio), 0);
    SCOPED_TRACE("after quick_exit");
    ExpectSameSettings(tio, before);
}

typedef PtyTest SerialOpenTest;

TEST_F(SerialOpenTest, RateWithoutMeaningFailsAndLeavesThePortFree)
{
    CSerialPort port;
    // 0 would mean "hang up" to termios.
    EXPECT_EQ(port.Open(Path(), 0, OPEN_TIMEOUT_MS), 0);
    EXPECT_FALSE(port.IsOpen());
#ifndef __APPLE__
    EXPECT_EQ(port.Open(Path(), 12345, OPEN_TIMEOUT_MS), 0);
    EXPECT_FALSE(port.IsOpen());
#endif
    ASSERT_EQ(port.Open(Path(), LINE_BAUD, OPEN_TIMEOUT_MS), 1) << "the failed opens kept the port";
    ExpectLineWorks(port);
}

TEST_F(SerialOpenTest, MissingDeviceFailsAndTheSameObjectOpensLater)
{
    CSerialPort port;
    EXPECT_EQ(port.Open("/dev/pelmora-no-such-port", LINE_BAUD, OPEN_TIMEOUT_MS), 0);
    EXPECT_FALSE(port.IsOpen());
    ASSERT_EQ(port.Open(Path(), LINE_BAUD, OPEN_TIMEOUT_MS), 1);
    ExpectLineWorks(port);
}

TEST_F(SerialOpenTest, OpenOnAnOpenPortFailsAndLeavesItWorking)
{
    CSerialPort port;
    ASSERT_EQ(port.Open(Path(), LINE_BAUD, OPEN_TIMEOUT_MS), 1);
    EXPECT_EQ(port.Open(Path(), LINE_BAUD, OPEN_TIMEOUT_MS), 0);
    EXPECT_TRUE(port.IsOpen());
    ExpectLineWorks(port);
}

TEST_F(SerialOpenTest, ClosedPortOpensAgain)
{
    CSerialPort port;
    ASSERT_EQ(port.Open(Path(), LINE_BAUD, OPEN_TIMEOUT_MS), 1);
    EXPECT_EQ(port.Close(), 1);
    ASSERT_EQ(port.Open(Path(), LINE_BAUD, OPEN_TIMEOUT_MS), 1);
    ExpectLineWorks(port);
}

typedef PtyTest SerialExclusiveTest;

TEST_F(SerialExclusiveTest, SecondPortIsRefusedUntilTheFirstCloses)
{
    CSerialPort first;
    CSerialPort second;
    ASSERT_EQ(first.Open(Path(), LINE_BAUD, OPEN_TIMEOUT_MS), 1);
    EXPECT_EQ(second.Open(Path(), LINE_BAUD, OPEN_TIMEOUT_MS), 0);
    EXPECT_FALSE(second.IsOpen());
    ExpectLineWorks(first);

    first.Close();
    ASSERT_EQ(second.Open(Path(), LINE_BAUD, OPEN_TIMEOUT_MS), 1);
    ExpectLineWorks(second);
}

TEST_F(SerialExclusiveTest, AnotherProcessIsRefused)
{
    CSerialPort port;
    ASSERT_EQ(port.Open(Path(), LINE_BAUD, OPEN_TIMEOUT_MS), 1);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HANDLE h = CreateFileA(Path(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        _exit(h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 1);
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(child, &nStatus, 0), child);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << "the child was not refused the port";
    ExpectLineWorks(port);
}

// fork copies the port's descriptor into the child, where it shares our open file description and
// with it the lock; Close must free the port all the same.
TEST_F(SerialExclusiveTest, CloseFreesThePortThatAChildStillShares)
{
    CSerialPort port;
    ASSERT_EQ(port.Open(Path(), LINE_BAUD, OPEN_TIMEOUT_MS), 1);
    int anRelease[2];
    ASSERT_EQ(pipe(anRelease), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char ch;
        close(anRelease[1]);
        _exit(read(anRelease[0], &ch, 1) < 0 ? 1 : 0);
    }
    close(anRelease[0]);

    port.Close();
    CSerialPort next;
    EXPECT_EQ(next.Open(Path(), LINE_BAUD, OPEN_TIMEOUT_MS), 1);

    close(anRelease[1]);
    int nStatus = 0;
    EXPECT_EQ(waitpid(child, &nStatus, 0), child);
}

// A second descriptor of the device is what another serial program would hold: the kernel refuses
// it the open (TIOCEXCL; root is exempt) or, failing that, it cannot take the advisory lock.
TEST_F(SerialExclusiveTest, AnotherDescriptorGetsNeitherOpenNorLock)
{
    CSerialPort port;
    ASSERT_EQ(port.Open(Path(), LINE_BAUD, OPEN_TIMEOUT_MS), 1);
    int nFd = open(Path(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (nFd < 0) {
        EXPECT_EQ(errno, EBUSY);
        return;
    }
    EXPECT_NE(flock(nFd, LOCK_EX | LOCK_NB), 0);
#ifdef TIOCGEXCL
    int nExclusive = 0;
    EXPECT_EQ(ioctl(nFd, TIOCGEXCL, &nExclusive), 0);
    EXPECT_NE(nExclusive, 0);
#endif

    port.Close();
    EXPECT_EQ(flock(nFd, LOCK_EX | LOCK_NB), 0) << "Close released the lock";
#ifdef TIOCGEXCL
    EXPECT_EQ(ioctl(nFd, TIOCGEXCL, &nExclusive), 0);
    EXPECT_EQ(nExclusive, 0) << "Close gave up the exclusive mode";
#endif
    close(nFd);
}

TEST_F(SerialExclusiveTest, PortLockedByAnotherProgramIsRefused)
{
    int nFd = open(Path(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(nFd, 0);
    ASSERT_EQ(flock(nFd, LOCK_EX | LOCK_NB), 0);
    CSerialPort port;
    EXPECT_EQ(port.Open(Path(), LINE_BAUD, OPEN_TIMEOUT_MS), 0);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    close(nFd);
    ASSERT_EQ(port.Open(Path(), LINE_BAUD, OPEN_TIMEOUT_MS), 1);
    ExpectLineWorks(port);
}

// The check after the open tells a terminal that hung up as it opened (its device unplugged: on a
// pty, its master closed) from a descriptor that is no terminal at all.
TEST_F(PtyTest, TerminalCheckTellsAHangUpFromNoTerminal)
{
    int nSlave = open(Path(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(nSlave, 0);
    EXPECT_EQ(posix_platform::NotTerminalErrno(nSlave), 0);
    m_pty.HangUp();
    EXPECT_EQ(posix_platform::NotTerminalErrno(nSlave), EIO);
    close(nSlave);
    int nNull = open("/dev/null", O_RDWR);
    ASSERT_GE(nNull, 0);
    EXPECT_EQ(posix_platform::NotTerminalErrno(nNull), ENOTTY);
    close(nNull);
}

}  // namespace
