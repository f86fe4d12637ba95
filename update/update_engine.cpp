// update_engine.cpp: construction and destruction of the update state, and the view that front ends read of it.
#include "update_engine.h"

CUpdateEngine::CUpdateEngine()
    : m_pPort(nullptr),
      m_nState(TS_IDLE),
      m_abImage(),
      m_nImageLen(0),
      m_nOffset(0),
      m_nFrameLen(0),
      m_nBytesSent(0),
      m_nFramesSent(0),
      m_nRetries(0),
      m_byRx(0),
      m_nOutcome(UO_NOT_STARTED),
      m_bBootloaderBranch(false),
      m_bVersionKnown(false),
      m_nTotalRetries(0),
      m_nConfirmation(VC_NOT_ASKED),
      m_strImageSha256(CarriedImageSha256()),
      m_pLineObserver(nullptr),
      m_stage(DialogueStage::NothingSent)
{
}

CUpdateEngine::~CUpdateEngine()
{
    // ResetToIdle leaves the pointer null, and deleting null does nothing.
    delete m_pPort;
}

SEngineView CUpdateEngine::View() const
{
    SEngineView view;
    view.progress.nState = m_nState;
    view.progress.stage = m_stage;
    view.progress.nFramesSent = m_nFramesSent;
    view.progress.nBytesSent = m_nBytesSent;
    view.progress.nImageLen = m_nImageLen;
    view.progress.nFrameRetries = m_nRetries;
    view.outcome.nOutcome = m_nOutcome;
    view.outcome.strWakeUpReply = m_strWakeUpReply;
    view.outcome.bBootloaderBranch = m_bBootloaderBranch;
    view.outcome.bVersionKnown = m_bVersionKnown;
    view.outcome.strInstrumentVersion = m_strInstrumentVersion;
    view.outcome.nTotalRetries = m_nTotalRetries;
    view.outcome.nConfirmation = m_nConfirmation;
    view.outcome.strConfirmedVersion = m_strConfirmedVersion;
    return view;
}
