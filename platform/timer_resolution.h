// timer_resolution.h: CTimerResolution, a hold on the system's 1 ms timer resolution.
//
// Under the default resolution of 15.6 ms a 10 ms timer ticks only every 15.6 ms and a 1 ms read
// time-out lasts 15.6 ms, which would stretch the transfer by half and more. On Windows the hold
// also asks the system to keep the resolution while the program's windows are minimised or
// covered, which Windows 11 would otherwise let lapse.
#ifndef PELMORA_TIMER_RESOLUTION_H
#define PELMORA_TIMER_RESOLUTION_H

class CTimerResolution {
public:
    CTimerResolution() = default;
    ~CTimerResolution();

    // Both may be called any number of times: only the first Begin after an End asks the system.
    void Begin();
    void End();

private:
    CTimerResolution(const CTimerResolution&) = delete;
    CTimerResolution& operator=(const CTimerResolution&) = delete;

    bool m_bHeld = false;
};

#endif
