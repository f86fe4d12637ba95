// tmux_session.cpp: a tmux server and its one window, through the tmux command.
#include "tmux_session.h"

#include <cstdio>
#include <sstream>
#include <thread>
#include <unistd.h>

// Every operation becomes a tmux command line that names the session's socket and runs through
// popen, so the socket name is the one piece of state that the methods share. Start sets it and
// must come before the others; an empty name means that there is no server to end. The waiting
// methods poll the screen by capturing it afresh on each pass.
const char* const TmuxSession::PROMPT = "PROMPT>";

namespace {

const std::chrono::milliseconds SCREEN_POLL(50);

// strText in single quotes for the shell.
std::string Quoted(const std::string& strText)
{
    // Inside single quotes the shell takes all but the quote itself literally, so a quote closes
    // the string, adds an escaped one and reopens it: it's becomes 'it'\''s'.
    std::string strQuoted = "'";
    for (char c : strText)
        strQuoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return strQuoted + "'";
}

// *pnStatus is -1 when the pipe cannot be opened, else the wait status from pclose, which is 0
// only for a command that exited with 0.
std::string Output(const std::string& strCommand, int* pnStatus)
{
    std::string strOutput;
    FILE* pPipe = popen(strCommand.c_str(), "r");
    if (!pPipe) {
        *pnStatus = -1;
        return strOutput;
    }
    char achBuffer[4096];
    size_t nRead = 0;
    while ((nRead = fread(achBuffer, 1, sizeof achBuffer, pPipe)) > 0)
        strOutput.append(achBuffer, nRead);
    *pnStatus = pclose(pPipe);
    return strOutput;
}

}  // namespace

TmuxSession::~TmuxSession()
{
    if (!m_strSocket.empty())
        Tmux("kill-server");
}

bool TmuxSession::Start(int nColumns, int nRows, std::string* pError)
{
    static int s_nSessions = 0;
    // The process id separates test programs that run at once, the counter the sessions within
    // one.
    m_strSocket = "pelmora-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++s_nSessions);
    int nStatus = 0;
    // The prompt is quoted for the shell that tmux starts, and the whole command once more below
    // for the shell of popen.
    std::string strShell = "env -i PATH=/usr/bin:/bin TERM=xterm PS1=" + Quoted(std::string(PROMPT) + " ") +
                           " bash --norc --noprofile";
    std::string strOutput = Output("tmux -L " + m_strSocket + " -f /dev/null new-session -d -x " +
                                       std::to_string(nColumns) + " -y " + std::to_string(nRows) + " " +
                                       Quoted(strShell) + " 2>&1",
                                   &nStatus);
    if (nStatus != 0) {
        *pError = "tmux would not start: " + strOutput;
        // With the name cleared, the destructor sends no kill-server. The failure further down
        // keeps it, since a server is running by then.
        m_strSocket.clear();
        return false;
    }
    Tmux("set-option -g window-size manual");
    if (!WaitForText(PROMPT, std::chrono::milliseconds(10000))) {
        *pError = "the shell in tmux showed no prompt";
        return false;
    }
    return true;
}

void TmuxSession::Run(const std::string& strCommand)
{
    // The screen is cleared first: a typed command that ends exactly at the window's edge leaves
    // the program's first line marked as the continuation of the command's, and capture-pane -J
    // would join the two.
    Tmux("send-keys -l " + Quoted("clear; " + strCommand));
    // Sent apart from the text, because -l above would type the word Enter letter by letter.
    Tmux("send-keys Enter");
}

void TmuxSession::Keys(const std::vector<std::string>& keys)
{
    std::string strKeys;
    for (const std::string& strKey : keys)
        strKeys += " " + Quoted(strKey);
    Tmux("send-keys" + strKeys);
}

void TmuxSession::Resize(int nColumns, int nRows)
{
    Tmux("resize-window -x " + std::to_string(nColumns) + " -y " + std::to_string(nRows));
}

void TmuxSession::HangUp()
{
    Tmux("kill-server");
    m_strSocket.clear();
}

std::vector<std::string> TmuxSession::Screen() const
{
    std::vector<std::string> lines;
    std::istringstream screen(Tmux("capture-pane -p -J"));
    std::string strLine;
    while (std::getline(screen, strLine)) {
        while (!strLine.empty() && strLine.back() == ' ')
            strLine.pop_back();
        lines.push_back(strLine);
    }
    // Only the empty rows at the bottom go; those between lines stay.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

bool TmuxSession::WaitForText(const std::string& strText, std::chrono::milliseconds timeout) const
{
    return WaitForLines(strText, 1, timeout);
}

bool TmuxSession::WaitForLines(const std::string& strText, size_t nLines, std::chrono::milliseconds timeout) const
{
    auto giveUp = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Looking before checking the clock gives even a zero timeout one look at the screen.
        if (LinesWith(strText) >= nLines)
            return true;
        if (std::chrono::steady_clock::now() >= giveUp)
            return false;
        std::this_thread::sleep_for(SCREEN_POLL);
    }
}

size_t TmuxSession::LinesWith(const std::string& strText) const
{
    size_t nLines = 0;
    // A line counts once, however often it holds the text.
    for (const std::string& strLine : Screen())
        nLines += strLine.find(strText) != std::string::npos ? 1 : 0;
    return nLines;
}

std::string TmuxSession::ScreenText() const
{
    std::string strText;
    for (const std::string& strLine : Screen())
        strText += strLine + "\n";
    return strText;
}

std::string TmuxSession::Tmux(const std::string& strArguments) const
{
    int nStatus = 0;
    return Output("tmux -L " + m_strSocket + " " + strArguments + " 2>/dev/null", &nStatus);
}
