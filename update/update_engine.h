// update_engine.h: the update engine: carried image, frame transfer, device dialogue, Download.
//
// The engine holds the update state and drives the instrument through CSerialPort. It reaches the
// user only through the window operations below, which each front end (the window, the CLI, the
// page, the tests) provides; the CLI and the page read its progress and outcome in View() alone.
#ifndef PELMORA_UPDATE_ENGINE_H
#define PELMORA_UPDATE_ENGINE_H

#include "cstring.h"
#include "engine_view.h"
#include "serial_port.h"
#include "win32.h"

// The version of the carried image, shown in the caption, compared with the instrument's and named
// in the success message.
const double FIRMWARE_VERSION = 3.01;
// Instruments older than this cannot take the update.
const double LOWEST_INSTRUMENT_VERSION = 3.0;

const int IMAGE_BUFFER_SIZE = 524288;
// The longest that discarding pending input may take, before the wake-up, between the steps of
// the dialogue and before each frame.
const DWORD DRAIN_LIMIT_MS = 300;
// A line from the instrument: 127 characters and the terminating NUL.
const int LINE_BUFFER_SIZE = 128;
// A wake-up reply this long or longer shows that the instrument is there.
const int SHORTEST_REPLY = 5;

// Transfer states, the values of m_nState.
const int TS_IDLE = 0;       // no transfer; a tick does nothing
const int TS_SEND_NEXT = 1;  // the next tick sends the frame at m_nOffset
const int TS_IN_FLIGHT = 2;  // a tick is sending a frame and waiting for its answer

// How the last update ended, the values of m_nOutcome; front ends read it in View(), never the
// counters or the texts of the messages.
const int UO_NOT_STARTED = 0;  // no update yet, or the image check or the open failed
const int UO_UPDATED = 1;      // the whole image was accepted
const int UO_FAILED = 2;       // the instrument did not answer, refused frames, is too old, or the line failed
const int UO_DECLINED = 3;     // the user declined a downgrade
const int UO_INTERRUPTED = 4;  // the close request abandoned a running transfer

// What the instrument said after the update when asked, the values of m_nConfirmation.
const int VC_NOT_ASKED = 0;      // ConfirmVersion has not run since Download
const int VC_CONFIRMED = 1;      // the application reports FIRMWARE_VERSION
const int VC_OTHER_VERSION = 2;  // it reports another version, in m_strConfirmedVersion
const int VC_NO_VERSION = 3;     // something answered the wake-up, without a version
const int VC_NO_ANSWER = 4;      // nothing answered within CONFIRM_LIMIT_MS
// How long ConfirmVersion waits for the application, from the last frame's answer.
const DWORD CONFIRM_LIMIT_MS = 10000;

const char* const IDLE_STATUS_TEXT = "Waiting to download...";
// What every way of closing asks while a transfer runs.
const char* const CLOSE_QUESTION_TEXT =
    "Warning, data transfer in progress.\r\n"
    "Terminating the transfer before completion\r\n"
    "will result in unpredictable ZR614 operation.\r\n"
    "\r\n"
    "Are you sure you want to exit?";

// "COM%d" for ports 1 to 9, "\\.\COM%d" above: COM10 and up exist only in the device name space.
CString FormatPortName(DWORD dwPort);

// True when the image is one or more frames that end exactly at nLen.
bool ImageFramesTileExactly(const BYTE* pImage, int nLen);
// The SHA-256 of the carried image, recorded by the build: 64 lower-case hexadecimal digits.
CString CarriedImageSha256();
// True when the image is whole: frames that tile it exactly, and the SHA-256 strSha256.
bool ImageIsIntact(const BYTE* pImage, int nLen, const CString& strSha256);

class CUpdateEngine {
public:
    CUpdateEngine();
    virtual ~CUpdateEngine();

