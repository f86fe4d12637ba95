// device_link.cpp: makes and removes the symbolic link to the device.
#include "device_link.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zr614 {

// Keeps one symbolic link on disk: Make records the path only once the link stands, and Remove,
// which the destructor also runs, unlinks just a recorded path.
DeviceLink::~DeviceLink()
{
    Remove();
}

void DeviceLink::Remove()
{
    if (!m_path.empty())
        unlink(m_path.c_str());
    m_path.clear();
}

bool DeviceLink::Make(const std::string& target, const std::string& path, std::string* error)
{
    struct stat status {};
    // lstat looks at the link itself, so one whose target is gone is found too.
    if (lstat(path.c_str(), &status) == 0) {
        if (!S_ISLNK(status.st_mode)) {
            *error = path + " exists and is not a symbolic link";
            return false;
        }
        unlink(path.c_str());
    }
    if (symlink(target.c_str(), path.c_str()) != 0) {
        *error = "cannot link " + path + " to " + target + ": " + std::strerror(errno);
        return false;
    }
    m_path = path;
    return true;
}

}  // namespace zr614
