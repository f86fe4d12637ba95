// next_step_test.cpp: after a failure that left the instrument in its bootloader, the last line and the record say so and what to do; an instrument unplugged during the transfer is told as unplugged.
#include "json_lines.h"
#include "scratch_directory.h"
#include "simulator_run.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

const char* const RUN_AGAIN = "The ZR614 waits in its bootloader: run the update again to finish it.";
const char* const UNPLUGGED =
    "The ZR614 was unplugged during the update and waits in its bootloader: plug it in again and run the update "
    "again to finish it.";

struct SNextStepCase {
    const char* pszName;
    std::vector<std::string> simulator;
    const char* pszLastLine;
    const char* pszNextStep;  // in the record; nullptr: no standing recorded, it runs as before
    const char* pszUnplugged;
};

void PrintTo(const SNextStepCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

// The simulator ends with a hang-up (one session): its device goes, as a cable pulled at frame
// 150. One that refuses a frame, or goes silent, stays: it waits in its bootloader. A failure in
// the application leaves it as it was: the engine's text ends the run.
const SNextStepCase NEXT_STEP_CASES[] = {
    {"UnpluggedDuringTheTransfer", {"--hang-up-at-frame", "150"}, UNPLUGGED, UNPLUGGED, "true"},
    {"FrameRefusedInTheBootloader",
     {"--start-in-bootloader", "--refuse-frame", "10", "--refuse-times", "4", "--timeout", "60000"},
     RUN_AGAIN, RUN_AGAIN, "false"},
    {"SilentInTheBootloader", {"--silent-at-frame", "150", "--timeout", "60000"}, RUN_AGAIN, RUN_AGAIN, "false"},
    {"NoAnswerFromTheApplication", {"--short-reply", "--timeout", "60000"},
     "ZR614 did not respond. Make sure unit is turned on", nullptr, nullptr},
};

class NextStep : public ::testing::TestWithParam<SNextStepCase> {};

TEST_P(NextStep, LastLineAndRecordTellWhereTheInstrumentWaits)
{
    const SNextStepCase& c = GetParam();
    ScratchDirectory scratch("next-step");
    ASSERT_FALSE(scratch.Path().empty());
    ChildProcess simulator;
    std::string strDevice;
    std::string strError;
    ASSERT_TRUE(StartSimulator(&simulator, c.simulator, &strDevice, &strError)) << strError;
    const std::string strLog = scratch.Path() + "/log.jsonl";
    ChildProcess updater;
    ASSERT_TRUE(updater.Start({UPDATER, "--port", strDevice, "--yes", "--log", strLog}, &strError)) << strError;
    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 1);

    std::vector<TimedLine> lines = updater.Output();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, c.pszLastLine) << updater.RawOutput();
    std::vector<Fields> records = ReadJsonLines(strLog);
    ASSERT_EQ(records.size(), 1u);
    const Fields& record = records[0];
    EXPECT_EQ(record.at("result"), "failed");
    EXPECT_EQ(record.at("message").find("The ZR614"), std::string::npos) << "the engine's text stays as it is";
    if (!c.pszNextStep) {
        EXPECT_EQ(record.count("left_in_bootloader") + record.count("next_step"), 0u);
        return;
    }
    EXPECT_EQ(record.at("left_in_bootloader"), "true");
    EXPECT_EQ(record.at("unplugged"), c.pszUnplugged);
    EXPECT_EQ(record.at("next_step"), c.pszNextStep);
}

INSTANTIATE_TEST_SUITE_P(Cases, NextStep, ::testing::ValuesIn(NEXT_STEP_CASES),
                         [](const ::testing::TestParamInfo<SNextStepCase>& caseInfo) { return caseInfo.param.pszName; });

}  // namespace
