// update_record.cpp: the JSON line of an update attempt, and the calendar date of a UTC time.
#include "update_record.h"

#include "json_text.h"

#include <cstdio>

namespace {

// Turns an update record into one line of JSON with its fields in a fixed order.
// FormatUpdateRecord drives the work: it splits the time into a day count, which CivilDate turns
// into a date, and the milliseconds within that day, nests the USB object if there is one, and
// lets two helpers append the fields that depend on how the update ended. Those helpers write into
// an object that the caller owns and closes.
const uint64_t MS_PER_DAY = 86400000;

// The civil date of a day count from 1970-01-01, in the proleptic Gregorian calendar, counted in
// eras of 400 years (146,097 days) that begin on 1 March.
void CivilDate(uint64_t ullDays, long long* pnYear, unsigned* pnMonth, unsigned* pnDay)
{
    // Moves the day count to start at 1 March of year 0, so that a leap day is the last day of its
    // year. For 2026-12-24, day 20811 becomes 740279: era 5, day 9794 of it.
    const long long nShifted = static_cast<long long>(ullDays) + 719468;
    const long long nEra = nShifted / 146097;
    const unsigned nDayOfEra = static_cast<unsigned>(nShifted - nEra * 146097);
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const unsigned nYearOfEra = (nDayOfEra - nDayOfEra / 1460 + nDayOfEra / 36524 - nDayOfEra / 146096) / 365;
    const unsigned nDayOfYear = nDayOfEra - (365 * nYearOfEra + nYearOfEra / 4 - nYearOfEra / 100);
    // Months count from March as 0. Day 298 gives 1492 / 153 = 9, December, and day 24 of it; 10
    // and 11 are January and February, which belong to the next calendar year.
    const unsigned nMonthFromMarch = (5 * nDayOfYear + 2) / 153;
    *pnDay = nDayOfYear - (153 * nMonthFromMarch + 2) / 5 + 1;
    *pnMonth = nMonthFromMarch < 10 ? nMonthFromMarch + 3 : nMonthFromMarch - 9;
    *pnYear = static_cast<long long>(nYearOfEra) + nEra * 400 + (*pnMonth <= 2 ? 1 : 0);
}

std::string UsbIdentity(const SUpdateRecord& record)
{
    CJsonObject usb;
    bool bAny = false;
    const struct {
        const char* pszName;
        const std::string& strValue;
    } FIELDS[] = {
        {"vendor_id", record.m_strVendorId},
        {"product_id", record.m_strProductId},
        {"serial_number", record.m_strSerialNumber},
        {"location", record.m_strUsbLocation},
    };
    for (const auto& field : FIELDS) {
        if (!field.strValue.empty()) {
            usb.Text(field.pszName, field.strValue);
            bAny = true;
        }
    }
    // An empty string, not an empty object, tells the caller to leave "usb" out.
    return bAny ? usb.Close() : std::string();
}

}  // namespace

std::string FormatUtcTime(uint64_t ullUtcMs)
{
    long long nYear;
    unsigned nMonth;
    unsigned nDay;
    CivilDate(ullUtcMs / MS_PER_DAY, &nYear, &nMonth, &nDay);
    // For 09:48:08.123 this is 35288123: 9 whole hours, 588 minutes % 60 = 48, 35288 seconds % 60
    // = 8, and 123 left over.
    const uint64_t ullMsOfDay = ullUtcMs % MS_PER_DAY;
    char szTime[64];
    std::snprintf(szTime, sizeof szTime, "%04lld-%02u-%02uT%02u:%02u:%02u.%03uZ", nYear, nMonth, nDay,
                  static_cast<unsigned>(ullMsOfDay / 3600000), static_cast<unsigned>(ullMsOfDay / 60000 % 60),
                  static_cast<unsigned>(ullMsOfDay / 1000 % 60), static_cast<unsigned>(ullMsOfDay % 1000));
    return szTime;
}

std::string FormatUpdateRecord(const SUpdateRecord& record)
{
    CJsonObject line;
    line.Text("time", FormatUtcTime(record.m_ullUtcMs))
        .Text("host", record.m_strHost)
        .Text("program", "pelmora-cli " + record.m_strProgramVersion)
        .Text("firmware", record.m_strFirmwareVersion)
        .Text("image_sha256", record.m_strImageSha256)
        .Text("port", record.m_strPort);
    std::string strUsb = UsbIdentity(record);
    if (!strUsb.empty())
        line.Json("usb", strUsb);
    line.Text("wake_up_reply", record.m_strWakeUpReply);
    // The flag decides, not whether the text is empty.
    if (record.m_bVersionKnown)
        line.Text("version_before", record.m_strVersionBefore);
    else
        line.Null("version_before");
    if (record.m_strBranch.empty())
        line.Null("branch");
    else
        line.Text("branch", record.m_strBranch);
    line.Text("result", OutcomeName(record.m_outcome))
        .Text("message", record.m_strMessage)
        .Number("bytes_sent", record.m_lBytesSent)
        .Number("frames_sent", record.m_lFramesSent)
        .Number("retries", record.m_lRetries)
        .Number("duration_ms", static_cast<long long>(record.m_ulDurationMs));
    AddConfirmedVersion(&line, record.m_confirmation, record.m_strConfirmedVersion);
    AddBootloaderStanding(&line, record.m_bLeftInBootloader, record.m_bUnplugged, record.m_strNextStep);
    // The newline marks the record as whole: without it the next Append would take the line for a
    // cut one and begin its own record with a newline.
    return line.Close() + "\n";
}

void AddConfirmedVersion(CJsonObject* pObject, Confirmation confirmation, const std::string& strConfirmedVersion)
{
    // A version other than the expected one is written as a string too, so the field alone does
    // not show that the update was confirmed.
    if (confirmation == Confirmation::Confirmed || confirmation == Confirmation::OtherVersion)
        pObject->Text("confirmed_version", strConfirmedVersion);
    else if (confirmation != Confirmation::NotAsked)
        pObject->Null("confirmed_version");
}

void AddBootloaderStanding(CJsonObject* pObject, bool bLeftInBootloader, bool bUnplugged,
                           const std::string& strNextStep)
{
    // Without this standing, bUnplugged and strNextStep are not written either, even when they are
    // set.
    if (!bLeftInBootloader)
        return;
    pObject->Boolean("left_in_bootloader", true).Boolean("unplugged", bUnplugged);
    if (!strNextStep.empty())
        pObject->Text("next_step", strNextStep);
}
