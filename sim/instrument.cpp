// instrument.cpp: how the simulated ZR614 answers the updater, and what it makes of the frames.
#include "instrument.h"

#include "carried_image.h"

namespace zr614 {

namespace {

// The instrument answers a command this long after the byte that completed it.
const Time REPLY_DELAY_MS = 1;
// Commands are short; a longer line is cut here and then matches none.
const std::size_t LONGEST_COMMAND = 32;
// Junk for noise and babble: neither an acceptance nor a ready byte, so that a host that takes it
// for an answer shows it. Noise goes out in one piece with the byte it follows, so that even a
// busy host's drain takes all of it; babble comes 1 ms apart, inside the 2 ms of silence that
// ends a drain, and never stops.
const std::string JUNK("\x00\x55\xAA\xFF", 4);
const Time JUNK_GAP_MS = 1;

}  // namespace

// Works on its own copy of the options, because FrameArrived zeroes the faults that strike only
// once.
Instrument::Instrument(const Options& options)
    : m_options(options),
      m_mode(options.startInBootloader ? Mode::BootCommand : Mode::Application),
      m_bApplicationWhole(!options.startInBootloader),
      m_installedVersion(options.versionText)
{
}

// Restarts the instrument for a new opening of the line. The counts in m_report stay, so the last
// transfer can still be reported; WipeApplication clears them when the next update begins.
void Instrument::StartSession(Time at)
{
    // ApplicationUp runs only when a byte comes in, so the line may have closed on a whole image
    // before it ran; the new firmware is installed here in that case.
    if (GetReport().image == ImageState::Intact) {
        m_bApplicationWhole = true;
        m_installedVersion = NewVersion();
    }
    m_output = OutputSchedule();
    m_bootloaderUpAt = NEVER;
    m_hangUpAt = NEVER;
    m_applicationUpAt = NEVER;
    m_command.clear();
    // A header byte already counted means that a frame is under way. If 10 of 64 payload bytes had
    // come, the counters stay and the next 54 bytes, whatever they are, complete the frame.
    m_bOpenedInFrame = m_options.keepPartialFrame && m_mode == Mode::BootFrames && m_nHeaderBytes > 0;
    if (m_bOpenedInFrame) {
        Trace(at, "line opened again: the bootloader still counts the bytes of frame " +
                      std::to_string(m_report.frames + 1));
        return;
    }
    m_mode = m_bApplicationWhole ? Mode::Application : Mode::BootCommand;
    m_nHeaderBytes = 0;
    m_nFrameLen = 0;
    m_nPayloadBytes = 0;
    m_bFrameMatches = true;
    Trace(at, m_bApplicationWhole ? "line opened again: application " + m_installedVersion + " running"
                                  : "line opened again: the application is not whole, the bootloader runs");
}

// Called as an update begins. From here until the image is whole, a new session comes up in the
// bootloader. lineBytes is not reset, as it counts everything received.
void Instrument::WipeApplication()
{
    m_bApplicationWhole = false;
    m_report.imageBytes = 0;
    m_report.frames = 0;
    m_bImageDiffers = false;
}

// All n bytes get the same time, but they are taken singly because one of them can change the mode
// for the next.
void Instrument::Receive(const uint8_t* pData, std::size_t n, Time at)
{
    for (std::size_t i = 0; i < n; ++i)
        ReceiveByte(pData[i], at);
}

Time Instrument::NextOutputTime() const
{
    return m_output.NextTime();
}

uint8_t Instrument::TakeOutput()
{
    return m_output.Take();
}

Time Instrument::HangUpTime() const
{
    return m_hangUpAt;
}

// The image state is worked out afresh on each call. A difference outranks the size, so an image
// of the right length with one wrong byte is Corrupt.
Report Instrument::GetReport() const
{
    Report report = m_report;
    if (m_bImageDiffers)
        report.image = ImageState::Corrupt;
    else if (report.imageBytes == CarriedImage().size())
        report.image = ImageState::Intact;
    else
        report.image = ImageState::Incomplete;
    return report;
}

// Changes that fall due at a set time are made here, when a byte arrives at or after that time,
// and before the byte is interpreted, so that it meets the right mode.
void Instrument::ReceiveByte(uint8_t by, Time at)
{
    if (at >= m_hangUpAt)
        return;
    ++m_report.lineBytes;
    if (at >= m_applicationUpAt)
        ApplicationUp();
    // Without a ready byte the bootloader waits for commands instead of frames. Bytes that come
    // before m_bootloaderUpAt are counted and dropped.
    if (m_mode == Mode::Restarting && at >= m_bootloaderUpAt)
        m_mode = m_options.noReady ? Mode::BootCommand : Mode::BootFrames;
    switch (m_mode) {
    case Mode::Application:
        ApplicationByte(by, at);
        break;
    case Mode::BootCommand:
        BootCommandByte(by, at);
        break;
    case Mode::BootFrames:
        FrameByte(by, at);
        break;
    case Mode::Restarting:
    case Mode::Babbling:
    case Mode::Silent:
        break;
    }
}

// A carriage return ends a command and line feeds are skipped, so "\r\n" gives one command and not
// a second, empty one.
void Instrument::ApplicationByte(uint8_t by, Time at)
{
    if (by == '\r') {
        ApplicationCommand(at);
        m_command.clear();
    } else if (by != '\n' && m_command.size() < LONGEST_COMMAND) {
        m_command += static_cast<char>(by);
    }
}

// An empty command is the wake-up. Others must match exactly, and an unknown one gets no answer.
void Instrument::ApplicationCommand(Time at)
{
    if (m_command.empty()) {
        Reply(WakeUpAnswer("ZR614 VER " + m_installedVersion + "\r\n"), at);
        Trace(at, "wake-up answered by the application");
    } else if (m_command == "BOOT") {
        Reply("BOOT 0\r\n", at);
        Trace(at, "bootloader query answered");
    } else if (m_command == "BOOT 1") {
        Trace(at, "restarting into the bootloader");
        WipeApplication();
        if (m_options.babble) {
            StartBabbling(at);
            return;
        }
        m_mode = Mode::Restarting;
        m_bootloaderUpAt = at + Ticks(m_options.restartMs);
        // Queued now for a later time, so its trace line also carries that later time.
        if (!m_options.noReady)
            SendReady(m_bootloaderUpAt);
    }
}

// Other bytes are ignored. With noReady the handshake still wipes the application, but the mode
// stays as it is and nothing is sent.
void Instrument::BootCommandByte(uint8_t by, Time at)
{
    if (by == '\r') {
        Reply(WakeUpAnswer("ZR614 BOOT\r\n"), at);
        Trace(at, "wake-up answered by the bootloader");
    } else if (by == READY_BYTE) {
        Trace(at, "handshake received");
        WipeApplication();
        if (m_options.babble) {
            StartBabbling(at);
        } else if (!m_options.noReady) {
            SendReady(at + Ticks(REPLY_DELAY_MS));
            m_mode = Mode::BootFrames;
        }
    }
}

// A frame is a two-byte length, high byte first, and then that many payload bytes. Each byte is
// compared as it comes, so no frame is stored.
void Instrument::FrameByte(uint8_t by, Time at)
{
    const std::vector<uint8_t>& image = CarriedImage();
    // Header bytes count towards the position because the carried image contains them as well.
    // Bytes past its end count as different.
    uint64_t nAt = m_report.imageBytes + m_nHeaderBytes + m_nPayloadBytes;
    if (nAt >= image.size() || image[static_cast<size_t>(nAt)] != by)
        m_bFrameMatches = false;
    if (m_nHeaderBytes == 0)
        m_frameBeganAt = at;
    if (m_nHeaderBytes < 2) {
        // For the header 00 40 this gives 0 and then 0 << 8 | 0x40 = 64, which makes 66 bytes on
        // the wire.
        m_nFrameLen = m_nFrameLen << 8 | by;
        ++m_nHeaderBytes;
        // A length of 0 ends the frame with its header; any other length waits for the payload.
        if (m_nHeaderBytes < 2 || m_nFrameLen > 0)
            return;
    } else if (++m_nPayloadBytes < m_nFrameLen) {
        return;
    }
    // Length and match are saved before the counters are cleared for the next frame. A refused
    // frame leaves imageBytes alone, so its repeat is compared at the same position.
    uint32_t nWireLen = m_nFrameLen + 2;
    bool bMatches = m_bFrameMatches;
    m_nHeaderBytes = 0;
    m_nFrameLen = 0;
    m_nPayloadBytes = 0;
    m_bFrameMatches = true;
    FrameArrived(nWireLen, bMatches, at);
    if (m_bOpenedInFrame) {
        m_bOpenedInFrame = false;
        // A fault of that frame (silence) stands; otherwise the opening now reaches the bootloader.
        if (m_mode == Mode::BootFrames) {
            m_mode = Mode::BootCommand;
            Trace(at, "the frame cut off is complete: the bootloader waits for a wake-up");
        }
    }
}

// At most one outcome applies to a frame: hang-up comes before silence, silence before refusal.
// Only acceptance moves the counts, which is why a refused frame keeps its number. nFrame starts
// at 1, so zeroing a fault's frame number disarms it.
void Instrument::FrameArrived(uint32_t nWireLen, bool bMatches, Time at)
{
    unsigned nFrame = m_report.frames + 1;
    std::string frameName = "frame " + std::to_string(nFrame);
    if (nFrame == m_options.hangUpAtFrame) {
        m_hangUpAt = at;
        m_options.hangUpAtFrame = 0;
        Trace(at, frameName + " arrived: hanging up");
    } else if (nFrame == m_options.silentAtFrame) {
        m_mode = Mode::Silent;
        m_options.silentAtFrame = 0;
        // With refuseFrame 5 and refuseTimes 2, frame 5 is refused twice and accepted at its third
        // arrival.
        Trace(at, frameName + " arrived: silent from now on");
    } else if (nFrame == m_options.refuseFrame && m_nRefusals < m_options.refuseTimes) {
        ++m_nRefusals;
        Answer(FRAME_REFUSED, at, m_options.refusalDelayMs ? m_options.refusalDelayMs : m_options.answerDelayMs);
        Trace(at, frameName + " refused");
    } else {
        ++m_report.frames;
        m_report.imageBytes += nWireLen;
        // Once set, the difference stays until WipeApplication, whatever good frames follow.
        m_bImageDiffers = m_bImageDiffers || !bMatches;
        Answer(FRAME_ACCEPTED, at, m_options.answerDelayMs);
        if (m_options.frameAccepted)
            m_options.frameAccepted(m_report.frames, m_frameBeganAt);
        Trace(at, frameName + " accepted, " + std::to_string(nWireLen) + " bytes" +
                      (bMatches ? "" : ", differing from the image"));
        if (GetReport().image == ImageState::Intact)
            StartApplication(at);
    }
}

// Only sets the time; the mode stays BootFrames until ApplicationUp runs.
void Instrument::StartApplication(Time at)
{
    m_applicationUpAt = at + Ticks(m_options.applicationStartMs);
    Trace(at, "image whole: the application starts");
}

void Instrument::ApplicationUp()
{
    // The time is kept for the trace and the field is cleared, so that the next byte does not
    // start the application again.
    Time upAt = m_applicationUpAt;
    m_applicationUpAt = NEVER;
    // A frame beyond the image came meanwhile: the bootloader goes on taking frames.
    if (GetReport().image != ImageState::Intact)
        return;
    m_bApplicationWhole = true;
    m_installedVersion = NewVersion();
    m_nHeaderBytes = 0;
    m_nFrameLen = 0;
    m_nPayloadBytes = 0;
    m_bFrameMatches = true;
    m_command.clear();
    if (m_options.silentAfterImage) {
        m_mode = Mode::Silent;
        Trace(upAt, "the application does not come up: silent from now on");
        return;
    }
    m_mode = Mode::Application;
    Trace(upAt, "application " + m_installedVersion + " up");
}

std::string Instrument::NewVersion() const
{
    return m_options.versionAfterImage.empty() ? CARRIED_FIRMWARE_VERSION : m_options.versionAfterImage;
}

void Instrument::Answer(uint8_t by, Time at, Time delayMs)
{
    Time answerAt = at + Ticks(delayMs);
    m_output.Add(answerAt, std::string(1, static_cast<char>(by)));
    if (m_options.noise)
        m_output.Add(answerAt, JUNK);
}

void Instrument::SendReady(Time at)
{
    m_output.Add(at, std::string(1, static_cast<char>(READY_BYTE)));
    if (m_options.noise)
        m_output.Add(at, JUNK);
    Trace(at, "bootloader ready");
}

// Incoming bytes are ignored in this mode, and StartSession ends the stream by replacing m_output.
void Instrument::StartBabbling(Time at)
{
    m_mode = Mode::Babbling;
    m_output.StartStream(at + Ticks(JUNK_GAP_MS), Ticks(JUNK_GAP_MS), std::vector<uint8_t>(JUNK.begin(), JUNK.end()));
    Trace(at, "babbling from now on");
}

// Only wake-up answers are shortened; the reply to "BOOT" is not.
std::string Instrument::WakeUpAnswer(const std::string& line) const
{
    return m_options.shortReply ? std::string("ZR6\r\n") : line;
}

void Instrument::Reply(const std::string& line, Time at)
{
    m_output.Add(at + Ticks(REPLY_DELAY_MS), line);
}

void Instrument::Trace(Time at, const std::string& event) const
{
    // Times are kept in ticks and traced in whole milliseconds, rounded down: at 1000 ticks per
    // ms, tick 2500 is shown as 2.
    if (m_options.trace)
        m_options.trace(at / m_options.ticksPerMs, event);
}

Time Instrument::Ticks(Time ms) const
{
    return ms * m_options.ticksPerMs;
}

}  // namespace zr614
