// simulator_run.h: zr614-sim and pelmora-cli as the end-to-end tests run them, and what the simulator reports.
#ifndef PELMORA_E2E_SIMULATOR_RUN_H
#define PELMORA_E2E_SIMULATOR_RUN_H

#include "child_process.h"

#include <chrono>
#include <string>
#include <vector>

extern const char* const SIMULATOR;
extern const char* const UPDATER;

// Far beyond any run; only a hung program meets them.
const std::chrono::milliseconds SIMULATOR_START_LIMIT(10000);
const std::chrono::milliseconds UPDATER_RUN_LIMIT(90000);
const std::chrono::milliseconds SIMULATOR_END_LIMIT(20000);

// Starts the simulator with its options and gives the device that it offers.
bool StartSimulator(ChildProcess* pSimulator, const std::vector<std::string>& options, std::string* pDevice,
                    std::string* pError);

// The report line of the simulator: accepted frames and its verdict on the image.
bool ParseReport(const std::vector<TimedLine>& lines, int* pFrames, std::string* pImage);

// The events of the simulator's log, without their times.
std::vector<std::string> SimulatorEvents(const std::vector<TimedLine>& lines);

// The lines as one text, for the messages of failed checks.
std::string Joined(const std::vector<TimedLine>& lines);

#endif
