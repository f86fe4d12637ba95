// command_line_test.cpp: the options of pelmora-cli.
#include "command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool Parse(const std::vector<const char*>& args, SCommandLine* pLine, std::string* pstrError)
{
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), pLine, pstrError);
}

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
        EXPECT_EQ(line.bPortGiven, c.port != nullptr);
        EXPECT_EQ(line.strPort, c.port ? c.port : "");
        EXPECT_EQ(line.answers, c.answers);
        EXPECT_EQ(line.bQuiet, c.bQuiet);
    }
}

TEST(CliCommandLine, RefusesWhatItCannotRun)
{
    const std::vector<const char*> cases[] = {
        {"--port"},
        {"--port="},
        {"--port", ""},
        {"--port", "a", "--port", "b"},
        {"--yes", "--no"},
        {"--help", "--yes", "--no"},  // a contradiction is refused even when only help is asked for
        {"--force"},
        {"/dev/ttyACM0"},
        {"--portable"},
    };
    for (const auto& args : cases) {
        SCommandLine line;
        std::string strError;
        EXPECT_FALSE(Parse(args, &line, &strError)) << args.size() << " arguments, first " << args[0];
        EXPECT_FALSE(strError.empty());
    }
}

}  // namespace
