#include "platform/window_quit_signals.h"

namespace platform {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> gRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void onSignal(int signal)
{
    if (gRequested.exchange(true)) {
        // Asked before: the signal does what it would have done without us.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

} // namespace

QuitSignals::QuitSignals()
{
    gRequested.store(false);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        sigaction(kSignals[i], &action, &mOld[i]);
}

QuitSignals::~QuitSignals()
{
    for (int i = 0; i < 3; ++i)
        sigaction(kSignals[i], &mOld[i], nullptr);
}

bool QuitSignals::take()
{
    return gRequested.load() && !mbTaken.exchange(true);
}

} // namespace platform
