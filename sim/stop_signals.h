// stop_signals.h: SIGINT and SIGTERM, turned into a descriptor that the run's poll watches.
#ifndef ZR614_STOP_SIGNALS_H
#define ZR614_STOP_SIGNALS_H

namespace zr614 {

// One per process. While it lives, SIGINT and SIGTERM no longer end the process: they make
// ReadFd() readable, so that the run ends with its report.
class StopSignals {
public:
    StopSignals() = default;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals();

    // False with errno set when the signals cannot be caught; nothing is left installed then.
    bool Install();
    int ReadFd() const;
};

}  // namespace zr614

#endif
