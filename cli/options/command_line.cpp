// command_line.cpp: parsing of the options of pelmora-cli; its help text is made from docs/cli-reference.md.
#include "command_line.h"

#include "nearest_option.h"

#include <cstring>

namespace {

// The options that take a value, as "--name VALUE" or "--name=VALUE".
enum class Valued { None, Port, Count, Trace, Log };

const struct {
    const char* pszName;
    Valued option;
} VALUED_OPTIONS[] = {
    {"--port", Valued::Port},
    {"--count", Valued::Count},
    {"--trace", Valued::Trace},
    {"--log", Valued::Log},
};

// The valued option that argv[*pi] names, with its value in *ppszValue; Valued::None for another
// argument. False when the value is missing.
bool ReadValuedOption(int argc, const char* const* argv, int* pi, Valued* pOption, const char** ppszValue,
                      std::string* pstrError)
{
    const char* pszArg = argv[*pi];
    *pOption = Valued::None;
    for (const auto& valued : VALUED_OPTIONS) {
        size_t nLength = std::strlen(valued.pszName);
        if (std::strncmp(pszArg, valued.pszName, nLength) != 0)
            continue;
        if (pszArg[nLength] == '=') {
            *ppszValue = pszArg + nLength + 1;
        } else if (pszArg[nLength] == '\0' && *pi + 1 < argc) {
            *ppszValue = argv[++*pi];
        } else if (pszArg[nLength] == '\0') {
            *ppszValue = "";
        } else {
            continue;
        }
        *pOption = valued.option;
        if (**ppszValue == '\0') {
            *pstrError = std::string(valued.pszName) + (valued.option == Valued::Port   ? " needs a port"
                                                        : valued.option == Valued::Count ? " needs a number"
                                                                                         : " needs a file");
            return false;
        }
        return true;
    }
    return true;
}

// A whole number from 1 to 1,000,000, in decimal digits only.
bool ParseCount(const char* pszValue, int* pnCount)
{
    const int MOST = 1000000;
    long nValue = 0;
    for (const char* p = pszValue; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        nValue = nValue * 10 + (*p - '0');
        if (nValue > MOST)
            return false;
    }
    *pnCount = static_cast<int>(nValue);
    return nValue > 0;
}

bool Refuse(const std::string& strReason, std::string* pstrError)
{
    *pstrError = strReason;
    return false;
}

}  // namespace

bool ParseCommandLine(int argc, const char* const* argv, SCommandLine* pLine, std::string* pstrError)
{
    SCommandLine line;
    bool bHelp = false;
    bool bVersion = false;
    bool bList = false;
    bool bYes = false;
    bool bNo = false;
    bool bCountGiven = false;

    for (int i = 0; i < argc; ++i) {
        const char* pszArg = argv[i];
        Valued option;
        const char* pszValue = nullptr;
        if (!ReadValuedOption(argc, argv, &i, &option, &pszValue, pstrError))
            return false;
        switch (option) {
        case Valued::Port:
            for (const std::string& strPort : line.ports) {
                if (strPort == pszValue)
                    return Refuse(std::string("--port ") + pszValue + " given more than once", pstrError);
            }
            line.ports.push_back(pszValue);
            continue;
        case Valued::Count:
            if (!ParseCount(pszValue, &line.nCount))
                return Refuse(std::string("--count needs a whole number from 1 up, not ") + pszValue, pstrError);
            bCountGiven = true;
            continue;
        case Valued::Trace:
            if (!line.strTrace.empty())
                return Refuse("--trace given more than once", pstrError);
            line.strTrace = pszValue;
            continue;
        case Valued::Log:
            if (!line.strLog.empty())
                return Refuse("--log given more than once", pstrError);
            line.strLog = pszValue;
            continue;
        case Valued::None:
            break;
        }
        if (std::strcmp(pszArg, "--yes") == 0) {
            bYes = true;
        } else if (std::strcmp(pszArg, "--no") == 0) {
            bNo = true;
        } else if (std::strcmp(pszArg, "--quiet") == 0) {
            line.bQuiet = true;
        } else if (std::strcmp(pszArg, "--json") == 0) {
            line.bJson = true;
        } else if (std::strcmp(pszArg, "--confirm") == 0) {
            line.confirm = Confirm::Reported;
        } else if (std::strcmp(pszArg, "--confirm=required") == 0) {
            line.confirm = Confirm::Required;
        } else if (std::strncmp(pszArg, "--confirm=", 10) == 0) {
            return Refuse(std::string("--confirm takes =required or nothing, not ") + (pszArg + 10), pstrError);
        } else if (std::strcmp(pszArg, "--all") == 0) {
            line.bAll = true;
        } else if (std::strcmp(pszArg, "--wait") == 0) {
            line.bWait = true;
        } else if (std::strcmp(pszArg, "--list") == 0) {
            bList = true;
        } else if (std::strcmp(pszArg, "--version") == 0) {
            bVersion = true;
        } else if (std::strcmp(pszArg, "--help") == 0 || std::strcmp(pszArg, "-h") == 0) {
            bHelp = true;
        } else {
            if (pszArg[0] != '-')
                return Refuse(std::string("unexpected argument ") + pszArg, pstrError);
            std::string strNearest = NearestOption(HELP_TEXT, pszArg);
            return Refuse(std::string("unknown option ") + pszArg +
                              (strNearest.empty() ? std::string() : ": did you mean " + strNearest + "?"),
                          pstrError);
        }
    }

    if (bYes && bNo)
        return Refuse("--yes and --no exclude each other", pstrError);
    if (line.bAll && !line.ports.empty())
        return Refuse("--all and --port exclude each other", pstrError);
    if (line.bWait && line.bAll)
        return Refuse("--wait and --all exclude each other: --wait takes every ZR614 that is plugged in", pstrError);
    if (bCountGiven && !line.bWait)
        return Refuse("--count goes with --wait", pstrError);
    line.answers = bYes ? Answers::Yes : bNo ? Answers::No : Answers::Ask;
    if (bHelp)
        line.action = Action::Help;
    else if (bVersion)
        line.action = Action::Version;
    else if (bList)
        line.action = Action::List;
    *pLine = line;
    return true;
}
