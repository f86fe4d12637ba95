// page_transcript.cpp: the page's transcript, its text handed to the page's script line by line.
#include "page_transcript.h"

#include <emscripten.h>

namespace {

EM_JS(void, PageTranscriptStart, (const char* psz), { Module.page.transcriptStart(UTF8ToString(psz)); });
EM_JS(void, PageTranscriptAdd, (const char* psz), { Module.page.transcriptAdd(UTF8ToString(psz)); });

}  // namespace

void CPageTranscript::Start(const STraceHeader& header, const std::string& strPort)
{
    PageTranscriptStart(TranscriptHeader("pelmora-web", header).c_str());
    m_bRecording = true;
    Begin(strPort);
}

void CPageTranscript::End(const char* pszNote)
{
    Note("note", pszNote);
    m_bRecording = false;
}

// performance.now(), which the page's own waits keep to.
uint64_t CPageTranscript::Now() const
{
    return static_cast<uint64_t>(emscripten_get_now());
}

void CPageTranscript::Put(const std::string& strText)
{
    PageTranscriptAdd(strText.c_str());
}
