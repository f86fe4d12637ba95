// dialogue_fuzzer.cpp: fuzz target: the line reader, the version check and the reply tests of
// Download against any byte stream from the instrument, with the user's answers from the input.
//
// Input: a mode byte (bit 0 clear: ReadLine into a buffer of exactly 128 bytes, then
// CheckFirmwareVersion on the line; set: a whole Download, stopped by the close request if it
// arms the transfer; bits 1-2: the tick base), the answers to the questions (one bit each), then
// the instrument's script (input_peer.h).
#include "fuzz_support.h"
#include "input_peer.h"

#include <cstring>
#include <memory>

using namespace fuzz;

namespace {

const BYTE MODE_DOWNLOAD = 0x01;
const int TICK_BASE_SHIFT = 1;

// A line's deadline is 1500 ms, seen on a tick count that steps every 15.625 ms and so up to 16 ms
// late; a silent read and a pause of 50 ms may follow the last look at the clock, and a read that
// finds a byte ends the line as soon as the deadline has passed.
const vplat::Time LONGEST_LINE_MS = 1500 + 16 + 50 + 2;
const vplat::Time LONGEST_DOWNLOAD_MS = 60000;
const vplat::Time MS_PER_DRAINED_BYTE = 2;

const char* const QUESTION_START = "The ZR614 is running a newer firmware version(";
const char* const QUESTION_END = ").\r\nAre you sure you want to down grade to version 3.01?";
const char* const STOPPED_TEXT = "ZR614 stopped responding. Make sure unit is turned on.";
const char* const TOO_OLD_TEXT = "Error, firmware can not be updated. Invalid ZR614 bootloader version.";

// What a line reader makes of the bytes it took: line ends dropped, a CR after the first character
// ends the line, at most 127 characters kept.
std::string ExpectedLine(const std::string& delivered)
{
    std::string strLine;
    size_t nStored = 0;
    for (char c : delivered) {
        if (c == '\r' && nStored > 0)
            break;
        if (c == '\r' || c == '\n')
            continue;
        if (nStored < LINE_BUFFER_SIZE - 1)
            strLine += c;
        ++nStored;
    }
    return strLine;
}

std::string Upper(std::string strText)
{
    for (char& c : strText)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return strText;
}

bool IsQuestion(const ShownMessage& message)
{
    return StartsWith(message.text, QUESTION_START) && EndsWith(message.text, QUESTION_END);
}

void RequireQuestionStyle(const ShownMessage& message)
{
    Require(message.style == (MB_ICONWARNING | MB_YESNO), "the downgrade question has a warning icon, Yes and No");
}

void CheckLineAndVersion(FakeWindow& window, InputPeer& peer, const std::string& strPortName)
{
    CSerialPort* pPort = new CSerialPort;
    Require(pPort->Open(strPortName.c_str(), 921600, 2000) == 1, "the virtual port opens");
    pPort->SetTimeouts(1);
    window.m_pPort = pPort;

    std::unique_ptr<char[]> pLine(new char[LINE_BUFFER_SIZE]);
    std::memset(pLine.get(), 'x', LINE_BUFFER_SIZE);
    vplat::Time start = vplat::Now();
    window.ReadLine(pLine.get());
    Require(vplat::Now() - start <= LONGEST_LINE_MS, "ReadLine ends at its deadline");
    Require(std::memchr(pLine.get(), '\0', LINE_BUFFER_SIZE) != nullptr, "ReadLine terminates the line in its buffer");
    std::string expected = ExpectedLine(peer.Delivered());
    Require(std::memcmp(pLine.get(), expected.data(), expected.size()) == 0 && pLine[expected.size()] == '\0',
            "ReadLine keeps the characters it took, without line ends, up to 127");

    // Callers see the line up to its first NUL.
    std::string strLine(pLine.get());
    size_t nWritesBefore = vplat::Writes(strPortName).size();
    BOOL bGoOn = window.CheckFirmwareVersion(CString(strLine.c_str()));
    const std::vector<ShownMessage>& messages = window.messages;
    if (Upper(strLine).find("VER") == std::string::npos) {
        Require(bGoOn && messages.empty(), "a reply without VER passes without a question");
        Require(vplat::Writes(strPortName).size() == nWritesBefore, "a reply without VER sends nothing");
    } else if (messages.empty()) {
        Require(bGoOn, "the version check refuses only with a message or a declined question");
    } else if (messages[0].text == TOO_OLD_TEXT) {
        Require(!bGoOn && messages.size() == 1 && messages[0].style == MB_OK, "an old version is refused once, OK only");
    } else {
        Require(IsQuestion(messages[0]), "the version check asks only the downgrade question");
        RequireQuestionStyle(messages[0]);
        if (messages.size() == 2) {
            Require(!bGoOn && messages[1].text == STOPPED_TEXT && messages[1].style == MB_OK,
                    "after Yes, an answer without ZR614 is reported as stopped responding");
        } else {
            Require(messages.size() == 1, "the version check shows at most two boxes");
        }
    }
    window.ResetToIdle();
    RequireIdle(window);
}

void CheckDownload(FakeWindow& window, InputPeer& peer)
{
    window.OnDownload();
    Require(vplat::Now() <= LONGEST_DOWNLOAD_MS + MS_PER_DRAINED_BYTE * peer.Delivered().size(),
            "Download ends in bounded virtual time");
    const std::vector<ShownMessage>& messages = window.messages;
    for (const ShownMessage& message : messages) {
        Require(message.state == TS_IDLE && message.portOpen, "Download's boxes open over an idle transfer and an open port");
        if (IsQuestion(message))
            RequireQuestionStyle(message);
    }
    if (window.m_nState == TS_SEND_NEXT) {
        Require(window.m_pPort && window.m_pPort->IsOpen(), "an armed transfer holds the open port");
        Require(!window.downloadEnabled, "an armed transfer has Download disabled");
        Require(window.LastStatus() == "Downloading new firmware...", "an armed transfer shows that it downloads");
        Require(messages.empty() || (messages.size() == 1 && IsQuestion(messages[0])),
                "a Download that arms the transfer shows no message but the downgrade question");
        window.answers.clear();
        window.answers.push_back(IDYES);
        Require(window.RequestClose(), "the close request with Yes closes");
    } else {
        static const char* const FAILURES[] = {
            "ZR614 did not respond. Make sure unit is turned on",
            STOPPED_TEXT,
            TOO_OLD_TEXT,
            "ZR614 bootloader not responding.",
        };
        Require(!messages.empty(), "a failed Download shows a message or the declined question");
        bool bKnown = IsQuestion(messages.back());
        for (const char* pszFailure : FAILURES)
            bKnown = bKnown || messages.back().text == pszFailure;
        if (!bKnown)
            Fail("unknown Download message: " + messages.back().text);
    }
    RequireIdle(window);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    InputReader in(pData, nSize);
    BYTE byMode = in.Byte();
    BYTE byAnswers = in.Byte();
    vplat::Reset(TickBaseFrom(static_cast<uint8_t>(byMode >> TICK_BASE_SHIFT), in));
    InputPeer peer(in.Rest());
    auto pWindow = std::make_unique<FakeWindow>();
    std::string strPortName = static_cast<const char*>(pWindow->GetPortName(pWindow->port));
    vplat::Attach(strPortName, &peer);
    QueueAnswers(*pWindow, byAnswers);
    if (byMode & MODE_DOWNLOAD)
        CheckDownload(*pWindow, peer);
    else
        CheckLineAndVersion(*pWindow, peer, strPortName);
    return 0;
}