    // The Download button: brings the instrument into its bootloader and arms the transfer.
    void OnDownload();
    // One tick of the 10 ms timer: sends at most one frame and waits for its answer.
    void OnTimer();
    // Every end of an update passes here: port closed and freed, Download enabled, idle text.
    // A front end that holds something for the time of a transfer releases it in its override.
    virtual void ResetToIdle();
    // Every way of closing: asks before abandoning a running transfer. True when closing may go
    // on, the port having been released.
    bool RequestClose();
    // After an update that ended with the whole image, while the port is still open: waits for
    // the application that the bootloader starts, wakes it as Download does and notes the version
    // it reports in m_nConfirmation. Sends nothing but wake-ups, the first after the time that the
    // application takes to come up. A front end that wants the proof calls it in its ResetToIdle,
    // before the engine's; it does nothing after any other end.
    void ConfirmVersion();

    // What a front end reads of the engine: the progress of the update and how the last one ended.
    SEngineView View() const;

    // Every port that the engine opens from now on reports its reads and writes to pObserver.
    void SetLineObserver(CLineObserver* pObserver) { m_pLineObserver = pObserver; }

    int LoadFirmwareImage(BYTE* dest);
    void ReadLine(char* pszLine);
    BOOL CheckFirmwareVersion(const CString& strReply);
    void QueryBootloader();

    // The update state.
    CSerialPort* m_pPort;
    int m_nState;
    BYTE m_abImage[IMAGE_BUFFER_SIZE];
    int m_nImageLen;
    int m_nOffset;
    int m_nFrameLen;
    int m_nBytesSent;
    int m_nFramesSent;
    BYTE m_nRetries;
    BYTE m_byRx;

    // How the last update ended (UO_...), and what it learnt of the instrument; set anew by each
    // press of Download.
    int m_nOutcome;
    CString m_strWakeUpReply;   // the reply to the wake-up as it came, before upper-casing
    bool m_bBootloaderBranch;   // the reply came from the bootloader
    CString m_strInstrumentVersion;  // the version after "VER" in the reply, as it came ...
    bool m_bVersionKnown;            // ... when there was one
    int m_nTotalRetries;        // refusals of frames over the whole update
    int m_nConfirmation;        // VC_...: what ConfirmVersion learnt
    CString m_strConfirmReply;  // the answer to its wake-up as it came; empty when none came
    CString m_strConfirmedVersion;  // the version in that answer as it came, for VC_CONFIRMED and VC_OTHER_VERSION

    // The digest that the image must have before any port is touched: the carried image's.
    CString m_strImageSha256;

protected:
    // The window operations.
    virtual void ShowStatus(const char* pszText) = 0;
    virtual void SetProgressPos(int nPos) = 0;
    virtual void EnableDownloadButton(BOOL bEnable) = 0;
    virtual void RefreshControls() = 0;
    virtual int ShowMessage(const char* pszText, UINT nStyle) = 0;
    virtual DWORD GetPortNumber() = 0;

    // The name that Open is given for port number dwPort; a front end that works with device
    // paths returns its path here.
    virtual CString GetPortName(DWORD dwPort);
    // Tells the user that port dwPort, opened as strName, could not be opened.
    virtual void ReportOpenFailure(DWORD dwPort, const CString& strName);

private:
    CUpdateEngine(const CUpdateEngine&) = delete;
    CUpdateEngine& operator=(const CUpdateEngine&) = delete;

    CLineObserver* m_pLineObserver;
    DialogueStage m_stage;

    void StartOutcome();
    // The version after "VER" in strReply, in single precision in *pfVersion and as it came in
    // *pstrVersion; false when the reply names none.
    static bool ReplyVersion(const CString& strReply, float* pfVersion, CString* pstrVersion);
    // Reads and discards input until 2 ms of silence, or for DRAIN_LIMIT_MS at most.
    void Drain(BYTE* pbyInto);
    bool LoadIntactImage(int* pnLen);
    void WriteByte(BYTE by);
    void WriteText(const char* pszText, DWORD dwPauseBeforeEachMs);
    bool WaitForReadyByte();
    // False when a piece of the frame did not go out whole.
    bool WriteFrame(const BYTE* pFrame, int nLen);
    void FailTransfer(const char* pszText);
    void EndUpdate(const char* pszText);
    void FailDownload(const char* pszText);
};

#endif
