#include <gtest/gtest.h>

#include "platform/steam.h"
#include "platform/steam_fake.h"

namespace {

TEST(SteamClient, TheStubAnswersNoClient)
{
    platform::SteamClient& client = platform::steamClient();
    EXPECT_FALSE(client.init());
    EXPECT_EQ(client.getCurrentGameLanguage(), nullptr);
    client.runCallbacks();
    client.shutdown();
}

TEST(SteamClient, AnInstalledFakeStandsInUntilRemoved)
{
    platform::FakeSteamClient fake("polish");
    platform::setSteamClient(&fake);
    EXPECT_EQ(&platform::steamClient(), &fake);
    EXPECT_TRUE(platform::steamClient().init());
    EXPECT_STREQ(platform::steamClient().getCurrentGameLanguage(), "polish");
    platform::setSteamClient(nullptr);
    EXPECT_FALSE(platform::steamClient().init());
    EXPECT_EQ(fake.getInitCount(), 1u);
}

} // namespace
