// command_ids.h: the framework's command identifiers, shared by the C++ code and the resource scripts.
//
// Macros rather than constants because resource scripts read them too.
#ifndef PELMORA_COMMAND_IDS_H
#define PELMORA_COMMAND_IDS_H

// The exit command: the application turns it into a close request of its main window.
#define ID_APP_EXIT 0xE141
// The help command, routed to the application.
#define ID_HELP 0xE146

#endif
