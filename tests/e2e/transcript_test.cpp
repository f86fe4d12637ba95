// transcript_test.cpp: pelmora-cli --trace against zr614-sim: a file that takes no transcript, a transcript that would overwrite the log or a port, a log that would be a port, a transcript that fills up, the lines of one update, and the files of several ports.
#include "scratch_directory.h"
#include "simulator_run.h"
#include "transcript_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const SUCCESS = "ZR614 firmware updated to version 3.01";
const char* const DOWNGRADE_QUESTION = "Are you sure you want to down grade to version 3.01?";
const int ALL_FRAMES = 307;

std::string ReadWhole(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class Transcripts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(scratch.Path().empty()); }

    // A simulator whose record of the line goes to scratch/strName.in and .out.
    std::string Instrument(ChildProcess* pSimulator, const std::string& strName, std::vector<std::string> options)
    {
        options.insert(options.end(), {"--record", scratch.Path() + "/" + strName});
        std::string strDevice;
        std::string strError;
        EXPECT_TRUE(StartSimulator(pSimulator, options, &strDevice, &strError)) << strError;
        return strDevice;
    }

    // Every byte of the transcript is one that the simulator received or sent, in order.
    void ExpectSameBytes(const Transcript& transcript, const std::string& strRecord)
    {
        const std::string strReceived = ReadWhole(scratch.Path() + "/" + strRecord + ".in");
        const std::string strSent = ReadWhole(scratch.Path() + "/" + strRecord + ".out");
        EXPECT_FALSE(strReceived.empty());
        EXPECT_EQ(transcript.written.size(), strReceived.size());
        EXPECT_TRUE(transcript.written == strReceived) << "the written bytes are not those the simulator received";
        EXPECT_EQ(transcript.read.size(), strSent.size());
        EXPECT_TRUE(transcript.read == strSent) << "the read bytes are not those the simulator sent";
    }

    ScratchDirectory scratch{"transcripts"};
};

// A transcript that cannot be written is a bad command line, found before any port is opened:
// the port here would fail to open with a message of its own.
TEST_F(Transcripts, FileThatTakesNoTranscriptEndsTheRunBeforeThePort)
{
    // A FIFO that no program reads would hold the run in its open, beyond the reach of a signal.
    const std::string strFifo = scratch.Path() + "/fifo";
    ASSERT_EQ(mkfifo(strFifo.c_str(), 0600), 0);
    for (const std::string& strTrace : {std::string("/dev/full"), std::string("/proc/version"), scratch.Path(),
                                        scratch.Path() + "/no-such-dir/t.txt", strFifo}) {
        SCOPED_TRACE(strTrace);
        ChildProcess updater;
        std::string strError;
        ASSERT_TRUE(updater.Start({UPDATER, "--port", scratch.Path() + "/no-port", "--trace", strTrace}, &strError))
            << strError;
        EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 2);
        EXPECT_EQ(updater.RawOutput(), "");
        std::vector<TimedLine> errors = updater.Errors();
        ASSERT_EQ(errors.size(), 1u) << Joined(errors);
        EXPECT_EQ(errors[0].text.rfind("pelmora-cli: cannot write the transcript " + strTrace + ": ", 0), 0u)
            << errors[0].text;
    }
}

// A transcript that would be the log or a port of the run, and a log that would be a port. In the
// paths "$DIR" stands for a scratch directory, where log.jsonl holds a record and link points to
// it, and "$DEVICE" for the simulator's device, which $DIR/zr links to as well.
struct SCollisionCase {
    const char* pszName;
    std::vector<std::string> arguments;
    const char* pszTranscript;  // the transcript (or log) named in the message, and what it collides with
    const char* pszCollidesWith;
    const char* pszOption = "--trace";
};

