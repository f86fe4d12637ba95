// instrument.h: the simulated ZR614: its application firmware, its bootloader, and the faults
// that it shows on demand.
//
// The instrument is driven pull-style, so that the real-time driver behind a pseudo-terminal and
// the virtual clock of the unit tests run the same model: the host's bytes go in with the time
// they were sent, and the answers come out one byte at a time, each with the time it is due.
//
// Application firmware: a command is the text before a CR (LF is ignored). The empty command, the
// wake-up, is answered with "ZR614 VER <version>\r\n"; "BOOT" with "BOOT 0\r\n"; "BOOT 1"
// restarts the instrument, which is deaf while it restarts, into its bootloader, which sends the
// ready byte 'B' when it is up and then takes frames. Other commands are ignored.
//
// Bootloader, until it is ready: a CR is a wake-up, answered with "ZR614 BOOT\r\n"; the byte 'B'
// is the handshake, answered with the ready byte 'B'; other bytes are ignored. Once it has sent
// its ready byte it reads nothing but frames: a 2-byte length N, most significant byte first,
// then N bytes, each frame answered with 0x11.
//
// The instrument outlives the openings of its line. The restart command wipes the application; a
// new session (the line opened again after a close or a hang-up) finds the instrument restarted:
// in its application when that is whole, with version 3.01 once the whole carried image has come,
// and otherwise in its bootloader, waiting for a wake-up or the handshake, so that an interrupted
// update can always be finished. A hang-up and silence happen once in the instrument's life.
//
// Once the bootloader holds the whole carried image it starts the application, which is up after
// its start time and answers the wake-up with the new version; bytes before then still go to the
// bootloader, and a frame that began is dropped when the application takes over.
//
// With keepPartialFrame, a bootloader that was in the middle of a frame when the line closed goes
// on counting that frame's bytes in the new session: the host's bytes, its wake-up first, become
// the rest of the frame, which is then taken as a frame and answered, before the bootloader waits
// for a wake-up or the handshake.
#ifndef ZR614_INSTRUMENT_H
#define ZR614_INSTRUMENT_H

#include "output_schedule.h"
#include "sim_time.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zr614 {

const uint8_t FRAME_ACCEPTED = 0x11;
const uint8_t FRAME_REFUSED = 0x13;
const uint8_t READY_BYTE = 'B';

// Frames count from 1: frame K is the one that arrives after K-1 frames were accepted, so that a
// refused frame keeps its number when the host sends it again. A frame number of 0 switches the
// fault off.
struct Options {
    std::string versionText = "3.00";  // what the wake-up answer carries after "VER "
    bool startInBootloader = false;
    unsigned refuseFrame = 0;    // this frame is answered FRAME_REFUSED ...
    unsigned refuseTimes = 1;    // ... this many times in a row, then accepted
    unsigned silentAtFrame = 0;  // from this frame on the instrument sends nothing, until a new session
    unsigned hangUpAtFrame = 0;  // the line closes when this frame has arrived, unanswered
    Time answerDelayMs = 1;      // from the last byte of a frame to its answer
    Time refusalDelayMs = 0;     // from the last byte of a refused frame to the refusal; 0: as above
    Time restartMs = 1500;       // from the restart command to the bootloader's ready byte
    bool noise = false;          // junk bytes after every frame answer and after the ready byte
    bool noReady = false;        // the bootloader answers wake-ups but never becomes ready
    bool babble = false;         // from the restart or the handshake on, junk without pause, forever,
                                 // and deaf to the host
    bool shortReply = false;     // the wake-up answer is "ZR6\r\n"
    Time applicationStartMs = 1500;  // from the last frame of the whole image to the application
    bool silentAfterImage = false;   // the application does not come up after the whole image: the
                                     // instrument sends nothing until a new session
    std::string versionAfterImage;   // what the application reports after the whole image; empty:
                                     // the carried version
    bool keepPartialFrame = false;  // a frame cut off in the middle is still counted after the line
                                    // is opened again, as by a bootloader that kept its power
    Time ticksPerMs = 1;         // the clock's unit: 1 for milliseconds, 1000 for microseconds
    // Told of each accepted frame, its number and the time of its first byte on the instrument's
    // clock (in ticks); may be empty.
    std::function<void(unsigned nFrame, Time firstByteAt)> frameAccepted;
    // Told what the instrument does, for a log, with the time in milliseconds; may be empty.
    std::function<void(Time atMs, const std::string& event)> trace;
};

