// update_engine.cpp: construction and destruction of the update state.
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
      m_bFromApplication(false),
      m_fInstrumentVersion(0),
      m_bVersionKnown(false),
      m_nTotalRetries(0),
      m_strImageSha256(CarriedImageSha256()),
      m_pLineObserver(nullptr)
{
}

CUpdateEngine::~CUpdateEngine()
{
    delete m_pPort;
}
