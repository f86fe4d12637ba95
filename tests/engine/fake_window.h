// fake_window.h: a front end for the engine's tests that records what the window would show.
#ifndef PELMORA_TEST_FAKE_WINDOW_H
#define PELMORA_TEST_FAKE_WINDOW_H

#include "update_engine.h"
#include "virtual_platform.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

struct ShownMessage {
    std::string text;
    UINT style;
    vplat::Time at;
    int state;       // m_nState while the box was open
    bool portOpen;   // whether the engine still held an open port
};

class FakeWindow : public CUpdateEngine {
public:
    // The port number the up-down control reports.
    DWORD port = 3;
    // Answers to Yes/No questions, in order; IDNO when none is left.
    std::deque<int> answers;
    // Runs while a Yes/No question is open, as the message loop of its box would run ticks.
    std::function<void()> whileAsking;

    std::vector<std::string> statuses;
    std::vector<int> progress;
    std::vector<ShownMessage> messages;
    bool downloadEnabled = true;
    int refreshes = 0;

    // Runs ticks on the virtual clock, 10 ms apart and never made up, until the transfer has
    // ended or nMaxTicks have run. Returns the number of ticks that found a transfer to drive.
    int RunTransfer(int nMaxTicks = 100000);

    // Makes the program carry strText as its image text, with the digest that the image must have
    // to match: a test image passes the check that the carried one passes.
    void CarryImage(const std::string& strText);

    // The engine holds nothing and shows what it shows between updates.
    bool IsIdle() const;
    std::string LastStatus() const { return statuses.empty() ? std::string() : statuses.back(); }
    std::string LastMessage() const { return messages.empty() ? std::string() : messages.back().text; }

    using CUpdateEngine::GetPortName;

protected:
    void ShowStatus(const char* pszText) override { statuses.push_back(pszText); }
    void SetProgressPos(int nPos) override { progress.push_back(nPos); }
    void EnableDownloadButton(BOOL bEnable) override { downloadEnabled = bEnable != FALSE; }
    void RefreshControls() override { ++refreshes; }
    int ShowMessage(const char* pszText, UINT nStyle) override;
    DWORD GetPortNumber() override { return port; }
};

#endif
