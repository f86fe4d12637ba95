// main.cpp: zr614-sim, the simulated ZR614 behind a pseudo-terminal or as a USB device, for tests and demonstrations.
#include "carried_image.h"
#include "command_line.h"
#include "device_link.h"
#include "instrument.h"
#include "line_model.h"
#include "pseudo_terminal.h"
#include "realtime_run.h"
#include "sha256.h"
#include "stop_signals.h"
#include "usb_bridge.h"
#include "usb_redir_run.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace zr614;

namespace {

// Runs the simulated instrument against the real clock and turns the outcome of the transfer into
// an exit status. After the command line and the signals are dealt with, main serves either a USB
// redirection socket or a pseudo-terminal, both through a CLineModel. On the pseudo-terminal a
// loop serves one opening after another, with ReopenLine and then StartSession between them. Both
// ways finish in EndOfRun, which writes the record and prints the result.
const int EXIT_IMAGE_INTACT = 0;
// Also returned when the set-up fails, for example when the device link cannot be made.
const int EXIT_IMAGE_NOT_INTACT = 1;
const int EXIT_BAD_COMMAND_LINE = 2;
const char* const PROGRAM_VERSION = ZR614_SIM_VERSION;

// A descriptor 0 to 2 that the caller left closed would be taken by the pipe or the
// pseudo-terminal, and the device line or the log would go down the line to the updater.
void OpenMissingStandardDescriptors()
{
    for (int nFd = STDIN_FILENO; nFd <= STDERR_FILENO; ++nFd) {
        // open takes the lowest free descriptor, and the ones below nFd are open by now, so any
        // other result means that it failed.
        if (fcntl(nFd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDWR) != nFd)
            _exit(EXIT_IMAGE_NOT_INTACT);
    }
}

const char* DescribeImage(ImageState image)
{
    switch (image) {
    case ImageState::Intact:
        return "intact";
    case ImageState::Incomplete:
        return "incomplete";
    case ImageState::Corrupt:
        return "corrupt";
    }
    return "";
}

// Run in the background of the terminal that standard error is (zr614-sim ... &), the simulator
// shares it with the program in the foreground, the updater, whose progress line its lines would
// break into. Looked at for each line: the user may bring it to the foreground.
bool InBackgroundOfItsTerminal()
{
    if (isatty(STDERR_FILENO) != 1)
        return false;
    pid_t foreground = tcgetpgrp(STDERR_FILENO);
    return foreground != -1 && foreground != getpgrp();
}

void LogEvent(Time at, const std::string& event)
{
    if (InBackgroundOfItsTerminal())
        return;
    std::fprintf(stderr, "zr614-sim: %llu ms: %s\n", static_cast<unsigned long long>(at), event.c_str());
}

// --frame-times: open for the whole run, so that a path that cannot be written fails it at once.
std::FILE* g_pFrameTimes;

void NoteFrameTime(unsigned nFrame, Time firstByteAtUs)
{
    std::fprintf(g_pFrameTimes, "%u %llu\n", nFrame, static_cast<unsigned long long>(firstByteAtUs));
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool bWritten = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the test, so the file is closed even after a short write, and a failed
    // flush counts as a failure.
    return std::fclose(file) == 0 && bWritten;
}

bool WriteRecord(const std::string& prefix, const LineRecord& record)
{
    return WriteBytes(prefix + ".in", record.received) && WriteBytes(prefix + ".out", record.sent);
}

LineTime SinceOrigin(std::chrono::steady_clock::time_point origin)
{
    return static_cast<LineTime>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin).count());
}

// Readies the line for the next opening: after a close the same device again, after a hang-up (the
// instrument unplugged and plugged in again) a new one, with the link moved to it.
bool ReopenLine(RunEnd end, PseudoTerminal& terminal, DeviceLink& link, const std::string& linkPath, bool quiet)
{
    std::string error;
    if (end == RunEnd::LineClosed) {
        if (terminal.EndSession())
            return true;
        error = std::string("cannot ready the device for the next session: ") + std::strerror(errno);
    } else if (!terminal.Open()) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
    } else if (linkPath.empty() || link.Make(terminal.DevicePath(), linkPath, &error)) {
        if (!quiet && !InBackgroundOfItsTerminal())
            std::fprintf(stderr, "zr614-sim: plugged in again as %s\n", terminal.DevicePath().c_str());
        return true;
    }
    std::fprintf(stderr, "zr614-sim: %s\n", error.c_str());
    return false;
}

// The instrument unplugged between two sessions: its device and link gone for msGap, or until
// SIGINT or SIGTERM (false then).
bool UnplugFor(Time msGap, PseudoTerminal& terminal, DeviceLink& link, int nStopFd, bool quiet)
{
    terminal.Close();
    link.Remove();
    if (!quiet && !InBackgroundOfItsTerminal())
        std::fprintf(stderr, "zr614-sim: unplugged for %llu ms\n", static_cast<unsigned long long>(msGap));
    pollfd stop{nStopFd, POLLIN, 0};
    int nReady;
    do {
        nReady = poll(&stop, 1, static_cast<int>(msGap));
    } while (nReady < 0 && errno == EINTR);
    return nReady == 0;
}

