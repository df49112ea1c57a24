#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/game_systems/market_region.h"
#include "platform/locale.h"
#include "platform/online/online_fake.h"

namespace {

// Sets the three locale variables for one test and puts them back.
class LocaleEnvironment {
public:
    LocaleEnvironment(const char* all, const char* messages, const char* lang)
    {
        for (int i = 0; i < 3; ++i) {
            const char* old = std::getenv(kNames[i]);
            mHad[i] = old != nullptr;
            mOld[i] = old ? old : "";
        }
        put("LC_ALL", all);
        put("LC_MESSAGES", messages);
        put("LANG", lang);
    }
    ~LocaleEnvironment()
    {
        for (int i = 0; i < 3; ++i)
            put(kNames[i], mHad[i] ? mOld[i].c_str() : nullptr);
    }

private:
    static void put(const char* name, const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    bool mHad[3] = {};
    std::string mOld[3];
};

TEST(UserLanguage, FirstSetVariableNamesTheLanguage)
{
    const struct {
        const char *all, *messages, *lang;
        uint16_t primary;
    } cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", platform::kLanguageJapanese},
        {nullptr, "ja_JP.eucJP", "en_US.UTF-8", platform::kLanguageJapanese},
        {"en_GB", "ja_JP", "ja_JP", platform::kLanguageEnglish},
        {"", "", "ja", platform::kLanguageJapanese},
        {nullptr, nullptr, "ja@cjknarrow", platform::kLanguageJapanese},
        {"C", nullptr, "ja_JP", platform::kLanguageNeutral},
        {nullptr, nullptr, "POSIX", platform::kLanguageNeutral},
        {nullptr, nullptr, "jam_JM", platform::kLanguageNeutral},
        {nullptr, nullptr, nullptr, platform::kLanguageNeutral},
    };
    for (const auto& c : cases) {
        LocaleEnvironment environment(c.all, c.messages, c.lang);
        EXPECT_EQ(platform::getUserDefaultUiLanguage() & 0x3FF, c.primary) << (c.lang ? c.lang : "(none)");
    }
}

class MarketRegion : public testing::Test {
protected:
    void SetUp() override { platform::online::setClient(0, &mClient); }
    void TearDown() override { platform::online::setClient(0, nullptr); }
    platform::online::FakeClient mClient{"english"};
};

TEST_F(MarketRegion, IpCountryAndLanguageDecideTheWord)
{
    const struct {
        const char* country;
        const char* lang;
        bool decided;
        int32_t word;
        int32_t countryNo;
    } cases[] = {
        {"US", "en_US", true, 0, 102},
        {"JP", "ja_JP.UTF-8", true, 1, 53},
        // Japan outside a Japanese interface is sold like the United States.
        {"JP", "en_US", true, 0, 53},
        {"DE", "de_DE", true, 2, 24},
        {"SI", "en_US", true, 2, 92},
        {"IS", "en_US", true, 2, 49},
        {"CA", "en_CA", false, 1, 1},
        {"", "en_US", false, 1, 1},
    };
    for (const auto& c : cases) {
        LocaleEnvironment environment(nullptr, nullptr, c.lang);
        mClient.setIpCountry(c.country);
        cMarketRegion region;
        EXPECT_EQ(region.getWord(), -1);
        EXPECT_EQ(region.decide(1), c.decided) << c.country;
        EXPECT_EQ(region.getWord(), c.word) << c.country << " " << c.lang;
        EXPECT_EQ(cMarketRegion::getCountryNo(), c.countryNo) << c.country;
    }
}

// Without the utilities (the game offline): country 1, the fallback word,
// which the records owner reads as region code 0.
TEST_F(MarketRegion, WithoutUtilitiesTheFallbackStands)
{
    mClient.setIpCountry("DE");
    mClient.setGroups(platform::online::FakeClient::GROUP_ALL & ~platform::online::FakeClient::GROUP_UTILS);
    cMarketRegion region;
    EXPECT_FALSE(region.decide(1));
    EXPECT_EQ(region.getWord(), 1);
    EXPECT_EQ(cMarketRegion::getCountryNo(), 1);
    EXPECT_EQ(cMarketRegion::regionCode(region.getWord()), 0);
}

TEST(MarketRegionCode, WordsMapToTheRecordsOwnersCodes)
{
    const struct {
        int32_t word, code;
    } cases[] = {{0, 1}, {1, 0}, {2, 2}, {3, 3}, {-1, 0}, {4, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(cMarketRegion::regionCode(c.word), c.code) << c.word;
}

} // namespace
