// hostile_text_test.cpp: texts from the instrument and its USB strings through every output: JSON keeps them readable and valid, and lines for a person (the screen, the transcript) show every control as an escape.
#include "json_text.h"
#include "line_trace.h"
#include "shown_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

struct SHostileCase {
    const char* pszName;
    std::string strBytes;
    std::string strJson;   // quotes included
    std::string strShown;  // as a person's line shows it
};

const SHostileCase HOSTILE_CASES[] = {
    {"Plain", "ZR614 VER 3.00 \xc2\xb5m", "\"ZR614 VER 3.00 \xc2\xb5m\"", "ZR614 VER 3.00 \xc2\xb5m"},
    {"WindowTitleAndClearScreen", "ZR614\x1b]0;owned\x07\x1b[2J", "\"ZR614\\u001b]0;owned\\u0007\\u001b[2J\"",
     "ZR614\\e]0;owned\\x07\\e[2J"},
    {"C1ControlsAsUtf8", "a\xc2\x9b" "2J\xc2\x80\xc2\x9f", "\"a\\u009b2J\\u0080\\u009f\"", "a\\x9b2J\\x80\\x9f"},
    {"C1ControlsAsBareBytes", "a\x9b" "2J\x80\x9f", "\"a\\u009b2J\\u0080\\u009f\"", "a\\x9b2J\\x80\\x9f"},
    {"LastCharacterBeforeC1AndFirstAfter", "\x7f\xc2\xa0", "\"\\u007f\xc2\xa0\"", "\\x7f\xc2\xa0"},
    {"DirectionOverrides", "3.00\xe2\x80\xae" "10.3\xe2\x80\xac\xe2\x80\xaa",
     "\"3.00\\u202e10.3\\u202c\\u202a\"", "3.00\\u202e10.3\\u202c\\u202a"},
    {"DirectionIsolatesAndMarks", "\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8f\xd8\x9c",
     "\"\\u2066x\\u2069\\u200f\\u061c\"", "\\u2066x\\u2069\\u200f\\u061c"},
    {"NeighboursOfTheOverridesStay", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xaa", "\"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xaa\"",
     "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xaa"},
    {"LineEndsAndTab", "a\r\nb\tc", "\"a\\r\\nb\\tc\"", "a\\r\\nb\\tc"},
    {"NotUtf8", "\xff\xe2\x82", "\"\\u00ff\\u00e2\\u0082\"", "\\xff\\xe2\\x82"},
};

void PrintTo(const SHostileCase& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

class HostileText : public testing::TestWithParam<SHostileCase> {};

TEST_P(HostileText, IsEscapedInJson)
{
    EXPECT_EQ(JsonString(GetParam().strBytes), GetParam().strJson);
}

TEST_P(HostileText, ShowsAsEscapesToAPerson)
{
    EXPECT_EQ(ShownText(GetParam().strBytes), GetParam().strShown);
}

// The transcript's texts and its port are lines for a person as well.
TEST_P(HostileText, ShowsAsEscapesInTheTranscript)
{
    char szPath[] = "/tmp/pelmora-hostile-XXXXXX";
    int nFd = mkstemp(szPath);
    ASSERT_GE(nFd, 0);
    close(nFd);
    {
        CLineTrace trace;
        STraceHeader header;
        header.strPort = GetParam().strBytes;
        ASSERT_TRUE(trace.Open(szPath, header));
        trace.Begin(GetParam().strBytes);
        trace.Note("status", GetParam().strBytes.c_str());
    }
    std::ifstream file(szPath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::remove(szPath);
    const std::string strTranscript = text.str();
    const std::string strShown = GetParam().strShown;
    EXPECT_NE(strTranscript.find("port     " + strShown + "\n"), std::string::npos) << strTranscript;
    EXPECT_NE(strTranscript.find("update on " + strShown + "\n"), std::string::npos) << strTranscript;
    // A text's own line ends still break it into lines, each escaped.
    std::string strNote = GetParam().strBytes.find("\r\n") == std::string::npos ? strShown : "a\n" + std::string(22, ' ') + "b\\tc";
    EXPECT_NE(strTranscript.find("status   " + strNote + "\n"), std::string::npos) << strTranscript;
}

INSTANTIATE_TEST_SUITE_P(Texts, HostileText, testing::ValuesIn(HOSTILE_CASES),
                         [](const testing::TestParamInfo<SHostileCase>& caseInfo) { return caseInfo.param.pszName; });

}  // namespace
