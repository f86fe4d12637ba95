// usb_redir_run.cpp: one select loop over QEMU's socket, the line's schedule, the plug and the
// stop pipe; libusbredirparser reads and writes the protocol.
#include "usb_redir_run.h"

#include "select_wait.h"
#include "usb_descriptors.h"

#include <usbredirparser.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zr614 {

namespace {

// Serves the simulated bridge to one usb-redir peer. RunOverUsbRedir waits for the peer and hands
// its socket to a RedirHost, whose Start must succeed before Run. Run alternates timed work
// (unplug, replug, delivery of due output) with socket traffic; the parser turns what it reads
// into calls of the static handlers, which find their object through priv and queue replies for
// the next write. OUT bytes are handled as they arrive, while IN transfers wait in m_pending until
// Deliver can fill them. The accept wait, the loop and the handlers all measure time from the same
// origin.
const char* const PROTOCOL_VERSION = "zr614-sim";
// The ep_info arrays have one entry per endpoint: OUT endpoints at their number, IN at 16 more.
const int IN_ENDPOINTS = 16;
const uint8_t ENDPOINT_DIRECTION_IN = 0x80;

// The direction bit picks the half and the low four bits the place in it: 0x02 gives slot 2, 0x83
// gives 16 + 3 = 19.
int EndpointSlot(uint8_t address)
{
    return (address & ENDPOINT_DIRECTION_IN ? IN_ENDPOINTS : 0) + (address & 0x0F);
}

// A bulk IN transfer that the host has asked for and the bridge has not yet answered.
struct PendingIn {
    // The reply must carry the id of the request, and the header goes back with only status and
    // length changed. Until then its length is what the host asked for.
    uint64_t id;
    usb_redir_bulk_packet_header header;
};

// Owns the parser but not the socket, the line or the bridge, which must outlive it. It can't be
// copied: the parser's priv points at this one object, and a copy would destroy the parser a
// second time.
class RedirHost {
public:
    RedirHost(int nFd, CLineModel& line, UsbBridge& bridge, std::chrono::steady_clock::time_point origin,
              LineRecord* pRecord)
        : m_nFd(nFd), m_line(line), m_bridge(bridge), m_origin(origin), m_pRecord(pRecord),
          m_parser(usbredirparser_create())
    {
    }
    RedirHost(const RedirHost&) = delete;
    RedirHost& operator=(const RedirHost&) = delete;
    ~RedirHost()
    {
        if (m_parser)
            usbredirparser_destroy(m_parser);
    }

    // False when the parser could not be created. Run relies on the handlers and the greeting set
    // up here, so call it first and once.
    bool Start();
    UsbRunEnd Run(const UsbRun& run);

private:
    static RedirHost& Of(void* priv) { return *static_cast<RedirHost*>(priv); }
    static int ReadSocket(void* priv, uint8_t* pData, int count);
    static int WriteSocket(void* priv, uint8_t* pData, int count);
    static void Log(void*, int, const char*) {}
    static void Hello(void* priv, usb_redir_hello_header*);
    static void Reset(void* priv);
    static void SetConfiguration(void* priv, uint64_t id, usb_redir_set_configuration_header* pHeader);
    static void GetConfiguration(void* priv, uint64_t id);
    static void SetAltSetting(void* priv, uint64_t id, usb_redir_set_alt_setting_header* pHeader);
    static void GetAltSetting(void* priv, uint64_t id, usb_redir_get_alt_setting_header* pHeader);
    static void StartInterrupt(void* priv, uint64_t id, usb_redir_start_interrupt_receiving_header* pHeader);
    static void StopInterrupt(void* priv, uint64_t id, usb_redir_stop_interrupt_receiving_header* pHeader);
    static void Cancel(void* priv, uint64_t id);
    static void DisconnectAck(void*) {}
    static void ControlPacket(void* priv, uint64_t id, usb_redir_control_packet_header* pHeader, uint8_t* pData,
                              int nData);
    static void BulkPacket(void* priv, uint64_t id, usb_redir_bulk_packet_header* pHeader, uint8_t* pData,
                           int nData);
    static void InterruptPacket(void* priv, uint64_t id, usb_redir_interrupt_packet_header* pHeader,
                                uint8_t* pData, int nData);

