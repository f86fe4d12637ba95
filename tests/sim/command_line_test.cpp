// command_line_test.cpp: each option of zr614-sim reaches its field; bad command lines are refused.
#include "command_line.h"

#include <gtest/gtest.h>

#include <functional>

namespace zr614 {
namespace {

// Runs ParseCommandLine on the options of one case. The list is taken by value, so adding to it
// leaves the case's own list alone. Result, fields and error text go back to the caller unjudged,
// so the tests for good and for bad command lines share this one path.
bool Parse(std::vector<const char*> args, CommandLine& line, std::string& error)
{
    // The program name takes index 0, as in main's argv, so a case lists its options alone:
    // {"--refuse-frame", "3"} becomes three arguments, with the option at index 1.
    args.insert(args.begin(), "zr614-sim");
    // The array ends with the last argument, without the null pointer that closes main's argv, so
    // the count is the only bound.
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), line, &error);
}

// Pins the defaults that hold when no option is given. Most are written out as literals, so
// changing one of them has to be done here too.
TEST(CommandLine, NoOptionsGiveTheHealthyInstrument)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(Parse({}, line, error));
    // The two delays compared with this default-constructed Options follow its values: retuning
    // them there does not break the test.
    Options healthy;
    EXPECT_EQ(line.instrument.versionText, "3.00");
    EXPECT_FALSE(line.instrument.startInBootloader);
    // 0 means that no frame has the fault. Frames count from 1, and the FrameZero case below
    // checks that --silent-at-frame refuses a 0.
    EXPECT_EQ(line.instrument.refuseFrame, 0u);
    EXPECT_EQ(line.instrument.silentAtFrame, 0u);
    EXPECT_EQ(line.instrument.hangUpAtFrame, 0u);
    EXPECT_EQ(line.instrument.answerDelayMs, healthy.answerDelayMs);
    EXPECT_EQ(line.instrument.restartMs, healthy.restartMs);
    // One check for four flags: it fails as soon as one of them is set, without telling which.
    EXPECT_FALSE(line.instrument.noise || line.instrument.noReady || line.instrument.babble ||
                 line.instrument.shortReply);
    // A rate and a bus frame of 0 leave the line unmodelled, so bytes cross at once. The options
    // themselves refuse 0 (LineRateZero, UsbFrameZero), so these values come only from leaving
    // them out.
    EXPECT_EQ(line.wire.m_nLineRate, 0u);
    EXPECT_EQ(line.wire.m_nUsbFrameUs, 0u);
    EXPECT_TRUE(line.linkPath.empty());
    EXPECT_EQ(line.timeoutMs, 0u);
    EXPECT_FALSE(line.quiet || line.help);
}

struct GoodCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters, digits and underscores, or GoogleTest rejects it.
    const char* name;
    std::vector<const char*> args;
    // Looks at the fields the case is about and no others; a side effect on another field goes
    // unnoticed here.
    std::function<bool(const CommandLine&)> holds;
};

// Good and bad cases need a class each, because a suite has one parameter type.
class GoodCommandLine : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodCommandLine, SetsItsField)
{
    CommandLine line;
    std::string error;
    // Stops here if the line is refused and prints the parser's reason, so the predicate below
    // sees only the fields of an accepted line.
    ASSERT_TRUE(Parse(GetParam().args, line, error)) << error;
    EXPECT_TRUE(GetParam().holds(line));
}

