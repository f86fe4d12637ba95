// side_by_side_test.cpp: engines on several threads at once, each ending its update as it would alone.
#include "fake_window.h"
#include "test_bootloader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// What one update showed and sent, down to its virtual times.
struct UpdateRecord {
    std::vector<std::string> statuses;
    std::vector<std::string> messages;
    std::vector<int> progress;
    size_t nFramesReceived = 0;
    std::string strWritten;
    vplat::Time endedAt = 0;
    bool bIdle = false;

    bool operator==(const UpdateRecord& other) const
    {
        return statuses == other.statuses && messages == other.messages && progress == other.progress &&
               nFramesReceived == other.nFramesReceived && strWritten == other.strWritten &&
               endedAt == other.endedAt && bIdle == other.bIdle;
    }
};

struct Scenario {
    const char* name;
    int (*answer)(int nFrame, int nTry);
};

const Scenario SCENARIOS[] = {
    {"every frame accepted", [](int, int) { return 0x11; }},
    {"frame 5 refused four times", [](int nFrame, int nTry) { return nFrame == 5 && nTry < 4 ? 0x13 : 0x11; }},
    {"silent from frame 40", [](int nFrame, int) { return nFrame >= 40 ? -1 : 0x11; }},
    {"frame 2 accepted on its third try", [](int nFrame, int nTry) { return nFrame == 2 && nTry < 2 ? 0x13 : 0x11; }},
};

// One update in this thread's virtual world, from the press of Download to its end.
UpdateRecord RunUpdate(const Scenario& scenario)
{
    vplat::Reset();
    TestBootloader bootloader;
    bootloader.answer = scenario.answer;
    vplat::Attach("COM3", &bootloader);
    // The engine holds the half-megabyte image buffer: not for a thread's stack.
    auto window = std::make_unique<FakeWindow>();
    window->OnDownload();
    window->RunTransfer();

    UpdateRecord record;
    record.statuses = window->statuses;
    for (const ShownMessage& message : window->messages)
        record.messages.push_back(message.text);
    record.progress = window->progress;
    record.nFramesReceived = bootloader.frames.size();
    record.strWritten = bootloader.Written();
    record.endedAt = vplat::Now();
    record.bIdle = window->IsIdle();
    return record;
}

TEST(SideBySide, EnginesOnTheirOwnThreadsShareNothing)
{
    std::vector<UpdateRecord> alone;
    for (const Scenario& scenario : SCENARIOS)
        alone.push_back(RunUpdate(scenario));
    ASSERT_EQ(alone[0].messages, std::vector<std::string>{"ZR614 firmware updated to version 3.01"});

    // Each thread runs its scenario a few times over, so that the updates overlap at every stage.
    const int ROUNDS = 3;
    std::vector<std::vector<UpdateRecord>> together(std::size(SCENARIOS));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(SCENARIOS); ++i) {
        threads.emplace_back([i, &together]() {
            for (int nRound = 0; nRound < ROUNDS; ++nRound)
                together[i].push_back(RunUpdate(SCENARIOS[i]));
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (size_t i = 0; i < std::size(SCENARIOS); ++i) {
        for (const UpdateRecord& record : together[i]) {
            EXPECT_TRUE(record == alone[i]) << SCENARIOS[i].name << ": the update ended otherwise beside the others";
            EXPECT_TRUE(record.bIdle) << SCENARIOS[i].name;
        }
    }
}

}  // namespace
