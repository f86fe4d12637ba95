// version_test.cpp: --version of pelmora-cli and zr614-sim: the program's version, the firmware
// it carries and the SHA-256 of that image.
#include "child_process.h"
#include "firmware_text.h"
#include "sha256.h"
#include "simulator_run.h"

#include <gtest/gtest.h>

namespace {

// The expected second line is rebuilt from the firmware text itself, so a new image needs no
// change here; only the version number is fixed. The text holds two hex digits per byte ("4A"
// becomes 0x4A), and the hash covers the decoded bytes, not the digits. An odd last character is
// left out.
std::string CarriedImageLine()
{
    std::string image;
    for (size_t i = 0; i + 1 < g_nFirmwareTextSize; i += 2)
        image += static_cast<char>(std::stoi(std::string(g_achFirmwareText + i, 2), nullptr, 16));
    return "firmware 3.01, image SHA-256 " + Sha256Hex(image.data(), image.size());
}

TEST(Version, TwoLinesAndExitZero)
{
    struct {
        const char* program;
        const char* firstLine;
    } const cases[] = {
        {UPDATER, "pelmora-cli 1.0"},
        {SIMULATOR, "zr614-sim 1.0"},
    };
    for (const auto& c : cases) {
        ChildProcess child;
        std::string strError;
        ASSERT_TRUE(child.Start({c.program, "--version"}, &strError)) << strError;
        EXPECT_EQ(child.Wait(SIMULATOR_END_LIMIT), 0) << c.program;
        // Comparing the whole raw output makes a third line or a missing final newline fail too.
        EXPECT_EQ(child.RawOutput(), std::string(c.firstLine) + "\n" + CarriedImageLine() + "\n") << c.program;
    }
}

}  // namespace
