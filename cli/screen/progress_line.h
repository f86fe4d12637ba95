// progress_line.h: the text of the progress line that a terminal shows during the transfer.
#ifndef PELMORA_PROGRESS_LINE_H
#define PELMORA_PROGRESS_LINE_H

#include <string>

const int PROGRESS_BAR_WIDTH = 40;

// "[#####-----]  45%": the bar of nBarWidth marks and the percentage, clamped to 0..100.
std::string FormatProgressBar(int nPercent, int nBarWidth = PROGRESS_BAR_WIDTH);

// The time still needed at the rate so far, as "1:05 left"; empty while nothing has been
// sent yet, since there is no rate to go by.
std::string FormatTimeLeft(long long nDoneBytes, long long nTotalBytes, unsigned long ulElapsedMs);

#endif
