// engine_view.h: SEngineView, all that a front end reads of the engine: how far the update has come and how it ended.
//
// The window, the CLI and the web page show an update through the window operations and this view;
// the engine's own fields (the port, the transfer state, the counters, the image) are its business.
#ifndef PELMORA_ENGINE_VIEW_H
#define PELMORA_ENGINE_VIEW_H

#include "cstring.h"

// How far the dialogue with the instrument went in this update: what it may now be running.
enum class DialogueStage {
    NothingSent,    // no byte has gone to the instrument: it runs what it ran before
    WakeUpSent,     // the wake-up went out; the instrument still runs what it ran before
    RestartSent,    // the restart command went out: the application has handed over to the bootloader
    HandshakeSent,  // the bootloader answered the wake-up and got its handshake
    Transfer,       // the bootloader was ready and the transfer was armed
};

struct SEngineProgress {
    int nState = 0;  // TS_IDLE, TS_SEND_NEXT or TS_IN_FLIGHT
    DialogueStage stage = DialogueStage::NothingSent;
    int nFramesSent = 0;    // frames that the instrument accepted
    int nBytesSent = 0;     // the bytes of those frames
    int nImageLen = 0;      // the bytes of the image being sent
    int nFrameRetries = 0;  // refusals of the frame that goes next
};

// How the last update ended and what it learnt of the instrument; set anew by each Download.
struct SEngineOutcome {
    int nOutcome = 0;  // UO_...
    CString strWakeUpReply;  // the reply to the wake-up as it came, before upper-casing
    bool bBootloaderBranch = false;
    bool bVersionKnown = false;
    CString strInstrumentVersion;  // the version after "VER" in the reply as it came ("3.00"), when known
    int nTotalRetries = 0;  // refusals of frames over the whole update
    int nConfirmation = 0;  // VC_...: what ConfirmVersion learnt
    CString strConfirmedVersion;  // the version the application reported after the update as it came, when it did
};

struct SEngineView {
    SEngineProgress progress;
    SEngineOutcome outcome;
};

#endif
