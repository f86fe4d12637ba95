// usb_redir_run.h: the instrument in real time as a USB device, behind QEMU's usb-redir.
#ifndef ZR614_USB_REDIR_RUN_H
#define ZR614_USB_REDIR_RUN_H

#include "line_model.h"
#include "realtime_run.h"
#include "usb_bridge.h"

#include <chrono>
#include <string>

namespace zr614 {

// The listening UNIX socket to which QEMU's usb-redir chardev connects; the path goes when it does.
class RedirSocket {
public:
    RedirSocket() = default;
    RedirSocket(const RedirSocket&) = delete;
    RedirSocket& operator=(const RedirSocket&) = delete;
    ~RedirSocket();

    // False with the reason in `error`; a file already at the path is left alone.
    bool Listen(const std::string& path, std::string& error);
    int Fd() const { return m_nFd; }

private:
    int m_nFd = -1;
    std::string m_path;
};

enum class UsbRunEnd {
    HostGone,  // QEMU closed the socket: the machine was switched off
    TimedOut,
    Stopped,   // SIGINT or SIGTERM
    Failed,    // the socket or the protocol failed
};

struct UsbRun {
    Time timeoutMs = 0;     // 0: no limit
    Time replugAfterMs = 0;  // after an unplug, plug in again this much later; 0: never
    bool unplugAtOpen = false;  // unplug as the updater first opens the port; once only
    int stopFd = -1;        // readable on a stop
};

// Takes the first connection to `socket`, plays the USB host side of the usb-redir protocol for
// the bridge in front of the line, and runs until QEMU goes, the time-out or a stop. When the line
// hangs up, or with run.unplugAtOpen at the first opening, the device is unplugged; after
// run.replugAfterMs it comes back, the instrument restarted. Times run since `origin`; the bytes go to *pRecord unless it is nullptr.
UsbRunEnd RunOverUsbRedir(const RedirSocket& socket, CLineModel& line, UsbBridge& bridge,
                          std::chrono::steady_clock::time_point origin, const UsbRun& run, LineRecord* pRecord);

const char* DescribeUsbRunEnd(UsbRunEnd end);

// False in a build without libusbredirparser, where RunOverUsbRedir fails at once.
bool HasUsbRedir();

}  // namespace zr614

#endif
