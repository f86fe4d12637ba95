// page_transcript.h: CPageTranscript, the page's transcript of an update for support, whose finished text goes to the page's Save log and Copy log.
#ifndef PELMORA_PAGE_TRANSCRIPT_H
#define PELMORA_PAGE_TRANSCRIPT_H

#include "transcript_observer.h"

// The lines of pelmora-cli --trace, on the browser's clock, from Start to End; what comes before
// or after (the idle ticks, the idle status) is no update's.
class CPageTranscript : public CTranscriptObserver {
public:
    // A new transcript, which replaces the page's last one: the header, and its update on strPort.
    void Start(const STraceHeader& header, const std::string& strPort);
    // What the page says of the update at its end; nothing is noted after it.
    void End(const char* pszNote);

private:
    bool IsRecording() const override { return m_bRecording; }
    uint64_t Now() const override;
    void Put(const std::string& strText) override;

    bool m_bRecording = false;
};

#endif
