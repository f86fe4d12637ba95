// pty_pair.cpp: the pseudo-terminal pair of the serial tests.
#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

// Holds the master of a pseudo-terminal and plays the far end of a serial line: it sends, collects
// and hangs up. Create must succeed first. A descriptor of -1 means none is held, as before Create
// and after either kind of hang-up.
PtyPair::~PtyPair()
{
    if (m_nMaster >= 0)
        close(m_nMaster);
}

bool PtyPair::Create()
{
    int nSlave = -1;
    if (openpty(&m_nMaster, &nSlave, nullptr, nullptr, nullptr) != 0)
        return false;
    const char* pszName = ttyname(nSlave);
    if (pszName != nullptr)
        m_strSlavePath = pszName;
    close(nSlave);
    // Non-blocking, so Send on a full line returns false instead of hanging the test.
    return pszName != nullptr && fcntl(m_nMaster, F_SETFL, O_NONBLOCK) == 0;
}

bool PtyPair::Send(const std::string& bytes)
{
    return write(m_nMaster, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::string PtyPair::Receive(size_t nMax, int nTimeoutMs)
{
    std::string received;
    auto start = std::chrono::steady_clock::now();
    while (received.size() < nMax && MsSince(start) < nTimeoutMs) {
        pollfd pfd = {m_nMaster, POLLIN, 0};
        // Short waits of 20 ms let the loop look at its deadline again.
        if (poll(&pfd, 1, 20) <= 0)
            continue;
        char achChunk[4096];
        // For nMax 5000 the reads ask for at most 4096, then 904 after a full chunk.
        size_t nWanted = nMax - received.size() < sizeof achChunk ? nMax - received.size() : sizeof achChunk;
        ssize_t nRead = read(m_nMaster, achChunk, nWanted);
        if (nRead > 0)
            received.append(achChunk, static_cast<size_t>(nRead));
    }
    return received;
}

void PtyPair::HangUp()
{
    close(m_nMaster);
    m_nMaster = -1;
}

std::thread PtyPair::HangUpAfter(std::chrono::milliseconds pause)
{
    int nMaster = m_nMaster;
    // The thread now owns the descriptor; clearing the member keeps the destructor from closing it
    // twice.
    m_nMaster = -1;
    return std::thread([nMaster, pause] {
        std::this_thread::sleep_for(pause);
        close(nMaster);
    });
}

long long MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}
