// serial_io_pty_test.cpp: reads and writes of CSerialPort on a pseudo-terminal: the read time-out
// rule in real time (generous bounds only), whole writes, and hang-ups.
#include "serial_port_fixture.h"

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// Drives an open CSerialPort while the test acts as the far end through the pty's master. Read and
// Write are expected to return 1 only when the whole count went through and 0 otherwise, even if
// some bytes moved. Times are taken around the call alone; lower bounds sit at or just under the
// nominal limit and upper bounds far above it, so a busy machine does not fail the tests. The
// typedefs give one fixture several suite names.
typedef OpenPortTest SerialReadTest;

TEST_F(SerialReadTest, SilentLineUnderOneMsGivesUpSoon)
{
    m_port.SetTimeouts(1);
    char ch = 0;
    auto start = steady_clock::now();
    EXPECT_EQ(m_port.Read(&ch, 1), 0);
    EXPECT_LT(MsSince(start), 500);
}

TEST_F(SerialReadTest, SilentLineWaitsOutTheTotalLimit)
{
    m_port.SetTimeouts(200);
    char ch = 0;
    auto start = steady_clock::now();
    EXPECT_EQ(m_port.Read(&ch, 1), 0);
    long long nMs = MsSince(start);
    EXPECT_GE(nMs, 395) << "200 ms * 1 + 200 ms in all";
    EXPECT_LT(nMs, 2000);
}

TEST_F(SerialReadTest, GapEndsReadWhenBytesStop)
{
    m_port.SetTimeouts(200);
    ASSERT_TRUE(m_pty.Send("abc"));
    char achBuf[64] = {};
    auto start = steady_clock::now();
    // The total limit is 64 * 200 + 200 = 13000 ms, but the three bytes are already waiting, so
    // the 200 ms gap after them ends the read; 61 bytes are missing, hence 0.
    EXPECT_EQ(m_port.Read(achBuf, sizeof achBuf), 0);
    long long nMs = MsSince(start);
    EXPECT_GE(nMs, 195) << "the gap after the last byte";
    EXPECT_LT(nMs, 3000) << "the total limit would be 13 s";
    EXPECT_EQ(std::string(achBuf, 3), "abc") << "bytes that came stay in the buffer";
}

TEST_F(SerialReadTest, ByteComingDuringTheWaitEndsIt)
{
    // One byte may take 2000 * 1 + 2000 = 4000 ms, so returning within 1000 shows that the byte
    // ended the wait.
    m_port.SetTimeouts(2000);
    std::thread sender([this] {
        std::this_thread::sleep_for(milliseconds(50));
        m_pty.Send("x");
    });
    char ch = 0;
    auto start = steady_clock::now();
    // EXPECT and not ASSERT: leaving the test before the join would destroy a running thread
    // object, which ends the program.
    EXPECT_EQ(m_port.Read(&ch, 1), 1);
    EXPECT_LT(MsSince(start), 1000);
    sender.join();
    EXPECT_EQ(ch, 'x');
}

struct CountCase {
    const char* pszName;
    const char* pszSent;
    int nAsked;
    int nResult;
    const char* pszLeftOver;  // what a following read finds
};