const SCollisionCase COLLISION_CASES[] = {
    {"TheLog", {"--port", "$DEVICE", "--log", "$DIR/log.jsonl", "--trace", "$DIR/log.jsonl"}, "$DIR/log.jsonl",
     "the log $DIR/log.jsonl"},
    {"ALinkToTheLog", {"--port", "$DEVICE", "--log", "$DIR/log.jsonl", "--trace", "$DIR/link"}, "$DIR/link",
     "the log $DIR/log.jsonl"},
    {"TheLogThroughTheFolder", {"--port", "$DEVICE", "--log", "$DIR/log.jsonl", "--trace", "$DIR/../$LEAF/log.jsonl"},
     "$DIR/../$LEAF/log.jsonl", "the log $DIR/log.jsonl"},
    {"ThePort", {"--port", "$DEVICE", "--trace", "$DEVICE"}, "$DEVICE", "the port $DEVICE"},
    {"ThePortThroughItsLink", {"--port", "$DIR/zr", "--trace", "$DEVICE"}, "$DEVICE", "the port $DIR/zr"},
    {"APortsOwnTranscriptIsTheLog",
     {"--port", "$DIR/zr", "--port", "$DIR/absent", "--log", "$DIR/t-zr.txt", "--trace", "$DIR/t.txt"},
     "$DIR/t-zr.txt", "the log $DIR/t-zr.txt"},
    {"TheLogIsThePort", {"--port", "$DEVICE", "--log", "$DEVICE"}, "$DEVICE", "the port $DEVICE", "--log"},
    {"TheLogIsThePortThroughItsLink", {"--port", "$DEVICE", "--log", "$DIR/zr"}, "$DIR/zr", "the port $DEVICE", "--log"},
    {"TheLogIsThePortWithATranscript",
     {"--port", "$DIR/zr", "--log", "$DEVICE", "--trace", "$DIR/t.txt"}, "$DEVICE", "the port $DIR/zr", "--log"},
};

void PrintTo(const SCollisionCase& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

class TranscriptCollision : public Transcripts, public ::testing::WithParamInterface<SCollisionCase> {
protected:
    std::string Expanded(std::string strText, const std::string& strDevice) const
    {
        const std::string strLeaf = std::filesystem::path(scratch.Path()).filename().string();
        for (const auto& mark : {std::make_pair(std::string("$DIR"), scratch.Path()),
                                 std::make_pair(std::string("$DEVICE"), strDevice),
                                 std::make_pair(std::string("$LEAF"), strLeaf)}) {
            for (std::string::size_type nAt; (nAt = strText.find(mark.first)) != std::string::npos;)
                strText.replace(nAt, mark.first.size(), mark.second);
        }
        return strText;
    }
};

// Refused as a bad command line before any port is opened: the log keeps its record, and the
// instrument hears nothing.
TEST_P(TranscriptCollision, IsRefusedBeforeAnythingIsWritten)
{
    const std::string strLog = scratch.Path() + "/log.jsonl";
    const std::string strRecord = "{\"earlier\":1}\n";
    std::ofstream(strLog, std::ios::binary) << strRecord;
    std::filesystem::create_symlink(strLog, scratch.Path() + "/link");
    ChildProcess simulator;
    const std::string strDevice = Instrument(&simulator, "line", {"--link", scratch.Path() + "/zr"});
    std::vector<std::string> argv = {UPDATER};
    for (const std::string& strArgument : GetParam().arguments)
        argv.push_back(Expanded(strArgument, strDevice));

    ChildProcess updater;
    std::string strError;
    ASSERT_TRUE(updater.Start(argv, &strError)) << strError;
    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 2);
    const std::string strOption = GetParam().pszOption;
    EXPECT_EQ(Joined(updater.Errors()), "pelmora-cli: the " + std::string(strOption == "--log" ? "log " : "transcript ") +
                                            Expanded(GetParam().pszTranscript, strDevice) + " is the same file as " +
                                            Expanded(GetParam().pszCollidesWith, strDevice) + "; give " + strOption +
                                            " a file of its own\n");
    EXPECT_EQ(updater.RawOutput(), "");
    EXPECT_EQ(ReadWhole(strLog), strRecord);
    EXPECT_FALSE(std::filesystem::exists(scratch.Path() + "/t-absent.txt"));
    EXPECT_FALSE(std::filesystem::exists(scratch.Path() + "/t.txt"));
    simulator.Signal(SIGTERM);
    simulator.Wait(SIMULATOR_END_LIMIT);
    EXPECT_EQ(SimulatorEvents(simulator.Errors()), std::vector<std::string>());
    EXPECT_EQ(ReadWhole(scratch.Path() + "/line.in"), "");
}

