// page_module.cpp: what the page's script calls in the engine: Download, the timer's tick, how the
// last update ended, and the texts of the About box.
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

EMSCRIPTEN_KEEPALIVE void pelmora_download()
{
    Updater().OnDownload();
}

EMSCRIPTEN_KEEPALIVE void pelmora_tick()
{
    Updater().OnTimer();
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
