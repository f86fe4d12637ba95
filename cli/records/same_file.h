// same_file.h: whether two paths reach one file, also where the file is still to be made. One implementation per system.
#ifndef PELMORA_SAME_FILE_H
#define PELMORA_SAME_FILE_H

#include <string>

// True when strFirst and strSecond are one file: the same file of one device where both exist,
// otherwise the same path once every symbolic link is followed (the directory of a file still to
// be made, and a link to a file still to be made, included). A path that names a device of the
// system (a serial port) is compared without opening it.
bool SameFile(const std::string& strFirst, const std::string& strSecond);

#endif
