// The first-start language: the locale's name decides it, the C library's
// variable order picks the locale, and a language stored in dev.ini always
// wins over it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "app/locale_language.h"
#include "app/settings.h"
#include "support/recording_panel.h"
#include "support/scripted_link.h"

namespace tessary {
namespace {

// Language codes as ApplyLanguage takes them: 0 simplified, 1 traditional, 2 English.
constexpr std::int32_t CN = 0;
constexpr std::int32_t TC = 1;
constexpr std::int32_t EN = 2;

struct LocaleCase {
  const char* locale;
  std::int32_t language;
};

// The cases show that the language part must be exactly "zh" in any case, that '_' and '-' both
// separate parts, and that the codeset and an @ modifier do not matter. A Hans or Hant script
// decides before the territory.
TEST(LocaleLanguage, EachLocaleGivesItsLanguage) {
  const LocaleCase cases[] = {
      // The mainland and the other places that write Simplified characters.
      {"zh_CN.UTF-8", CN},
      {"zh_CN", CN},
      {"zh_CN.GB18030", CN},
      {"zh_CN.gbk", CN},
      {"zh_SG.UTF-8", CN},
      {"zh", CN},
      {"zh.UTF-8", CN},
      {"zh_Hans", CN},
      {"zh-Hans-HK", CN},  // the script wins over the territory
      // Taiwan, Hong Kong, Macao: Traditional.
      {"zh_TW.UTF-8", TC},
      {"zh_TW", TC},
      {"zh_TW.Big5", TC},
      {"zh_HK.UTF-8", TC},
      {"zh_HK.big5hkscs", TC},
      {"zh_MO.UTF-8", TC},
      {"zh_tw.utf8", TC},
      {"ZH_HK", TC},
      {"zh_TW@euro", TC},
      {"zh-Hant", TC},
      {"zh_Hant_CN", TC},
      {"zh-TW", TC},
      // Everything else: English.
      {"en_US.UTF-8", EN},
      {"en_GB", EN},
      {"de_DE.UTF-8", EN},
      {"ja_JP.UTF-8", EN},
      {"ko_KR.EUC-KR", EN},
      {"C", EN},
      {"C.UTF-8", EN},
      {"POSIX", EN},
      {"", EN},
      {"zhx_CN", EN},  // not the language "zh"
      {"z", EN},
      {"_TW", EN},
  };
  for (const LocaleCase& c : cases) {
    // The locale is quoted in the message so that an empty name still shows.
    EXPECT_EQ(LanguageForLocale(c.locale), c.language) << "locale '" << c.locale << "'";
  }
}

struct LookupCase {
  // A name missing from the map is an unset variable; an empty value is set but empty.
  std::map<std::string, std::string> variables;  // the ones set
  const char* expected;
};

// LC_ALL is looked at first, then LC_MESSAGES, then LANG. The first one that is set and not empty
// is returned; if none is, the result is an empty string. LC_CTYPE and LANGUAGE are never looked
// at.
TEST(LocaleLanguage, TheFirstSetAndNonEmptyOfLcAllLcMessagesLangDecides) {
  const LookupCase cases[] = {
      {{}, ""},
      {{{"LANG", "zh_TW.UTF-8"}}, "zh_TW.UTF-8"},
      {{{"LANG", "zh_TW.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, "en_US.UTF-8"},
      {{{"LANG", "en_US"}, {"LC_MESSAGES", "zh_CN"}, {"LC_ALL", "zh_HK"}}, "zh_HK"},
      {{{"LANG", "zh_CN"}, {"LC_ALL", ""}}, "zh_CN"},  // empty counts as unset
      {{{"LANG", "zh_CN"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}}, "zh_CN"},
      {{{"LC_CTYPE", "zh_CN"}}, ""},  // other categories do not speak for messages
      {{{"LANGUAGE", "zh_CN"}}, ""},
  };
  for (const LookupCase& c : cases) {
    // MessagesLocale takes a lookup function instead of the real environment, so each case runs
    // without changing the process's variables. The lookup returns nullopt for a name that is not
    // set.
    const std::string found = MessagesLocale([&c](const char* name) -> std::optional<std::string> {
      const auto it = c.variables.find(name);
      if (it == c.variables.end()) return std::nullopt;
      return it->second;
    });
    EXPECT_EQ(found, c.expected);
  }
}

// Each test gets its own directory, emptied before the test and removed after it.
struct FirstStart : ::testing::Test {
  std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) /
      ("first_start_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  VirtualClock clock;
  testing::RecordingPanel panel;
  testing::ScriptedLink usb{clock};
  AppContext ctx{clock, panel, usb};

  FirstStart() {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~FirstStart() override { std::filesystem::remove_all(dir); }

  std::int32_t LoadWith(std::int32_t first_start, const std::optional<std::string>& file) {
    const std::filesystem::path path = dir / "dev.ini";
    // Removes any dev.ini first, so a nullopt case really has no file.
    std::filesystem::remove(path);
    if (file) std::ofstream(path, std::ios::binary) << *file;
    ctx.FirstStartLanguage = first_start;
    // 99 is a value no case expects, so a load that never set the language would show up.
    ctx.DeviceInfo.Language = 99;
    ProfileFile profile(path);
    LoadSettings(ctx, profile);
    return ctx.DeviceInfo.Language;
  }
};

TEST_F(FirstStart, OnlyAMissingLanguageKeyFollowsTheLocale) {
  struct Case {
    std::int32_t first_start;
    std::optional<std::string> file;
    std::int32_t expected;
  };
  // With no file, or a file without a Language key, the first-start language decides. With the key
  // present, the stored value wins, 7 is kept as it is, and an empty value reads as 0.
  const Case cases[] = {
      {EN, std::nullopt, EN},
      {TC, std::nullopt, TC},
      {CN, std::nullopt, CN},
      {EN, "[PrjInfo]\r\nChipName=W25Q64\r\n", EN},
      {EN, "[SystemOption]\r\nFilePath=/tmp\r\n", EN},
      // A stored choice wins, whatever the locale says.
      {EN, "[SystemOption]\r\nLanguage= 0\r\n", CN},
      {EN, "[SystemOption]\r\nLanguage= 1\r\n", TC},
      {CN, "[SystemOption]\r\nLanguage= 2\r\n", EN},
      {TC, "[SystemOption]\r\nLanguage=7\r\n", 7},
      {EN, "[SystemOption]\r\nLanguage=\r\n", CN},  // present but empty reads as 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoadWith(c.first_start, c.file), c.expected)
        << "first start " << c.first_start << ", file " << c.file.value_or("(none)");
  }
}

}  // namespace
}  // namespace tessary
