// port_diagnosis_test.cpp: the reason pelmora-cli gives on Linux for an open that failed, by the
// system's error and what the path is when it is looked at.
#include "last_error.h"
#include "port_diagnosis.h"
#include "pty_pair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>

namespace {

const char* const GONE = "/dev/pelmora-no-such-port";
const char* const WENT_AWAY = " went away as it was opened (unplugged).";

struct ReasonCase {
    const char* name;
    int nErrno;          // the open's failure
    const char* pszPath; // nullptr: the slave of a pseudo-terminal, a character device that is there
    const char* pszTail; // the reason after the path
};

// An instrument unplugged as its port opens fails in one of three ways by the moment the kernel
// is at: the driver refuses the open, the tty hangs up under it, or the node is gone by the time
// the check after the open runs. A terminal that is there and no serial device, and a path that
// never was, keep their own reasons.
const ReasonCase REASON_CASES[] = {
    {"DriverRefusedNodeGone", ENODEV, GONE, WENT_AWAY},
    {"DriverRefusedNodeThere", ENODEV, nullptr, WENT_AWAY},
    {"HungUpNodeGone", EIO, GONE, WENT_AWAY},
    {"HungUpNodeThere", EIO, nullptr, WENT_AWAY},
    {"NoTerminalNodeGone", ENOTTY, GONE, WENT_AWAY},
    {"NoTerminalThere", ENOTTY, "/dev/null", " is not a serial device."},
    {"NeverThere", ENOENT, GONE, " does not exist."},
};

void PrintTo(const ReasonCase& c, std::ostream* pOut)
{
    *pOut << c.name;
}

class OpenFailureReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(OpenFailureReasonTest, SaysWhatBecameOfThePort)
{
    const ReasonCase& c = GetParam();
    PtyPair pty;
    ASSERT_TRUE(pty.Create());
    const std::string strPath = c.pszPath ? c.pszPath : pty.SlavePath();
    platform_common::FailWithErrno(c.nErrno);
    EXPECT_EQ(PortWentAwayAsOpened(strPath), c.pszTail == WENT_AWAY);
    platform_common::FailWithErrno(c.nErrno);
    EXPECT_EQ(OpenFailureReason(strPath), strPath + c.pszTail);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFailureReasonTest, ::testing::ValuesIn(REASON_CASES),
                         [](const ::testing::TestParamInfo<ReasonCase>& caseInfo) { return caseInfo.param.name; });

}  // namespace
