// progress_line.cpp: the bar, the percentage and the time left of the progress line.
#include "progress_line.h"

#include <cstdio>

std::string FormatProgressBar(int nPercent, int nBarWidth)
{
    if (nPercent < 0)
        nPercent = 0;
    if (nPercent > 100)
        nPercent = 100;
    int nFilled = nPercent * nBarWidth / 100;
    std::string strLine = "[" + std::string(static_cast<size_t>(nFilled), '#') +
                          std::string(static_cast<size_t>(nBarWidth - nFilled), '-') + "]";
    char szPercent[8];
    std::snprintf(szPercent, sizeof szPercent, " %3d%%", nPercent);
    return strLine + szPercent;
}

std::string FormatTimeLeft(long long nDoneBytes, long long nTotalBytes, unsigned long ulElapsedMs)
{
    if (nDoneBytes <= 0 || nTotalBytes <= 0)
        return std::string();
    long long nLeftBytes = nTotalBytes > nDoneBytes ? nTotalBytes - nDoneBytes : 0;
    // Rounded up, so that the line does not claim 0:00 while bytes remain.
    long long nLeftMs = nLeftBytes * static_cast<long long>(ulElapsedMs);
    long long nLeftSeconds = (nLeftMs + nDoneBytes * 1000 - 1) / (nDoneBytes * 1000);
    char szText[32];
    std::snprintf(szText, sizeof szText, "%lld:%02lld left", nLeftSeconds / 60, nLeftSeconds % 60);
    return szText;
}
