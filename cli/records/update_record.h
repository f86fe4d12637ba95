// update_record.h: SUpdateRecord, what --log keeps of one update attempt, and its line of JSON.
#ifndef PELMORA_UPDATE_RECORD_H
#define PELMORA_UPDATE_RECORD_H

#include "update_outcome.h"

#include <cstdint>
#include <string>

struct SUpdateRecord {
    uint64_t m_ullUtcMs = 0;  // when the attempt ended, in milliseconds since 1970-01-01 UTC
    std::string m_strHost;
    std::string m_strProgramVersion;  // of pelmora-cli, "1.0"
    std::string m_strFirmwareVersion;  // of the carried image, "3.01"
    std::string m_strImageSha256;

    std::string m_strPort;
    // The USB device behind the port; each empty when unknown.
    std::string m_strVendorId;
    std::string m_strProductId;
    std::string m_strSerialNumber;
    std::string m_strUsbLocation;

    std::string m_strWakeUpReply;  // as it came, control characters and all
    bool m_bVersionKnown = false;
    std::string m_strVersionBefore;  // as the instrument sent it ("3.00")
    std::string m_strBranch;  // "application", "bootloader", or empty when no reply told

    Outcome m_outcome = Outcome::Failed;
    std::string m_strMessage;  // verbatim, its lines joined by "\r\n"
    long m_lBytesSent = 0;
    long m_lFramesSent = 0;
    long m_lRetries = 0;
    unsigned long m_ulDurationMs = 0;
    // With --confirm: what the instrument reported after the update.
    Confirmation m_confirmation = Confirmation::NotAsked;
    std::string m_strConfirmedVersion;  // as the instrument sent it
    // The instrument left waiting in its bootloader, unplugged during the update, what to do next.
    bool m_bLeftInBootloader = false;
    bool m_bUnplugged = false;
    std::string m_strNextStep;
};

// The record as one line of JSON, its newline included. Fields left unknown are null, and the
// "usb" object is left out when nothing of the device is known.
std::string FormatUpdateRecord(const SUpdateRecord& record);

class CJsonObject;
// "confirmed_version" with --confirm: the version that the instrument reported after the update, a
// string as it sent it ("3.01"), null when it reported none; nothing when no confirmation was asked for.
void AddConfirmedVersion(CJsonObject* pObject, Confirmation confirmation, const std::string& strConfirmedVersion);

// For an instrument left waiting in its bootloader: "left_in_bootloader":true, "unplugged" and,
// when there is one, "next_step"; nothing for one that runs as before.
void AddBootloaderStanding(CJsonObject* pObject, bool bLeftInBootloader, bool bUnplugged,
                           const std::string& strNextStep);

// ISO 8601 in UTC with milliseconds: "2026-12-24T09:48:08.123Z".
std::string FormatUtcTime(uint64_t ullUtcMs);

#endif
