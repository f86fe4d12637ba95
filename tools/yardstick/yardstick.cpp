// yardstick.cpp: zr614-yardstick, the least that updates a ZR614: the wake-up, the restart into the
// bootloader, then one frame every 10 ms on a fixed grid of the monotonic clock. The benchmarks
// time pelmora-cli against it on the same route. It keeps none of the updater's pauses or checks.
//
// Usage: zr614-yardstick DEVICE IMAGE.hex
// Prints "yardstick: FRAMES frames in MS ms" (first frame's start to the last answer) and exits 0
// when every frame was accepted.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

const long NS_PER_MS = 1000000;
const long TICK_NS = 10 * NS_PER_MS;
const int ANSWER_LIMIT_MS = 8000;
const int LINE_LIMIT_MS = 1500;
const int READY_LIMIT_MS = 30000;
const int TRIES = 4;
const unsigned char ACCEPTED = 0x11;

bool ReadImage(const char* pszPath, std::vector<unsigned char>* pImage)
{
    FILE* pFile = std::fopen(pszPath, "r");
    if (!pFile)
        return false;
    std::string digits;
    for (int c = std::fgetc(pFile); c != EOF; c = std::fgetc(pFile))
        if (std::isxdigit(c))
            digits += static_cast<char>(c);
    std::fclose(pFile);
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        pImage->push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return !pImage->empty();
}

bool OpenLine(const char* pszPath, int* pFd)
{
    int nFd = open(pszPath, O_RDWR | O_NOCTTY);
    if (nFd < 0)
        return false;
    termios tio;
    if (tcgetattr(nFd, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B921600);
        cfsetospeed(&tio, B921600);
        tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB);
        tio.c_cflag |= CLOCAL | CREAD;
        tcsetattr(nFd, TCSANOW, &tio);
    }
    *pFd = nFd;
    return true;
}

bool WriteAll(int nFd, const unsigned char* pData, size_t n)
{
    while (n > 0) {
        ssize_t nDone = write(nFd, pData, n);
        if (nDone < 0 && errno == EINTR)
            continue;
        if (nDone <= 0)
            return false;
        pData += nDone;
        n -= static_cast<size_t>(nDone);
    }
    return true;
}

bool WriteText(int nFd, const char* pszText)
{
    return WriteAll(nFd, reinterpret_cast<const unsigned char*>(pszText), std::strlen(pszText));
}

// One byte within nLimitMs, or false.
bool ReadByte(int nFd, int nLimitMs, unsigned char* pByte)
{
    pollfd pfd = {nFd, POLLIN, 0};
    int nReady = poll(&pfd, 1, nLimitMs);
    return nReady > 0 && read(nFd, pByte, 1) == 1;
}

// A reply line up to its CR, empty lines skipped.
bool ReadLine(int nFd, std::string* pLine)
{
    pLine->clear();
    unsigned char by;
    while (ReadByte(nFd, LINE_LIMIT_MS, &by)) {
        if (by == '\r' && !pLine->empty())
            return true;
        if (by != '\r' && by != '\n')
            *pLine += static_cast<char>(by);
    }
    return false;
}

bool WaitForReady(int nFd)
{
    unsigned char by;
    for (int nWaited = 0; nWaited < READY_LIMIT_MS; nWaited += 100)
        if (ReadByte(nFd, 100, &by) && by == 'B')
            return true;
    return false;
}

bool EnterBootloader(int nFd)
{
    std::string reply;
    if (!WriteText(nFd, "\r\n") || !ReadLine(nFd, &reply))
        return false;
    if (reply.find("BOOT", 1) != std::string::npos)
        return WriteText(nFd, "B") && WaitForReady(nFd);
    if (!WriteText(nFd, "BOOT\r\n") || !ReadLine(nFd, &reply))
        return false;
    return WriteText(nFd, "BOOT 1\r\n") && WaitForReady(nFd);
}

timespec Plus(timespec at, long ns)
{
    at.tv_nsec += ns;
    at.tv_sec += at.tv_nsec / 1000000000L;
    at.tv_nsec %= 1000000000L;
    return at;
}

double MsBetween(const timespec& from, const timespec& to)
{
    return static_cast<double>(to.tv_sec - from.tv_sec) * 1000.0 + static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e6;
}

// Every frame on the grid; a late tick goes at once and the next keeps to the grid.
bool SendFrames(int nFd, const std::vector<unsigned char>& image, unsigned* pFrames, double* pMs)
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    timespec due = start;
    size_t nOffset = 0;
    int nTries = 0;
    while (nOffset + 2 <= image.size()) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        while (MsBetween(due, now) >= 0)
            due = Plus(due, TICK_NS);
        size_t nLen = static_cast<size_t>(image[nOffset] << 8 | image[nOffset + 1]) + 2;
        unsigned char by = 0;
        if (nOffset + nLen > image.size() || !WriteAll(nFd, &image[nOffset], nLen) ||
            !ReadByte(nFd, ANSWER_LIMIT_MS, &by))
            return false;
        if (by == ACCEPTED) {
            nOffset += nLen;
            ++*pFrames;
            nTries = 0;
        } else if (++nTries == TRIES) {
            return false;
        }
        if (nOffset + 2 <= image.size())
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
            }
    }
    timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    *pMs = MsBetween(start, end);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<unsigned char> image;
    int nFd = -1;
    if (argc != 3 || !ReadImage(argv[2], &image)) {
        std::fprintf(stderr, "usage: zr614-yardstick DEVICE IMAGE.hex\n");
        return 2;
    }
    if (!OpenLine(argv[1], &nFd)) {
        std::fprintf(stderr, "zr614-yardstick: cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    unsigned nFrames = 0;
    double dMs = 0;
    bool bDone = EnterBootloader(nFd) && SendFrames(nFd, image, &nFrames, &dMs);
    close(nFd);
    if (!bDone) {
        std::fprintf(stderr, "zr614-yardstick: the update failed after %u frames\n", nFrames);
        return 1;
    }
    std::printf("yardstick: %u frames in %.1f ms\n", nFrames, dMs);
    return 0;
}
