// serial_check.cpp: serial-check.exe, opens a COM port with CSerialPort, sends the wake-up and prints the answer.
//
// Usage: serial-check PORT   (PORT as the updater names it: COM5, or \\.\COM12)
// Exit status: 0 when the port opened and something answered, 1 when it did not open, 2 when it
// opened but stayed silent, 3 on a usage error.
#include <cstdio>

#include "serial_port.h"

namespace {

const DWORD LINE_SPEED = 921600;
// A one-byte read gives up after twice this without data.
const DWORD SILENCE_TIMEOUT_MS = 250;
const int LONGEST_ANSWER = 4096;

void PrintEscaped(const BYTE* pData, int n)
{
    for (int i = 0; i < n; ++i) {
        BYTE by = pData[i];
        if (by == '\r')
            std::fputs("\\r", stdout);
        else if (by == '\n')
            std::fputs("\\n", stdout);
        else if (by >= 0x20 && by < 0x7F)
            std::putchar(by);
        else
            std::printf("\\x%02x", by);
    }
    std::putchar('\n');
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: serial-check PORT\n");
        return 3;
    }
    CSerialPort port;
    if (!port.Open(argv[1], LINE_SPEED, SILENCE_TIMEOUT_MS)) {
        std::printf("%s: could not open (error %lu)\n", argv[1], static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    const BYTE wakeUp[] = {'\r', '\n'};
    for (BYTE by : wakeUp)
        port.Write(&by, 1);

    BYTE answer[LONGEST_ANSWER];
    int n = 0;
    while (n < LONGEST_ANSWER && port.Read(answer + n, 1))
        ++n;
    port.Close();

    std::printf("%s: %d bytes: ", argv[1], n);
    PrintEscaped(answer, n);
    return n > 0 ? 0 : 2;
}
