// name_completion.h: the last step of every listing: the test open and the completion of the display names.
#ifndef PELMORA_NAME_COMPLETION_H
#define PELMORA_NAME_COMPLETION_H

#include "port_info.h"

// With bSkipUnopenable, removes the records whose device path cannot be opened now. Then an empty
// friendly name takes the port name, and an empty description the friendly name, cut before its
// " (" when the name ends with the part in brackets.
void CompletePortNames(CPortInfoArray& ports, BOOL bSkipUnopenable);

#endif