INSTANTIATE_TEST_SUITE_P(Files, TranscriptCollision, ::testing::ValuesIn(COLLISION_CASES),
                         [](const ::testing::TestParamInfo<SCollisionCase>& caseInfo) { return caseInfo.param.pszName; });

// The transcript meets the size limit of files halfway: the update goes on to its end, and the
// run warns at its end that the transcript is incomplete.
TEST_F(Transcripts, WriteFailureLaterIsAWarningAtTheEnd)
{
    ChildProcess simulator;
    std::string strDevice = Instrument(&simulator, "line", {"--start-in-bootloader"});
    const std::string strTrace = scratch.Path() + "/t.txt";
    ChildProcess updater;
    std::string strError;
    // 8 blocks of 1024 bytes: the header and the dialogue, then some frames.
    ASSERT_TRUE(updater.Start({"/bin/bash", "-c", "ulimit -f 8; exec \"$@\"", "pelmora-cli", UPDATER, "--port",
                               strDevice, "--trace", strTrace},
                              &strError))
        << strError;
    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 0) << Joined(updater.Errors());
    std::vector<TimedLine> errors = updater.Errors();
    ASSERT_EQ(errors.size(), 1u) << Joined(errors);
    EXPECT_EQ(errors[0].text, "pelmora-cli: warning: the transcript " + strTrace + " is incomplete: File too large");
    EXPECT_LE(std::filesystem::file_size(strTrace), 8u * 1024u);
    simulator.Wait(SIMULATOR_END_LIMIT);
    int nFrames = 0;
    std::string strImage;
    ASSERT_TRUE(ParseReport(simulator.Output(), &nFrames, &strImage));
    EXPECT_EQ(strImage, "intact");
}

