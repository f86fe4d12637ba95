// usb_bridge.cpp: the bridge's standard and CDC-ACM control requests, and its record.
#include "usb_bridge.h"

#include "usb_descriptors.h"

#include <algorithm>

namespace zr614 {

namespace {

// Answers the host's control requests and keeps count of what crosses the bridge. Control sorts
// each request to the standard or the class handler, which fills the answer or returns false for a
// stall. SET_LINE_CODING stores the coding against which CountOut later judges outgoing bytes.
// Requests worth recording go through Note into m_record, which DescribeRecord turns into text.
const uint8_t REQUEST_TYPE_MASK = 0x60;
const uint8_t REQUEST_TYPE_STANDARD = 0x00;
const uint8_t REQUEST_TYPE_CLASS = 0x20;
const uint8_t DIRECTION_IN = 0x80;

const uint8_t GET_STATUS = 0x00;
const uint8_t CLEAR_FEATURE = 0x01;
const uint8_t SET_FEATURE = 0x03;
const uint8_t GET_DESCRIPTOR = 0x06;

const uint8_t SET_LINE_CODING = 0x20;
const uint8_t GET_LINE_CODING = 0x21;
const uint8_t SET_CONTROL_LINE_STATE = 0x22;
const uint8_t SEND_BREAK = 0x23;
const std::size_t LINE_CODING_BYTES = 7;
const uint16_t CONTROL_DTR = 0x01;
const uint16_t CONTROL_RTS = 0x02;

std::string At(Time atMs, const std::string& event)
{
    return std::to_string(atMs) + " ms: " + event;
}

}  // namespace

LineCoding InstrumentCoding()
{
    // Only the baud differs from LineCoding's defaults, which already mean 8 data bits, no parity
    // and 1 stop bit.
    LineCoding coding;
    coding.baud = 921600;
    return coding;
}

std::string DescribeCoding(const LineCoding& coding)
{
    static const char PARITY[] = "NOEMS";
    static const char* const STOP_BITS[] = {"1", "1.5", "2"};
    std::string text = std::to_string(coding.baud) + " " + std::to_string(coding.dataBits);
    // The host's values are stored unchecked, so a number beyond the table is printed as it came:
    // parity 7 gives "?7". Parity 2 picks E, so 9600 baud with 7 data bits and stopBits 2 reads
    // "9600 7E2".
    text += coding.parity < 5 ? std::string(1, PARITY[coding.parity]) : "?" + std::to_string(coding.parity);
    text += coding.stopBits < 3 ? STOP_BITS[coding.stopBits] : "?" + std::to_string(coding.stopBits);
    return text;
}

std::vector<std::string> DescribeRecord(const BridgeRecord& record)
{
    std::vector<std::string> lines = record.events;
    lines.push_back("bulk OUT " + std::to_string(record.outTransfers) + " transfers, " +
                    std::to_string(record.outBytes) + " bytes; bulk IN " + std::to_string(record.inTransfers) +
                    " transfers, " + std::to_string(record.inBytes) + " bytes");
    if (record.garbledBytes)
        lines.push_back(std::to_string(record.garbledBytes) + " bytes sent at a line coding other than " +
                        DescribeCoding(InstrumentCoding()) + ", garbled on the instrument's UART");
    return lines;
}

UsbBridge::UsbBridge(const std::string& serial, uint8_t protocol) : m_serial(serial), m_protocol(protocol) {}

bool UsbBridge::Control(const SetupPacket& setup, const uint8_t* pData, std::size_t n, Time atMs,
                        std::vector<uint8_t>& answer)
{
    // Cleared first, so that a stall or a request without data leaves no bytes of an earlier
    // answer.
    answer.clear();
    bool bDone = false;
    // Bits 5 and 6 of the request type tell standard from class requests. Vendor requests, and
    // class requests to another interface than the communication one, match neither branch and
    // stall.
    if ((setup.requestType & REQUEST_TYPE_MASK) == REQUEST_TYPE_STANDARD)
        bDone = StandardRequest(setup, answer);
    else if ((setup.requestType & REQUEST_TYPE_MASK) == REQUEST_TYPE_CLASS && setup.index == COMMUNICATION_INTERFACE)
        bDone = ClassRequest(setup, pData, n, atMs, answer);
    // A host may ask for less than there is: with length 9 it gets just the first 9 bytes of the
    // configuration descriptor, which include its total length, and can then ask for the whole.
    if (answer.size() > setup.length)
        answer.resize(setup.length);
    return bDone;
}

bool UsbBridge::StandardRequest(const SetupPacket& setup, std::vector<uint8_t>& answer) const
{
    switch (setup.request) {
    case GET_DESCRIPTOR: {
        const uint8_t type = static_cast<uint8_t>(setup.value >> 8);
        const uint8_t index = static_cast<uint8_t>(setup.value & 0xFF);
        if (type == 1)
            answer = DeviceDescriptor();
        else if (type == 2 && index == 0)
            answer = ConfigurationDescriptor(m_protocol);
        else if (type == 3)
            return StringDescriptor(index, m_serial, answer);
        // A full-speed-only device has no qualifier: the stall says so.
        return !answer.empty();
    }
    case GET_STATUS:
        if ((setup.requestType & DIRECTION_IN) == 0)
            return false;
        answer = {0, 0};
        return true;
    case CLEAR_FEATURE:
    case SET_FEATURE:
        return true;
    }
    return false;
}

bool UsbBridge::ClassRequest(const SetupPacket& setup, const uint8_t* pData, std::size_t n, Time atMs,
                             std::vector<uint8_t>& answer)
{
    switch (setup.request) {
    case SET_LINE_CODING:
        // Checked before the first byte is read, so a short request stalls and leaves the coding
        // in force unchanged.
        if (n < LINE_CODING_BYTES)
            return false;
        // The baud comes low byte first: 00 10 0E 00 is 0x000E1000 = 921600. The top byte is
        // widened to unsigned before its shift, since 0x80 or more would reach the sign bit of an
        // int.
        m_coding.baud = static_cast<uint32_t>(pData[0] | pData[1] << 8 | pData[2] << 16) |
                        static_cast<uint32_t>(pData[3]) << 24;
        m_coding.stopBits = pData[4];
        m_coding.parity = pData[5];
        m_coding.dataBits = pData[6];
        Note(atMs, "SET_LINE_CODING " + DescribeCoding(m_coding));
        return true;
    case GET_LINE_CODING:
        answer = {static_cast<uint8_t>(m_coding.baud), static_cast<uint8_t>(m_coding.baud >> 8),
                  static_cast<uint8_t>(m_coding.baud >> 16), static_cast<uint8_t>(m_coding.baud >> 24),
                  m_coding.stopBits, m_coding.parity, m_coding.dataBits};
        return true;
    case SET_CONTROL_LINE_STATE:
        // Counts only the step from off to on, so a repeated "on" adds nothing. The test needs the
        // old m_bDtr and must come before the assignment below.
        if (setup.value & CONTROL_DTR && !m_bDtr)
            ++m_nDtrRaises;
        m_bDtr = (setup.value & CONTROL_DTR) != 0;
        Note(atMs, std::string("SET_CONTROL_LINE_STATE DTR ") + (setup.value & CONTROL_DTR ? "on" : "off") +
                       ", RTS " + (setup.value & CONTROL_RTS ? "on" : "off"));
        return true;
    case SEND_BREAK:
        Note(atMs, "SEND_BREAK " + std::to_string(setup.value) + " ms");
        return true;
    }
    return false;
}

void UsbBridge::SetConfiguration(uint8_t configuration, Time atMs)
{
    m_configuration = configuration;
    Note(atMs, "SET_CONFIGURATION " + std::to_string(configuration));
}

void UsbBridge::CountOut(std::size_t nBytes)
{
    ++m_record.outTransfers;
    m_record.outBytes += nBytes;
    // Judged at the coding in force now; a later SET_LINE_CODING does not change what was already
    // counted.
    if (!PassesUart())
        m_record.garbledBytes += nBytes;
}

void UsbBridge::CountIn(std::size_t nBytes)
{
    ++m_record.inTransfers;
    m_record.inBytes += nBytes;
}

void UsbBridge::Unplugged(Time atMs)
{
    // Back to 9600 baud, so data counts as garbled until the host sets the instrument's coding
    // again. The record and m_nDtrRaises are kept, and so run on across a replug.
    m_coding = LineCoding();
    m_configuration = 0;
    m_bDtr = false;
    Note(atMs, "unplugged");
}

void UsbBridge::PluggedIn(Time atMs)
{
    // Nothing to reset here: Unplugged has already put the coding, configuration and DTR back.
    Note(atMs, "plugged in");
}

void UsbBridge::Note(Time atMs, const std::string& event)
{
    m_record.events.push_back(At(atMs, event));
}

}  // namespace zr614