enum class ImageState {
    Intact,      // the accepted frames are the carried image, byte for byte
    Incomplete,  // they are the start of it
    Corrupt,     // they differ from it somewhere, or go on beyond it
};

struct Report {
    uint64_t lineBytes = 0;   // every byte that the host sent
    uint64_t imageBytes = 0;  // bytes of the accepted frames, length fields included
    unsigned frames = 0;      // frames accepted
    ImageState image = ImageState::Incomplete;
};

class Instrument {
public:
    explicit Instrument(const Options& options = Options());

    // The host sent these bytes at `at`; calls come in order of time.
    void Receive(const uint8_t* pData, std::size_t n, Time at);
    // When the next byte to the host is due (possibly already past), NEVER when none is scheduled.
    Time NextOutputTime() const;
    // Removes and returns that byte; only when NextOutputTime() is not NEVER.
    uint8_t TakeOutput();
    // From this time on the line is closed, NEVER while it is not.
    Time HangUpTime() const;
    // The line is opened again at `at`: the instrument comes up from what its memory holds, and
    // nothing of the session before is left to send.
    void StartSession(Time at);

    Report GetReport() const;

private:
    enum class Mode { Application, Restarting, BootCommand, BootFrames, Babbling, Silent };

    void ReceiveByte(uint8_t by, Time at);
    void ApplicationByte(uint8_t by, Time at);
    void ApplicationCommand(Time at);
    void BootCommandByte(uint8_t by, Time at);
    void FrameByte(uint8_t by, Time at);
    void FrameArrived(uint32_t nWireLen, bool bMatches, Time at);
    void Answer(uint8_t by, Time at, Time delayMs);
    // Schedules the ready byte; the caller puts the bootloader into frame mode.
    void SendReady(Time at);
    void StartBabbling(Time at);
    // The bootloader holds the whole image: from `at` on the application takes over.
    void StartApplication(Time at);
    void ApplicationUp();
    // The version that the application reports once the whole image has come.
    std::string NewVersion() const;
    // The application is wiped and a transfer begins; the report counts its frames from here.
    void WipeApplication();
    std::string WakeUpAnswer(const std::string& line) const;
    void Reply(const std::string& line, Time at);
    void Trace(Time at, const std::string& event) const;
    // A span of milliseconds on the instrument's clock.
    Time Ticks(Time ms) const;

    Options m_options;
    OutputSchedule m_output;
    Mode m_mode;
    Time m_bootloaderUpAt = NEVER;
    Time m_hangUpAt = NEVER;
    Time m_frameBeganAt = 0;
    Time m_applicationUpAt = NEVER;

    std::string m_command;  // application: the command line so far
    bool m_bApplicationWhole;
    std::string m_installedVersion;  // what the application reports after "VER "

    // The frame being read: its length field so far, payload bytes so far, and whether every
    // byte so far equals the carried image at its place.
    unsigned m_nHeaderBytes = 0;
    uint32_t m_nFrameLen = 0;
    uint32_t m_nPayloadBytes = 0;
    bool m_bFrameMatches = true;

    // The line was opened again while this frame was being counted (keepPartialFrame): once it is
    // complete the bootloader waits for a wake-up or the handshake.
    bool m_bOpenedInFrame = false;

    unsigned m_nRefusals = 0;  // of Options::refuseFrame
    bool m_bImageDiffers = false;
    Report m_report;
};

}  // namespace zr614

#endif
