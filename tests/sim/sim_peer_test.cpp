// sim_peer_test.cpp: the instrument answers on a virtual serial line, in virtual time.
#include "sim_peer.h"

#include "carried_image.h"

#include <gtest/gtest.h>

namespace zr614 {
namespace {

class SimPeerLine : public testing::Test {
protected:
    void Open(const Options& options, const SLineOptions& line = SLineOptions())
    {
        vplat::Reset();
        m_pPeer.reset(new SimPeer(options, line));
        vplat::Attach("COM3", m_pPeer.get());
        m_hPort = CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(m_hPort, INVALID_HANDLE_VALUE);
        // Each read waits up to 100 ms for all the bytes asked for.
        COMMTIMEOUTS timeouts{0, 0, 100, 0, 0};
        ASSERT_TRUE(SetCommTimeouts(m_hPort, &timeouts));
    }
    void TearDown() override
    {
        if (m_hPort != INVALID_HANDLE_VALUE)
            CloseHandle(m_hPort);
    }

    BOOL Write(const std::string& bytes)
    {
        DWORD dwWritten = 0;
        return WriteFile(m_hPort, bytes.data(), static_cast<DWORD>(bytes.size()), &dwWritten, nullptr);
    }
    std::string Read(DWORD dwCount, BOOL* pbOk = nullptr)
    {
        std::string bytes(dwCount, '\0');
        DWORD dwRead = 0;
        BOOL bOk = ReadFile(m_hPort, &bytes[0], dwCount, &dwRead, nullptr);
        if (pbOk)
            *pbOk = bOk;
        bytes.resize(dwRead);
        return bytes;
    }

    std::unique_ptr<SimPeer> m_pPeer;
    HANDLE m_hPort = INVALID_HANDLE_VALUE;
};

TEST_F(SimPeerLine, DialogueAndFrameInVirtualTime)
{
    Options options;
    options.startInBootloader = true;
    Open(options);
    Write("\r\n");
    EXPECT_EQ(Read(12), "ZR614 BOOT\r\n");
    EXPECT_EQ(vplat::Now(), 1u);
    Write("B");
    EXPECT_EQ(Read(1), "B");
    const std::vector<uint8_t>& image = CarriedImage();
    std::size_t nFrame = 2 + (image[0] << 8 | image[1]);
    Write(std::string(image.begin(), image.begin() + nFrame));
    EXPECT_EQ(Read(1), "\x11");
    EXPECT_EQ(vplat::Now(), 3u);
    EXPECT_EQ(m_pPeer->GetReport().frames, 1u);
}

struct SLinkCase {
    const char* pszName;
    unsigned nLineRate;
    unsigned nUsbFrameUs;
    vplat::Time ackAfterMs;  // from the write of the first frame at 10 ms to its answer
};

class SimPeerLink : public SimPeerLine, public testing::WithParamInterface<SLinkCase> {};

// The first frame, 276 bytes, goes at 10 ms; the instrument answers 1 ms after its last stop bit.
// At 921,600 baud a byte takes 10.85 us: the frame is through at 12.995 ms, answered at 13.995,
// the answer through at 14.006 and read in the next millisecond, 15; the bus adds a frame each
// way: in at 11, through at 13.995, answered at 14.995, out in the frame at 16.
TEST_P(SimPeerLink, AnAckIsNeverEarlierThanTheLineAllows)
{
    Options options;
    options.startInBootloader = true;
    SLineOptions line;
    line.m_nLineRate = GetParam().nLineRate;
    line.m_nUsbFrameUs = GetParam().nUsbFrameUs;
    Open(options, line);
    Write("B");
    EXPECT_EQ(Read(1), "B");
    ASSERT_LE(vplat::Now(), 10u);
    vplat::Advance(10 - vplat::Now());
    const std::vector<uint8_t>& image = CarriedImage();
    std::size_t nFrame = 2 + (image[0] << 8 | image[1]);
    ASSERT_EQ(nFrame, 276u);
    Write(std::string(image.begin(), image.begin() + nFrame));
    EXPECT_EQ(Read(1), "\x11");
    EXPECT_EQ(vplat::Now(), 10 + GetParam().ackAfterMs);
}

INSTANTIATE_TEST_SUITE_P(Links, SimPeerLink,
                         testing::Values(SLinkCase{"BarePseudoTerminal", 0, 0, 1},
                                         SLinkCase{"Line921600", 921600, 0, 5},
                                         SLinkCase{"UsbBusOnly", 0, 1000, 3},
                                         SLinkCase{"UsbAdapterAt921600", 921600, 1000, 6},
                                         SLinkCase{"Line115200", 115200, 0, 26}),
                         [](const testing::TestParamInfo<SLinkCase>& caseInfo) { return caseInfo.param.pszName; });

TEST_F(SimPeerLine, HangUpFailsTheReadAtOnce)
{
    Options options;
    options.startInBootloader = true;
    options.hangUpAtFrame = 1;
    Open(options);
    Write("B");
    Read(1);
    Write(std::string("\0\0", 2));
    BOOL bOk = TRUE;
    EXPECT_EQ(Read(1, &bOk), "");
    EXPECT_FALSE(bOk);
    EXPECT_EQ(vplat::Now(), 1u);
    EXPECT_FALSE(Write("\r\n"));
}

}  // namespace
}  // namespace zr614
