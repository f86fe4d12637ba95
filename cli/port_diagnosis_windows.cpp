// port_diagnosis_windows.cpp: on Windows a COM port is never the console.
#include "port_diagnosis.h"

std::string OwnTerminalUse(const std::string&)
{
    return std::string();
}
