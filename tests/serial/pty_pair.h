// pty_pair.h: a pseudo-terminal whose master side a test drives as the far end of the line.
#ifndef PELMORA_TESTS_PTY_PAIR_H
#define PELMORA_TESTS_PTY_PAIR_H

#include <chrono>
#include <string>
#include <thread>

class PtyPair {
public:
    PtyPair() = default;
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // Creates the pair; only the master stays open here, the slave is for the port to open.
    bool Create();

    const std::string& SlavePath() const { return m_strSlavePath; }
    int MasterFd() const { return m_nMaster; }

    // Sends bytes to whoever holds the slave.
    bool Send(const std::string& bytes);
    // What the slave side wrote, up to nMax bytes, waiting at most nTimeoutMs for the rest.
    std::string Receive(size_t nMax, int nTimeoutMs);

    // Hangs up the line now, or from another thread after a pause; join the thread.
    void HangUp();
    std::thread HangUpAfter(std::chrono::milliseconds pause);

private:
    int m_nMaster = -1;
    std::string m_strSlavePath;
};

// Milliseconds since `start` on the monotonic clock.
long long MsSince(std::chrono::steady_clock::time_point start);

#endif
