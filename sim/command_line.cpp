// command_line.cpp: reads the options of zr614-sim and says what they are for.
#include "command_line.h"

#include "nearest_option.h"
#include "usb_descriptors.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace zr614 {

namespace {

// Reads the arguments in one pass: ParseCommandLine asks an ArgumentReader for option after
// option, and the same reader hands over and checks the value that follows. Results go straight
// into the caller's CommandLine, so the defaults there stand for whatever is not given. The first
// wrong option or value ends the walk with a reason in `*error`. Rules that tie two options
// together are checked after the walk, which lets the options come in any order. The usage text
// has a second use: it is handed to NearestOption when an option is unknown, so its wording feeds
// the suggestion.
const char USAGE[] =
    "Usage: zr614-sim [OPTION]...\n"
    "Simulates a ZR614 strain-gauge readout behind a pseudo-terminal for the firmware updater.\n"
    "\n"
    "The first line on standard output is the device that the updater should open. The run ends\n"
    "when the updater closes the line after it has sent something, when the instrument hangs up\n"
    "(with --sessions, after the last session), when --timeout passes, or on SIGINT or SIGTERM;\n"
    "then one line on standard output reports what arrived:\n"
    "  zr614-sim: received BYTES bytes in FRAMES frames; image intact|incomplete|corrupt\n"
    "BYTES and FRAMES count the accepted frames of the last transfer; intact means that they are\n"
    "the carried image byte for byte. Exit status: 0 when the image is intact, 1 otherwise, 2 for\n"
    "a bad command line.\n"
    "\n"
    "Frames count from 1: frame K is the frame that arrives after K-1 frames were accepted, so a\n"
    "refused frame keeps its number when it is sent again.\n"
    "\n"
    "Instrument:\n"
    "  --version-text TEXT    the application reports \"ZR614 VER TEXT\" (default 3.00)\n"
    "  --start-in-bootloader  start in the bootloader instead of the application firmware\n"
    "  --restart-time MS      the bootloader is up and ready MS ms after the restart command\n"
    "                         (default 1500)\n"
    "  --answer-delay MS      answer each frame MS ms after its last byte (default 1)\n"
    "  --keep-partial-frame   a frame cut off in the middle is still counted when the line is\n"
    "                         opened again, as by a bootloader that kept its power: the next\n"
    "                         bytes, the wake-up first, complete it\n"
    "Faults:\n"
    "  --refuse-frame K       answer frame K with 0x13 instead of 0x11 ...\n"
    "  --refuse-times M       ... M times in a row before accepting it (default 1)\n"
    "  --refusal-delay MS     refuse MS ms after the frame's last byte (default: --answer-delay)\n"
    "  --silent-at-frame K    never answer frame K, nor anything after it until the line is\n"
    "                         opened again; once only\n"
    "  --hang-up-at-frame K   close the line when frame K has arrived, without answering it;\n"
    "                         once only\n"
    "  --noise                send junk bytes after every frame answer and after the ready byte\n"
    "  --no-ready             the bootloader never sends its ready byte 'B'\n"
    "  --babble               from the restart command or the handshake on, send junk bytes\n"
    "                         1 ms apart, never 'B', without end\n"
    "  --short-reply          answer the wake-up with \"ZR6\"\n"
    "  --silent-after-image   after the whole image the application does not come up: nothing\n"
    "                         answers until the line is opened again\n"
    "  --version-after-image TEXT\n"
    "                         after the whole image the application reports TEXT (default: the\n"
    "                         carried 3.01)\n"
    "Line (by default every byte crosses at once):\n"
    "  --line-rate BAUD       bytes cross the line at BAUD, 10 bits a byte, both ways\n"
    "  --usb-frame-us N       a USB adapter's bus between the updater and the line: data crosses\n"
    "                         it in the first frame of N us after it was ready (full speed: 1000)\n"
    "Run:\n"
    "  --link PATH            also make PATH a symbolic link to the device, removed at the end\n"
    "  --timeout MS           end the run MS ms after it began, whatever happens\n"
    "  --sessions N           serve N openings of the line by the updater (default 1), the same\n"
    "                         instrument throughout: after a close or a hang-up it restarts, in its\n"
    "                         bootloader when an update was cut short, and the next opening goes on\n"
    "                         (after a hang-up on a new device, to which --link then points)\n"
    "  --replug-between-sessions MS\n"
    "                         after the updater closed the line, unplug the instrument (its device\n"
    "                         and the --link go) and plug it in again MS ms later as a new device:\n"
    "                         with --sessions N, a bench where each instrument is unplugged after\n"
    "                         its update and the next one plugged in (pelmora-cli --wait --port)\n"
    "USB device (instead of the pseudo-terminal):\n"
    "  --usb-redir PATH       listen on the UNIX socket PATH for QEMU's usb-redir device and be\n"
    "                         a USB CDC-ACM bridge, \"ZR614 USB UART\", 1209:0001 (a test id);\n"
    "                         the first line on standard output is PATH, and the run ends when\n"
    "                         QEMU goes; the report lists every SET_LINE_CODING and\n"
    "                         SET_CONTROL_LINE_STATE with its time, and the bulk transfers\n"
    "  --serial TEXT          the USB serial number (default ZR614SIM0001)\n"
    "  --at-commands          the communication interface announces AT commands (protocol 1),\n"
    "                         as many microcontroller CDC stacks do, for modem managers to probe\n"
    "  --unplug-at-frame K    unplug the device when frame K has arrived, unanswered; once only\n"
    "  --unplug-at-open       unplug the device as the updater first opens the port (the\n"
    "                         kernel raises DTR); once only\n"
    "  --replug-after MS      plug it in again MS ms after an unplug, the instrument restarted\n"
    "  --record PREFIX        write the bytes received to PREFIX.in and those sent to PREFIX.out\n"
    "  --frame-times PATH     write to PATH a line \"K US\" for each accepted frame K: the time of\n"
    "                         its first byte, in microseconds since the start\n"
    "  --quiet                nothing on standard error but a failure to run; without it, what\n"
    "                         the instrument does is logged there, but not while the simulator\n"
    "                         runs in the background of the terminal that standard error is\n"
    "                         (zr614-sim ... &), where the updater draws its progress line\n"
    "  --version              show the version and the carried image's digest, and exit\n"
    "  --help                 show this text and exit\n";

// Walks the arguments; each reader takes the value of the option just read, or says what is wrong.
class ArgumentReader {
public:
    // Keeps the argv pointer and copies no strings, so the array must outlive the reader.
    ArgumentReader(int argc, const char* const* argv) : m_argc(argc), m_argv(argv) {}

