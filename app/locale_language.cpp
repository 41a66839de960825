// Choosing the first-start language from the locale.
#include "app/locale_language.h"

#include <cctype>
#include <cstdlib>

#include "base/language_texts.h"

namespace tessary {
namespace {

std::string Lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace

std::int32_t LanguageForLocale(std::string_view locale) {
  // The codeset and modifier say nothing about the language.
  locale = locale.substr(0, locale.find_first_of(".@"));
  // language, then script or territory, separated by '_' or '-'.
  std::string parts[3];
  std::size_t count = 0;
  std::size_t start = 0;
  while (count < 3) {
    const std::size_t end = locale.find_first_of("_-", start);
    parts[count++] = Lower(locale.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (parts[0] != "zh") return kLanguageEnglish;
  bool traditional = false;
  for (std::size_t i = 1; i < count; ++i) {
    const std::string& part = parts[i];
    // An explicit script decides; a territory only speaks for itself.
    if (part == "hant") return kLanguageTraditionalChinese;
    if (part == "hans") return kLanguageSimplifiedChinese;
    if (part == "tw" || part == "hk" || part == "mo") traditional = true;
  }
  return traditional ? kLanguageTraditionalChinese : kLanguageSimplifiedChinese;
}

std::string MessagesLocale(const EnvironmentLookup& variable) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::optional<std::string> value = variable(name);
    if (value && !value->empty()) return *value;
  }
  return {};
}

std::string ProcessMessagesLocale() {
  return MessagesLocale([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace tessary
