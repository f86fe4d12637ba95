// question_terminal_posix.cpp: the questions on the terminal on Linux and macOS.
#include "question_terminal.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

void WriteAll(int nFd, const std::string& strText)
{
    size_t nDone = 0;
    while (nDone < strText.size()) {
        ssize_t nWritten = write(nFd, strText.data() + nDone, strText.size() - nDone);
        if (nWritten < 0 && errno == EINTR)
            continue;
        // A lost terminal takes nothing more; the question then ends with the end of its input.
        if (nWritten <= 0)
            return;
        nDone += static_cast<size_t>(nWritten);
    }
}

}  // namespace

CQuestionTerminal::CQuestionTerminal()
    : m_nInput(-1), m_nOutput(-1), m_nOwnTerminal(-1), m_bOnStandardOutput(false), m_bPromptOpen(false),
      m_bAsking(false)
{
    bool bInputIsTerminal = isatty(STDIN_FILENO) == 1;
    if (isatty(STDOUT_FILENO) == 1) {
        m_nOutput = STDOUT_FILENO;
        m_bOnStandardOutput = true;
    } else if (isatty(STDERR_FILENO) == 1) {
        m_nOutput = STDERR_FILENO;
    }
    if (!bInputIsTerminal || m_nOutput < 0)
        m_nOwnTerminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    m_nInput = bInputIsTerminal ? STDIN_FILENO : m_nOwnTerminal;
    if (m_nOutput < 0)
        m_nOutput = m_nOwnTerminal;
    if (m_nOutput < 0)
        m_nInput = -1;
}

CQuestionTerminal::~CQuestionTerminal()
{
    if (m_nOwnTerminal >= 0)
        close(m_nOwnTerminal);
}

// A terminal that is not the controlling one stops no reader; tcgetpgrp fails on it.
bool CQuestionTerminal::InForeground() const
{
    const pid_t nForeground = tcgetpgrp(m_nInput);
    return nForeground < 0 || nForeground == getpgrp();
}

void CQuestionTerminal::Show(const std::string& strText)
{
    if (m_bOnStandardOutput)
        std::fflush(stdout);
    WriteAll(m_nOutput, strText);
}

bool CQuestionTerminal::ReadLine(int nWaitMs, std::string* pstrLine, bool* pbClosed)
{
    for (;;) {
        std::string::size_type nEnd = m_strPending.find('\n');
        if (nEnd != std::string::npos) {
            *pstrLine = m_strPending.substr(0, nEnd);
            m_strPending.erase(0, nEnd + 1);
            if (!pstrLine->empty() && pstrLine->back() == '\r')
                pstrLine->pop_back();
            return true;
        }
        // Put in the background while the question is open, the program waits to be in front
        // again: a read now would get the terminal's input stop, or an error taken for its end.
        if (!InForeground()) {
            poll(nullptr, 0, nWaitMs);
            return false;
        }
        struct pollfd input = {m_nInput, POLLIN, 0};
        if (poll(&input, 1, nWaitMs) <= 0)
            return false;
        char achBuffer[256];
        ssize_t nRead = read(m_nInput, achBuffer, sizeof achBuffer);
        if (nRead < 0 && (errno == EINTR || errno == EAGAIN))
            return false;
        if (nRead <= 0) {
            // What was typed before the end of input still counts as the answer.
            if (m_strPending.empty()) {
                *pbClosed = true;
                return true;
            }
            m_strPending += '\n';
            continue;
        }
        m_strPending.append(achBuffer, static_cast<size_t>(nRead));
        // Only whole lines are looked at: wait no longer than asked for the rest of one.
        if (m_strPending.find('\n') == std::string::npos)
            return false;
    }
}

void CQuestionTerminal::DiscardTypedAhead()
{
    m_strPending.clear();
    if (InForeground())
        tcflush(m_nInput, TCIFLUSH);
}
