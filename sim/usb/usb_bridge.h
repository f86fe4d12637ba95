// usb_bridge.h: the ZR614's USB-to-UART bridge: its answers to the host's control requests, and
// what it records of them and of the data that crosses it.
#ifndef ZR614_USB_BRIDGE_H
#define ZR614_USB_BRIDGE_H

#include "sim_time.h"
#include "usb_descriptors.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zr614 {

// The coding of the UART as SET_LINE_CODING gives it: 1, 1.5 or 2 stop bits as 0, 1, 2; parity
// none, odd, even, mark, space as 0 to 4.
struct LineCoding {
    uint32_t baud = 9600;
    uint8_t stopBits = 0;
    uint8_t parity = 0;
    uint8_t dataBits = 8;

    bool operator==(const LineCoding& other) const
    {
        return baud == other.baud && stopBits == other.stopBits && parity == other.parity &&
               dataBits == other.dataBits;
    }
};

// The instrument's UART runs at this coding; bytes at any other do not survive the wire.
LineCoding InstrumentCoding();
// "921600 8N1", "9600 7E2", "115200 8O1.5".
std::string DescribeCoding(const LineCoding& coding);

struct SetupPacket {
    uint8_t requestType;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
};

// What a real bridge sees of the host, in the order it came.
struct BridgeRecord {
    std::vector<std::string> events;  // "812 ms: SET_LINE_CODING 921600 8N1", one a request
    unsigned outTransfers = 0;        // bulk OUT transfers and their bytes
    uint64_t outBytes = 0;
    unsigned inTransfers = 0;         // bulk IN transfers completed with data, and their bytes
    uint64_t inBytes = 0;
    uint64_t garbledBytes = 0;        // bytes that crossed at a coding other than the instrument's
};

// The record as the report's lines: the requests with their times, then the bulk transfers.
std::vector<std::string> DescribeRecord(const BridgeRecord& record);

class UsbBridge {
public:
    explicit UsbBridge(const std::string& serial, uint8_t protocol = CDC_PROTOCOL_NONE);

    // Answers a control request of endpoint 0; data holds what an OUT request carried. True with
    // the answer's bytes (at most setup.length) in `answer`; false for a stall.
    bool Control(const SetupPacket& setup, const uint8_t* pData, std::size_t n, Time atMs,
                 std::vector<uint8_t>& answer);
    void SetConfiguration(uint8_t configuration, Time atMs);
    uint8_t Configuration() const { return m_configuration; }
    // How often the host has raised DTR from off, as a tty's open does.
    unsigned DtrRaises() const { return m_nDtrRaises; }

    // Data passes the UART only at the instrument's coding; otherwise it is counted as garbled.
    bool PassesUart() const { return m_coding == InstrumentCoding(); }
    void CountOut(std::size_t nBytes);
    void CountIn(std::size_t nBytes);
    // The bridge lost its power (unplugged) or found it again: it comes up as from the factory.
    void Unplugged(Time atMs);
    void PluggedIn(Time atMs);
    void Note(Time atMs, const std::string& event);

    const BridgeRecord& Record() const { return m_record; }

private:
    bool ClassRequest(const SetupPacket& setup, const uint8_t* pData, std::size_t n, Time atMs,
                      std::vector<uint8_t>& answer);
    bool StandardRequest(const SetupPacket& setup, std::vector<uint8_t>& answer) const;

    std::string m_serial;
    uint8_t m_protocol;
    LineCoding m_coding;
    uint8_t m_configuration = 0;
    bool m_bDtr = false;
    unsigned m_nDtrRaises = 0;
    BridgeRecord m_record;
};

}  // namespace zr614

#endif
