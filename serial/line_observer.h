// line_observer.h: CLineObserver, told of every read and write on a serial port (for transcripts).
#ifndef PELMORA_LINE_OBSERVER_H
#define PELMORA_LINE_OBSERVER_H

#include "win32.h"

class CLineObserver {
public:
    virtual ~CLineObserver() = default;

    // pBuf holds the nDone of the nAsked bytes that the call moved.
    virtual void OnWrite(const BYTE* pBuf, int nAsked, int nDone) = 0;
    virtual void OnRead(const BYTE* pBuf, int nAsked, int nDone) = 0;
};

#endif
