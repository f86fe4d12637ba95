// pseudo_terminal.h: tells a pseudo-terminal from a real serial line, and a terminal from a descriptor that is none or has hung up.
#ifndef PELMORA_PSEUDO_TERMINAL_H
#define PELMORA_PSEUDO_TERMINAL_H

namespace posix_platform {

// Whether the open terminal fd is the slave side of a pseudo-terminal.
bool IsPseudoTerminal(int nFd);

// 0 when the open fd is a terminal; EIO when it is one that hung up as it was opened (its device
// unplugged meanwhile), ENOTTY for anything else.
int NotTerminalErrno(int nFd);

}  // namespace posix_platform

#endif