    // Nanoseconds since the origin on the steady clock, so a change of the system time moves no
    // deadline.
    LineTime Elapsed() const
    {
        return static_cast<LineTime>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_origin)
                .count());
    }
    Time ElapsedMs() const { return Elapsed() / NS_PER_MS; }
    void SendDevice();
    void Unplug(LineTime now);
    void PlugIn(LineTime now);
    void Deliver(LineTime now);
    // The library hands packet data over to the handler, which must give it back through the
    // parser. Packets without data come with a null pointer.
    void Free(uint8_t* pData)
    {
        if (pData)
            usbredirparser_free_packet_data(m_parser, pData);
    }

    int m_nFd;
    CLineModel& m_line;
    UsbBridge& m_bridge;
    std::chrono::steady_clock::time_point m_origin;
    LineRecord* m_pRecord;
    usbredirparser* m_parser;
    bool m_bPlugged = true;
    // Nothing about the device is sent before the peer's hello; Hello, PlugIn and Unplug all keep
    // to this.
    bool m_bHelloSeen = false;
    // Set by ReadSocket at end of file, so that Run can tell a closed socket from a read error.
    bool m_bPeerGone = false;
    // Oldest first. Empty whenever the device is unplugged: Unplug clears it and BulkPacket adds
    // to it only while plugged.
    std::deque<PendingIn> m_pending;
};

bool RedirHost::Start()
{
    if (!m_parser)
        return false;
    // The library passes priv back to every handler, so it has to be set before any of them can
    // run.
    m_parser->priv = this;
    m_parser->log_func = Log;
    m_parser->read_func = ReadSocket;
    m_parser->write_func = WriteSocket;
    m_parser->hello_func = Hello;
    m_parser->reset_func = Reset;
    m_parser->set_configuration_func = SetConfiguration;
    m_parser->get_configuration_func = GetConfiguration;
    m_parser->set_alt_setting_func = SetAltSetting;
    m_parser->get_alt_setting_func = GetAltSetting;
    m_parser->start_interrupt_receiving_func = StartInterrupt;
    m_parser->stop_interrupt_receiving_func = StopInterrupt;
    m_parser->cancel_data_packet_func = Cancel;
    m_parser->device_disconnect_ack_func = DisconnectAck;
    m_parser->control_packet_func = ControlPacket;
    m_parser->bulk_packet_func = BulkPacket;
    m_parser->interrupt_packet_func = InterruptPacket;
    // A capability counts only when both sides announce it. These let the device release, the
    // endpoint packet sizes, 64-bit ids and the upper half of bulk lengths travel in the packets
    // used below.
    uint32_t caps[USB_REDIR_CAPS_SIZE] = {};
    for (int cap : {usb_redir_cap_connect_device_version, usb_redir_cap_device_disconnect_ack,
                    usb_redir_cap_ep_info_max_packet_size, usb_redir_cap_64bits_ids, usb_redir_cap_32bits_bulk_length})
        usbredirparser_caps_set_cap(caps, cap);
    // Comes after the handlers are in place. It also queues the hello packet, which the first pass
    // of Run writes out. The flag makes this side the one that has the device.
    usbredirparser_init(m_parser, PROTOCOL_VERSION, caps, USB_REDIR_CAPS_SIZE, usbredirparser_fl_usb_host);
    return true;
}

// Keeps to the parser's convention: a count of bytes read, 0 for nothing at present, -1 for an end
// or an error. A return of 0 makes the parser stop reading and keep a partly read packet for the
// next call.
int RedirHost::ReadSocket(void* priv, uint8_t* pData, int count)
{
    RedirHost& host = Of(priv);
    ssize_t n = read(host.m_nFd, pData, static_cast<std::size_t>(count));
    if (n > 0)
        return static_cast<int>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    host.m_bPeerGone = n == 0;
    return -1;
}