// Besides one case per option, some pin how options combine. --refuse-frame 3 alone gives
// refuseTimes 1. --refuse-times 4 ahead of --refuse-frame 7 is accepted, while --refuse-times
// alone is refused below, so that rule can be judged only once all arguments are read. An empty
// --version-text counts as a value, unlike an empty --link.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoodCommandLine,
    testing::Values(
        GoodCase{"VersionText",
                 {"--version-text", "3.10"},
                 [](const CommandLine& l) { return l.instrument.versionText == "3.10"; }},
        GoodCase{"EmptyVersionText",
                 {"--version-text", ""},
                 [](const CommandLine& l) { return l.instrument.versionText.empty(); }},
        GoodCase{"StartInBootloader",
                 {"--start-in-bootloader"},
                 [](const CommandLine& l) { return l.instrument.startInBootloader; }},
        GoodCase{"KeepPartialFrame",
                 {"--keep-partial-frame"},
                 [](const CommandLine& l) { return l.instrument.keepPartialFrame; }},
        GoodCase{"RestartTime",
                 {"--restart-time", "4000"},
                 [](const CommandLine& l) { return l.instrument.restartMs == 4000; }},
        GoodCase{"AnswerDelay",
                 {"--answer-delay", "0"},
                 [](const CommandLine& l) { return l.instrument.answerDelayMs == 0; }},
        GoodCase{"RefuseFrameOnce",
                 {"--refuse-frame", "3"},
                 [](const CommandLine& l) { return l.instrument.refuseFrame == 3 && l.instrument.refuseTimes == 1; }},
        GoodCase{"RefuseTimesInEitherOrder",
                 {"--refuse-times", "4", "--refuse-frame", "7"},
                 [](const CommandLine& l) { return l.instrument.refuseFrame == 7 && l.instrument.refuseTimes == 4; }},
        GoodCase{"SilentAtFrame",
                 {"--silent-at-frame", "1"},
                 [](const CommandLine& l) { return l.instrument.silentAtFrame == 1; }},
        GoodCase{"HangUpAtFrame",
                 {"--hang-up-at-frame", "307"},
                 [](const CommandLine& l) { return l.instrument.hangUpAtFrame == 307; }},
        GoodCase{"Noise", {"--noise"}, [](const CommandLine& l) { return l.instrument.noise; }},
        GoodCase{"NoReady", {"--no-ready"}, [](const CommandLine& l) { return l.instrument.noReady; }},
        GoodCase{"Babble", {"--babble"}, [](const CommandLine& l) { return l.instrument.babble; }},
        GoodCase{"ShortReply", {"--short-reply"}, [](const CommandLine& l) { return l.instrument.shortReply; }},
        GoodCase{"LineModel",
                 {"--line-rate", "921600", "--usb-frame-us", "1000"},
                 [](const CommandLine& l) { return l.wire.m_nLineRate == 921600 && l.wire.m_nUsbFrameUs == 1000; }},
        GoodCase{"Link", {"--link", "/tmp/zr614"}, [](const CommandLine& l) { return l.linkPath == "/tmp/zr614"; }},
        GoodCase{"RefusalDelay",
                 {"--refusal-delay", "250"},
                 [](const CommandLine& l) { return l.instrument.refusalDelayMs == 250; }},
        GoodCase{"Timeout", {"--timeout", "30000"}, [](const CommandLine& l) { return l.timeoutMs == 30000; }},
        GoodCase{"Sessions", {"--sessions", "3"}, [](const CommandLine& l) { return l.sessions == 3; }},
        GoodCase{"ReplugBetweenSessions", {"--sessions", "3", "--replug-between-sessions", "2000"},
                 [](const CommandLine& l) { return l.sessions == 3 && l.replugBetweenMs == 2000; }},
        GoodCase{"UsbDevice",
                 {"--usb-redir", "/tmp/zr614.sock", "--serial", "SN 42", "--unplug-at-frame", "150",
                  "--replug-after", "3000"},
                 [](const CommandLine& l) {
                     // The serial number keeps its space because it is a single argument.
                     // --unplug-at-frame fills hangUpAtFrame, the same field that
                     // --hang-up-at-frame sets.
                     return l.usb.redirSocket == "/tmp/zr614.sock" && l.usb.serial == "SN 42" &&
                            l.instrument.hangUpAtFrame == 150 && l.usb.replugAfterMs == 3000;
                 }},
        GoodCase{"UnplugAtOpen",
                 {"--usb-redir", "/tmp/zr614.sock", "--unplug-at-open", "--replug-after", "500"},
                 [](const CommandLine& l) { return l.usb.unplugAtOpen && l.usb.replugAfterMs == 500; }},
        GoodCase{"UsbDeviceDefaults",
                 {"--usb-redir", "/tmp/zr614.sock"},
                 [](const CommandLine& l) { return l.usb.serial == "ZR614SIM0001" && l.usb.replugAfterMs == 0; }},
        GoodCase{"Quiet", {"--quiet"}, [](const CommandLine& l) { return l.quiet; }},
        GoodCase{"Help", {"--help"}, [](const CommandLine& l) { return l.help; }},
        GoodCase{"ShortHelp", {"-h"}, [](const CommandLine& l) { return l.help; }},
        GoodCase{"Version", {"--version"}, [](const CommandLine& l) { return l.version; }}),
    [](const testing::TestParamInfo<GoodCase>& caseInfo) { return caseInfo.param.name; });

