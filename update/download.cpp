// download.cpp: the Download sequence, from a button press to an armed transfer.
#include "update_engine.h"

namespace {

const DWORD LINE_SPEED = 921600;
const DWORD OPEN_TIMEOUT_MS = 2000;
const DWORD DIALOGUE_TIMEOUT_MS = 1;
const BYTE BOOTLOADER_HANDSHAKE = 'B';
const BYTE READY_BYTE = 'B';
const DWORD PAUSE_BEFORE_RESTART_MS = 1000;
const DWORD PAUSE_BEFORE_RESTART_BYTE_MS = 50;
const DWORD PAUSE_AFTER_RESTART_MS = 2000;
const DWORD READY_SILENCE_MS = 3000;
// Bytes other than the ready byte restart the silence limit; this bounds the whole wait, so that
// a line that never stops babbling cannot hold the program.
const DWORD READY_WAIT_LIMIT_MS = 30000;
const DWORD READY_POLL_PAUSE_MS = 50;
const DWORD PAUSE_BEFORE_ARMING_MS = 100;
const DWORD PAUSE_AFTER_APPLICATION_MS = 500;
const char* const IMAGE_DAMAGED_TEXT = "Error, firmware image is missing or damaged.";

}  // namespace

CString FormatPortName(DWORD dwPort)
{
    CString strName;
    strName.Format(dwPort <= 9 ? "COM%d" : "\\\\.\\COM%d", static_cast<int>(dwPort));
    return strName;
}

CString CUpdateEngine::GetPortName(DWORD dwPort)
{
    return FormatPortName(dwPort);
}

void CUpdateEngine::ReportOpenFailure(DWORD dwPort, const CString&)
{
    CString strText;
    strText.Format("Error: COM%d in use or does not exist.", static_cast<int>(dwPort));
    ShowMessage(strText, MB_OK);
}

void CUpdateEngine::Drain(BYTE* pbyInto)
{
    // A peer that never pauses for 2 ms (a reading every 1.5 ms) must not hold the update: past
    // the bound it goes on as after a quiet line, and the next answer decides.
    DWORD dwStart = GetTickCount();
    while (m_pPort->Read(pbyInto, 1) && GetTickCount() - dwStart < DRAIN_LIMIT_MS)
        ;
}

void CUpdateEngine::FailDownload(const char* pszText)
{
    m_nOutcome = UO_FAILED;
    ShowMessage(pszText, MB_OK);
    ResetToIdle();
}

bool CUpdateEngine::WaitForReadyByte()
{
    DWORD dwStart = GetTickCount();
    DWORD dwLastByte = dwStart;
    for (;;) {
        BYTE by;
        if (m_pPort->Read(&by, 1)) {
            if (by == READY_BYTE)
                return true;
            dwLastByte = GetTickCount();
        } else {
            if (GetTickCount() - dwLastByte > READY_SILENCE_MS)
                return false;
            Sleep(READY_POLL_PAUSE_MS);
        }
        if (GetTickCount() - dwStart > READY_WAIT_LIMIT_MS)
            return false;
    }
}

void CUpdateEngine::StartOutcome()
{
    m_nOutcome = UO_NOT_STARTED;
    m_strWakeUpReply.Empty();
    m_bBootloaderBranch = false;
    m_strInstrumentVersion.Empty();
    m_bVersionKnown = false;
    m_nTotalRetries = 0;
    m_stage = DialogueStage::NothingSent;
    m_nConfirmation = VC_NOT_ASKED;
    m_strConfirmReply.Empty();
    m_strConfirmedVersion.Empty();
}

void CUpdateEngine::OnDownload()
{
    StartOutcome();
    // A damaged image must leave the instrument running its application: it is checked before
    // the port is so much as created.
    int nImageLen = 0;
    if (!LoadIntactImage(&nImageLen)) {
        ShowMessage(IMAGE_DAMAGED_TEXT, MB_OK);
        ResetToIdle();
        return;
    }

    if (!m_pPort)
        m_pPort = new CSerialPort;
    m_pPort->SetObserver(m_pLineObserver);

    DWORD dwPort = GetPortNumber();
    CString strName = GetPortName(dwPort);
    if (!m_pPort->Open(strName, LINE_SPEED, OPEN_TIMEOUT_MS)) {
        ReportOpenFailure(dwPort, strName);
        return;
    }

    // Anything the instrument sent before the press is not the answer to our wake-up.
    m_pPort->SetTimeouts(DIALOGUE_TIMEOUT_MS);
    BYTE byDrained;
    Drain(&byDrained);
    ShowStatus("Communicating with ZR614");

    WriteText("\r\n", 0);
    m_stage = DialogueStage::WakeUpSent;
    char szLine[LINE_BUFFER_SIZE];
    ReadLine(szLine);
    m_strWakeUpReply = szLine;
    CString strReply(szLine);
    strReply.MakeUpper();
    if (strReply.GetLength() < SHORTEST_REPLY) {
        FailDownload("ZR614 did not respond. Make sure unit is turned on");
        return;
    }
    // The bootloader names itself after the first character; the application firmware either
    // does not say BOOT or begins its line with it. Known as soon as the reply is taken, so that a
    // front end that looks in the next drain already sees it.
    m_bBootloaderBranch = strReply.Find("BOOT") >= 1;

    m_pPort->SetTimeouts(DIALOGUE_TIMEOUT_MS);
    Drain(&byDrained);
    ShowStatus("Entering bootloader...");

    bool bFromApplication = false;
    if (m_bBootloaderBranch) {
        WriteByte(BOOTLOADER_HANDSHAKE);
        m_stage = DialogueStage::HandshakeSent;
    } else {
        if (!CheckFirmwareVersion(m_strWakeUpReply)) {
            ResetToIdle();
            return;
        }
        QueryBootloader();
        Sleep(PAUSE_BEFORE_RESTART_MS);
        WriteText("BOOT 1\r\n", PAUSE_BEFORE_RESTART_BYTE_MS);
        m_stage = DialogueStage::RestartSent;
        bFromApplication = true;
        ShowStatus("Initializing bootloader...");
        Sleep(PAUSE_AFTER_RESTART_MS);
    }

    m_nFramesSent = 0;
    if (!WaitForReadyByte()) {
        FailDownload("ZR614 bootloader not responding.");
        return;
    }

    ShowStatus("Downloading new firmware...");
    Sleep(PAUSE_BEFORE_ARMING_MS);
    SetProgressPos(0);
    m_nRetries = 0;
    m_nBytesSent = 0;
    m_nOffset = 0;
    m_nImageLen = nImageLen;
    EnableDownloadButton(FALSE);
    m_nState = TS_SEND_NEXT;
    m_stage = DialogueStage::Transfer;
    if (bFromApplication)
        Sleep(PAUSE_AFTER_APPLICATION_MS);
}
