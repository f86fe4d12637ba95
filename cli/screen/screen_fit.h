// screen_fit.h: lines redrawn in place, fitted to the width of the terminal.
#ifndef PELMORA_SCREEN_FIT_H
#define PELMORA_SCREEN_FIT_H

#include <cstddef>
#include <string>

// A width of 0 stands for a terminal of unknown width: nothing is shortened.
//
// A line redrawn in place must never reach the last column: the terminal would wrap it, and the
// next redraw would start one line too low. So a line for a terminal of nColumns gets at most
// nColumns - 1 characters.
size_t UsableWidth(size_t nColumns);

// strText in at most nWidth characters, its middle given up for "..." ("/dev/ser...0123-if00").
std::string ShortenMiddle(const std::string& strText, size_t nWidth);

// strText cut to nWidth characters.
std::string CutToWidth(const std::string& strText, size_t nWidth);

// "[####------]  45%  0:03 left" in at most nWidth characters: the bar gives up width first,
// down to a few marks, then the time left goes, then the line is cut.
std::string FitProgressLine(int nPercent, const std::string& strTimeLeft, size_t nWidth);

// The width of the column of port names on a screen of nWidth usable characters when the
// longest name has nLongest: the whole name while the line keeps room for its text, otherwise
// half the line.
size_t PortColumnWidth(size_t nLongest, size_t nWidth);

#endif
