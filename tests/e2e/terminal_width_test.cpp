// terminal_width_test.cpp: pelmora-cli's lines redrawn in place fit the terminal window (tmux), also after it changes its size.
#include "scratch_directory.h"
#include "simulator_run.h"
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

using std::chrono::milliseconds;

const char* const SUCCESS = "ZR614 firmware updated to version 3.01";
const milliseconds SCREEN_LIMIT(30000);
// Late answers stretch the transfer to some 7 s, long enough to change the window's size under it.
const std::vector<std::string> SLOW_INSTRUMENT = {"--start-in-bootloader", "--answer-delay", "10"};
const char* const BY_ID_NAMES[] = {"usb-Maker_ZR614_USB_UART_0123456789AB-if00",
                                   "usb-Maker_ZR614_USB_UART_0123456789AB-if02"};

class TerminalWidth : public ::testing::Test {
protected:
    void StartIn(int nColumns, size_t nPorts)
    {
        ASSERT_FALSE(scratch.Path().empty());
        std::string strError;
        if (!terminal.Start(nColumns, 30, &strError))
            GTEST_SKIP() << strError;
        std::string strCommand = UPDATER;
        std::filesystem::create_directories(scratch.Path() + "/serial/by-id");
        for (size_t i = 0; i < nPorts; ++i) {
            simulators.push_back(std::make_unique<ChildProcess>());
            std::string strLink = scratch.Path() + "/serial/by-id/" + BY_ID_NAMES[i];
            std::vector<std::string> options = SLOW_INSTRUMENT;
            options.insert(options.end(), {"--link", strLink});
            std::string strDevice;
            ASSERT_TRUE(StartSimulator(simulators.back().get(), options, &strDevice, &strError)) << strError;
            strCommand += " --port " + strLink;
        }
        terminal.Run(strCommand + "; echo \"exit $?\"");
    }

    // The lines of the screen that contain strText.
    std::vector<std::string> LinesWith(const std::string& strText) const
    {
        std::vector<std::string> lines;
        for (const std::string& strLine : terminal.Screen()) {
            if (strLine.find(strText) != std::string::npos)
                lines.push_back(strLine);
        }
        return lines;
    }

    // The progress lines fit in nColumns - 1 characters: none wrapped, each redrawn in place.
    void ExpectProgressFits(size_t nColumns, size_t nPorts)
    {
        auto giveUp = Clock::now() + SCREEN_LIMIT;
        while (LinesWith("%").size() < nPorts && Clock::now() < giveUp)
            std::this_thread::sleep_for(milliseconds(20));
        SCOPED_TRACE(terminal.ScreenText());
        std::vector<std::string> bars = LinesWith("%");
        EXPECT_EQ(bars.size(), nPorts) << "one line per port, redrawn in place";
        for (const std::string& strBar : bars)
            EXPECT_LT(strBar.size(), nColumns) << strBar;
    }

    ScratchDirectory scratch{"width"};
    TmuxSession terminal;
    std::vector<std::unique_ptr<ChildProcess>> simulators;
};

// Two ports named by their long by-id paths in 80 columns: the names give up their middle, the
// bars their width; after the window narrows to 60 the lines follow it.
TEST_F(TerminalWidth, TwoLongPortNamesFitAndFollowTheWindow)
{
    StartIn(80, 2);
    ExpectProgressFits(80, 2);
    EXPECT_EQ(LinesWith("...").size(), 2u) << terminal.ScreenText();

    terminal.Resize(60, 30);
    ASSERT_TRUE(terminal.WaitForText("exit 0", UPDATER_RUN_LIMIT)) << terminal.ScreenText();
    SCOPED_TRACE(terminal.ScreenText());
    // The block's last drawing: each port's message beside its shortened name.
    std::vector<std::string> ends = LinesWith("...");
    ASSERT_GE(ends.size(), 2u);
    for (const std::string& strLine : ends) {
        if (strLine.find("[") == std::string::npos) {
            EXPECT_LT(strLine.size(), 60u) << strLine;
        }
    }
    EXPECT_EQ(std::count_if(ends.begin(), ends.end(),
                            [](const std::string& strLine) { return strLine.find("ZR614 firmware") != std::string::npos; }),
              2);
}

TEST_F(TerminalWidth, OnePortIn40Columns)
{
    StartIn(40, 1);
    ExpectProgressFits(40, 1);
    ASSERT_TRUE(terminal.WaitForText("exit 0", UPDATER_RUN_LIMIT)) << terminal.ScreenText();
    EXPECT_EQ(LinesWith(SUCCESS).size(), 1u) << terminal.ScreenText();
}

}  // namespace
