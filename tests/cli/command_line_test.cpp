// command_line_test.cpp: the options of pelmora-cli.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks ParseCommandLine through tables: each row is a set of arguments with the fields or the
// error text it must give. Parse turns a row into a count and an array; the rows hold no program
// name, so an empty row means that no option was given. Every loop makes a fresh SCommandLine and
// error string, so no row sees what an earlier one left. The accepting tests stop at the first row
// refused, because its fields would mean nothing, while the refusing ones go on through their
// tables.
bool Parse(const std::vector<const char*>& args, SCommandLine* pLine, std::string* pstrError)
{
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), pLine, pstrError);
}

// The empty row fixes the defaults. Help wins over version and version over list, whatever their
// order. An option that takes a value takes the next argument as it stands, so "--port --yes"
// names a port and leaves the answers at Ask.
TEST(CliCommandLine, ReadsTheOptions)
{
    struct {
        std::vector<const char*> args;
        Action action;
        const char* port;  // nullptr: none given
        Answers answers;
        bool bQuiet;
    } const cases[] = {
        {{}, Action::Update, nullptr, Answers::Ask, false},
        {{"--port", "/dev/ttyACM0", "--yes"}, Action::Update, "/dev/ttyACM0", Answers::Yes, false},
        {{"--no", "--port=COM7", "--quiet"}, Action::Update, "COM7", Answers::No, true},
        {{"--port", "--yes"}, Action::Update, "--yes", Answers::Ask, false},  // a port may look like anything
        {{"--list", "--port", "3"}, Action::List, "3", Answers::Ask, false},
        {{"--list", "--version"}, Action::Version, nullptr, Answers::Ask, false},
        {{"--version", "--help", "--list"}, Action::Help, nullptr, Answers::Ask, false},
        {{"-h"}, Action::Help, nullptr, Answers::Ask, false},
    };
    for (const auto& c : cases) {
        SCommandLine line;
        std::string strError;
        ASSERT_TRUE(Parse(c.args, &line, &strError)) << strError;
        EXPECT_EQ(line.action, c.action);
        // Ports are a list even when only one is given; no port means an empty list, not one empty
        // name.
        EXPECT_EQ(line.ports, c.port ? std::vector<std::string>{c.port} : std::vector<std::string>{});
        EXPECT_EQ(line.answers, c.answers);
        EXPECT_EQ(line.bQuiet, c.bQuiet);
    }
}

TEST(CliCommandLine, ReadsTheFleetOptions)
{
    struct {
        std::vector<const char*> args;
        std::vector<std::string> ports;
        bool bAll;
        bool bWait;
        int nCount;
        const char* trace;
    } const cases[] = {
        {{"--port", "a", "--port=b", "--port", "c"}, {"a", "b", "c"}, false, false, 0, ""},
        {{"--all", "--trace", "t.log"}, {}, true, false, 0, "t.log"},
        {{"--wait"}, {}, false, true, 0, ""},
        {{"--count=12", "--wait", "--trace=x"}, {}, false, true, 12, "x"},
        {{"--wait", "--port", "/dev/serial/by-path/hub-1", "--port=b"}, {"/dev/serial/by-path/hub-1", "b"}, false, true, 0, ""},
        {{"--port", "a", "--trace", "--port"}, {"a"}, false, false, 0, "--port"},
    };
    for (const auto& c : cases) {
        SCommandLine line;
        std::string strError;
        ASSERT_TRUE(Parse(c.args, &line, &strError)) << strError;
        EXPECT_EQ(line.ports, c.ports);
        EXPECT_EQ(line.bAll, c.bAll);
        EXPECT_EQ(line.bWait, c.bWait);
        EXPECT_EQ(line.nCount, c.nCount);
        EXPECT_EQ(line.strTrace, c.trace);
    }
}

// A bare --confirm gives Reported, and only "=required" gives Required.
TEST(CliCommandLine, ReadsWhetherTheVersionIsConfirmed)
{
    const struct {
        std::vector<const char*> args;
        Confirm confirm;
    } cases[] = {
        {{}, Confirm::Off},
        {{"--confirm"}, Confirm::Reported},
        {{"--confirm=required", "--yes"}, Confirm::Required},
        {{"--wait", "--confirm"}, Confirm::Reported},
    };
    for (const auto& c : cases) {
        SCommandLine line;
        std::string strError;
        ASSERT_TRUE(Parse(c.args, &line, &strError)) << strError;
        EXPECT_EQ(line.confirm, c.confirm);
    }
}

TEST(CliCommandLine, RefusesWhatItCannotRun)
{
    const std::vector<const char*> cases[] = {
        {"--port"},
        {"--port="},
        {"--port", ""},
        {"--port", "a", "--port", "a"},
        {"--all", "--port", "a"},
        {"--wait", "--all"},
        {"--wait", "--all", "--port", "a"},
        {"--count", "2"},
        {"--wait", "--count"},
        {"--wait", "--count", "0"},
        {"--wait", "--count", "-1"},
        {"--wait", "--count", "2x"},
        {"--wait", "--count", "99999999999999999999"},
        {"--trace"},
        {"--trace="},
        {"--trace", "a.txt", "--trace=b.txt"},
        {"--yes", "--no"},
        {"--help", "--yes", "--no"},  // a contradiction is refused even when only help is asked for
        {"--force"},
        {"/dev/ttyACM0"},
        {"--portable"},
        {"--confirm=yes"},
        {"--confirm="},
        {"--confirmed"},
    };
    for (const auto& args : cases) {
        SCommandLine line;
        std::string strError;
        EXPECT_FALSE(Parse(args, &line, &strError)) << args.size() << " arguments, first " << args[0];
        EXPECT_FALSE(strError.empty());
    }
}

// A mistyped option is met with the nearest one; an option far from every one with none.
TEST(CliCommandLine, UnknownOptionSuggestsTheNearest)
{
    // The message repeats the argument whole, with any "=value", but the suggestion comes from the
    // name alone. --prot is two swapped letters from --port; --portable has four letters too many
    // and gets no suggestion.
    const struct {
        const char* arg;
        const char* error;
    } cases[] = {
        {"--prot", "unknown option --prot: did you mean --port?"},
        {"--prot=/dev/ttyACM0", "unknown option --prot=/dev/ttyACM0: did you mean --port?"},
        {"--jsno", "unknown option --jsno: did you mean --json?"},
        {"--quite", "unknown option --quite: did you mean --quiet?"},
        {"--verison", "unknown option --verison: did you mean --version?"},
        {"-wait", "unknown option -wait: did you mean --wait?"},
        {"--force", "unknown option --force"},
        {"--portable", "unknown option --portable"},
    };
    for (const auto& c : cases) {
        SCommandLine line;
        std::string strError;
        EXPECT_FALSE(Parse({c.arg}, &line, &strError));
        EXPECT_EQ(strError, c.error);
    }
}

}  // namespace
