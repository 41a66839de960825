// The language of a first start: taken from the locale the program runs in,
// because an English desktop should not greet its user in Chinese. A
// language stored in the settings always wins over it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// The language code for a POSIX locale name (language[_territory][.codeset]
// [@modifier], or a BCP 47 tag such as zh-Hant-TW): Chinese written in
// Traditional characters (the Hant script, or Taiwan, Hong Kong, Macao)
// gives kLanguageTraditionalChinese, any other Chinese
// kLanguageSimplifiedChinese, everything else (C, POSIX, empty included)
// kLanguageEnglish.
[[nodiscard]] std::int32_t LanguageForLocale(std::string_view locale);

// The locale that decides the language of messages, looked up the way the
// C library does: LC_ALL, then LC_MESSAGES, then LANG, the first one set and
// not empty; empty when none is. `variable` answers for one name.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
[[nodiscard]] std::string MessagesLocale(const EnvironmentLookup& variable);

// The same for the running process.
[[nodiscard]] std::string ProcessMessagesLocale();

}  // namespace tessary
