#pragma once
#include <atomic>
#include <csignal>

namespace platform {

// The request to close that reaches a program from outside its windows:
// the first SIGINT (Ctrl+C), SIGTERM or SIGHUP becomes a request that the
// user-interface loop takes and handles like the main window's close box.
// Any later one ends the process the usual way, so a program that does not
// close can still be stopped. One instance at a time, owned by the
// application; the handlers in place before it come back when it goes.
class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // True once, after the first signal; any thread.
    bool take();

private:
    struct sigaction mOld[3];
    std::atomic<bool> mbTaken{false};
};

} // namespace platform
