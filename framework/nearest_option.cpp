// nearest_option.cpp: the nearest option by the count of slips between two names.
#include "nearest_option.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Letters left out, added or changed, and neighbours swapped, that turn one text into the other.
size_t SlipsBetween(const std::string& strA, const std::string& strB)
{
    std::vector<std::vector<size_t>> slips(strA.size() + 1, std::vector<size_t>(strB.size() + 1));
    for (size_t i = 0; i <= strA.size(); ++i)
        slips[i][0] = i;
    for (size_t j = 0; j <= strB.size(); ++j)
        slips[0][j] = j;
    for (size_t i = 1; i <= strA.size(); ++i) {
        for (size_t j = 1; j <= strB.size(); ++j) {
            size_t nChange = strA[i - 1] == strB[j - 1] ? 0 : 1;
            slips[i][j] = std::min({slips[i - 1][j] + 1, slips[i][j - 1] + 1, slips[i - 1][j - 1] + nChange});
            if (i > 1 && j > 1 && strA[i - 1] == strB[j - 2] && strA[i - 2] == strB[j - 1])
                slips[i][j] = std::min(slips[i][j], slips[i - 2][j - 2] + 1);
        }
    }
    return slips[strA.size()][strB.size()];
}

}  // namespace

std::string NearestOption(const char* pszHelpText, const std::string& strTyped)
{
    const std::string strName = strTyped.substr(0, strTyped.find('='));
    std::string strNearest;
    size_t nFewest = 0;
    // Split by hand: a string stream would link the whole of the C++ locale library into the
    // static Windows programs for these few lines.
    for (const char* pszLine = pszHelpText; *pszLine != '\0';) {
        const char* pszEnd = std::strchr(pszLine, '\n');
        if (pszEnd == nullptr)
            pszEnd = pszLine + std::strlen(pszLine);
        const std::string strLine(pszLine, pszEnd);
        pszLine = *pszEnd == '\n' ? pszEnd + 1 : pszEnd;
        size_t nStart = strLine.find_first_not_of(' ');
        if (nStart == std::string::npos || strLine.compare(nStart, 2, "--") != 0)
            continue;
        std::string strOption = strLine.substr(nStart, strLine.find_first_of(" =", nStart) - nStart);
        size_t nSlips = SlipsBetween(strName, strOption);
        // One slip in a short name, two in a name of six letters or more.
        size_t nAllowed = strOption.size() - 2 >= 6 ? 2 : 1;
        if (nSlips <= nAllowed && (strNearest.empty() || nSlips < nFewest)) {
            strNearest = strOption;
            nFewest = nSlips;
        }
    }
    return strNearest;
}