// One update with a downgrade question and refusals: who wrote it, one line per frame with its
// tries, each text and answer once, every byte of the line.
TEST_F(Transcripts, OneUpdateFrameByFrame)
{
    ChildProcess simulator;
    std::string strDevice =
        Instrument(&simulator, "line", {"--version-text", "3.10", "--refuse-frame", "10", "--refuse-times", "2"});
    const std::string strTrace = scratch.Path() + "/t.txt";
    ChildProcess updater;
    std::string strError;
    ASSERT_TRUE(updater.Start({UPDATER, "--port", strDevice, "--yes", "--trace", strTrace}, &strError)) << strError;
    ASSERT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 0) << Joined(updater.Output());
    simulator.Wait(SIMULATOR_END_LIMIT);

    Transcript transcript = ReadTranscript(strTrace);
    EXPECT_EQ(transcript.nBadLines, 0u) << "such as:\n" << transcript.firstBadLines;
    EXPECT_TRUE(transcript.bTimesInOrder);
    EXPECT_EQ(transcript.firstLine, "pelmora-cli transcript");
    EXPECT_EQ(transcript.header["program"], "pelmora-cli 1.0");
    EXPECT_TRUE(std::regex_match(transcript.header["image"], std::regex("firmware 3\\.01, SHA-256 [0-9a-f]{64}")))
        << transcript.header["image"];
    EXPECT_TRUE(std::regex_match(transcript.header["started"],
                                 std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] UTC")))
        << transcript.header["started"];
    EXPECT_EQ(transcript.header["command"], std::string(UPDATER) + " --port " + strDevice + " --yes --trace " + strTrace);
    char szHost[256] = "";
    gethostname(szHost, sizeof szHost - 1);
    EXPECT_EQ(transcript.header["host"].rfind(szHost, 0), 0u) << transcript.header["host"];
    EXPECT_EQ(transcript.header["port"], strDevice);
    EXPECT_EQ(transcript.updates, std::vector<std::string>{strDevice});

    ASSERT_EQ(transcript.frames.size(), static_cast<size_t>(ALL_FRAMES + 2));
    for (size_t i = 0; i < transcript.frames.size(); ++i) {
        const TranscriptFrame& frame = transcript.frames[i];
        int nNumber = static_cast<int>(i < 9 ? i + 1 : i < 12 ? 10 : i - 1);
        EXPECT_EQ(frame.number, nNumber) << i;
        EXPECT_EQ(frame.attempt, i >= 9 && i < 12 ? static_cast<int>(i) - 8 : 1) << i;
        EXPECT_EQ(frame.answer == 0x11, !(i == 9 || i == 10)) << i;
        // Frames alternate between 274 and 18 bytes, each with its 2-byte length.
        EXPECT_TRUE(frame.bytes == 276 || frame.bytes == 20 || frame.number == ALL_FRAMES) << frame.bytes;
    }
    EXPECT_EQ(transcript.questions.size(), 1u);
    EXPECT_NE(transcript.questions.front().find(DOWNGRADE_QUESTION), std::string::npos);
    EXPECT_EQ(transcript.answers, std::vector<std::string>{"[y/n] y (--yes)"});
    EXPECT_EQ(transcript.messages, std::vector<std::string>{SUCCESS});
    ExpectSameBytes(transcript, "line");
    // A line per frame, and a few for the dialogue: some 400 in all, not one per byte.
    EXPECT_LT(transcript.nLines, 400u);
}

// Ports whose names end alike each get a file; a name that reaches a file already taken, here by a
// hard link made before the run, is passed over for the next.
TEST_F(Transcripts, SeveralPortsNeverShareAFile)
{
    std::filesystem::create_directories(scratch.Path() + "/a");
    std::filesystem::create_directories(scratch.Path() + "/b");
    ChildProcess first;
    ChildProcess second;
    Instrument(&first, "first", {"--start-in-bootloader", "--link", scratch.Path() + "/a/zr"});
    Instrument(&second, "second", {"--start-in-bootloader", "--link", scratch.Path() + "/b/zr"});
    const std::string strStem = scratch.Path() + "/t-zr";
    std::ofstream(strStem + ".txt") << "old\n";
    std::filesystem::create_hard_link(strStem + ".txt", strStem + "-2.txt");

    ChildProcess updater;
    std::string strError;
    ASSERT_TRUE(updater.Start({UPDATER, "--port", scratch.Path() + "/a/zr", "--port", scratch.Path() + "/b/zr",
                               "--trace", scratch.Path() + "/t.txt"},
                              &strError))
        << strError;
    ASSERT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 0) << Joined(updater.Output()) << Joined(updater.Errors());
    first.Wait(SIMULATOR_END_LIMIT);
    second.Wait(SIMULATOR_END_LIMIT);

    Transcript firstTranscript = ReadTranscript(strStem + ".txt");
    EXPECT_EQ(firstTranscript.updates, std::vector<std::string>{scratch.Path() + "/a/zr"});
    ExpectSameBytes(firstTranscript, "first");
    EXPECT_TRUE(std::filesystem::equivalent(strStem + ".txt", strStem + "-2.txt"));
    Transcript secondTranscript = ReadTranscript(strStem + "-3.txt");
    EXPECT_EQ(secondTranscript.updates, std::vector<std::string>{scratch.Path() + "/b/zr"});
    ExpectSameBytes(secondTranscript, "second");
}

}  // namespace
