// usb_descriptors.cpp: the bytes of the bridge's device, configuration and string descriptors.
#include "usb_descriptors.h"

namespace zr614 {

namespace {

// Builds the descriptors by which a USB host recognises the bridge as a CDC-ACM serial device.
// Each function returns or fills a byte vector that starts with a length and a type, with 16-bit
// values split by Low and High because USB sends the low byte first. The configuration descriptor
// is one block holding its interfaces and endpoints, and its total length is filled in last.
const uint8_t DESCRIPTOR_DEVICE = 1;
const uint8_t DESCRIPTOR_CONFIGURATION = 2;
const uint8_t DESCRIPTOR_STRING = 3;
const uint8_t DESCRIPTOR_INTERFACE = 4;
const uint8_t DESCRIPTOR_ENDPOINT = 5;
const uint8_t DESCRIPTOR_CS_INTERFACE = 0x24;
const uint8_t CDC_HEADER = 0x00;
const uint8_t CDC_CALL_MANAGEMENT = 0x01;
const uint8_t CDC_ACM = 0x02;
const uint8_t CDC_UNION = 0x06;
const uint8_t ENDPOINT_BULK = 2;
const uint8_t ENDPOINT_INTERRUPT = 3;
// Bus-powered, 100 mA, in units of 2 mA.
const uint8_t ATTRIBUTES_BUS_POWERED = 0x80;
const uint8_t MAX_POWER_2MA = 50;
// SET_LINE_CODING, GET_LINE_CODING, SET_CONTROL_LINE_STATE and the SERIAL_STATE notification.
const uint8_t ACM_CAPABILITIES = 0x02;
const uint16_t LANGUAGE_ENGLISH_US = 0x0409;

uint8_t Low(uint16_t n)
{
    return static_cast<uint8_t>(n & 0xFF);
}

uint8_t High(uint16_t n)
{
    return static_cast<uint8_t>(n >> 8);
}

void AddEndpoint(std::vector<uint8_t>& d, uint8_t address, uint8_t type, uint16_t packetSize, uint8_t interval)
{
    d.insert(d.end(), {7, DESCRIPTOR_ENDPOINT, address, type, Low(packetSize), High(packetSize), interval});
}

std::vector<uint8_t> Utf16String(const std::string& text)
{
    // The length counts itself and the type byte: "ABC" gives 2 + 2 * 3 = 8. It is a single byte,
    // so the text may have at most 126 characters.
    std::vector<uint8_t> d{static_cast<uint8_t>(2 + 2 * text.size()), DESCRIPTOR_STRING};
    // Each character becomes one UTF-16 unit with a zero high byte, which holds for ASCII text.
    for (char c : text)
        d.insert(d.end(), {static_cast<uint8_t>(c), 0});
    return d;
}

}  // namespace

std::vector<uint8_t> DeviceDescriptor()
{
    // The bytes 0x00, 0x02 are USB release 2.00, low byte first; the final 1 is the number of
    // configurations.
    return {18, DESCRIPTOR_DEVICE, 0x00, 0x02, USB_CLASS_COMMUNICATION, 0, 0, CONTROL_PACKET_SIZE,
            Low(TEST_VENDOR_ID), High(TEST_VENDOR_ID), Low(TEST_PRODUCT_ID), High(TEST_PRODUCT_ID),
            Low(DEVICE_RELEASE), High(DEVICE_RELEASE), STRING_MANUFACTURER, STRING_PRODUCT, STRING_SERIAL, 1};
}

std::vector<uint8_t> ConfigurationDescriptor(uint8_t protocol)
{
    std::vector<uint8_t> d{9, DESCRIPTOR_CONFIGURATION, 0, 0, 2, CONFIGURATION_VALUE, 0, ATTRIBUTES_BUS_POWERED,
                           MAX_POWER_2MA};
    d.insert(d.end(), {9, DESCRIPTOR_INTERFACE, COMMUNICATION_INTERFACE, 0, 1, USB_CLASS_COMMUNICATION,
                       CDC_SUBCLASS_ACM, protocol, 0});
    d.insert(d.end(), {5, DESCRIPTOR_CS_INTERFACE, CDC_HEADER, 0x10, 0x01});
    d.insert(d.end(), {5, DESCRIPTOR_CS_INTERFACE, CDC_CALL_MANAGEMENT, 0, DATA_INTERFACE});
    d.insert(d.end(), {4, DESCRIPTOR_CS_INTERFACE, CDC_ACM, ACM_CAPABILITIES});
    d.insert(d.end(), {5, DESCRIPTOR_CS_INTERFACE, CDC_UNION, COMMUNICATION_INTERFACE, DATA_INTERFACE});
    AddEndpoint(d, NOTIFICATION_ENDPOINT, ENDPOINT_INTERRUPT, NOTIFICATION_PACKET_SIZE, NOTIFICATION_INTERVAL_MS);
    d.insert(d.end(), {9, DESCRIPTOR_INTERFACE, DATA_INTERFACE, 0, 2, USB_CLASS_CDC_DATA, 0, 0, 0});
    AddEndpoint(d, DATA_OUT_ENDPOINT, ENDPOINT_BULK, BULK_PACKET_SIZE, 0);
    AddEndpoint(d, DATA_IN_ENDPOINT, ENDPOINT_BULK, BULK_PACKET_SIZE, 0);
    d[2] = Low(static_cast<uint16_t>(d.size()));
    d[3] = High(static_cast<uint16_t>(d.size()));
    return d;
}

bool StringDescriptor(uint8_t index, const std::string& serial, std::vector<uint8_t>& descriptor)
{
    switch (index) {
    case STRING_LANGUAGES:
        descriptor = {4, DESCRIPTOR_STRING, Low(LANGUAGE_ENGLISH_US), High(LANGUAGE_ENGLISH_US)};
        return true;
    case STRING_MANUFACTURER:
        descriptor = Utf16String(BRIDGE_MANUFACTURER);
        return true;
    case STRING_PRODUCT:
        descriptor = Utf16String(BRIDGE_PRODUCT);
        return true;
    case STRING_SERIAL:
        descriptor = Utf16String(serial);
        return true;
    }
    // An unknown index leaves the descriptor untouched, and the bridge passes the false on as a
    // stall.
    return false;
}

}  // namespace zr614
