// device_link.h: a symbolic link to the simulated device under a name of the user's choice.
#ifndef ZR614_DEVICE_LINK_H
#define ZR614_DEVICE_LINK_H

#include <string>

namespace zr614 {

// The link lives as long as the object. A symbolic link already at the path (left by a run that
// was killed) is replaced; any other file there is left alone and the link is not made.
class DeviceLink {
public:
    DeviceLink() = default;
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;
    ~DeviceLink();

    // False with the reason in `*error` when the link cannot be made.
    bool Make(const std::string& target, const std::string& path, std::string* error);
    // Removes the link now, as the device it points to goes.
    void Remove();

private:
    std::string m_path;
};

}  // namespace zr614

#endif
