#include <gtest/gtest.h>

#include <csignal>

#include "platform/window_quit_signals.h"

namespace {

volatile std::sig_atomic_t gOwnHandlerRan = 0;

void ownHandler(int)
{
    gOwnHandlerRan = 1;
}

TEST(QuitSignals, FirstSignalBecomesOneRequest)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        platform::QuitSignals signals;
        EXPECT_FALSE(signals.take());
        std::raise(signal);
        EXPECT_TRUE(signals.take()) << signal;
        EXPECT_FALSE(signals.take()) << signal;
    }
}

TEST(QuitSignals, TheHandlersBeforeComeBack)
{
    std::signal(SIGHUP, ownHandler);
    {
        platform::QuitSignals signals;
        std::raise(SIGHUP);
        EXPECT_EQ(gOwnHandlerRan, 0);
    }
    std::raise(SIGHUP);
    EXPECT_EQ(gOwnHandlerRan, 1);
    std::signal(SIGHUP, SIG_DFL);
}

TEST(QuitSignalsDeathTest, SecondSignalEndsTheProcess)
{
    EXPECT_EXIT(
        {
            platform::QuitSignals signals;
            std::raise(SIGTERM);
            if (signals.take())
                std::raise(SIGTERM);
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
}

} // namespace
