// transcript_observer.h: CTranscriptObserver, the line observer that keeps a transcript of updates, for the front ends to say where its lines go and whose clock times them.
#ifndef PELMORA_TRANSCRIPT_OBSERVER_H
#define PELMORA_TRANSCRIPT_OBSERVER_H

#include "line_observer.h"
#include "line_transcript.h"

// Every read and write on the port, every text noted and each frame, as CLineTranscript gives
// them, while the front end records; nothing, not even the formatting, while it does not.
class CTranscriptObserver : public CLineObserver, private CTranscriptSink {
public:
    CTranscriptObserver() = default;
    CTranscriptObserver(const CTranscriptObserver&) = delete;
    CTranscriptObserver& operator=(const CTranscriptObserver&) = delete;

    // Begins the transcript of an update on strPort; its times count from here.
    void Begin(const std::string& strPort);
    void Note(const char* pszKind, const char* pszText);
    // The tick that sends frame nFrame for the nTry-th time begins, and ends.
    void BeginFrame(int nFrame, int nTry);
    void EndFrame();

    void OnWrite(const BYTE* pBuf, int nAsked, int nDone) override;
    void OnRead(const BYTE* pBuf, int nAsked, int nDone) override;

protected:
    // Writes out the burst or the frame that is being gathered, before the transcript ends.
    void Flush();

private:
    virtual bool IsRecording() const = 0;
    // Milliseconds on the front end's clock.
    virtual uint64_t Now() const = 0;
    // A finished line, or the "update on" line with the blank line before it.
    void Put(const std::string& strText) override = 0;

    CLineTranscript m_transcript{*this};
};

#endif
