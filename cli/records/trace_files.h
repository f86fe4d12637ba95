// trace_files.h: the transcript files of a run of pelmora-cli, opened before any port and checked at its end; the log kept off the ports.
#ifndef PELMORA_TRACE_FILES_H
#define PELMORA_TRACE_FILES_H

#include "line_trace.h"

#include <memory>
#include <string>
#include <vector>

// The header of the run's transcripts: this program, its image, now, argv, this machine.
STraceHeader RunTraceHeader(int argc, const char* const* argv);

// Opens the transcripts of strPath for ports: strPath itself for one port, or for the ports that
// --wait finds (ports empty); one file per port for several, none shared with another, even
// where two names reach the same file. False, with the reason on standard error, when a file
// cannot be made or takes no header, or when one would be the log strLog (empty for none), a
// port of ports or a serial port of the machine: then before any file is made or written.
bool OpenTraces(const std::string& strPath, const std::vector<std::string>& ports, const std::string& strLog,
                STraceHeader header, std::vector<std::unique_ptr<CLineTrace>>* pTraces);

// True, with the reason on standard error, when the log strLog (empty for none) is a port of
// ports or a serial port of the machine, which a record must never be written to.
bool LogReachesAPort(const std::string& strLog, const std::vector<std::string>& ports);

// Warns on standard error of every transcript that lost lines to a failed write.
void WarnOfIncompleteTraces(const std::vector<std::unique_ptr<CLineTrace>>& traces);

#endif
