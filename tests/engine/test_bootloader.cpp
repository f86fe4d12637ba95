// test_bootloader.cpp: the engine tests' bootloader.
#include "test_bootloader.h"

// Plays the bootloader's side one byte at a time: until the handshake it answers CR and 'B' and
// ignores other bytes, then it collects length-prefixed frames and puts each complete one to
// `answer`, however the host splits its writes.
void TestBootloader::HostWrote(const BYTE* pData, size_t n, vplat::Time at)
{
    ScriptedPeer::HostWrote(pData, n, at);
    for (size_t i = 0; i < n; ++i) {
        char c = static_cast<char>(pData[i]);
        if (!m_bReady) {
            if (c == '\r')
                Send("ZR614 BOOT\r\n", at + 1);
            else if (c == 'B') {
                m_bReady = true;
                Send("B", at + 1);
            }
            continue;
        }
        m_frame += c;
        if (m_frame.size() < 2)
            continue;
        // The length is big-endian and leaves out its own two bytes: 01 00 makes a frame of 258.
        size_t len = (static_cast<BYTE>(m_frame[0]) << 8 | static_cast<BYTE>(m_frame[1])) + 2u;
        if (m_frame.size() < len)
            continue;
        frames.push_back(m_frame);
        m_frame.clear();
        int by = answer(m_nFrame, m_nTry);
        if (by >= 0)
            Send(std::string(1, static_cast<char>(by)), at + answerDelayMs);
        if (by == 0x11) {
            ++m_nFrame;
            m_nTry = 0;
        } else {
            ++m_nTry;
        }
    }
}
