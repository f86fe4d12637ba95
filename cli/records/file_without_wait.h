// file_without_wait.h: a transcript file made or emptied without waiting for a reader, as a FIFO would have it wait. One implementation per system.
#ifndef PELMORA_FILE_WITHOUT_WAIT_H
#define PELMORA_FILE_WITHOUT_WAIT_H

#include <cstdio>
#include <string>

// strPath made, or emptied, for writing, as fopen(strPath, "w") does; a FIFO that no program
// reads fails at once (errno ENXIO) instead of holding the run, and a signal, before any port.
// nullptr with errno telling why.
std::FILE* CreateWithoutWaiting(const std::string& strPath);

#endif