// The last line on standard output, and the exit status with it.
int EndOfRun(const CommandLine& line, const LineRecord& record, const Report& report)
{
    if (g_pFrameTimes && std::fclose(g_pFrameTimes) != 0)
        std::fprintf(stderr, "zr614-sim: cannot write %s: %s\n", line.frameTimesPath.c_str(), std::strerror(errno));
    if (!line.recordPrefix.empty() && !WriteRecord(line.recordPrefix, record))
        std::fprintf(stderr, "zr614-sim: cannot write %s.in and .out: %s\n", line.recordPrefix.c_str(),
                     std::strerror(errno));
    std::printf("zr614-sim: received %llu bytes in %u frames; image %s\n",
                static_cast<unsigned long long>(report.imageBytes), report.frames, DescribeImage(report.image));
    std::fflush(stdout);
    return report.image == ImageState::Intact ? EXIT_IMAGE_INTACT : EXIT_IMAGE_NOT_INTACT;
}

int ServeOverUsb(const CommandLine& line, int nStopFd)
{
    if (!HasUsbRedir()) {
        std::fprintf(stderr, "zr614-sim: this build has no USB face: it was made without libusbredirparser\n");
        return EXIT_BAD_COMMAND_LINE;
    }
    RedirSocket socket;
    std::string error;
    if (!socket.Listen(line.usb.redirSocket, error)) {
        std::fprintf(stderr, "zr614-sim: %s\n", error.c_str());
        return EXIT_IMAGE_NOT_INTACT;
    }
    std::printf("%s\n", line.usb.redirSocket.c_str());
    std::fflush(stdout);

    CLineModel wire(line.instrument, line.wire);
    UsbBridge bridge(line.usb.serial, line.usb.atCommands ? CDC_PROTOCOL_AT_COMMANDS : CDC_PROTOCOL_NONE);
    LineRecord record;
    const UsbRun run{line.timeoutMs, line.usb.replugAfterMs, line.usb.unplugAtOpen, nStopFd};
    UsbRunEnd end = RunOverUsbRedir(socket, wire, bridge, std::chrono::steady_clock::now(), run,
                                    line.recordPrefix.empty() ? nullptr : &record);
    if (!line.quiet)
        std::fprintf(stderr, "zr614-sim: %s\n", DescribeUsbRunEnd(end));
    for (const std::string& text : DescribeRecord(bridge.Record()))
        std::printf("zr614-sim: usb: %s\n", text.c_str());
    return EndOfRun(line, record, wire.GetReport());
}

}  // namespace

int main(int argc, char** argv)
{
    OpenMissingStandardDescriptors();
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(argc, argv, line, &error)) {
        std::fprintf(stderr, "zr614-sim: %s\nTry 'zr614-sim --help'.\n", error.c_str());
        return EXIT_BAD_COMMAND_LINE;
    }
    if (line.help) {
        std::fputs(UsageText(), stdout);
        return EXIT_IMAGE_INTACT;
    }
    if (line.version) {
        const std::vector<uint8_t>& image = CarriedImage();
        std::printf("zr614-sim %s\nfirmware %s, image SHA-256 %s\n", PROGRAM_VERSION, CARRIED_FIRMWARE_VERSION,
                    Sha256Hex(image.data(), image.size()).c_str());
        return EXIT_IMAGE_INTACT;
    }
    if (!line.quiet)
        line.instrument.trace = LogEvent;
    if (!line.frameTimesPath.empty()) {
        g_pFrameTimes = std::fopen(line.frameTimesPath.c_str(), "w");
        if (!g_pFrameTimes) {
            std::fprintf(stderr, "zr614-sim: cannot write %s: %s\n", line.frameTimesPath.c_str(), std::strerror(errno));
            return EXIT_IMAGE_NOT_INTACT;
        }
        // The real-time line runs the instrument on a microsecond clock.
        line.instrument.frameAccepted = NoteFrameTime;
    }

    StopSignals stopSignals;
    if (!stopSignals.Install()) {
        std::fprintf(stderr, "zr614-sim: cannot catch SIGINT and SIGTERM: %s\n", std::strerror(errno));
        return EXIT_IMAGE_NOT_INTACT;
    }
    if (!line.usb.redirSocket.empty())
        return ServeOverUsb(line, stopSignals.ReadFd());
    PseudoTerminal terminal;
    if (!terminal.Open()) {
        std::fprintf(stderr, "zr614-sim: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
        return EXIT_IMAGE_NOT_INTACT;
    }
    DeviceLink link;
    if (!line.linkPath.empty() && !link.Make(terminal.DevicePath(), line.linkPath, &error)) {
        std::fprintf(stderr, "zr614-sim: %s\n", error.c_str());
        return EXIT_IMAGE_NOT_INTACT;
    }
    std::printf("%s\n", terminal.DevicePath().c_str());
    std::fflush(stdout);

    CLineModel wire(line.instrument, line.wire);
    LineRecord record;
    const auto origin = std::chrono::steady_clock::now();
    RunEnd end = RunEnd::LineClosed;
    for (unsigned nSession = 1;; ++nSession) {
        end = RunInRealTime(terminal, wire, origin, line.timeoutMs, stopSignals.ReadFd(),
                            line.recordPrefix.empty() ? nullptr : &record);
        bool bLineGone = end == RunEnd::LineClosed || end == RunEnd::HungUp;
        if (nSession == line.sessions || !bLineGone)
            break;
        if (end == RunEnd::LineClosed && line.replugBetweenMs > 0) {
            if (!UnplugFor(line.replugBetweenMs, terminal, link, stopSignals.ReadFd(), line.quiet)) {
                end = RunEnd::Stopped;
                break;
            }
            end = RunEnd::HungUp;
        }
        if (!ReopenLine(end, terminal, link, line.linkPath, line.quiet))
            break;
        wire.StartSession(SinceOrigin(origin));
    }
    terminal.CloseMaster();
    if (!line.quiet && !InBackgroundOfItsTerminal())
        std::fprintf(stderr, "zr614-sim: %s\n", DescribeRunEnd(end));
    return EndOfRun(line, record, wire.GetReport());
}
