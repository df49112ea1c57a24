#include "game/game_systems/market_region.h"

#include <string_view>

#include "platform/locale.h"
#include "platform/online/online.h"

namespace {

struct CountryRow {
    const char* code;
    int32_t number;
};

constexpr CountryRow kCountries[] = {
    {"AT", 6},  {"BE", 9},  {"BG", 10}, {"CH", 18}, {"CZ", 23}, {"DE", 24}, {"DK", 25}, {"ES", 31}, {"FI", 32},
    {"FR", 34}, {"GB", 35}, {"GR", 37}, {"HR", 41}, {"HU", 42}, {"IE", 44}, {"IS", 49}, {"IT", 50}, {"JP", 53},
    {"LU", 62}, {"NL", 74}, {"NO", 75}, {"PL", 82}, {"PT", 84}, {"RO", 87}, {"SE", 90}, {"SI", 92}, {"US", 102},
};
constexpr int32_t kOtherCountry = 1;

constexpr std::string_view kEuropeanCountries[] = {"AT", "BE", "BG", "CH", "CZ", "DE", "DK", "ES", "FI",
                                                   "FR", "GB", "GR", "HR", "HU", "IE", "IS", "IT", "LU",
                                                   "NL", "NO", "PL", "PT", "RO", "SE", "SI"};

constexpr int32_t kWordUnitedStates = 0;
constexpr int32_t kWordJapan = 1;
constexpr int32_t kWordEurope = 2;
constexpr uint16_t kPrimaryLanguageMask = 0x3FF;

// The two letters of the IP country; empty without the utilities.
std::string_view ipCountry()
{
    platform::online::Utils* utils = platform::online::client().utils();
    const char* country = utils ? utils->getIpCountry() : nullptr;
    return country ? std::string_view(country) : std::string_view();
}

} // namespace

int32_t cMarketRegion::getCountryNo()
{
    const std::string_view country = ipCountry();
    for (const CountryRow& row : kCountries) {
        if (country == row.code)
            return row.number;
    }
    return kOtherCountry;
}

bool cMarketRegion::decide(int32_t fallback)
{
    const std::string_view country = ipCountry();
    if (country == "JP") {
        const bool japanese =
            (platform::getUserDefaultUiLanguage() & kPrimaryLanguageMask) == platform::kLanguageJapanese;
        mWord = japanese ? kWordJapan : kWordUnitedStates;
        return true;
    }
    if (country == "US") {
        mWord = kWordUnitedStates;
        return true;
    }
    for (std::string_view european : kEuropeanCountries) {
        if (country == european) {
            mWord = kWordEurope;
            return true;
        }
    }
    mWord = fallback;
    return false;
}

int32_t cMarketRegion::regionCode(int32_t word)
{
    switch (word) {
        case 0:
            return 1;
        case 2:
            return 2;
        case 3:
            return 3;
        default:
            return 0;
    }
}
