// device_dialogue.cpp: the line reader, the version check, the bootloader query and the confirmation of the version after an update.
#include "update_engine.h"

#include <cstdlib>
#include <string>

namespace {

const DWORD LINE_DEADLINE_MS = 1500;
const DWORD SILENT_LINE_PAUSE_MS = 50;
// The bootloader takes this long at most to start the application after the last frame; a
// wake-up that reached it sooner would be taken for the length of a frame.
const DWORD APPLICATION_START_MS = 2000;
const DWORD CONFIRM_READ_TIMEOUT_MS = 1;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads the decimal number that stands at the start of psz (after white space, as "%f" would),
// with optional sign, point and exponent. Words such as INF or NAN are not versions.
bool ReadDecimal(const char* psz, float* pValue)
{
    while (IsSpace(*psz))
        ++psz;
    const char* p = psz;
    if (*p == '+' || *p == '-')
        ++p;
    const char* pMantissa = p;
    while (IsDigit(*p))
        ++p;
    bool bDigits = p > pMantissa;
    if (*p == '.') {
        ++p;
        const char* pFraction = p;
        while (IsDigit(*p))
            ++p;
        bDigits = bDigits || p > pFraction;
    }
    if (!bDigits)
        return false;
    if (*p == 'E' || *p == 'e') {
        const char* pExponent = p + 1;
        if (*pExponent == '+' || *pExponent == '-')
            ++pExponent;
        if (IsDigit(*pExponent)) {
            p = pExponent;
            while (IsDigit(*p))
                ++p;
        }
    }
    *pValue = std::strtof(std::string(psz, p).c_str(), nullptr);
    return true;
}

}  // namespace

void CUpdateEngine::WriteByte(BYTE by)
{
    m_pPort->Write(&by, 1);
}

void CUpdateEngine::WriteText(const char* pszText, DWORD dwPauseBeforeEachMs)
{
    for (const char* p = pszText; *p; ++p) {
        if (dwPauseBeforeEachMs)
            Sleep(dwPauseBeforeEachMs);
        WriteByte(static_cast<BYTE>(*p));
    }
}

void CUpdateEngine::ReadLine(char* pszLine)
{
    DWORD dwStart = GetTickCount();
    int nStored = 0;
    for (;;) {
        BYTE by;
        if (m_pPort->Read(&by, 1)) {
            if (by == '\r' && nStored > 0)
                break;
            // Characters beyond the buffer are dropped while the reader goes on to the CR.
            if (by != '\r' && by != '\n' && nStored < LINE_BUFFER_SIZE - 1)
                pszLine[nStored++] = static_cast<char>(by);
            // A line that never ends must not hold the reader past its deadline.
            if (GetTickCount() - dwStart > LINE_DEADLINE_MS)
                break;
            continue;
        }
        if (GetTickCount() - dwStart > LINE_DEADLINE_MS)
            break;
        Sleep(SILENT_LINE_PAUSE_MS);
    }
    pszLine[nStored] = '\0';
}

bool CUpdateEngine::ReplyVersion(const CString& strUpper, float* pfVersion)
{
    int nVer = strUpper.Find("VER");
    return nVer >= 0 && ReadDecimal(static_cast<const char*>(strUpper) + nVer + 3, pfVersion);
}

BOOL CUpdateEngine::CheckFirmwareVersion(const CString& strReply)
{
    CString strUpper = strReply;
    strUpper.MakeUpper();
    float fVersion;
    if (!ReplyVersion(strUpper, &fVersion))
        return TRUE;
    m_fInstrumentVersion = fVersion;
    m_bVersionKnown = true;
    double dVersion = fVersion;

    if (dVersion > FIRMWARE_VERSION) {
        CString strTail;
        strTail.Format("%.2f).\r\nAre you sure you want to down grade to version %.2f?", dVersion, FIRMWARE_VERSION);
        CString strQuestion = CString("The ZR614 is running a newer firmware version(") + strTail;
        if (ShowMessage(strQuestion, MB_ICONWARNING | MB_YESNO) == IDNO) {
            m_nOutcome = UO_DECLINED;
            return FALSE;
        }

        // Nothing is drained first: whatever came while the question was open starts the answer.
        WriteText("\r\n", 0);
        char szLine[LINE_BUFFER_SIZE];
        ReadLine(szLine);
        CString strAnswer(szLine);
        strAnswer.MakeUpper();
        if (strAnswer.Find("ZR614") >= 0)
            return TRUE;
        m_nOutcome = UO_FAILED;
        ShowMessage("ZR614 stopped responding. Make sure unit is turned on.", MB_OK);
        return FALSE;
    }
    if (dVersion < LOWEST_INSTRUMENT_VERSION) {
        m_nOutcome = UO_FAILED;
        ShowMessage("Error, firmware can not be updated. Invalid ZR614 bootloader version.", MB_OK);
        return FALSE;
    }
    return TRUE;
}

void CUpdateEngine::QueryBootloader()
{
    WriteText("BOOT\r\n", 0);
    char szLine[LINE_BUFFER_SIZE];
    ReadLine(szLine);
}

void CUpdateEngine::ConfirmVersion()
{
    if (m_nOutcome != UO_UPDATED || !m_pPort || m_nConfirmation != VC_NOT_ASKED)
        return;
    DWORD dwStart = GetTickCount();
    m_nConfirmation = VC_NO_ANSWER;
    Sleep(APPLICATION_START_MS);
    // The port still has the frames' answer time-out.
    m_pPort->SetTimeouts(CONFIRM_READ_TIMEOUT_MS);
    // The last wake-up leaves its line the time to come within the limit.
    while (GetTickCount() - dwStart + LINE_DEADLINE_MS < CONFIRM_LIMIT_MS) {
        BYTE byDrained;
        Drain(&byDrained);
        WriteText("\r\n", 0);
        char szLine[LINE_BUFFER_SIZE];
        ReadLine(szLine);
        CString strReply(szLine);
        if (strReply.GetLength() < SHORTEST_REPLY)
            continue;
        m_strConfirmReply = strReply;
        strReply.MakeUpper();
        float fVersion;
        if (!ReplyVersion(strReply, &fVersion)) {
            m_nConfirmation = VC_NO_VERSION;
            return;
        }
        m_fConfirmedVersion = fVersion;
        // Read as the instrument's versions are, in single precision: 3.01 is not the double 3.01.
        m_nConfirmation = fVersion == static_cast<float>(FIRMWARE_VERSION) ? VC_CONFIRMED : VC_OTHER_VERSION;
        return;
    }
}
