// timer_resolution.cpp: the system's timer resolution through the multimedia timer calls, kept for a window that is minimised or covered.
#include "timer_resolution.h"

#include <windows.h>
#include <timeapi.h>

namespace {

const UINT FINE_RESOLUTION_MS = 1;

typedef BOOL(WINAPI* SetProcessInformationCall)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);

// Windows 11 lets the timer resolution of a process lapse while its windows are minimised or
// covered, and Windows 10 2004 and later hold a resolution per process: the ticks of a window
// that the user has put aside would stretch to 15.6 ms. A process opts out by asking that its
// requests be honoured always. The call is looked up, not linked, so that the programs still
// start on Windows without it; there, and where the system refuses, the resolution is the one
// that timeBeginPeriod gives.
void KeepResolutionWhenHidden()
{
    HMODULE hKernel = GetModuleHandleA("kernel32.dll");
    FARPROC pfn = hKernel ? GetProcAddress(hKernel, "SetProcessInformation") : nullptr;
    if (!pfn)
        return;
    auto pfnSetProcessInformation = reinterpret_cast<SetProcessInformationCall>(reinterpret_cast<void*>(pfn));
    PROCESS_POWER_THROTTLING_STATE state = {};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    // Controlled and not set: the system never ignores the resolution this process asks for.
    state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    state.StateMask = 0;
    pfnSetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
}

}  // namespace

CTimerResolution::~CTimerResolution()
{
    End();
}

void CTimerResolution::Begin()
{
    if (m_bHeld)
        return;
    KeepResolutionWhenHidden();
    if (timeBeginPeriod(FINE_RESOLUTION_MS) == TIMERR_NOERROR)
        m_bHeld = true;
}

void CTimerResolution::End()
{
    if (m_bHeld) {
        timeEndPeriod(FINE_RESOLUTION_MS);
        m_bHeld = false;
    }
}
