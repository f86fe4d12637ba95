// screen_fit.cpp: shortening names and progress lines to the terminal's width.
#include "screen_fit.h"

#include "progress_line.h"

#include <algorithm>

namespace {

const char* const ELLIPSIS = "...";
const size_t ELLIPSIS_LENGTH = 3;
// Below this a bar says nothing any more.
const int SHORTEST_BAR = 10;
// The text beside a port's name needs this much to say anything: a status text, a short bar.
const size_t ROOM_FOR_TEXT = 40;
const size_t SHORTEST_PORT_COLUMN = 8;

}  // namespace

size_t UsableWidth(size_t nColumns)
{
    return nColumns == 0 ? 0 : nColumns - 1;
}

std::string ShortenMiddle(const std::string& strText, size_t nWidth)
{
    if (nWidth == 0 || strText.size() <= nWidth)
        return strText;
    if (nWidth <= ELLIPSIS_LENGTH + 1)
        return strText.substr(0, nWidth);
    size_t nKept = nWidth - ELLIPSIS_LENGTH;
    // The end of a name tells ports apart more often than its start ("...-if00", "...ACM1").
    size_t nHead = nKept / 2;
    size_t nTail = nKept - nHead;
    return strText.substr(0, nHead) + ELLIPSIS + strText.substr(strText.size() - nTail);
}

std::string CutToWidth(const std::string& strText, size_t nWidth)
{
    return nWidth == 0 || strText.size() <= nWidth ? strText : strText.substr(0, nWidth);
}

std::string FitProgressLine(int nPercent, const std::string& strTimeLeft, size_t nWidth)
{
    std::string strLeft = strTimeLeft.empty() ? std::string() : "  " + strTimeLeft;
    std::string strFull = FormatProgressBar(nPercent, PROGRESS_BAR_WIDTH) + strLeft;
    if (nWidth == 0 || strFull.size() <= nWidth)
        return strFull;
    // What stands beside the bar's marks: the brackets and " 100%".
    const size_t nFrame = FormatProgressBar(nPercent, 0).size();
    for (const std::string& strTail : {strLeft, std::string()}) {
        if (nWidth >= nFrame + strTail.size() + SHORTEST_BAR) {
            int nBar = static_cast<int>(nWidth - nFrame - strTail.size());
            return FormatProgressBar(nPercent, std::min(nBar, PROGRESS_BAR_WIDTH)) + strTail;
        }
    }
    return CutToWidth(FormatProgressBar(nPercent, SHORTEST_BAR), nWidth);
}

size_t PortColumnWidth(size_t nLongest, size_t nWidth)
{
    if (nWidth == 0 || nLongest + 2 + ROOM_FOR_TEXT <= nWidth)
        return nLongest;
    return std::min(nLongest, std::max(SHORTEST_PORT_COLUMN, nWidth / 2));
}
