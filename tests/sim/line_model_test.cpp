// line_model_test.cpp: bytes cross the line and the bus no earlier than the line rate and the bus
// frames allow, in both directions, on the model's clock.
#include "line_model.h"

#include <gtest/gtest.h>

namespace zr614 {
namespace {

// One byte at 921,600 baud, rounded up: 10 bits in 10,850.7 ns.
const LineTime BYTE_921600_NS = 10851;
const LineTime MS = NS_PER_MS;
const LineTime US = 1000;

void Send(CLineModel& line, const std::string& bytes, LineTime at)
{
    line.Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at);
}

struct SLineByte {
    LineTime at;
    char c;
};

std::vector<SLineByte> TakeAll(CLineModel& line)
{
    std::vector<SLineByte> taken;
    while (line.NextOutputTime() != LINE_NEVER) {
        LineTime at = line.NextOutputTime();
        taken.push_back(SLineByte{at, static_cast<char>(line.TakeOutput())});
    }
    return taken;
}

struct SWakeUpCase {
    const char* pszName;
    unsigned nLineRate;
    unsigned nUsbFrameUs;
    LineTime firstAt;  // when the host has the first byte of the answer ...
    LineTime stepNs;   // ... and each further one this much later
};

class WakeUpOverTheLine : public testing::TestWithParam<SWakeUpCase> {};

// "\r\n" goes at 0; the instrument answers 1 ms after it has the CR. At 921,600 baud the CR is
// through at 10,851 ns, in the instrument's microsecond 11. Behind the bus it crosses at 1 ms and
// is through at 1.011 ms; the answer, due at 2.011 ms and through by 2.185 ms, crosses the bus at
// 3 ms in one piece.
TEST_P(WakeUpOverTheLine, AnswerBytesComeNoEarlierThanTheLineAllows)
{
    SLineOptions options;
    options.m_nLineRate = GetParam().nLineRate;
    options.m_nUsbFrameUs = GetParam().nUsbFrameUs;
    CLineModel line(Options(), options);
    Send(line, "\r\n", 0);
    std::vector<SLineByte> answer = TakeAll(line);
    ASSERT_EQ(answer.size(), 16u);
    for (std::size_t i = 0; i < answer.size(); ++i)
        EXPECT_EQ(answer[i].at, GetParam().firstAt + i * GetParam().stepNs) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Links, WakeUpOverTheLine,
    testing::Values(SWakeUpCase{"AtOnce", 0, 0, 1 * MS, 0},
                    SWakeUpCase{"Line921600", 921600, 0, 1011 * US + BYTE_921600_NS, BYTE_921600_NS},
                    SWakeUpCase{"UsbAdapterAt921600", 921600, 1000, 3 * MS, 0}),
    [](const testing::TestParamInfo<SWakeUpCase>& caseInfo) { return caseInfo.param.pszName; });

TEST(LineModel, ACommandReachesTheInstrumentWithItsLastByte)
{
    SLineOptions options;
    options.m_nLineRate = 9600;
    CLineModel line(Options(), options);
    // 5 bytes of 1,041,667 ns: the CR is through at 5.208 ms, the answer due at 6.209 ms.
    Send(line, "BOOT\r", 0);
    std::vector<SLineByte> answer = TakeAll(line);
    ASSERT_EQ(answer.size(), 8u);
    EXPECT_EQ(answer.front().at, 6209 * US + 1041667);
    EXPECT_EQ(answer.back().at, 6209 * US + 8 * 1041667);
}

TEST(LineModel, HangUpComesThroughInLineTime)
{
    Options faults;
    faults.hangUpAtFrame = 1;
    faults.startInBootloader = true;
    CLineModel line(faults, SLineOptions());
    EXPECT_EQ(line.HangUpTime(), LINE_NEVER);
    Send(line, "B", 0);
    TakeAll(line);
    Send(line, std::string("\0\0", 2), 3 * MS);
    EXPECT_EQ(line.HangUpTime(), 3 * MS);
}

}  // namespace
}  // namespace zr614
