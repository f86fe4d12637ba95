// trace_files.cpp: making the transcript files of a run, their header, the warning when one lost lines, and the log kept off the ports.
#include "trace_files.h"

#include "port_enumerator.h"
#include "port_naming.h"
#include "process_guard.h"
#include "same_file.h"
#include "update_engine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

const char* const PROGRAM_VERSION = PELMORA_PROGRAM_VERSION;

// An argument as a shell would take it back: in single quotes when it holds anything but plain characters.
std::string ShellWord(const std::string& strArgument)
{
    bool bPlain = !strArgument.empty();
    for (char c : strArgument)
        bPlain = bPlain && (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_./=:,+@%", c));
    if (bPlain)
        return strArgument;
    std::string strWord = "'";
    for (char c : strArgument)
        strWord += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return strWord + "'";
}

bool ReachesAny(const std::string& strPath, const std::vector<std::string>& files)
{
    for (const std::string& strFile : files) {
        if (SameFile(strPath, strFile))
            return true;
    }
    return false;
}

// The ports that a transcript must not be: those of the run, and every serial port of the
// machine, which --wait may take and which no transcript should reach in any case.
std::vector<std::string> PortsNotToWrite(const std::vector<std::string>& ports)
{
    std::vector<std::string> paths = ports;
    CPortInfoArray listed;
    try {
        ListMachinePorts(listed);
    } catch (const CString&) {
        return paths;
    }
    for (int i = 0; i < listed.GetSize(); ++i)
        paths.push_back(static_cast<const char*>(ChoiceName(ChoiceOfListedPort(listed[i]))));
    return paths;
}

// Says on standard error which port the file strFile (the transcript of --trace, or the log of
// --log) would write to; false when it is none of them.
bool ReachesAPort(const char* pszWhat, const char* pszOption, const std::string& strFile,
                  const std::vector<std::string>& ports)
{
    for (const std::string& strPort : ports) {
        if (SameFile(strFile, strPort)) {
            std::fprintf(stderr, "pelmora-cli: the %s %s is the same file as the port %s; give %s a file of its own\n",
                         pszWhat, strFile.c_str(), strPort.c_str(), pszOption);
            return true;
        }
    }
    return false;
}

// Says on standard error which file a transcript would overwrite: the log, or a port; false when
// it would overwrite none.
bool WouldOverwrite(const std::string& strFile, const std::string& strLog, const std::vector<std::string>& ports)
{
    if (!strLog.empty() && SameFile(strFile, strLog)) {
        std::fprintf(stderr, "pelmora-cli: the transcript %s is the same file as the log %s; give --trace a file of its own\n",
                     strFile.c_str(), strLog.c_str());
        return true;
    }
    return ReachesAPort("transcript", "--trace", strFile, ports);
}

}  // namespace

STraceHeader RunTraceHeader(int argc, const char* const* argv)
{
    STraceHeader header;
    header.strProgram = std::string("pelmora-cli ") + PROGRAM_VERSION;
    header.strImage = TranscriptImage(FIRMWARE_VERSION, CarriedImageSha256());
    std::time_t now = std::time(nullptr);
    char szStarted[64] = "";
    std::strftime(szStarted, sizeof szStarted, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
    header.strStarted = szStarted;
    for (int i = 0; i < argc; ++i)
        header.strCommand += (i ? " " : "") + ShellWord(argv[i]);
    header.strHost = HostDescription();
    return header;
}

bool OpenTraces(const std::string& strPath, const std::vector<std::string>& ports, const std::string& strLog,
                STraceHeader header, std::vector<std::unique_ptr<CLineTrace>>* pTraces)
{
    // Every name is chosen and checked before the first file is made: a refusal writes nothing.
    std::vector<std::string> files;
    auto reachesChosen = [&files](const std::string& strFile) { return ReachesAny(strFile, files); };
    for (size_t i = 0; i < std::max<size_t>(ports.size(), 1); ++i)
        files.push_back(ports.size() > 1 ? DistinctFileName(TraceFileForPort(strPath, ports[i]), files, reachesChosen)
                                         : strPath);
    const std::vector<std::string> portsNotToWrite = PortsNotToWrite(ports);
    for (const std::string& strFile : files) {
        if (WouldOverwrite(strFile, strLog, portsNotToWrite))
            return false;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        header.strPort = i < ports.size() ? ports[i] : std::string();
        auto trace = std::make_unique<CLineTrace>();
        if (!trace->Open(files[i], header)) {
            std::fprintf(stderr, "pelmora-cli: cannot write the transcript %s: %s\n", files[i].c_str(),
                         std::strerror(errno));
            return false;
        }
        pTraces->push_back(std::move(trace));
    }
    return true;
}

bool LogReachesAPort(const std::string& strLog, const std::vector<std::string>& ports)
{
    return !strLog.empty() && ReachesAPort("log", "--log", strLog, PortsNotToWrite(ports));
}

void WarnOfIncompleteTraces(const std::vector<std::unique_ptr<CLineTrace>>& traces)
{
    for (const auto& trace : traces) {
        if (trace->WriteFailure() != 0) {
            std::fprintf(stderr, "pelmora-cli: warning: the transcript %s is incomplete: %s\n", trace->Path().c_str(),
                         std::strerror(trace->WriteFailure()));
        }
    }
}
