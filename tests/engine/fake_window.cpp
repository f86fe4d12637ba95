// fake_window.cpp: the recording front end of the engine's tests.
#include "fake_window.h"

#include "sha256.h"

#include <cctype>

// Records each message with the clock, the transfer state and the port as they were when the box
// opened, then answers from the queue the test has filled. An unanswered question counts as No.
// The other methods drive an armed transfer on the virtual clock, judge whether everything is back
// at rest, and swap the image together with its digest.
int FakeWindow::ShowMessage(const char* pszText, UINT nStyle)
{
    messages.push_back(ShownMessage{pszText, nStyle, vplat::Now(), m_nState, m_pPort && m_pPort->IsOpen()});
    if ((nStyle & 0x0F) != MB_YESNO)
        return IDOK;
    if (whileAsking)
        whileAsking();
    if (answers.empty())
        return IDNO;
    int answer = answers.front();
    answers.pop_front();
    return answer;
}

int FakeWindow::RunTransfer(int nMaxTicks)
{
    int nWorking = 0;
    vplat::Time next = vplat::Now() + 10;
    for (int i = 0; i < nMaxTicks && m_nState == TS_SEND_NEXT; ++i) {
        if (vplat::Now() < next)
            vplat::Advance(next - vplat::Now());
        // Taken before the tick runs: after a tick of 25 ms the next one starts at once, and the
        // missed ones are not made up.
        next = vplat::Now() + 10;
        ++nWorking;
        OnTimer();
    }
    return nWorking;
}

bool FakeWindow::IsIdle() const
{
    return m_pPort == nullptr && m_nState == TS_IDLE && downloadEnabled && !progress.empty() && progress.back() == 0 &&
           LastStatus() == IDLE_STATUS_TEXT && vplat::OpenHandles() == 0;
}

void FakeWindow::CarryImage(const std::string& strText)
{
    vplat::SetImageText(strText);
    // Not a word of the engine's decoder: what is not a digit counts as 0 here.
    auto digit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) ? std::stoi(std::string(1, c), nullptr, 16) : 0; };
    std::string strImage;
    for (size_t i = 0; i + 1 < strText.size(); i += 2)
        strImage += static_cast<char>(digit(strText[i]) << 4 | digit(strText[i + 1]));
    m_strImageSha256 = Sha256Hex(strImage.data(), strImage.size()).c_str();
}