struct BadCase {
    const char* name;
    std::vector<const char*> args;
    const char* reason;  // part of the error text
};

class BadCommandLine : public testing::TestWithParam<BadCase> {};

// Both checks are EXPECTs, so a line accepted by mistake still goes on to the second one, which
// prints the error text.
TEST_P(BadCommandLine, IsRefusedWithItsReason)
{
    CommandLine line;
    std::string error;
    EXPECT_FALSE(Parse(GetParam().args, line, error));
    // A substring search leaves the wording around the reason free to change. An empty reason
    // would match any text, so each case needs one that tells its cause from the others.
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// Each case should break one rule only. The serial number cases therefore also pass --usb-redir,
// or they would be refused for its absence; "Z\xc3\xa9" is 3 bytes, well within 1 to 126, so only
// the ASCII rule can refuse it. The long serial number is two adjacent literals that join into one
// argument: a comma between them would make two. Numbers must be digits throughout, so "10ms" and
// "+2" fail, and 99999999999 is beyond 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLine,
    testing::Values(BadCase{"UnknownOption", {"--bogus"}, "unknown option '--bogus'"},
                    BadCase{"MistypedOption", {"--quite"}, "unknown option '--quite': did you mean '--quiet'?"},
                    BadCase{"Positional", {"extra"}, "unknown option 'extra'"},
                    BadCase{"MissingValue", {"--refuse-frame"}, "--refuse-frame needs a value"},
                    BadCase{"MissingText", {"--version-text"}, "--version-text needs a value"},
                    BadCase{"FrameZero", {"--silent-at-frame", "0"}, "from 1 to"},
                    BadCase{"NotANumber", {"--hang-up-at-frame", "x"}, "not 'x'"},
                    BadCase{"TrailingJunk", {"--answer-delay", "10ms"}, "not '10ms'"},
                    BadCase{"Negative", {"--answer-delay", "-1"}, "not '-1'"},
                    BadCase{"Signed", {"--refuse-frame", "+2"}, "not '+2'"},
                    BadCase{"TooLarge", {"--refuse-frame", "99999999999"}, "not '99999999999'"},
                    BadCase{"TimeoutZero", {"--timeout", "0"}, "--timeout needs a whole number"},
                    BadCase{"NoSession", {"--sessions", "0"}, "--sessions needs a whole number"},
                    BadCase{"NoReplugGap", {"--replug-between-sessions", "0"},
                            "--replug-between-sessions needs a whole number"},
                    BadCase{"EmptyLink", {"--link", ""}, "--link needs a path"},
                    BadCase{"LineRateZero", {"--line-rate", "0"}, "--line-rate needs a whole number from 1"},
                    BadCase{"UsbFrameZero", {"--usb-frame-us", "0"}, "--usb-frame-us needs a whole number from 1"},
                    BadCase{"RefuseTimesAlone", {"--refuse-times", "2"}, "--refuse-times needs --refuse-frame"},
                    BadCase{"EmptySocket", {"--usb-redir", ""}, "--usb-redir needs a path"},
                    BadCase{"UnplugWithoutUsb", {"--unplug-at-frame", "150"}, "go with --usb-redir"},
                    BadCase{"SerialWithoutUsb", {"--serial", "A1"}, "go with --usb-redir"},
                    BadCase{"AtCommandsWithoutUsb", {"--at-commands"}, "go with --usb-redir"},
                    BadCase{"EmptySerial", {"--usb-redir", "s", "--serial", ""}, "--serial needs 1 to 126"},
                    BadCase{"SerialNotAscii", {"--usb-redir", "s", "--serial", "Z\xc3\xa9"}, "printable ASCII"},
                    BadCase{"SerialTooLong",
                            {"--usb-redir", "s", "--serial",
                             "0123456789012345678901234567890123456789012345678901234567890123456789"
                             "012345678901234567890123456789012345678901234567890123456789"},
                            "--serial needs 1 to 126"},
                    BadCase{"ReplugZero", {"--usb-redir", "s", "--replug-after", "0"}, "--replug-after needs"}),
    [](const testing::TestParamInfo<BadCase>& caseInfo) { return caseInfo.param.name; });

}  // namespace
}  // namespace zr614
