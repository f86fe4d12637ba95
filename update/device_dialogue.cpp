// device_dialogue.cpp: the line reader, the version check and the bootloader query.
#include "update_engine.h"

#include <cstdlib>
#include <string>

namespace {

const DWORD LINE_DEADLINE_MS = 1500;
const DWORD SILENT_LINE_PAUSE_MS = 50;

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

BOOL CUpdateEngine::CheckFirmwareVersion(const CString& strReply)
{
    CString strUpper = strReply;
    strUpper.MakeUpper();
    int nVer = strUpper.Find("VER");
    if (nVer < 0)
        return TRUE;
    float fVersion;
    if (!ReadDecimal(static_cast<const char*>(strUpper) + nVer + 3, &fVersion))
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
