// input_peer.cpp: the input-driven instrument: its script of steps and its reading of frames.
#include "input_peer.h"

namespace fuzz {

namespace {

// Plays the instrument from a script of steps, each with a trigger, an action and a delay. Every
// host write enters through HostWrote, which collects frames, sends the answers still owed and
// then lets RunSteps fire the steps whose trigger has come. One step at a time is held pending,
// and an ANSWER_FRAMES step holds up the script until its answers are used up.
const BYTE OPERATION_TRIGGER = 0x03;
const BYTE OPERATION_ACTION_SHIFT = 2;
const BYTE OPERATION_ACTION = 0x03;
const BYTE OPERATION_LONG_DELAY = 0x10;
const BYTE GAP_MASK = 0x03;

}  // namespace

InputPeer::InputPeer(const std::string& strScript)
    : m_strScript(strScript),
      m_script(reinterpret_cast<const uint8_t*>(m_strScript.data()), m_strScript.size())
{
    // Steps at the very start come before the press; the host drains them.
    RunSteps(vplat::Now(), false, false, false);
}

bool InputPeer::ReadStep()
{
    if (m_script.Empty())
        return false;
    BYTE byOperation = m_script.Byte();
    m_step = Step{};
    m_step.trigger = static_cast<Trigger>(byOperation & OPERATION_TRIGGER);
    // Codes 0 and 1 both mean SEND. An operation of 0x0D has trigger 1 and action 3, a hang-up.
    switch (byOperation >> OPERATION_ACTION_SHIFT & OPERATION_ACTION) {
    case 2:
        m_step.action = ANSWER_FRAMES;
        break;
    case 3:
        m_step.action = HANG_UP;
        break;
    default:
        m_step.action = SEND;
        break;
    }
    m_step.delayMs = byOperation & OPERATION_LONG_DELAY ? m_script.Word() : m_script.Byte();
    if (m_step.action == SEND) {
        size_t nCount = m_script.Byte();
        m_step.gapMs = m_script.Byte() & GAP_MASK;
        m_step.bytes = m_script.Bytes(nCount);
    } else if (m_step.action == ANSWER_FRAMES) {
        // Adding one gives 1 to 256 answers, so the step is never without effect.
        m_step.nCount = m_script.Byte() + 1u;
        m_step.byAnswer = m_script.Byte();
    }
    return true;
}

void InputPeer::RunSteps(vplat::Time at, bool bWrote, bool bLine, bool bFrame)
{
    // One event can fire several steps, as AT_ONCE steps follow without waiting. The loop ends
    // because each step read uses up script.
    for (;;) {
        if (m_nAnswersLeft > 0)
            return;
        if (!m_bStepPending) {
            if (!ReadStep())
                return;
            m_bStepPending = true;
            // A step read now waits for events after this one.
            bWrote = bLine = bFrame = false;
        }
        bool bDue = m_step.trigger == AT_ONCE || (m_step.trigger == NEXT_WRITE && bWrote) ||
                    (m_step.trigger == NEXT_LINE && bLine) || (m_step.trigger == NEXT_FRAME && bFrame);
        if (!bDue)
            return;
        m_bStepPending = false;
        Fire(m_step, at);
    }
}

void InputPeer::Fire(const Step& step, vplat::Time at)
{
    switch (step.action) {
    case SEND:
        Send(step.bytes, at + step.delayMs, step.gapMs);
        break;
    case ANSWER_FRAMES:
        m_nAnswersLeft = step.nCount;
        m_byAnswer = step.byAnswer;
        m_answerDelayMs = step.delayMs;
        break;
    case HANG_UP:
        // Only an earlier time replaces the planned hang-up; a later one is ignored.
        if (at + step.delayMs < m_hangUpAt) {
            m_hangUpAt = at + step.delayMs;
            HangUpAt(m_hangUpAt);
        }
        break;
    }
}

unsigned InputPeer::ReadFrames(const BYTE* pData, size_t n)
{
    // The first write longer than one byte switches to frames for good; single bytes written
    // before it are not collected.
    if (n > 1)
        m_bFrameMode = true;
    if (!m_bFrameMode)
        return 0;
    unsigned nCompleted = 0;
    for (size_t i = 0; i < n; ++i) {
        m_frame += static_cast<char>(pData[i]);
        if (m_frame.size() < 2)
            continue;
        size_t nWire = 2 + 256 * static_cast<size_t>(static_cast<BYTE>(m_frame[0])) + static_cast<BYTE>(m_frame[1]);
        // The size is tested after each byte, so equality cannot be skipped. A partial frame stays
        // in m_frame for the next write; 00 03 completes at 5 bytes.
        if (m_frame.size() == nWire) {
            m_frames.push_back(m_frame);
            m_frame.clear();
            ++nCompleted;
        }
    }
    return nCompleted;
}

void InputPeer::HostWrote(const BYTE* pData, size_t n, vplat::Time at)
{
    ScriptedPeer::HostWrote(pData, n, at);
    unsigned nFrames = ReadFrames(pData, n);
    unsigned nAnswered = 0;
    // Owed answers go out before new steps run. With two owed and three frames completed, two are
    // answered and the third can trigger a NEXT_FRAME step.
    while (nAnswered < nFrames && m_nAnswersLeft > 0) {
        Send(std::string(1, static_cast<char>(m_byAnswer)), at + m_answerDelayMs);
        --m_nAnswersLeft;
        ++nAnswered;
    }
    bool bLine = false;
    for (size_t i = 0; i < n; ++i)
        bLine = bLine || pData[i] == '\n';
    RunSteps(at, true, bLine, nFrames > nAnswered);
}

BYTE InputPeer::TakeByte()
{
    BYTE by = ScriptedPeer::TakeByte();
    // Records what the host really took, not what was sent, so that a target can work out the
    // expected line from it.
    m_delivered += static_cast<char>(by);
    return by;
}

}  // namespace fuzz
