// frame_transfer.cpp: the acknowledged frame transfer, one frame per timer tick, and the return to idle.
#include "update_engine.h"

namespace {

const BYTE FRAME_ACCEPTED = 0x11;
const int TRIES_PER_FRAME = 4;
const int WRITE_PIECE = 4;
const DWORD DRAIN_TIMEOUT_MS = 1;
// Under this a one-byte read gives up after 8,000 ms: 4,000 for the byte and 4,000 constant.
const DWORD ANSWER_TIMEOUT_MS = 4000;

}  // namespace

void CUpdateEngine::OnTimer()
{
    if (m_nState != TS_SEND_NEXT)
        return;
    m_nState = TS_IN_FLIGHT;

    m_nFrameLen = (m_abImage[m_nOffset] << 8 | m_abImage[m_nOffset + 1]) + 2;

    // A late answer or noise must never be taken for the answer to this frame.
    m_pPort->SetTimeouts(DRAIN_TIMEOUT_MS);
    while (m_pPort->Read(&m_byRx, 1))
        ;
    m_pPort->SetTimeouts(ANSWER_TIMEOUT_MS);

    SetProgressPos(m_nBytesSent * 100 / m_nImageLen);

    const BYTE* pFrame = m_abImage + m_nOffset;
    int nPieces = m_nFrameLen / WRITE_PIECE;
    for (int k = 0; k < nPieces; ++k)
        m_pPort->Write(pFrame + WRITE_PIECE * k, WRITE_PIECE);
    if (m_nFrameLen % WRITE_PIECE)
        m_pPort->Write(pFrame + WRITE_PIECE * nPieces, m_nFrameLen % WRITE_PIECE);

    RefreshControls();

    if (!m_pPort->Read(&m_byRx, 1)) {
        m_nState = TS_IDLE;
        EndUpdate("Firmware update failed.\r\nZR614 is not responding.");
        return;
    }

    if (m_byRx == FRAME_ACCEPTED) {
        ++m_nFramesSent;
        m_nBytesSent += m_nFrameLen;
        m_nOffset += m_nFrameLen;
        m_nRetries = 0;
        if (m_nOffset >= m_nImageLen) {
            m_nState = TS_IDLE;
            CString strText;
            strText.Format("ZR614 firmware updated to version %.2f", FIRMWARE_VERSION);
            EndUpdate(strText);
            return;
        }
        m_nState = TS_SEND_NEXT;
        return;
    }

    ++m_nRetries;
    if (m_nRetries >= TRIES_PER_FRAME) {
        m_nState = TS_IDLE;
        CString strText;
        strText.Format("Firmware update failed.\r\nData send = %d. Frames sent = %d", m_nBytesSent, m_nFramesSent);
        EndUpdate(strText);
        return;
    }
    m_nState = TS_SEND_NEXT;
}

void CUpdateEngine::EndUpdate(const char* pszText)
{
    ShowMessage(pszText, MB_OK);
    ResetToIdle();
}

void CUpdateEngine::ResetToIdle()
{
    if (m_pPort) {
        m_pPort->Close();
        delete m_pPort;
        m_pPort = nullptr;
    }
    EnableDownloadButton(TRUE);
    SetProgressPos(0);
    ShowStatus(IDLE_STATUS_TEXT);
}

bool CUpdateEngine::RequestClose()
{
    if (m_nState == TS_SEND_NEXT) {
        if (ShowMessage(CLOSE_QUESTION_TEXT, MB_YESNO | MB_ICONERROR) == IDNO)
            return false;
        // No tick may find the transfer armed once its port is gone.
        m_nState = TS_IDLE;
    }
    ResetToIdle();
    return true;
}
