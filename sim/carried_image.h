// carried_image.h: the image that the updater carries, as the instrument expects to receive it.
#ifndef ZR614_CARRIED_IMAGE_H
#define ZR614_CARRIED_IMAGE_H

#include <cstdint>
#include <vector>

namespace zr614 {

// The carried hexadecimal text decoded, two characters to a byte, first character high: the
// frames that a whole, intact update delivers, in order.
const std::vector<uint8_t>& CarriedImage();

// The version of the carried firmware, which the application reports once the image is in.
const char* const CARRIED_FIRMWARE_VERSION = "3.01";

}  // namespace zr614

#endif
