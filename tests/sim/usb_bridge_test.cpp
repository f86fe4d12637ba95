// usb_bridge_test.cpp: what the simulated bridge tells cdc_acm and what it makes of its requests.
#include "usb_bridge.h"
#include "usb_descriptors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zr614 {
namespace {

const uint8_t GET_DESCRIPTOR = 0x06;
const uint8_t SET_LINE_CODING = 0x20;
const uint8_t GET_LINE_CODING = 0x21;
const uint8_t SET_CONTROL_LINE_STATE = 0x22;
const uint8_t DEVICE_IN = 0x80;
const uint8_t CLASS_INTERFACE_OUT = 0x21;
const uint8_t CLASS_INTERFACE_IN = 0xA1;

SetupPacket Descriptor(uint8_t type, uint8_t index, uint16_t length = 255)
{
    return {DEVICE_IN, GET_DESCRIPTOR, static_cast<uint16_t>(type << 8 | index), 0, length};
}

std::string Utf16Text(const std::vector<uint8_t>& descriptor)
{
    std::string text;
    for (std::size_t i = 2; i + 1 < descriptor.size(); i += 2)
        text += static_cast<char>(descriptor[i]);
    return text;
}

// The walk that the kernel's USB core makes over the configuration: every descriptor's length
// adds up to wTotalLength, and the interfaces and endpoints are those that cdc_acm binds.
TEST(UsbDescriptors, ConfigurationIsWhatCdcAcmBinds)
{
    const std::vector<uint8_t> config = ConfigurationDescriptor();
    ASSERT_GE(config.size(), 9u);
    EXPECT_EQ(config[2] | config[3] << 8, static_cast<int>(config.size()));
    std::vector<std::vector<uint8_t>> interfaces;
    std::vector<std::vector<uint8_t>> endpoints;
    bool bUnion = false;
    for (std::size_t at = 0; at < config.size(); at += config[at]) {
        ASSERT_GT(config[at], 0) << "a descriptor of length 0 at " << at;
        ASSERT_LE(at + config[at], config.size());
        std::vector<uint8_t> d(config.begin() + static_cast<long>(at), config.begin() + static_cast<long>(at + config[at]));
        if (d[1] == 4)
            interfaces.push_back(d);
        else if (d[1] == 5)
            endpoints.push_back(d);
        else if (d[1] == 0x24 && d[2] == 0x06)
            bUnion = d[3] == COMMUNICATION_INTERFACE && d[4] == DATA_INTERFACE;
    }
    ASSERT_EQ(interfaces.size(), 2u);
    EXPECT_EQ(interfaces[0][5], USB_CLASS_COMMUNICATION);
    EXPECT_EQ(interfaces[0][6], CDC_SUBCLASS_ACM);
    EXPECT_EQ(interfaces[1][5], USB_CLASS_CDC_DATA);
    EXPECT_TRUE(bUnion);
    ASSERT_EQ(endpoints.size(), 3u);
    EXPECT_EQ(endpoints[0][2], NOTIFICATION_ENDPOINT);
    EXPECT_EQ(endpoints[0][3], 3);
    EXPECT_EQ(endpoints[1][2], DATA_OUT_ENDPOINT);
    EXPECT_EQ(endpoints[2][2], DATA_IN_ENDPOINT);
    EXPECT_EQ(endpoints[2][3], 2);
    EXPECT_EQ(endpoints[2][4] | endpoints[2][5] << 8, BULK_PACKET_SIZE);
}

struct DescriptorCase {
    const char* name;
    SetupPacket setup;
    bool answered;
    std::vector<uint8_t> startsWith;  // the answer's first bytes
    std::string text;                 // for a string descriptor, its text
    std::size_t length;               // the answer's length; 0: not checked
};

class Descriptors : public testing::TestWithParam<DescriptorCase> {};

TEST_P(Descriptors, AnswerAsARealBridge)
{
    UsbBridge bridge("ZR614-BENCH-7");
    std::vector<uint8_t> answer;
    const DescriptorCase& c = GetParam();
    ASSERT_EQ(bridge.Control(c.setup, nullptr, 0, 0, answer), c.answered);
    if (!c.answered)
        return;
    ASSERT_GE(answer.size(), c.startsWith.size());
    EXPECT_TRUE(std::equal(c.startsWith.begin(), c.startsWith.end(), answer.begin()));
    if (!c.text.empty()) {
        EXPECT_EQ(Utf16Text(answer), c.text);
    }
    if (c.length) {
        EXPECT_EQ(answer.size(), c.length);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Descriptors,
    testing::Values(
        // 1209:0001, communication class, three strings.
        DescriptorCase{"Device", Descriptor(1, 0), true,
                       {18, 1, 0x00, 0x02, 0x02, 0, 0, 64, 0x09, 0x12, 0x01, 0x00}, "", 18},
        // The kernel reads the first 8 bytes of the device descriptor before its address is set.
        DescriptorCase{"DeviceCutToTheLengthAsked", Descriptor(1, 0, 8), true, {18, 1}, "", 8},
        DescriptorCase{"ConfigurationHeaderFirst", Descriptor(2, 0, 9), true, {9, 2}, "", 9},
        DescriptorCase{"Languages", Descriptor(3, 0), true, {4, 3, 0x09, 0x04}, "", 4},
        DescriptorCase{"Product", Descriptor(3, 2), true, {}, "ZR614 USB UART", 0},
        DescriptorCase{"SerialNumber", Descriptor(3, 3), true, {}, "ZR614-BENCH-7", 0},
        DescriptorCase{"NoSuchString", Descriptor(3, 9), false, {}, "", 0},
        // A full-speed-only device stalls the qualifier, so the host does not try high speed.
        DescriptorCase{"NoQualifier", Descriptor(6, 0), false, {}, "", 0},
        DescriptorCase{"UnknownVendorRequest", {0xC0, 0x01, 0, 0, 4}, false, {}, "", 0}),
    [](const testing::TestParamInfo<DescriptorCase>& caseInfo) { return caseInfo.param.name; });

// The communication interface (the configuration's first, after its 9-byte header) announces AT
// commands, protocol 1, only when asked: ModemManager probes such a port.
TEST(UsbBridge, AnnouncesAtCommandsOnlyWhenAsked)
{
    for (uint8_t protocol : {CDC_PROTOCOL_NONE, CDC_PROTOCOL_AT_COMMANDS}) {
        UsbBridge bridge("S", protocol);
        std::vector<uint8_t> answer;
        ASSERT_TRUE(bridge.Control(Descriptor(2, 0), nullptr, 0, 0, answer));
        ASSERT_GE(answer.size(), 18u);
        EXPECT_EQ(answer[9 + 1], 4) << "an interface descriptor";
        EXPECT_EQ(answer[9 + 5], USB_CLASS_COMMUNICATION);
        EXPECT_EQ(answer[9 + 7], protocol);
    }
}

// Line coding: what cdc_acm sends at probe and when the updater sets 921,600 baud, read back as
// sent; each request and each modem-line change is recorded with its time.
TEST(UsbBridge, RecordsLineCodingAndModemLines)
{
    UsbBridge bridge("S");
    std::vector<uint8_t> answer;
    EXPECT_FALSE(bridge.PassesUart());
    const uint8_t at921600[] = {0x00, 0x10, 0x0E, 0x00, 0, 0, 8};
    ASSERT_TRUE(bridge.Control({CLASS_INTERFACE_OUT, SET_LINE_CODING, 0, 0, 7}, at921600, 7, 812, answer));
    EXPECT_TRUE(bridge.PassesUart());
    ASSERT_TRUE(bridge.Control({CLASS_INTERFACE_IN, GET_LINE_CODING, 0, 0, 7}, nullptr, 0, 813, answer));
    EXPECT_EQ(answer, std::vector<uint8_t>(at921600, at921600 + 7));
    ASSERT_TRUE(bridge.Control({CLASS_INTERFACE_OUT, SET_CONTROL_LINE_STATE, 0x03, 0, 0}, nullptr, 0, 900, answer));
    ASSERT_TRUE(bridge.Control({CLASS_INTERFACE_OUT, SET_CONTROL_LINE_STATE, 0x02, 0, 0}, nullptr, 0, 902, answer));
    const uint8_t at9600Even2[] = {0x80, 0x25, 0, 0, 2, 2, 7};
    ASSERT_TRUE(bridge.Control({CLASS_INTERFACE_OUT, SET_LINE_CODING, 0, 0, 7}, at9600Even2, 7, 950, answer));
    EXPECT_FALSE(bridge.PassesUart());
    bridge.CountOut(4);
    EXPECT_EQ(bridge.Record().events,
              (std::vector<std::string>{"812 ms: SET_LINE_CODING 921600 8N1",
                                        "900 ms: SET_CONTROL_LINE_STATE DTR on, RTS on",
                                        "902 ms: SET_CONTROL_LINE_STATE DTR off, RTS on",
                                        "950 ms: SET_LINE_CODING 9600 7E2"}));
    EXPECT_EQ(bridge.Record().garbledBytes, 4u);
    EXPECT_EQ(DescribeRecord(bridge.Record()).back(),
              "4 bytes sent at a line coding other than 921600 8N1, garbled on the instrument's UART");
}

TEST(UsbBridge, RefusesMalformedClassRequests)
{
    UsbBridge bridge("S");
    std::vector<uint8_t> answer;
    const uint8_t shortCoding[] = {0x00, 0x10, 0x0E};
    EXPECT_FALSE(bridge.Control({CLASS_INTERFACE_OUT, SET_LINE_CODING, 0, 0, 3}, shortCoding, 3, 0, answer));
    // Class requests belong to the communication interface, not the data interface.
    EXPECT_FALSE(bridge.Control({CLASS_INTERFACE_OUT, SET_CONTROL_LINE_STATE, 1, DATA_INTERFACE, 0}, nullptr, 0, 0,
                                answer));
    EXPECT_TRUE(bridge.Record().events.empty());
}

// Unplugged, the bridge loses its line coding with its power; plugged in again it waits for a
// new SET_LINE_CODING before bytes reach the instrument.
TEST(UsbBridge, ComesBackFromAnUnplugAsFromTheFactory)
{
    UsbBridge bridge("S");
    std::vector<uint8_t> answer;
    const uint8_t at921600[] = {0x00, 0x10, 0x0E, 0x00, 0, 0, 8};
    bridge.Control({CLASS_INTERFACE_OUT, SET_LINE_CODING, 0, 0, 7}, at921600, 7, 10, answer);
    bridge.SetConfiguration(1, 5);
    bridge.Unplugged(100);
    bridge.PluggedIn(3100);
    EXPECT_FALSE(bridge.PassesUart());
    EXPECT_EQ(bridge.Configuration(), 0);
    EXPECT_EQ(bridge.Record().events.back(), "3100 ms: plugged in");
}

TEST(UsbBridge, DescribesEveryCoding)
{
    LineCoding coding;
    coding.baud = 115200;
    coding.stopBits = 1;
    coding.parity = 1;
    EXPECT_EQ(DescribeCoding(coding), "115200 8O1.5");
    coding.parity = 7;
    coding.stopBits = 5;
    EXPECT_EQ(DescribeCoding(coding), "115200 8?7?5");
}

}  // namespace
}  // namespace zr614
