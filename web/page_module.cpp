// page_module.cpp: what the page's script calls in the engine: Download, the timer's tick, how the
// last update ended, the end of its transcript, and the texts of the About box.
#include "web_updater.h"

#include <emscripten.h>

namespace {

CWebUpdater& Updater()
{
    // Made on first use and kept for the page's life, as the window keeps its engine.
    static CWebUpdater* s_pUpdater = new CWebUpdater;
    return *s_pUpdater;
}

}  // namespace

extern "C" {

// What only the browser knows of the transcript's header: when, from which address, in which browser.
EMSCRIPTEN_KEEPALIVE void pelmora_download(const char* pszStarted, const char* pszCommand, const char* pszHost)
{
    STraceHeader header;
    header.strProgram = "Pelmora for the web 1.0";
    header.strImage = TranscriptImage(FIRMWARE_VERSION, CarriedImageSha256());
    header.strStarted = pszStarted;
    header.strCommand = pszCommand;
    header.strHost = pszHost;
    Updater().Download(header);
}

EMSCRIPTEN_KEEPALIVE void pelmora_tick()
{
    Updater().Tick();
}

// The page's word on how the update ended, the transcript's last line.
EMSCRIPTEN_KEEPALIVE void pelmora_end_transcript(const char* pszNote)
{
    Updater().EndTranscript(pszNote);
}

// UO_NOT_STARTED, UO_UPDATED, UO_FAILED, UO_DECLINED or UO_INTERRUPTED.
EMSCRIPTEN_KEEPALIVE int pelmora_outcome()
{
    return Updater().View().outcome.nOutcome;
}

EMSCRIPTEN_KEEPALIVE const char* pelmora_firmware_version()
{
    static CString s_strVersion;
    s_strVersion.Format("%.2f", FIRMWARE_VERSION);
    return s_strVersion;
}

EMSCRIPTEN_KEEPALIVE const char* pelmora_image_sha256()
{
    static CString s_strDigest = CarriedImageSha256();
    return s_strDigest;
}

}