    // Takes the next argument whatever it looks like; deciding whether it is a known option is
    // left to the caller. A copy stays in m_option so that a later complaint about the value can
    // name its option. At the end of the arguments `option` is left as it was.
    bool Next(std::string& option)
    {
        if (m_nNext >= m_argc)
            return false;
        m_option = option = m_argv[m_nNext++];
        return true;
    }

    // The next argument is the value even if it begins with dashes: "--link --quiet" makes
    // "--quiet" the path. An empty argument counts as a value too, so callers for which empty has
    // a meaning of its own must test for it.
    bool Text(std::string& value)
    {
        if (m_nNext >= m_argc) {
            m_error = m_option + " needs a value";
            return false;
        }
        value = m_argv[m_nNext++];
        return true;
    }

    // Number is deduced from the field that receives the value. The bounds are checked in unsigned
    // long long, so nHighest must fit in Number, or the cast at the end would cut the value. On
    // failure `value` is left untouched.
    template <typename Number>
    bool WholeNumber(unsigned long long nLowest, unsigned long long nHighest, Number& value)
    {
        std::string text;
        if (!Text(text))
            return false;
        // strtoull sets errno on overflow but does not clear it on success, so a value left by an
        // earlier call would make a good number fail.
        errno = 0;
        char* pEnd = nullptr;
        unsigned long long nValue = std::strtoull(text.c_str(), &pEnd, 10);
        // The test of the first character is needed because strtoull skips leading blanks and
        // takes a sign: "-1" would come back as a huge number. The test at pEnd refuses a tail:
        // "12ms" stops at 'm', and "0x10" stops at 'x' because the base is 10.
        bool bDigitsOnly = !text.empty() && text[0] >= '0' && text[0] <= '9' && *pEnd == '\0';
        if (!bDigitsOnly || errno != 0 || nValue < nLowest || nValue > nHighest) {
            m_error = m_option + " needs a whole number from " + std::to_string(nLowest) + " to " +
                      std::to_string(nHighest) + ", not '" + text + "'";
            return false;
        }
        value = static_cast<Number>(nValue);
        return true;
    }

