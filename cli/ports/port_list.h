// port_list.h: --list, the machine's serial ports with the instrument's marked.
#ifndef PELMORA_PORT_LIST_H
#define PELMORA_PORT_LIST_H

// Prints one line per port and gives the exit status.
int ListPorts();
// Prints the ports as one JSON object, {"ports":[...]}, and gives the exit status.
int ListPortsAsJson();

#endif
