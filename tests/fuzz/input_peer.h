// input_peer.h: an instrument whose every answer, delay and hang-up comes from the fuzzer's input.
//
// The input is a script of steps. A step waits for its trigger (at once, the host's next write,
// the host's next line end, or the host's next complete frame) and then, after a delay, sends
// bytes, answers a run of frames with one byte each, or hangs up. Once the host writes more than
// one byte at a time, the peer reads what it writes as frames: a 2-byte length N, most significant
// byte first, and N bytes. The script is finite and so is everything the peer sends: when the
// steps are used up it stays silent, so that no input can keep the host reading for ever.
//
// Step encoding, one byte of operation first:
//   bits 0-1  trigger: 0 at once, 1 next write, 2 next LF written, 3 next frame completed
//   bits 2-3  action: 0 or 1 send, 2 answer frames, 3 hang up
//   bit 4     the delay is a 16-bit big-endian count of ms, else one byte
// then the delay, then for a send: a count n, a gap byte (gap = its low 2 bits, in ms) and n
// bytes; for an answer run: a count (the byte + 1) and the answer byte.
#ifndef PELMORA_FUZZ_INPUT_PEER_H
#define PELMORA_FUZZ_INPUT_PEER_H

#include "fuzz_support.h"
#include "virtual_platform.h"

#include <string>
#include <vector>

namespace fuzz {

class InputPeer : public vplat::ScriptedPeer {
public:
    explicit InputPeer(const std::string& strScript);

    void HostWrote(const BYTE* pData, size_t n, vplat::Time at) override;
    BYTE TakeByte() override;

    // Every byte the host has taken from the line, in order.
    const std::string& Delivered() const { return m_delivered; }
    // The frames the host has written, in order, repeats included.
    const std::vector<std::string>& Frames() const { return m_frames; }

private:
    enum Trigger { AT_ONCE, NEXT_WRITE, NEXT_LINE, NEXT_FRAME };
    enum Action { SEND, ANSWER_FRAMES, HANG_UP };
    struct Step {
        Trigger trigger;
        Action action;
        vplat::Time delayMs;
        vplat::Time gapMs;
        std::string bytes;
        unsigned nCount;
        BYTE byAnswer;
    };

    bool ReadStep();
    // Fires the steps whose trigger has come; the events are those of the write just made.
    void RunSteps(vplat::Time at, bool bWrote, bool bLine, bool bFrame);
    void Fire(const Step& step, vplat::Time at);
    // Takes the host's bytes as frames; gives the number of frames that they completed.
    unsigned ReadFrames(const BYTE* pData, size_t n);

    std::string m_strScript;
    InputReader m_script;  // reads m_strScript
    Step m_step{};
    bool m_bStepPending = false;

    unsigned m_nAnswersLeft = 0;
    BYTE m_byAnswer = 0;
    vplat::Time m_answerDelayMs = 0;
    vplat::Time m_hangUpAt = vplat::NEVER;

    bool m_bFrameMode = false;
    std::string m_frame;
    std::vector<std::string> m_frames;
    std::string m_delivered;
};

}  // namespace fuzz

#endif
