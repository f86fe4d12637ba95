// port_diagnosis_test.cpp: the reason pelmora-cli gives on Linux for an open that failed, by the
// system's error and what the path is when it is looked at.
#include "last_error.h"
#include "port_diagnosis.h"
#include "pty_pair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unistd.h>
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

// After a failed update: the port's device gone (the master closed, so the node goes), another
// device behind the same link (an instrument plugged into the socket meanwhile), the same one
// still there, and a port that named no device to begin with, which tells nothing.
TEST(PortWentAway, TellsADeviceGoneFromOneStillThere)
{
    PtyPair first;
    PtyPair second;
    ASSERT_TRUE(first.Create() && second.Create());
    const std::string strLink = "/tmp/pelmora-went-away-" + std::to_string(getpid());
    ASSERT_EQ(symlink(first.SlavePath().c_str(), strLink.c_str()), 0);
    const std::string strBefore = DeviceIdentity(strLink);
    ASSERT_FALSE(strBefore.empty());
    EXPECT_FALSE(PortWentAway(strLink, strBefore)) << "still there";
    EXPECT_FALSE(PortWentAway(GONE, DeviceIdentity(GONE))) << "no device known before";

    unlink(strLink.c_str());
    ASSERT_EQ(symlink(second.SlavePath().c_str(), strLink.c_str()), 0);
    EXPECT_TRUE(PortWentAway(strLink, strBefore)) << "another device under the name";

    const std::string strFirstBefore = DeviceIdentity(first.SlavePath());
    first.HangUp();
    EXPECT_TRUE(PortWentAway(first.SlavePath(), strFirstBefore)) << "the node gone with its device";
    unlink(strLink.c_str());
}

}  // namespace
