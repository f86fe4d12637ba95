// trace_files.cpp: making the transcript files of a run, their header, and the warning when one lost lines.
#include "trace_files.h"

#include "process_guard.h"
#include "update_engine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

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

bool ReachesAny(const std::string& strPath, const std::vector<std::string>& opened)
{
    for (const std::string& strOpened : opened) {
        std::error_code error;
        if (std::filesystem::equivalent(strPath, strOpened, error))
            return true;
    }
    return false;
}

}  // namespace

STraceHeader RunTraceHeader(int argc, const char* const* argv)
{
    STraceHeader header;
    header.strProgram = std::string("pelmora-cli ") + PROGRAM_VERSION;
    char szImage[128];
    std::snprintf(szImage, sizeof szImage, "firmware %.2f, SHA-256 %s", FIRMWARE_VERSION,
                  static_cast<const char*>(CarriedImageSha256()));
    header.strImage = szImage;
    std::time_t now = std::time(nullptr);
    char szStarted[64] = "";
    std::strftime(szStarted, sizeof szStarted, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
    header.strStarted = szStarted;
    for (int i = 0; i < argc; ++i)
        header.strCommand += (i ? " " : "") + ShellWord(argv[i]);
    header.strHost = HostDescription();
    return header;
}

bool OpenTraces(const std::string& strPath, const std::vector<std::string>& ports, STraceHeader header,
                std::vector<std::unique_ptr<CLineTrace>>* pTraces)
{
    std::vector<std::string> opened;
    auto reachesOpened = [&opened](const std::string& strFile) { return ReachesAny(strFile, opened); };
    for (size_t i = 0; i < std::max<size_t>(ports.size(), 1); ++i) {
        std::string strFile =
            ports.size() > 1 ? DistinctFileName(TraceFileForPort(strPath, ports[i]), opened, reachesOpened) : strPath;
        header.strPort = i < ports.size() ? ports[i] : std::string();
        auto trace = std::make_unique<CLineTrace>();
        if (!trace->Open(strFile, header)) {
            std::fprintf(stderr, "pelmora-cli: cannot write the transcript %s: %s\n", strFile.c_str(),
                         std::strerror(errno));
            return false;
        }
        opened.push_back(strFile);
        pTraces->push_back(std::move(trace));
    }
    return true;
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
