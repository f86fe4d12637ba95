// redir_socket.cpp: the listening UNIX socket of the USB face, and how its runs end.
#include "usb_redir_run.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zr614 {

// Opens a listening UNIX stream socket at a given path and puts the ends of a USB run into words.
// Listen stores the descriptor and the path only once every step has succeeded, so the destructor
// removes a socket file only if this object created it.
RedirSocket::~RedirSocket()
{
    if (m_nFd >= 0) {
        close(m_nFd);
        unlink(m_path.c_str());
    }
}

bool RedirSocket::Listen(const std::string& path, std::string& error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equality is refused too, since the terminating zero copied below needs a place.
    if (path.size() >= sizeof address.sun_path) {
        error = "the socket path " + path + " is too long";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int nFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (nFd >= 0 && bind(nFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        if (listen(nFd, 1) == 0) {
            m_nFd = nFd;
            m_path = path;
            return true;
        }
        // bind has created the socket file by now, so a failed listen takes it away again. When
        // bind itself fails, the path may be another's and stays.
        unlink(path.c_str());
    }
    error = "cannot listen on " + path + ": " + std::strerror(errno);
    if (nFd >= 0)
        close(nFd);
    return false;
}

const char* DescribeUsbRunEnd(UsbRunEnd end)
{
    switch (end) {
    case UsbRunEnd::HostGone:
        return "the USB host went away";
    case UsbRunEnd::TimedOut:
        return "timed out";
    case UsbRunEnd::Stopped:
        return "stopped by a signal";
    case UsbRunEnd::Failed:
        return "the USB connection failed";
    }
    return "";
}

}  // namespace zr614
