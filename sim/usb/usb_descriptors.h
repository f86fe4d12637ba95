// usb_descriptors.h: what the simulated ZR614 tells a USB host about itself: a full-speed
// USB-to-UART bridge of the CDC-ACM class, with a communication and a data interface.
#ifndef ZR614_USB_DESCRIPTORS_H
#define ZR614_USB_DESCRIPTORS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zr614 {

// 1209 is the pid.codes vendor id, whose product 0001 is set aside for tests: no real product
// answers to it, so the bench never passes for a shipped bridge.
const uint16_t TEST_VENDOR_ID = 0x1209;
const uint16_t TEST_PRODUCT_ID = 0x0001;
const uint16_t DEVICE_RELEASE = 0x0100;
const char* const BRIDGE_PRODUCT = "ZR614 USB UART";
const char* const BRIDGE_MANUFACTURER = "Pelmora test bench";

const uint8_t USB_CLASS_COMMUNICATION = 0x02;
const uint8_t CDC_SUBCLASS_ACM = 0x02;
// The communication interface's protocol: none, or AT commands (V.250), which many microcontroller
// CDC stacks announce and which ModemManager takes for a modem to probe.
const uint8_t CDC_PROTOCOL_NONE = 0x00;
const uint8_t CDC_PROTOCOL_AT_COMMANDS = 0x01;
const uint8_t USB_CLASS_CDC_DATA = 0x0A;

const uint8_t COMMUNICATION_INTERFACE = 0;
const uint8_t DATA_INTERFACE = 1;
const uint8_t NOTIFICATION_ENDPOINT = 0x81;  // interrupt IN: serial state, which the bridge never changes
const uint8_t DATA_OUT_ENDPOINT = 0x02;      // bulk OUT: bytes for the instrument's UART
const uint8_t DATA_IN_ENDPOINT = 0x83;       // bulk IN: bytes from it
const uint16_t CONTROL_PACKET_SIZE = 64;
const uint16_t NOTIFICATION_PACKET_SIZE = 16;
const uint8_t NOTIFICATION_INTERVAL_MS = 16;
const uint16_t BULK_PACKET_SIZE = 64;  // the most that full speed allows
const uint8_t CONFIGURATION_VALUE = 1;
const std::size_t LONGEST_SERIAL = 126;

enum StringIndex : uint8_t { STRING_LANGUAGES = 0, STRING_MANUFACTURER = 1, STRING_PRODUCT = 2, STRING_SERIAL = 3 };

std::vector<uint8_t> DeviceDescriptor();
// The configuration with its interfaces, CDC functional descriptors and endpoints, whole; the
// communication interface announces `protocol`.
std::vector<uint8_t> ConfigurationDescriptor(uint8_t protocol = CDC_PROTOCOL_NONE);
// String descriptor `index` in UTF-16LE; false for an index the device does not have. The serial
// number is at most LONGEST_SERIAL printable ASCII characters, which is all a descriptor holds.
bool StringDescriptor(uint8_t index, const std::string& serial, std::vector<uint8_t>& descriptor);

}  // namespace zr614

#endif