    // Empty until Text or WholeNumber has returned false.
    const std::string& Error() const { return m_error; }

private:
    int m_argc;
    const char* const* m_argv;
    // Starts at 1 because argv[0] is the program's name.
    int m_nNext = 1;
    std::string m_option;
    std::string m_error;
};

// 4,294,967,295 ms, about 49.7 days.
const unsigned long long LONGEST_MS = UINT32_MAX;
// In baud; at 10 bits a byte this is 10 million bytes a second.
const unsigned long long LONGEST_LINE_RATE = 100000000;
// In microseconds, so one second.
const unsigned long long LONGEST_USB_FRAME_US = 1000000;

// Accepts 1 to LONGEST_SERIAL characters from space (0x20) to tilde (0x7E).
bool IsSerialNumber(const std::string& text)
{
    if (text.empty() || text.size() > LONGEST_SERIAL)
        return false;
    for (char c : text) {
        // Holds whether char is signed or not: the byte 0xC3 is -61 and fails the first test, or
        // 195 and fails the second.
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

}  // namespace

// `line` should arrive with its defaults, and after a failure it keeps what the options before the
// wrong one have set. When an option is repeated, the last value wins. `*error` is written only on
// failure, and `error` must then point to a string.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string* error)
{
    Options& instrument = line.instrument;
    ArgumentReader args(argc, argv);
    // A separate flag, because a typed "--refuse-times 1" cannot be told from the default of 1 by
    // the value.
    bool bRefuseTimesGiven = false;
    // Set by the options that mean something only with --usb-redir. The fields alone would not do:
    // --unplug-at-frame stores into the same field as --hang-up-at-frame, which is allowed without
    // USB.
    bool bUsbOnlyGiven = false;
    std::string option;
    while (args.Next(option)) {
        // Stays true for options without a value; false means that the reader has already worded
        // the error.
        bool bOk = true;
        if (option == "--version-text") {
            bOk = args.Text(instrument.versionText);
        } else if (option == "--start-in-bootloader") {
            instrument.startInBootloader = true;
        } else if (option == "--keep-partial-frame") {
            instrument.keepPartialFrame = true;
        } else if (option == "--restart-time") {
            bOk = args.WholeNumber(0, LONGEST_MS, instrument.restartMs);
        } else if (option == "--answer-delay") {
            bOk = args.WholeNumber(0, LONGEST_MS, instrument.answerDelayMs);
        } else if (option == "--refusal-delay") {
            // Starts at 1, unlike --answer-delay, because a refusalDelayMs of 0 makes
            // Instrument::FrameArrived fall back on the answer delay.
            bOk = args.WholeNumber(1, LONGEST_MS, instrument.refusalDelayMs);
        } else if (option == "--refuse-frame") {
            // Frames count from 1, which leaves 0 to mean that no frame is refused; the check
            // after the loop relies on this.
            bOk = args.WholeNumber(1, UINT_MAX, instrument.refuseFrame);
        } else if (option == "--refuse-times") {
            bOk = args.WholeNumber(1, UINT_MAX, instrument.refuseTimes);
            bRefuseTimesGiven = true;
        } else if (option == "--silent-at-frame") {
            bOk = args.WholeNumber(1, UINT_MAX, instrument.silentAtFrame);
        } else if (option == "--hang-up-at-frame") {
            bOk = args.WholeNumber(1, UINT_MAX, instrument.hangUpAtFrame);
        } else if (option == "--noise") {
            instrument.noise = true;
        } else if (option == "--no-ready") {
            instrument.noReady = true;
        } else if (option == "--babble") {
            instrument.babble = true;
        } else if (option == "--short-reply") {
            instrument.shortReply = true;
        } else if (option == "--silent-after-image") {
            instrument.silentAfterImage = true;
        } else if (option == "--version-after-image") {
            // An empty text has the same effect as leaving the option out: Instrument::NewVersion
            // then gives the carried version.
            bOk = args.Text(instrument.versionAfterImage);
        } else if (option == "--line-rate") {
            bOk = args.WholeNumber(1, LONGEST_LINE_RATE, line.wire.m_nLineRate);
        } else if (option == "--usb-frame-us") {
            bOk = args.WholeNumber(1, LONGEST_USB_FRAME_US, line.wire.m_nUsbFrameUs);
        } else if (option == "--link") {
            bOk = args.Text(line.linkPath);
            // An empty path means "no link" in CommandLine, so it is refused here instead of
            // quietly dropping the request. Testing bOk first leaves a missing value to the
            // reader's own message.
            if (bOk && line.linkPath.empty()) {
                *error = "--link needs a path";
                return false;
            }
        } else if (option == "--record") {
            bOk = args.Text(line.recordPrefix);
            // Empty would mean that nothing is recorded, so it is refused like an empty link path.
            if (bOk && line.recordPrefix.empty()) {
                *error = "--record needs a prefix";
                return false;
            }
        } else if (option == "--frame-times") {
            bOk = args.Text(line.frameTimesPath);
            // Empty would mean that no times are written.
            if (bOk && line.frameTimesPath.empty()) {
                *error = "--frame-times needs a path";
                return false;
            }
        } else if (option == "--sessions") {
            bOk = args.WholeNumber(1, UINT_MAX, line.sessions);
        } else if (option == "--replug-between-sessions") {
            // 0 is kept for "the same device stays", so it cannot be typed.
            bOk = args.WholeNumber(1, LONGEST_MS, line.replugBetweenMs);
        } else if (option == "--timeout") {
            // A typed 0 is refused, since 0 in timeoutMs means no limit.
            bOk = args.WholeNumber(1, LONGEST_MS, line.timeoutMs);
        } else if (option == "--usb-redir") {
            bOk = args.Text(line.usb.redirSocket);
            // An empty redirSocket selects the pseudo-terminal, so an empty path would silently
            // undo the option.
            if (bOk && line.usb.redirSocket.empty()) {
                *error = "--usb-redir needs a path";
                return false;
            }
        } else if (option == "--serial") {
            bOk = args.Text(line.usb.serial);
            bUsbOnlyGiven = true;
            // With the value missing, the field still holds its earlier text, so bOk has to be
            // tested first.
            if (bOk && !IsSerialNumber(line.usb.serial)) {
                *error = "--serial needs 1 to " + std::to_string(LONGEST_SERIAL) + " printable ASCII characters";
                return false;
            }
        } else if (option == "--unplug-at-frame") {
            // Shares hangUpAtFrame with --hang-up-at-frame; if both are given, the later one
            // decides the frame.
            bOk = args.WholeNumber(1, UINT_MAX, instrument.hangUpAtFrame);
            bUsbOnlyGiven = true;
        } else if (option == "--at-commands") {
            line.usb.atCommands = true;
            bUsbOnlyGiven = true;
        } else if (option == "--unplug-at-open") {
            line.usb.unplugAtOpen = true;
            bUsbOnlyGiven = true;
        } else if (option == "--replug-after") {
            // At least 1, since 0 means never plugged in again.
            bOk = args.WholeNumber(1, LONGEST_MS, line.usb.replugAfterMs);
            bUsbOnlyGiven = true;
        } else if (option == "--quiet") {
            line.quiet = true;
        } else if (option == "--help" || option == "-h") {
            // Only noted: the walk goes on, so a wrong option after --help still makes the call
            // fail.
            line.help = true;
        } else if (option == "--version") {
            line.version = true;
        } else {
            // Any word that matches no option ends up here, also one without dashes. When
            // NearestOption returns an empty string, the message goes out without a suggestion.
            std::string nearest = NearestOption(UsageText(), option);
            *error = "unknown option '" + option + "'" + (nearest.empty() ? "" : ": did you mean '" + nearest + "'?");
            return false;
        }
        // The common exit for a missing value or a number out of range.
        if (!bOk) {
            *error = args.Error();
            return false;
        }
    }
    // Waits until the walk is over, so that "--refuse-times 2 --refuse-frame 5" is as good as the
    // reverse order.
    if (bRefuseTimesGiven && instrument.refuseFrame == 0) {
        *error = "--refuse-times needs --refuse-frame";
        return false;
    }
    // redirSocket is still empty here unless --usb-redir was given, so "--serial X" on its own is
    // refused.
    if (bUsbOnlyGiven && line.usb.redirSocket.empty()) {
        *error = "--serial, --at-commands, --unplug-at-frame, --unplug-at-open and --replug-after go with --usb-redir";
        return false;
    }
    return true;
}

// Returns static storage: valid for the whole run and not to be freed.
const char* UsageText()
{
    return USAGE;
}

}  // namespace zr614
