// transcript_observer.cpp: the transcript's events, timed and passed on while the front end records.
#include "transcript_observer.h"

// Passes each event on to m_transcript with the time from Now, provided that IsRecording holds at
// that very call; otherwise neither the clock nor the transcript is touched.
void CTranscriptObserver::Begin(const std::string& strPort)
{
    if (IsRecording())
        m_transcript.Begin(Now(), strPort);
}

void CTranscriptObserver::Note(const char* pszKind, const char* pszText)
{
    if (IsRecording())
        m_transcript.Note(Now(), pszKind, pszText);
}

void CTranscriptObserver::BeginFrame(int nFrame, int nTry)
{
    if (IsRecording())
        m_transcript.BeginFrame(Now(), nFrame, nTry);
}

// A frame left without this call is still written out by the next Begin, Note or BeginFrame, as
// these flush first.
void CTranscriptObserver::EndFrame()
{
    Flush();
}

void CTranscriptObserver::OnWrite(const BYTE* pBuf, int nAsked, int nDone)
{
    if (IsRecording())
        m_transcript.OnWrite(Now(), pBuf, nAsked, nDone);
}

void CTranscriptObserver::OnRead(const BYTE* pBuf, int nAsked, int nDone)
{
    if (IsRecording())
        m_transcript.OnRead(Now(), pBuf, nAsked, nDone);
}

void CTranscriptObserver::Flush()
{
    if (IsRecording())
        m_transcript.Flush(Now());
}
