// fake_window.cpp: the recording front end of the engine's tests.
#include "fake_window.h"

int FakeWindow::ShowMessage(const char* pszText, UINT nStyle)
{
    messages.push_back(ShownMessage{pszText, nStyle, vplat::Now(), m_nState, m_pPort && m_pPort->IsOpen()});
    if ((nStyle & 0x0F) != MB_YESNO)
        return IDOK;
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
