// frame_transfer.cpp: the acknowledged frame transfer, one frame per timer tick, and the return to idle.
#include "update_engine.h"

namespace {

const BYTE FRAME_ACCEPTED = 0x11;
const int TRIES_PER_FRAME = 4;
const int WRITE_PIECE = 4;
const DWORD DRAIN_TIMEOUT_MS = 1;
// Under this a one-byte read gives up after 8,000 ms: 4,000 for the byte and 4,000 constant.
const DWORD ANSWER_TIMEOUT_MS = 4000;
const char* const NOT_RESPONDING_TEXT = "Firmware update failed.\r\nZR614 is not responding.";

}  // namespace

void CUpdateEngine::OnTimer()
{
    if (m_nState != TS_SEND_NEXT)
        return;
    m_nState = TS_IN_FLIGHT;

    m_nFrameLen = (m_abImage[m_nOffset] << 8 | m_abImage[m_nOffset + 1]) + 2;

    // A late answer or noise must never be taken for the answer to this frame.
    m_pPort->SetTimeouts(DRAIN_TIMEOUT_MS);
    Drain(&m_byRx);
    m_pPort->SetTimeouts(ANSWER_TIMEOUT_MS);

    SetProgressPos(m_nBytesSent * 100 / m_nImageLen);

    // A frame that did not go out whole cannot be answered: the line has failed or stopped
    // taking data, and waiting for an answer would only hide that.
    if (!WriteFrame(m_abImage + m_nOffset, m_nFrameLen)) {
        FailTransfer(NOT_RESPONDING_TEXT);
        return;
    }
    RefreshControls();
    if (!m_pPort->Read(&m_byRx, 1)) {
        FailTransfer(NOT_RESPONDING_TEXT);
        return;
    }

    if (m_byRx == FRAME_ACCEPTED) {
        ++m_nFramesSent;
        m_nBytesSent += m_nFrameLen;
        m_nOffset += m_nFrameLen;
        m_nRetries = 0;
        if (m_nOffset >= m_nImageLen) {
            m_nState = TS_IDLE;
            m_nOutcome = UO_UPDATED;
            CString strText;
            strText.Format("ZR614 firmware updated to version %.2f", FIRMWARE_VERSION);
            EndUpdate(strText);
            return;
        }
        m_nState = TS_SEND_NEXT;
        return;
    }

    ++m_nRetries;
    ++m_nTotalRetries;
    if (m_nRetries >= TRIES_PER_FRAME) {
        CString strText;
        strText.Format("Firmware update failed.\r\nData send = %d. Frames sent = %d", m_nBytesSent, m_nFramesSent);
        FailTransfer(strText);
        return;
    }
    m_nState = TS_SEND_NEXT;
}

bool CUpdateEngine::WriteFrame(const BYTE* pFrame, int nLen)
{
    int nPieces = nLen / WRITE_PIECE;
    for (int k = 0; k < nPieces; ++k)
        if (!m_pPort->Write(pFrame + WRITE_PIECE * k, WRITE_PIECE))
            return false;
    return nLen % WRITE_PIECE == 0 || m_pPort->Write(pFrame + WRITE_PIECE * nPieces, nLen % WRITE_PIECE);
}

void CUpdateEngine::FailTransfer(const char* pszText)
{
    m_nState = TS_IDLE;
    m_nOutcome = UO_FAILED;
    EndUpdate(pszText);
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
        // The transfer goes on under the question and may have ended there; only one that still
        // runs is abandoned. No tick may find it armed once its port is gone.
        if (m_nState == TS_SEND_NEXT) {
            m_nState = TS_IDLE;
            m_nOutcome = UO_INTERRUPTED;
        }
    }
    ResetToIdle();
    return true;
}
