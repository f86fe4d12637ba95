// usb_redir_absent.cpp: the USB face of a zr614-sim built where libusbredirparser was missing.
#include "usb_redir_run.h"

namespace zr614 {

UsbRunEnd RunOverUsbRedir(const RedirSocket&, CLineModel&, UsbBridge&, std::chrono::steady_clock::time_point,
                          const UsbRun&, LineRecord*)
{
    return UsbRunEnd::Failed;
}

bool HasUsbRedir()
{
    return false;
}

}  // namespace zr614
