// line_observer.h: CLineObserver, told of every read and write on a serial port (for transcripts).
#ifndef PELMORA_LINE_OBSERVER_H
#define PELMORA_LINE_OBSERVER_H

#include "win32.h"

class CLineObserver {
public:
    virtual ~CLineObserver() = default;

    // Before a write of n bytes from pBuf goes to the port: an observer that must stop the update
    // before a line has begun to go out stops it here, never after a piece of the line.
    virtual void BeforeWrite(const BYTE*, int) {}
    // pBuf holds the nDone of the nAsked bytes that the call moved.
    virtual void OnWrite(const BYTE* pBuf, int nAsked, int nDone) = 0;
    virtual void OnRead(const BYTE* pBuf, int nAsked, int nDone) = 0;
};

#endif
