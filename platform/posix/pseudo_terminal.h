// pseudo_terminal.h: tells a pseudo-terminal from a real serial line.
#ifndef PELMORA_PSEUDO_TERMINAL_H
#define PELMORA_PSEUDO_TERMINAL_H

namespace posix_platform {

// Whether the open terminal fd is the slave side of a pseudo-terminal.
bool IsPseudoTerminal(int nFd);

}  // namespace posix_platform

#endif
