#pragma once
#include <cstdint>

namespace platform {

// Primary language numbers of a language id (its low 10 bits).
constexpr uint16_t kLanguageNeutral = 0x00;
constexpr uint16_t kLanguageEnglish = 0x09;
constexpr uint16_t kLanguageJapanese = 0x11;

// The user's interface language as a language id (primary language in the
// low 10 bits, the default sublanguage above), from the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty ("ja_JP.UTF-8" is
// Japanese). Unset, "C", "POSIX" or a language we do not know: neutral (0).
uint16_t getUserDefaultUiLanguage();

} // namespace platform
