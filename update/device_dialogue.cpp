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
// with optional sign, point and exponent, and sets *ppStart and *ppEnd around its text. Words such
// as INF or NAN are not versions.
bool ReadDecimal(const char* psz, float* pValue, const char** ppStart, const char** ppEnd)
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
    *ppStart = psz;
    *ppEnd = p;
    return true;
}

// The value of a decimal number as ReadDecimal takes it, in a form that all its spellings share
// ("3.01", "3.010", "+0.301E1"): the sign, the digits without the zeros before and after them, and
// the power of ten that multiplies 0.DIGITS: "301E1" for 3.01; "0" for zero.
std::string DecimalValue(const std::string& strNumber)
{
    size_t i = 0;
    bool bNegative = false;
    if (i < strNumber.size() && (strNumber[i] == '+' || strNumber[i] == '-'))
        bNegative = strNumber[i++] == '-';
    std::string strDigits;
    long nBeforePoint = -1;
    for (; i < strNumber.size() && (IsDigit(strNumber[i]) || strNumber[i] == '.'); ++i) {
        if (strNumber[i] == '.')
            nBeforePoint = static_cast<long>(strDigits.size());
        else
            strDigits += strNumber[i];
    }
    if (nBeforePoint < 0)
        nBeforePoint = static_cast<long>(strDigits.size());
    long nExponent = 0;
    if (i < strNumber.size()) {
        bool bNegativeExponent = strNumber[++i] == '-';
        if (strNumber[i] == '+' || strNumber[i] == '-')
            ++i;
        // The line is short, but its exponent need not be: past a million it names no version.
        for (; i < strNumber.size() && nExponent < 1000000; ++i)
            nExponent = nExponent * 10 + (strNumber[i] - '0');
        nExponent = bNegativeExponent ? -nExponent : nExponent;
    }
    size_t nLeadingZeros = strDigits.find_first_not_of('0');
    if (nLeadingZeros == std::string::npos)
        return "0";
    strDigits = strDigits.substr(nLeadingZeros, strDigits.find_last_not_of('0') + 1 - nLeadingZeros);
    return (bNegative ? "-" : "") + strDigits + "E" +
           std::to_string(nBeforePoint - static_cast<long>(nLeadingZeros) + nExponent);
}

// Whether the version text strVersion has the value of the carried version as it is shown ("3.01").
bool IsCarriedVersion(const CString& strVersion)
{
    CString strCarried;
    strCarried.Format("%.2f", FIRMWARE_VERSION);
    return DecimalValue(static_cast<const char*>(strVersion)) == DecimalValue(static_cast<const char*>(strCarried));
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

bool CUpdateEngine::ReplyVersion(const CString& strReply, float* pfVersion, CString* pstrVersion)
{
    CString strUpper = strReply;
    strUpper.MakeUpper();
    int nVer = strUpper.Find("VER");
    const char* pszUpper = strUpper;
    const char* pStart;
    const char* pEnd;
    if (nVer < 0 || !ReadDecimal(pszUpper + nVer + 3, pfVersion, &pStart, &pEnd))
        return false;
    // Upper-casing keeps every character where it was: the text is taken from the reply as it came.
    *pstrVersion = strReply.Mid(static_cast<int>(pStart - pszUpper), static_cast<int>(pEnd - pStart));
    return true;
}

BOOL CUpdateEngine::CheckFirmwareVersion(const CString& strReply)
{
    float fVersion;
    if (!ReplyVersion(strReply, &fVersion, &m_strInstrumentVersion))
        return TRUE;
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
        float fVersion;
        if (!ReplyVersion(strReply, &fVersion, &m_strConfirmedVersion)) {
            m_nConfirmation = VC_NO_VERSION;
            return;
        }
        // Decided on the text that the user is shown, not on its single-precision reading, in
        // which 3.0100001 would pass for 3.01.
        m_nConfirmation = IsCarriedVersion(m_strConfirmedVersion) ? VC_CONFIRMED : VC_OTHER_VERSION;
        return;
    }
}