// On 0 the parser keeps the unsent rest in its queue and Run waits until the socket is writable.
// MSG_NOSIGNAL turns a write to a closed socket into an error instead of a SIGPIPE that would end
// the process.
int RedirHost::WriteSocket(void* priv, uint8_t* pData, int count)
{
    ssize_t n = send(Of(priv).m_nFd, pData, static_cast<std::size_t>(count), MSG_NOSIGNAL);
    if (n >= 0)
        return static_cast<int>(n);
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

// The device as usbredirhost describes a real one: interfaces and endpoints first, then the
// connection itself.
void RedirHost::SendDevice()
{
    usb_redir_interface_info_header interfaces{};
    interfaces.interface_count = 2;
    interfaces.interface[0] = COMMUNICATION_INTERFACE;
    interfaces.interface_class[0] = USB_CLASS_COMMUNICATION;
    interfaces.interface_subclass[0] = CDC_SUBCLASS_ACM;
    interfaces.interface[1] = DATA_INTERFACE;
    interfaces.interface_class[1] = USB_CLASS_CDC_DATA;
    usbredirparser_send_interface_info(m_parser, &interfaces);

    usb_redir_ep_info_header endpoints{};
    // Zero is the protocol's value for a control endpoint, so slots left at zero would announce
    // endpoints that the device does not have.
    std::fill(std::begin(endpoints.type), std::end(endpoints.type), static_cast<uint8_t>(usb_redir_type_invalid));
    auto endpoint = [&endpoints](uint8_t address, uint8_t type, uint8_t interval, uint8_t interface, uint16_t size) {
        int nSlot = EndpointSlot(address);
        endpoints.type[nSlot] = type;
        endpoints.interval[nSlot] = interval;
        endpoints.interface[nSlot] = interface;
        endpoints.max_packet_size[nSlot] = size;
    };
    // Endpoint 0 works in both directions and so fills two slots, 0 and 16.
    endpoint(0x00, usb_redir_type_control, 0, 0, CONTROL_PACKET_SIZE);
    endpoint(0x80, usb_redir_type_control, 0, 0, CONTROL_PACKET_SIZE);
    endpoint(NOTIFICATION_ENDPOINT, usb_redir_type_interrupt, NOTIFICATION_INTERVAL_MS, COMMUNICATION_INTERFACE,
             NOTIFICATION_PACKET_SIZE);
    endpoint(DATA_OUT_ENDPOINT, usb_redir_type_bulk, 0, DATA_INTERFACE, BULK_PACKET_SIZE);
    endpoint(DATA_IN_ENDPOINT, usb_redir_type_bulk, 0, DATA_INTERFACE, BULK_PACKET_SIZE);
    usbredirparser_send_ep_info(m_parser, &endpoints);

    usb_redir_device_connect_header device{};
    device.speed = usb_redir_speed_full;
    device.device_class = USB_CLASS_COMMUNICATION;
    device.vendor_id = TEST_VENDOR_ID;
    device.product_id = TEST_PRODUCT_ID;
    device.device_version_bcd = DEVICE_RELEASE;
    usbredirparser_send_device_connect(m_parser, &device);
}

void RedirHost::Hello(void* priv, usb_redir_hello_header*)
{
    RedirHost& host = Of(priv);
    host.m_bHelloSeen = true;
    // If the line hung up before the hello came, nothing is announced here; PlugIn does it later.
    if (host.m_bPlugged)
        host.SendDevice();
}

void RedirHost::Reset(void* priv)
{
    RedirHost& host = Of(priv);
    host.m_bridge.Note(host.ElapsedMs(), "USB reset");
}

void RedirHost::SetConfiguration(void* priv, uint64_t id, usb_redir_set_configuration_header* pHeader)
{
    RedirHost& host = Of(priv);
    usb_redir_configuration_status_header status{};
    status.configuration = pHeader->configuration;
    // Accepts 0, which means unconfigured, and 1. A request for 2 is stalled and the bridge keeps
    // the configuration it had.
    status.status = pHeader->configuration <= CONFIGURATION_VALUE ? usb_redir_success : usb_redir_stall;
    if (status.status == usb_redir_success)
        host.m_bridge.SetConfiguration(pHeader->configuration, host.ElapsedMs());
    usbredirparser_send_configuration_status(host.m_parser, id, &status);
}

void RedirHost::GetConfiguration(void* priv, uint64_t id)
{
    RedirHost& host = Of(priv);
    usb_redir_configuration_status_header status{};
    status.status = usb_redir_success;
    status.configuration = host.m_bridge.Configuration();
    usbredirparser_send_configuration_status(host.m_parser, id, &status);
}

void RedirHost::SetAltSetting(void* priv, uint64_t id, usb_redir_set_alt_setting_header* pHeader)
{
    usb_redir_alt_setting_status_header status{};
    status.interface = pHeader->interface;
    status.alt = pHeader->alt;
    // Each interface has only its default setting, 0, so there is no choice to store and
    // GetAltSetting can answer with the zeroed header.
    status.status = pHeader->alt == 0 ? usb_redir_success : usb_redir_stall;
    usbredirparser_send_alt_setting_status(Of(priv).m_parser, id, &status);
}

void RedirHost::GetAltSetting(void* priv, uint64_t id, usb_redir_get_alt_setting_header* pHeader)
{
    usb_redir_alt_setting_status_header status{};
    status.interface = pHeader->interface;
    status.status = usb_redir_success;
    usbredirparser_send_alt_setting_status(Of(priv).m_parser, id, &status);
}

// The notification endpoint is started and never sends: the bridge has no modem lines to report.
void RedirHost::StartInterrupt(void* priv, uint64_t id, usb_redir_start_interrupt_receiving_header* pHeader)
{
    usb_redir_interrupt_receiving_status_header status{};
    status.endpoint = pHeader->endpoint;
    status.status = pHeader->endpoint == NOTIFICATION_ENDPOINT ? usb_redir_success : usb_redir_inval;
    usbredirparser_send_interrupt_receiving_status(Of(priv).m_parser, id, &status);
}

void RedirHost::StopInterrupt(void* priv, uint64_t id, usb_redir_stop_interrupt_receiving_header* pHeader)
{
    usb_redir_interrupt_receiving_status_header status{};
    status.endpoint = pHeader->endpoint;
    // Starting the endpoint left no state behind, so there is nothing to undo and a stop succeeds
    // for any endpoint.
    status.status = usb_redir_success;
    usbredirparser_send_interrupt_receiving_status(Of(priv).m_parser, id, &status);
}

void RedirHost::Cancel(void* priv, uint64_t id)
{
    RedirHost& host = Of(priv);
    auto it = std::find_if(host.m_pending.begin(), host.m_pending.end(),
                           [id](const PendingIn& pending) { return pending.id == id; });
    // The transfer may have been answered while the cancel was on its way, or dropped by Unplug.
    // Then there is nothing left to cancel and no reply is sent.
    if (it == host.m_pending.end())
        return;
    // Copied before the erase, which makes the iterator invalid.
    usb_redir_bulk_packet_header header = it->header;
    header.status = usb_redir_cancelled;
    header.length = 0;
    header.length_high = 0;
    host.m_pending.erase(it);
    usbredirparser_send_bulk_packet(host.m_parser, id, &header, nullptr, 0);
}

void RedirHost::ControlPacket(void* priv, uint64_t id, usb_redir_control_packet_header* pHeader, uint8_t* pData,
                              int nData)
{
    RedirHost& host = Of(priv);
    const SetupPacket setup{pHeader->requesttype, pHeader->request, pHeader->value, pHeader->index, pHeader->length};
    std::vector<uint8_t> answer;
    // While unplugged the bridge is not asked at all: the answer stays empty and the request is
    // stalled.
    bool bDone = host.m_bPlugged && host.m_bridge.Control(setup, pData, static_cast<std::size_t>(std::max(nData, 0)),
                                                          host.ElapsedMs(), answer);
    usb_redir_control_packet_header reply = *pHeader;
    reply.status = bDone ? usb_redir_success : usb_redir_stall;
    const bool bIn = (pHeader->endpoint & ENDPOINT_DIRECTION_IN) != 0;
    // For IN the length is that of the answer: a request for 255 bytes that the bridge answers
    // with 18 reports 18. For OUT it is the number of bytes taken, or 0 after a refusal, and no
    // data goes back.
    reply.length = static_cast<uint16_t>(bIn ? answer.size() : bDone ? static_cast<std::size_t>(nData) : 0);
    usbredirparser_send_control_packet(host.m_parser, id, &reply, bIn && !answer.empty() ? answer.data() : nullptr,
                                       bIn ? static_cast<int>(answer.size()) : 0);
    host.Free(pData);
}

void RedirHost::BulkPacket(void* priv, uint64_t id, usb_redir_bulk_packet_header* pHeader, uint8_t* pData, int nData)
{
    RedirHost& host = Of(priv);
    usb_redir_bulk_packet_header reply = *pHeader;
    if (pHeader->endpoint == DATA_IN_ENDPOINT && host.m_bPlugged) {
        // Queued before Deliver runs, so bytes already due go out at once and in the order of the
        // requests. With nothing due the transfer simply waits, and its time enters the wake-up
        // that Run computes.
        host.m_pending.push_back({id, *pHeader});
        host.Deliver(host.Elapsed());
        return;
    }
    if (pHeader->endpoint == DATA_OUT_ENDPOINT && host.m_bPlugged && nData >= 0) {
        const std::size_t n = static_cast<std::size_t>(nData);
        if (host.m_pRecord)
            host.m_pRecord->received.append(reinterpret_cast<const char*>(pData), n);
        // The bytes are recorded and counted even when the bridge does not pass them on; only the
        // line is kept from seeing them then.
        host.m_bridge.CountOut(n);
        if (host.m_bridge.PassesUart())
            host.m_line.Receive(pData, n, host.Elapsed());
        reply.status = usb_redir_success;
    } else {
        // An endpoint that does not take the packet is a stall, a device that is gone an I/O
        // error. Both report no bytes transferred, in both halves of the length.
        reply.status = host.m_bPlugged ? usb_redir_stall : usb_redir_ioerror;
        reply.length = 0;
        reply.length_high = 0;
    }
    usbredirparser_send_bulk_packet(host.m_parser, id, &reply, nullptr, 0);
    host.Free(pData);
}

void RedirHost::InterruptPacket(void* priv, uint64_t id, usb_redir_interrupt_packet_header* pHeader,
                                uint8_t* pData, int)
{
    RedirHost& host = Of(priv);
    usb_redir_interrupt_packet_header reply = *pHeader;
    // The only interrupt endpoint is IN, so no interrupt data from the host has a place to go.
    reply.status = usb_redir_stall;
    reply.length = 0;
    usbredirparser_send_interrupt_packet(host.m_parser, id, &reply, nullptr, 0);
    host.Free(pData);
}

// Each waiting IN transfer takes the bytes that have crossed the UART by now, as many as one
// packet holds: a bridge answers the next IN token with what its buffer has.
void RedirHost::Deliver(LineTime now)
{
    // Without a waiting transfer the output stays in the line. With 100 bytes due and two
    // transfers of 512 waiting, the first gets 64 and the second 36.
    while (!m_pending.empty() && m_line.NextOutputTime() <= now) {
        PendingIn pending = m_pending.front();
        // The length comes in two 16-bit halves: length 0 with length_high 1 asks for 65536 bytes,
        // which the packet size then cuts to 64.
        const std::size_t nWanted = static_cast<std::size_t>(pending.header.length) |
                                    static_cast<std::size_t>(pending.header.length_high) << 16;
        std::string bytes;
        while (bytes.size() < std::min<std::size_t>(nWanted, BULK_PACKET_SIZE) && m_line.NextOutputTime() <= now)
            bytes += static_cast<char>(m_line.TakeOutput());
        // Output is taken from the line even when the bridge does not pass it, and is dropped here
        // unrecorded. Left in the line it would stay due and keep Run from sleeping. The transfer
        // stays at the head of the queue for later bytes.
        if (!m_bridge.PassesUart())
            continue;
        m_pending.pop_front();
        if (m_pRecord)
            m_pRecord->sent += bytes;
        m_bridge.CountIn(bytes.size());
        pending.header.status = usb_redir_success;
        pending.header.length = static_cast<uint16_t>(bytes.size());
        pending.header.length_high = 0;
        usbredirparser_send_bulk_packet(m_parser, pending.id, &pending.header,
                                        reinterpret_cast<uint8_t*>(&bytes[0]), static_cast<int>(bytes.size()));
    }
}

void RedirHost::Unplug(LineTime now)
{
    m_bPlugged = false;
    // Waiting transfers get no reply of their own; the disconnect ends them.
    m_pending.clear();
    m_bridge.Unplugged(now / NS_PER_MS);
    if (m_bHelloSeen)
        usbredirparser_send_device_disconnect(m_parser);
}

void RedirHost::PlugIn(LineTime now)
{
    // The instrument restarts before the device is announced, so the host can only meet the new
    // session.
    m_line.StartSession(now);
    m_bPlugged = true;
    m_bridge.PluggedIn(now / NS_PER_MS);
    if (m_bHelloSeen)
        SendDevice();
}

UsbRunEnd RedirHost::Run(const UsbRun& run)
{
    // The limit counts from the origin, not from the start of this loop.
    const LineTime deadline = run.timeoutMs ? run.timeoutMs * NS_PER_MS : LINE_NEVER;
    LineTime replugAt = LINE_NEVER;
    bool bUnplugAtOpen = run.unplugAtOpen;
    for (;;) {
        LineTime now = Elapsed();
        if (now >= deadline)
            return UsbRunEnd::TimedOut;
        // Cleared once it has acted, because the count of openings may still be above zero after
        // the replug. A hang-up before the first opening leaves it armed.
        const bool bOpened = bUnplugAtOpen && m_bridge.DtrRaises() > 0;
        if (m_bPlugged && (now >= m_line.HangUpTime() || bOpened)) {
            bUnplugAtOpen = bUnplugAtOpen && !bOpened;
            Unplug(now);
            // An unplug at 5 s with replugAfterMs at 2000 sets 7 s. With 0 the device stays away
            // while the loop runs on to the time-out, a stop or the peer's end.
            replugAt = run.replugAfterMs ? now + run.replugAfterMs * NS_PER_MS : LINE_NEVER;
        }
        if (!m_bPlugged && now >= replugAt) {
            PlugIn(now);
            replugAt = LINE_NEVER;
        }
        // Delivery comes before the write, so replies queued here leave in the same pass.
        Deliver(now);
        if (usbredirparser_has_data_to_write(m_parser) && usbredirparser_do_write(m_parser) != 0)
            return UsbRunEnd::Failed;

        // The earliest moment with something to do. Output counts only while a transfer waits for
        // it; otherwise due bytes that nobody has asked for would wake the loop again and again.
        LineTime wake = std::min({deadline, m_bPlugged ? m_line.HangUpTime() : replugAt,
                                  m_bPlugged && !m_pending.empty() ? m_line.NextOutputTime() : LINE_NEVER});
        fd_set readable;
        fd_set writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_SET(m_nFd, &readable);
        FD_SET(run.stopFd, &readable);
        // Asked for only with data queued, since an idle socket is nearly always writable and
        // select would return at once. The write itself happens at the top of the next pass.
        if (usbredirparser_has_data_to_write(m_parser))
            FD_SET(m_nFd, &writable);
        timeval wait;
        if (select(std::max(m_nFd, run.stopFd) + 1, &readable, &writable, nullptr, WaitUntil(wake, Elapsed(), &wait)) <
            0) {
            // After a signal the sets are not valid, so the pass starts over and builds them anew.
            if (errno == EINTR)
                continue;
            return UsbRunEnd::Failed;
        }
        // Looked at before the socket, so a stop wins when both are readable.
        if (FD_ISSET(run.stopFd, &readable))
            return UsbRunEnd::Stopped;
        if (FD_ISSET(m_nFd, &readable) && usbredirparser_do_read(m_parser) != 0)
            return m_bPeerGone ? UsbRunEnd::HostGone : UsbRunEnd::Failed;
    }
}

// QEMU connects when its machine starts; a stop or the time-out may come first.
int AcceptPeer(const RedirSocket& socket, const UsbRun& run, std::chrono::steady_clock::time_point origin,
               UsbRunEnd& end)
{
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket.Fd(), &readable);
        FD_SET(run.stopFd, &readable);
        LineTime now = static_cast<LineTime>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin).count());
        timeval wait;
        // Waiting for the peer uses up the same limit as the run: with 60 s allowed and a
        // connection after 20 s, Run has 40 s left.
        timeval* pWait = WaitUntil(run.timeoutMs ? run.timeoutMs * NS_PER_MS : LINE_NEVER, now, &wait);
        int nReady = select(std::max(socket.Fd(), run.stopFd) + 1, &readable, nullptr, nullptr, pWait);
        if (nReady < 0 && errno == EINTR)
            continue;
        // Stopped is provisional when a descriptor is ready: it holds if that is the stop pipe,
        // and RunOverUsbRedir replaces it after a successful accept.
        end = nReady < 0 ? UsbRunEnd::Failed : nReady == 0 ? UsbRunEnd::TimedOut : UsbRunEnd::Stopped;
        if (nReady <= 0 || FD_ISSET(run.stopFd, &readable))
            return -1;
        // The peer's socket must not block, or a read by the parser with nothing to fetch would
        // hold up the whole schedule.
        int nPeer = accept4(socket.Fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (nPeer >= 0)
            return nPeer;
        // A peer may vanish between select and accept. That is no failure, and the wait goes on
        // for the next one.
        if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
            end = UsbRunEnd::Failed;
            return -1;
        }
    }
}

}  // namespace

UsbRunEnd RunOverUsbRedir(const RedirSocket& socket, CLineModel& line, UsbBridge& bridge,
                          std::chrono::steady_clock::time_point origin, const UsbRun& run, LineRecord* pRecord)
{
    UsbRunEnd end = UsbRunEnd::Failed;
    int nPeer = AcceptPeer(socket, run, origin, end);
    if (nPeer < 0)
        return end;
    {
        // The inner scope destroys the parser before the socket it works on is closed.
        RedirHost host(nPeer, line, bridge, origin, pRecord);
        end = host.Start() ? host.Run(run) : UsbRunEnd::Failed;
    }
    close(nPeer);
    return end;
}

// The build links either this definition or the one in usb_redir_absent.cpp, never both.
bool HasUsbRedir()
{
    return true;
}

}  // namespace zr614
