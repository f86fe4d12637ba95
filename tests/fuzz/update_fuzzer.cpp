// update_fuzzer.cpp: fuzz target: whole updates on the virtual clock against an instrument whose
// every answer, delay and hang-up comes from the input.
//
// Input: a flags byte (bit 0: an image of the input's own instead of the carried one; bit 1: that
// image's bytes are the text itself rather than hex-encoded; bits 2-3: the tick base), the answers
// to the questions (one bit each), the tick at which the window is asked to close (0: never), the
// image when bit 0 is set (a length byte and the bytes), then the instrument's script (input_peer.h).
#include "fuzz_support.h"
#include "input_peer.h"

#include <algorithm>
#include <memory>

using namespace fuzz;

namespace {

const BYTE FLAG_OWN_IMAGE = 0x01;
const BYTE FLAG_IMAGE_AS_TEXT = 0x02;
const int TICK_BASE_SHIFT = 2;
const int TRIES_PER_FRAME = 4;

// The longest a Download may take apart from the bytes it drains: three lines of 1500 ms and a
// read or pause more, the pauses of the application branch, the ready wait with its overall limit.
const vplat::Time LONGEST_DOWNLOAD_MS = 60000;
// The longest tick: the 10 ms period or the 8,000 ms wait for an answer, whichever is more, and
// a read that finds the silence ending the drain.
const vplat::Time LONGEST_TICK_MS = 8000 + 2 + 10;
// Every byte the host drains costs at most one 2 ms read.
const vplat::Time MS_PER_DRAINED_BYTE = 2;

const char* const SUCCESS_TEXT = "ZR614 firmware updated to version 3.01";
const char* const IMAGE_DAMAGED_TEXT = "Error, firmware image is missing or damaged.";
const char* const CLOSE_QUESTION_START = "Warning, data transfer in progress.";

std::string RefusalText(size_t nBytesSent, size_t nFramesSent)
{
    return "Firmware update failed.\r\nData send = " + std::to_string(nBytesSent) +
           ". Frames sent = " + std::to_string(nFramesSent);
}

// The frames the host wrote are the image's frames in order, each sent at most four times.
void RequireFramesFromImage(const std::vector<std::string>& frames, const std::vector<uint8_t>& image,
                            const std::vector<size_t>& offsets)
{
    size_t nFrame = 0;
    int nTries = 0;
    for (const std::string& frame : frames) {
        auto Matches = [&](size_t n) {
            if (n >= offsets.size())
                return false;
            size_t nEnd = n + 1 < offsets.size() ? offsets[n + 1] : image.size();
            return frame.size() == nEnd - offsets[n] &&
                   std::equal(frame.begin(), frame.end(), image.begin() + static_cast<long>(offsets[n]),
                              [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
        };
        if (nTries > 0 && Matches(nFrame + 1)) {
            ++nFrame;
            nTries = 0;
        }
        Require(Matches(nFrame), "every frame on the line is the image's next frame or a repeat of the last");
        Require(++nTries <= TRIES_PER_FRAME, "no frame goes out more than four times");
    }
}

void RequireEndMessage(const FakeWindow& window, const std::vector<uint8_t>& image, const std::vector<size_t>& offsets,
                       bool bClosed)
{
    Require(!window.messages.empty() || bClosed, "every update that opened its port ends with a message");
    if (window.messages.empty())
        return;
    const ShownMessage& last = window.messages.back();
    if (bClosed) {
        Require(StartsWith(last.text, CLOSE_QUESTION_START), "a closed window's last box is the close question");
        return;
    }
    static const char* const DOWNLOAD_ENDS[] = {
        "ZR614 did not respond. Make sure unit is turned on",
        "ZR614 stopped responding. Make sure unit is turned on.",
        "Error, firmware can not be updated. Invalid ZR614 bootloader version.",
        "ZR614 bootloader not responding.",
        "Firmware update failed.\r\nZR614 is not responding.",
    };
    bool bKnown = StartsWith(last.text, "The ZR614 is running a newer firmware version(");
    for (const char* pszEnd : DOWNLOAD_ENDS)
        bKnown = bKnown || last.text == pszEnd;
    if (last.text == IMAGE_DAMAGED_TEXT) {
        Require(!ImageIsIntact(image.data(), static_cast<int>(image.size()), window.m_strImageSha256),
                "only a damaged image is refused");
        Require(!last.portOpen && vplat::CallCount(vplat::Call::CreateFile) == 0,
                "a damaged image is refused before the port is touched");
        return;
    }
    if (last.text == SUCCESS_TEXT) {
        bKnown = true;
        Require(!offsets.empty(), "success only with an image whose frames tile it");
        Require(window.m_nFramesSent == static_cast<int>(offsets.size()), "success after every frame was accepted");
        Require(window.m_nBytesSent == static_cast<int>(image.size()), "success after every byte was accepted");
    }
    if (StartsWith(last.text, "Firmware update failed.\r\nData send = ")) {
        size_t nFrames = static_cast<size_t>(window.m_nFramesSent);
        Require(nFrames < offsets.size(), "a refused frame is a frame of the image");
        Require(last.text == RefusalText(offsets[nFrames], nFrames),
                "the refusal names the bytes and frames accepted before the refused frame");
        bKnown = true;
    }
    if (!bKnown)
        Fail("unknown end message: " + last.text);
    Require(last.state == TS_IDLE, "the end message is shown with the transfer idle");
    Require(last.portOpen, "the end message is shown while the port is still open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    InputReader in(pData, nSize);
    BYTE byFlags = in.Byte();
    BYTE byAnswers = in.Byte();
    int nCloseAtTick = in.Byte();
    vplat::Reset(TickBaseFrom(static_cast<uint8_t>(byFlags >> TICK_BASE_SHIFT), in));

    std::string strImageText = CarriedImageText();
    if (byFlags & FLAG_OWN_IMAGE) {
        std::string bytes = in.Bytes(in.Byte());
        strImageText = byFlags & FLAG_IMAGE_AS_TEXT ? bytes : HexOf(bytes);
        vplat::SetImageText(strImageText);
    }
    std::vector<uint8_t> image;
    std::vector<size_t> offsets;
    if (DecodeHex(strImageText, image))
        offsets = FrameOffsets(image);

    InputPeer peer(in.Rest());
    auto pWindow = std::make_unique<FakeWindow>();
    FakeWindow& window = *pWindow;
    // An image of the input's own is carried with its digest, so that it drives the transfer.
    if (byFlags & FLAG_OWN_IMAGE)
        window.CarryImage(strImageText);
    vplat::Attach(static_cast<const char*>(window.GetPortName(window.port)), &peer);
    QueueAnswers(window, byAnswers);

    window.OnDownload();
    Require(vplat::Now() <= LONGEST_DOWNLOAD_MS + MS_PER_DRAINED_BYTE * peer.Delivered().size(),
            "Download ends in bounded virtual time");
    if (window.m_nState == TS_SEND_NEXT)
        Require(!offsets.empty(), "a transfer is armed only with an image whose frames tile it");

    const int nMaxTicks = TRIES_PER_FRAME * static_cast<int>(offsets.size());
    int nTicks = 0;
    bool bClosed = false;
    if (nCloseAtTick > 0 && window.m_nState == TS_SEND_NEXT) {
        nTicks += window.RunTransfer(nCloseAtTick - 1);
        if (window.m_nState == TS_SEND_NEXT) {
            bClosed = window.RequestClose();
            Require(bClosed || window.m_nState == TS_SEND_NEXT, "a declined close leaves the transfer running");
        }
    }
    if (!bClosed)
        nTicks += window.RunTransfer(nMaxTicks + 1 - nTicks);
    Require(nTicks <= nMaxTicks, "a transfer ends within four tries of each frame");
    Require(window.m_nState == TS_IDLE, "the transfer has ended");
    Require(vplat::Now() <= LONGEST_DOWNLOAD_MS + LONGEST_TICK_MS * static_cast<vplat::Time>(nTicks) +
                                MS_PER_DRAINED_BYTE * peer.Delivered().size(),
            "the update ends in bounded virtual time");

    RequireIdle(window);
    RequireEndMessage(window, image, offsets, bClosed);
    for (int nPos : window.progress)
        Require(nPos >= 0 && nPos <= 99, "the bar shows the accepted share, never 100");
    if (!offsets.empty())
        RequireFramesFromImage(peer.Frames(), image, offsets);
    return 0;
}
