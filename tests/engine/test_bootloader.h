// test_bootloader.h: a minimal bootloader for the engine's tests, with answers chosen per frame.
#ifndef PELMORA_TEST_BOOTLOADER_H
#define PELMORA_TEST_BOOTLOADER_H

#include "virtual_platform.h"

#include <functional>
#include <string>
#include <vector>

// Answers the wake-up with "ZR614 BOOT", the handshake 'B' with the ready byte, and then each frame
// with the byte that `answer` chooses for it (-1: no answer at all).
class TestBootloader : public vplat::ScriptedPeer {
public:
    std::function<int(int nFrame, int nTry)> answer = [](int, int) { return 0x11; };
    vplat::Time answerDelayMs = 1;

    // Every frame received, in order, repeats included.
    std::vector<std::string> frames;

    void HostWrote(const BYTE* pData, size_t n, vplat::Time at) override;

private:
    bool m_bReady = false;
    std::string m_frame;
    int m_nFrame = 0;
    int m_nTry = 0;
};

#endif