// The case's name, so that test listings stay readable and the same from one build to the next.
void PrintTo(const CountCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

// Only the parameter interface is added, because OpenPortTest already brings the gtest base class
// and TestWithParam would bring a second one.
class SerialReadCountTest : public OpenPortTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(SerialReadCountTest, SucceedsOnlyWithEveryByteAsked)
{
    const CountCase& c = GetParam();
    m_port.SetTimeouts(50);
    ASSERT_TRUE(m_pty.Send(c.pszSent));
    char achBuf[16] = {};
    EXPECT_EQ(m_port.Read(achBuf, c.nAsked), c.nResult);
    // The zeroed buffer is longer than any case's text, so it reads as a C string; substr stops at
    // the end, so "abc" with 4 asked still expects "abc".
    EXPECT_EQ(std::string(achBuf), std::string(c.pszSent).substr(0, c.nAsked));

    std::string leftOver = c.pszLeftOver;
    char achRest[16] = {};
    // Asks for one byte more than should be left, so the read must time out: for "ef" it asks for
    // 3, gets 2 and returns 0. A surplus byte would turn that into 1.
    EXPECT_EQ(m_port.Read(achRest, static_cast<int>(leftOver.size()) + 1), 0);
    EXPECT_EQ(std::string(achRest), leftOver);
}

const CountCase COUNT_CASES[] = {
    {"AllFourCome", "abcd", 4, 1, ""},
    {"ThreeOfFourCome", "abc", 4, 0, ""},
    {"NothingComes", "", 1, 0, ""},
    {"MoreThanAskedStayForTheNextRead", "abcdef", 4, 1, "ef"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SerialReadCountTest, ::testing::ValuesIn(COUNT_CASES),
                         [](const ::testing::TestParamInfo<CountCase>& caseInfo) { return caseInfo.param.pszName; });

typedef OpenPortTest SerialWriteTest;

TEST_F(SerialWriteTest, EveryByteOfALongWriteArrives)
{
    // Well beyond the pty's buffer, so that the write has to wait for room more than once.
    std::string sent(64 * 1024, '\0');
    // i * 7 alone repeats every 256 bytes; adding i / 256 makes neighbouring blocks differ, byte 0
    // being 0 and byte 256 being 1, so a lost or swapped block shows.
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i * 7 + i / 256);
    std::string received;
    // The reader must run beside the write, which would otherwise fill the line and wait for room
    // that nobody makes.
    std::thread receiver([&] { received = m_pty.Receive(sent.size(), 5000); });
    EXPECT_EQ(m_port.Write(sent.data(), static_cast<int>(sent.size())), 1);
    receiver.join();
    // A plain comparison keeps gtest from printing 64 KB of binary data on failure.
    EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes, or changed";
}

TEST_F(SerialWriteTest, WriteThatTheLineDoesNotTakeGivesUpAfterItsTimeOut)
{
    // Nobody reads the master: four-byte writes, as a frame goes out, fill the line until one of
    // them waits out the second of the write time-out and fails.
    m_port.SetTimeouts(1);
    const char achPiece[4] = {1, 2, 3, 4};
    // Caps the loop at 4 MB in all, so the test ends even if the line never fills.
    const int MOST_PIECES = 1024 * 1024;
    long long nFailedAfterMs = -1;
    for (int i = 0; i < MOST_PIECES && nFailedAfterMs < 0; ++i) {
        // The clock restarts for every piece, so the time kept is that of the failing write alone.
        auto start = steady_clock::now();
        if (m_port.Write(achPiece, sizeof achPiece) == 0)
            nFailedAfterMs = MsSince(start);
    }
    ASSERT_GE(nFailedAfterMs, 0) << "the line took a megabyte and more without a reader";
    EXPECT_GE(nFailedAfterMs, 990);
    EXPECT_LT(nFailedAfterMs, 10000);
}

TEST(SerialWriteTimeouts, WriteFileReportsTheBytesTakenBeforeItsTimeOut)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Create());
    HANDLE h = CreateFileA(pty.SlavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    COMMTIMEOUTS timeouts{};
    // The multiplier stays 0, so the limit is 300 ms however many bytes are written.
    timeouts.WriteTotalTimeoutConstant = 300;
    ASSERT_TRUE(SetCommTimeouts(h, &timeouts));
    std::string buffer(1024 * 1024, 'w');
    DWORD dwWritten = 0;
    auto start = steady_clock::now();
    // At this level a time-out is still a success, and only the count tells that the write fell
    // short; CSerialPort::Write returns 0 in that case.
    EXPECT_TRUE(WriteFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &dwWritten, nullptr));
    long long nMs = MsSince(start);
    EXPECT_GT(dwWritten, 0u) << "the line's buffer took the first bytes";
    EXPECT_LT(dwWritten, buffer.size());
    EXPECT_GE(nMs, 295);
    EXPECT_LT(nMs, 5000);
    EXPECT_TRUE(CloseHandle(h));
}

enum class Operation { Read, Write };
enum class Moment { Before, During };

struct HangUpCase {
    const char* pszName;
    Operation operation;
    Moment moment;
};

// The case's name, so that test listings stay readable and the same from one build to the next.
void PrintTo(const HangUpCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

// Each case pairs an operation with a hang-up that comes either before the call or 100 ms after
// the thread starts.
class SerialHangUpTest : public OpenPortTest, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(SerialHangUpTest, FailsAtOnceInsteadOfWaiting)
{
    const HangUpCase& c = GetParam();
    m_port.SetTimeouts(4000);
    std::thread hangUp;
    if (c.moment == Moment::Before)
        m_pty.HangUp();
    else
        hangUp = m_pty.HangUpAfter(milliseconds(100));

    // Nobody reads the master, so a write this long is still waiting for room at the hang-up.
    std::string buffer(1024 * 1024, 'w');
    auto start = steady_clock::now();
    int nResult = c.operation == Operation::Read ? m_port.Read(&buffer[0], 1)
                                                 : m_port.Write(buffer.data(), static_cast<int>(buffer.size()));
    long long nMs = MsSince(start);
    // Only the During cases started a thread; it must be joined before its object goes out of
    // scope.
    if (hangUp.joinable())
        hangUp.join();
    EXPECT_EQ(nResult, 0);
    EXPECT_LT(nMs, 1000) << "a read alone could wait 8000 ms";
    // Closing must still succeed although the far end of the line is gone.
    EXPECT_EQ(m_port.Close(), 1);
}

const HangUpCase HANG_UP_CASES[] = {
    {"ReadAfterHangUp", Operation::Read, Moment::Before},
    {"ReadWaiting", Operation::Read, Moment::During},
    {"WriteAfterHangUp", Operation::Write, Moment::Before},
    {"WriteWaitingForRoom", Operation::Write, Moment::During},
};

INSTANTIATE_TEST_SUITE_P(Cases, SerialHangUpTest, ::testing::ValuesIn(HANG_UP_CASES),
                         [](const ::testing::TestParamInfo<HangUpCase>& caseInfo) { return caseInfo.param.pszName; });

}  // namespace
