// last_error_text.h: the system's own reason for the last failed Windows call, for front ends.
#ifndef PELMORA_LAST_ERROR_TEXT_H
#define PELMORA_LAST_ERROR_TEXT_H

// The system's description (strerror) of the errno behind the last failure of this thread; after
// SetLastError, which carries no errno, it describes errno 0.
const char* LastSystemErrorText();

// Whether the last failure was the system refusing permission (EACCES or EPERM): on Linux and
// macOS that usually means the user is not in the group that owns serial devices.
bool LastFailureWasPermission();

// The errno behind the last failure of this thread; 0 after SetLastError.
int LastSystemErrno();

#endif
