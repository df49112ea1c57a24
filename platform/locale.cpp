#include "platform/locale.h"

#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

struct LanguageRow {
    const char* code;
    uint16_t primary;
};

// The languages the game's texts exist in, and a few neighbours.
constexpr LanguageRow kLanguages[] = {
    {"de", 0x07}, {"en", kLanguageEnglish},
    {"es", 0x0A}, {"fr", 0x0C},
    {"it", 0x10}, {"ja", kLanguageJapanese},
    {"ko", 0x12}, {"nl", 0x13},
    {"pl", 0x15}, {"pt", 0x16},
    {"ru", 0x19}, {"zh", 0x04},
};

constexpr uint16_t kSublanguageDefault = 1;

} // namespace

uint16_t getUserDefaultUiLanguage()
{
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) {
            value = v;
            break;
        }
    }
    if (!value)
        return kLanguageNeutral;
    // "ll", "ll_CC", "ll_CC.codeset", "ll@modifier".
    const std::string_view text(value);
    const std::string_view code = text.substr(0, text.find_first_of("_.@"));
    for (const LanguageRow& row : kLanguages) {
        if (code == row.code)
            return uint16_t(row.primary | kSublanguageDefault << 10);
    }
    return kLanguageNeutral;
}

} // namespace platform
