// Language files: which file, the built-in defaults, cuts, the captions and
// status bar that applying a language produces, the language menu's message
// to a Skar programmer, and the shipped CN/TC/EN files themselves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/app_context.h"
#include "app/language.h"
#include "support/recording_panel.h"
#include "support/scripted_link.h"

namespace tessary {
namespace {

using testing::Bytes;

// Each test gets its own directory under the test framework's temporary folder, named after the
// test. Language files written by one test therefore never reach another. The constructor empties
// the directory and the destructor removes it.
struct Language : ::testing::Test {
  std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) /
      ("language_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  // Declaration order matters: members are built in the order they are declared, and ctx holds on
  // to clock, panel and usb, so these three must come before it.
  VirtualClock clock;
  testing::RecordingPanel panel;
  testing::ScriptedLink usb{clock};
  AppContext ctx{clock, panel, usb};

  Language() {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Every expected title below ends in two spaces and this version, because applying a language
    // appends them to MainSoftWareInfo.
    ctx.DeviceInfo.AppVersion = "V2.1.0";
  }
  ~Language() override { std::filesystem::remove_all(dir); }

  void WriteFile(const std::string& name, const std::string& text) {
    // Binary mode writes the text byte for byte. The temporary stream flushes and closes at the
    // end of the statement, so the file is complete before the next line reads it.
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  // Opens the scripted device with the programmer's vendor and product IDs and marks the link up.
  // It then sets the model name and firmware version that the status bar and the language message
  // depend on.
  void Link(const std::string& model) {
    ASSERT_TRUE(ctx.link.UsbOpenDevice(kProgrammerVendorId, kProgrammerProductId));
    ctx.link.MarkLinked();
    ctx.DeviceInfo.DevName = model;
    ctx.DeviceInfo.FirmVer = "V3.05";
  }
};

// Codes 0 and 1 pick the two Chinese files; every other code in these cases, 7 and -1 included,
// falls to EN.ini.
TEST(LanguageFile, ChosenByCode) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "CN.ini"}, {1, "TC.ini"}, {2, "EN.ini"}, {7, "EN.ini"}, {-1, "EN.ini"}};
  for (const auto& [code, name] : cases) {
    EXPECT_EQ(LanguageFilePath("/opt/tessary", code), std::filesystem::path("/opt/tessary") / name)
        << code;
  }
  // The menu item follows the same mapping, so code 7 checks the English item. LanguageCodeOf
  // gives 2 back for English.
  EXPECT_EQ(LanguageItemFor(0), LanguageMenuItem::SimplifiedChinese);
  EXPECT_EQ(LanguageItemFor(1), LanguageMenuItem::TraditionalChinese);
  EXPECT_EQ(LanguageItemFor(7), LanguageMenuItem::English);
  EXPECT_EQ(LanguageCodeOf(LanguageMenuItem::English), 2);
  EXPECT_EQ(LanguageMenuObjectName(LanguageMenuItem::TraditionalChinese), "Menu_Settings_Lang_TC");
}

TEST_F(Language, WithoutFilesEverythingIsBuiltInChinese) {
  // A stale text shows that ApplyLanguage rewrites every text from the defaults, not only the ones
  // a file provides.
  ctx.Texts.LogChipErase = "stale";
  // Index 1 is the dual socket mode; the test checks that applying the language leaves the
  // operator's choice alone.
  ctx.Window.SocketTypeIndex = 1;
  const LanguageState state = ApplyLanguage(ctx, dir);

  // A default-constructed struct holds the built-in texts. Only the title differs, because the
  // version is appended to it.
  Dev_Language_Struct expected;
  expected.MainSoftWareInfo = "Halvern Tessary Series Programmer  V2.1.0";
  // Compares every field through the member pointers of LanguageKeys, so a key added to that table
  // is covered without changing this test.
  for (const LanguageKey& key : LanguageKeys()) {
    EXPECT_EQ(ctx.Texts.*key.field, expected.*key.field) << key.key;
  }
  EXPECT_EQ(state.title, "Halvern Tessary Series Programmer  V2.1.0");
  EXPECT_EQ(state.checked_item, LanguageMenuItem::SimplifiedChinese);
  // ApplyLanguage on its own does not ask to uncheck the other menu items; ChooseLanguage does.
  EXPECT_FALSE(state.uncheck_others);

  const MainWindowCaptions& c = state.captions;
  // Menu captions carry an access-key suffix such as "(&F)". The tool bar's "sb" captions show the
  // same text without it.
  EXPECT_EQ(c.Caption("Menu_File"), "文件(&F)");
  EXPECT_EQ(c.Caption("Menu_File_Open"), "打开(&O)");
  EXPECT_EQ(c.Caption("sbOpenFile"), "打开");
  EXPECT_EQ(c.Caption("MenuBufferFill"), "填充(&I)");
  EXPECT_EQ(c.Caption("sbBufferFill"), "填充");
  EXPECT_EQ(c.Caption("MenuMess"), "批量烧录(&M)");
  EXPECT_EQ(c.Caption("sbMess"), "批量");
  EXPECT_EQ(c.Caption("sbAbout"), "关于");
  EXPECT_EQ(c.Caption("Menu_About"), "关于(&I)");
  EXPECT_EQ(c.Caption("MenuHardWare"), "硬件(&H)");
  EXPECT_EQ(c.Caption("MenuHelp"), "帮助(&E)");
  EXPECT_EQ(c.Caption("sbChipDetect"), "芯片检测");
  EXPECT_EQ(c.Caption("sbChipFind"), "芯片查找");
  EXPECT_EQ(c.Caption("ledtPageSize"), "页大小:");
  EXPECT_EQ(c.Caption("rgbSocketType"), "通道选择：");
  // Both socket items get the same built-in text here; with CN.ini present they differ.
  EXPECT_EQ(c.socket_items, (std::array<std::string, 2>{"单片烧录(CH1)", "单片烧录(CH1)"}));
  EXPECT_EQ(state.socket_item_index, 1) << "the dual mode chosen stays";
  EXPECT_EQ(ctx.Window.SocketTypeIndex, 1);

  // With no link, the first panel shows the offline text and the second is empty. Both reach the
  // panel and the window state.
  EXPECT_EQ(state.status_panels, (std::array<std::string, 2>{"设备离线", ""}));
  EXPECT_EQ(panel.status[0], "设备离线");
  EXPECT_EQ(panel.status[1], "");
  EXPECT_EQ(ctx.Window.StatusPanels[0], "设备离线");
}

TEST_F(Language, CaptionTableNamesEachComponentOnce) {
  std::set<std::string> objects;
  std::size_t targets = 0;
  // The table is walked in order, because the first 54 rows follow a different suffix rule from
  // the rest.
  std::size_t row = 0;
  // The first 54 rows (the design's 51, the stop and backup items and the
  // running mass button) give each menu item its access key; the 13 after
  // them (the programmer's settings, the detection preference, the chip
  // boxes' hints) keep their design captions, which have none.
  for (const CaptionEntry& entry : MainWindowCaptionTable()) {
    if (row++ < 54) {
      // In those rows, a row with a menu object has a suffix and a row without one has none.
      EXPECT_EQ(entry.menu.empty(), entry.suffix.empty()) << entry.key;
    } else {
      EXPECT_TRUE(entry.suffix.empty()) << entry.key;
    }
    // A row can name a menu object, a plain object, both or neither. Each name it gives counts as
    // one target and must appear only once in the whole table.
    for (std::string_view object : {entry.menu, entry.plain}) {
      if (object.empty()) continue;
      ++targets;
      EXPECT_TRUE(objects.insert(std::string(object)).second) << object;
    }
  }
  // The design's 54, the stop and backup items, the running mass button and
  // the programmer settings and chip hints that once kept their design text.
  EXPECT_EQ(row, 67u);
  EXPECT_EQ(targets, 70u);
  // Even with a missing file there is one caption for each target, so every component gets its
  // text from the table's defaults.
  const MainWindowCaptions captions = ComputeMainWindowCaptions(ProfileFile(dir / "none.ini"));
  EXPECT_EQ(captions.captions.size(), targets);
}

TEST_F(Language, CodeSevenUsesEnglishFile) {
  // The three files hold different File values, so the caption shows which file was read.
  WriteFile("CN.ini", "[FileMenu]\nFile=CN\n");
  WriteFile("TC.ini", "[FileMenu]\nFile=TC\n");
  WriteFile("EN.ini",
            "[FileMenu]\nFile=File\n[ChipInfo]\nChipChn1=Single\nChipChn2=Dual\n"
            "[Log]\nDevConStaOffline=Offline\n[Setting]\nMainSoftWareInfo=Tessary\n");
  ctx.DeviceInfo.Language = 7;
  const LanguageState state = ApplyLanguage(ctx, dir);
  // The state keeps the raw code 7, although the checked menu item is English.
  EXPECT_EQ(state.language, 7);
  EXPECT_EQ(state.checked_item, LanguageMenuItem::English);
  EXPECT_EQ(state.captions.Caption("Menu_File"), "File(&F)");
  EXPECT_EQ(state.captions.socket_items, (std::array<std::string, 2>{"Single", "Dual"}));
  // The title is the file's MainSoftWareInfo plus two spaces and the version.
  EXPECT_EQ(state.title, "Tessary  V2.1.0");
  EXPECT_EQ(ctx.Texts.DevConStaOffline, "Offline");
  EXPECT_EQ(ctx.Texts.LogChipErase, "擦除芯片") << "keys the file lacks keep their default";
  EXPECT_EQ(panel.status[0], "Offline");

  // Applying again with code 1 rereads the same directory and takes the traditional file.
  ctx.DeviceInfo.Language = 1;
  EXPECT_EQ(ApplyLanguage(ctx, dir).captions.Caption("Menu_File"), "TC(&F)");
}

TEST_F(Language, ALanguageFileThatIsNoRegularFileGivesTheBuiltInTextsAndARedLine) {
  // A FIFO would hold the window's start until something wrote to it.
  ASSERT_EQ(::mkfifo((dir / "EN.ini").c_str(), 0600), 0);
  ctx.DeviceInfo.Language = 2;
  const LanguageState state = ApplyLanguage(ctx, dir);
  EXPECT_EQ(state.captions.Caption("Menu_File"), "文件(&F)");
  EXPECT_EQ(ctx.Texts.DevConStaOffline, "设备离线");
  // Exactly one line: the fallback itself logs nothing more.
  ASSERT_EQ(ctx.log.Lines().size(), 1u);
  EXPECT_EQ(ctx.log.Lines()[0].colour, LogColour::Error);
  EXPECT_NE(ctx.log.Lines()[0].text.find((dir / "EN.ini").string() + "' is a FIFO"),
            std::string::npos)
      << ctx.log.Lines()[0].text;
}

TEST_F(Language, LongValuesAreCutToTheirBuffers) {
  const std::string long_value(100, 'x');
  // Most fields read into 80-byte buffers and keep 79 characters. LogChipMassStart has 120 bytes
  // and keeps 119. LogChipSelect has a 120-byte buffer, so 100 characters fit.
  WriteFile("CN.ini",
            "[Setting]\nMainSoftWareInfo=" + long_value + "\n[Log]\nLogChipErase=" + long_value +
                "\nLogChipMassStart=" + std::string(130, 'm') + "\nLogChipSelect=" + long_value +
                "\n[FileMenu]\nOpen=" + long_value + "\n[ChipInfo]\nChipChn2=" + long_value +
                "\n[HardInfo]\nDevSN=" + long_value + "\n");
  const LanguageState state = ApplyLanguage(ctx, dir);
  // The version is appended after the cut: 79 x's, two spaces, then V2.1.0.
  EXPECT_EQ(ctx.Texts.MainSoftWareInfo, std::string(79, 'x') + "  V2.1.0");
  EXPECT_EQ(ctx.Texts.LogChipErase, std::string(79, 'x'));
  EXPECT_EQ(ctx.Texts.LogChipMassStart, std::string(119, 'm'));
  EXPECT_EQ(ctx.Texts.LogChipSelect, long_value) << "a 120-byte buffer holds 100 bytes";
  // The access-key suffix is also added after the cut, so the caption is 79 + 4 = 83 characters
  // long.
  EXPECT_EQ(state.captions.Caption("Menu_File_Open"), std::string(79, 'x') + "(&O)");
  EXPECT_EQ(state.captions.Caption("sbOpenFile"), std::string(79, 'x'));
  EXPECT_EQ(state.captions.socket_items[1], std::string(79, 'x'));
  const ProfileFile profile(dir / "CN.ini");
  // Dialog texts read through ReadDialogText are cut to 79 characters in the same way.
  EXPECT_EQ(ReadDialogText(profile, "HardInfo", "DevSN"), std::string(79, 'x'));
}

TEST_F(Language, LinkedProgrammerShowsOnlineStatus) {
  Link("Velor");
  const LanguageState state = ApplyLanguage(ctx, dir);
  // A linked programmer shows its model on the first panel and its firmware version on the second.
  EXPECT_EQ(state.status_panels,
            (std::array<std::string, 2>{"设备已连接: Velor", "设备版本:V3.05"}));
  EXPECT_EQ(panel.status[0], "设备已连接: Velor");
  EXPECT_EQ(panel.status[1], "设备版本:V3.05");
  EXPECT_TRUE(usb.writes.empty()) << "applying alone never talks to the programmer";
}

// Each language keeps the socket mode the operator chose, and shows a
// programmer in its boot loader as waiting for an update.
TEST_F(Language, ChoosingKeepsTheSocketModeAndTheProgrammersState) {
  Link("Velor");
  // With this firmware version, the first panel shows the text for waiting for a firmware upgrade
  // instead of the connected text.
  ctx.DeviceInfo.FirmVer = "BOOT V1.0";
  ctx.Window.SocketTypeIndex = 1;
  // The loop runs through each language code in turn, and the socket index stays 1 after each
  // choice.
  for (const std::int32_t language : {2, 1, 0}) {
    SCOPED_TRACE(language);
    const LanguageState state = ChooseLanguage(ctx, language, dir);
    EXPECT_EQ(state.socket_item_index, 1);
    EXPECT_EQ(ctx.Window.SocketTypeIndex, 1);
    EXPECT_EQ(panel.status[0], "设备等待固件升级: Velor") << "the built-in text: no files here";
  }
}

TEST_F(Language, ChoosingTellsALinkedSkarTheNewLanguage) {
  Link("Skar-2");
  // Queues the programmer's answer to opcode 0x14, so the language message gets a reply.
  usb.replies.push_back(testing::ReplyFrame(0x14, {0x00}));
  const LanguageState state = ChooseLanguage(ctx, 2, dir);
  EXPECT_EQ(ctx.DeviceInfo.Language, 2);
  EXPECT_EQ(state.checked_item, LanguageMenuItem::English);
  // Unlike ApplyLanguage, choosing a language asks the menu to uncheck the other items.
  EXPECT_TRUE(state.uncheck_others);
  ASSERT_EQ(usb.writes.size(), 1u);
  // The expected frame is built into a 9-byte buffer and then cut to the length BuildFrame
  // returns. Its payload is the new language code 2.
  Bytes expected(9);
  expected.resize(BuildFrame(0x14, Bytes{0x02}, expected));
  EXPECT_EQ(usb.writes[0], expected);
}

TEST_F(Language, ChoosingSendsNothingToOtherModelsOrWithoutLink) {
  // A linked programmer of a different model stores the new language but gets no message.
  Link("Velor");
  ChooseLanguage(ctx, 1, dir);
  EXPECT_EQ(ctx.DeviceInfo.Language, 1);
  EXPECT_TRUE(usb.writes.empty());

  // Without a link no message is sent, even for the model that takes one; the status goes back to
  // offline.
  ctx.link.MarkUnlinked();
  ctx.DeviceInfo.DevName = "Skar";
  ChooseLanguage(ctx, 0, dir);
  EXPECT_TRUE(usb.writes.empty());
  EXPECT_EQ(panel.status[0], "设备离线");

  ctx.link.MarkLinked();
  ctx.DeviceInfo.DevName = "skar";  // the model name is compared exactly
  ChooseLanguage(ctx, 0, dir);
  EXPECT_TRUE(usb.writes.empty());
}

// For a missing file, each dialog key gives the default from its table. An unknown key gives the
// fallback argument, which is empty when none is passed.
TEST_F(Language, DialogTextsUseTheirBuiltInDefaults) {
  const ProfileFile missing(dir / "CN.ini");
  EXPECT_EQ(ReadDialogText(missing, "FileInport", "ODTitle"), "选择打开的文件");
  EXPECT_EQ(ReadDialogText(missing, "BufferJump", "BufferCurrentAddr"), "当前地址(HEX):");
  EXPECT_EQ(ReadDialogText(missing, "AutoSel", "AutoSelIDCheck"), "ID校验");
  EXPECT_EQ(ReadDialogText(missing, "FirmUpdate", "StartButton"), "启动更新");
  EXPECT_EQ(ReadDialogText(missing, "HardInfo", "NoSuchKey"), "");
  EXPECT_EQ(ReadDialogText(missing, "HardInfo", "NoSuchKey", "fallback"), "fallback");
  // A profile is read when it is made: a dialog opened after the file
  // appeared sees it.
  WriteFile("CN.ini", "[firmupdate]\nstartbutton=Go\n");
  EXPECT_EQ(ReadDialogText(missing, "FirmUpdate", "StartButton"), "启动更新");
  const ProfileFile written(dir / "CN.ini");
  // The file writes the section and key in lower case, yet the mixed-case lookup finds them, so
  // names are compared without regard to case.
  EXPECT_EQ(ReadDialogText(written, "FirmUpdate", "StartButton"), "Go");
}

// --- the shipped language files -------------------------------------------

using SectionKey = std::pair<std::string, std::string>;

// Lowers ASCII letters only; any other byte, including each byte of a UTF-8 character, is kept as
// is. Map keys built with it compare without case, as the profile lookups do.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Every key the program reads, with the buffer it is read into.
std::map<SectionKey, std::size_t> KeysTheProgramReads() {
  // A section and key listed in more than one table keep the buffer size of the last table added:
  // captions, socket items and dialog texts use 80, message texts use kMessageTextBuffer.
  std::map<SectionKey, std::size_t> keys;
  auto add = [&](std::string_view section, std::string_view key, std::size_t buffer) {
    keys[{Lower(section), Lower(key)}] = buffer;
  };
  for (const LanguageKey& key : LanguageKeys()) add(key.section, key.key, key.buffer_size);
  for (const CaptionEntry& entry : MainWindowCaptionTable()) add(entry.section, entry.key, 80);
  for (std::string_view key : kSocketItemKeys) add(kSocketItemSection, key, 80);
  for (const DialogTextEntry& entry : DialogTextTable()) add(entry.section, entry.key, 80);
  for (const DialogTextEntry& entry : MessageTextTable())
    add(entry.section, entry.key, kMessageTextBuffer);
  return keys;
}

// Section and key of every entry line, and the names of all sections.
std::vector<SectionKey> EntriesOf(const std::filesystem::path& path) {
  std::vector<SectionKey> entries;
  std::ifstream in(path, std::ios::binary);
  std::string line, section;
  while (std::getline(in, line)) {
    // Drops a trailing carriage return, so files with CRLF line ends read like LF files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Empty lines and lines starting with ';' are not entries.
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // Takes the text between '[' and the first ']'. Without a ']', find gives npos and the count
      // npos - 1 takes the rest of the line.
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const std::size_t equals = line.find('=');
    // A line without '=' fails the test and is then skipped, so the remaining lines are still
    // checked.
    EXPECT_NE(equals, std::string::npos) << path << ": " << line;
    if (equals != std::string::npos)
      entries.emplace_back(Lower(section), Lower(line.substr(0, equals)));
  }
  return entries;
}

bool ValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte sets the sequence length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
    // 11110xxx four. Anything else, such as a stray continuation byte, gives 0 and fails. For
    // example, C3 A9: 0xC3 >> 5 is 6, so two bytes.
    const std::size_t length = c < 0x80           ? 1
                               : (c >> 5) == 0x6  ? 2
                               : (c >> 4) == 0xE  ? 3
                               : (c >> 3) == 0x1E ? 4
                                                  : 0;
    // A sequence cut short by the end of the text is invalid.
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      // Each byte after the lead must have the form 10xxxxxx.
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// The parameter is a file name under resources/lang in the source tree; the tests are instantiated
// below for the three shipped files.
class ShippedFile : public ::testing::TestWithParam<const char*> {
 protected:
  std::filesystem::path Path() const {
    return std::filesystem::path(TESSARY_SOURCE_DIR) / "resources" / "lang" / GetParam();
  }
};

TEST_P(ShippedFile, HoldsExactlyTheKeysTheProgramReads) {
  ASSERT_TRUE(std::filesystem::exists(Path())) << Path();
  const auto wanted = KeysTheProgramReads();
  std::set<SectionKey> seen;
  // The check runs both ways: every entry in the file must be read by the program and appear only
  // once, and every key the program reads must be in the file.
  for (const SectionKey& entry : EntriesOf(Path())) {
    EXPECT_TRUE(wanted.contains(entry))
        << "not read by the program: [" << entry.first << "] " << entry.second;
    EXPECT_TRUE(seen.insert(entry).second) << "twice: [" << entry.first << "] " << entry.second;
  }
  for (const auto& [entry, buffer] : wanted) {
    EXPECT_TRUE(seen.contains(entry)) << "missing: [" << entry.first << "] " << entry.second;
  }
}

TEST_P(ShippedFile, EveryValueIsUtf8AndFitsItsBuffer) {
  const ProfileFile profile(Path());
  for (const auto& [entry, buffer] : KeysTheProgramReads()) {
    // Reads with a 4096-byte limit so that a value longer than its real buffer arrives whole and
    // the size check can see it.
    const std::string value = profile.ReadString(entry.first, entry.second, "", 4096);
    EXPECT_FALSE(value.empty()) << entry.second;
    // The check is strict: a value as long as its buffer would be cut by one character, as an
    // 80-byte buffer keeps 79.
    EXPECT_LT(value.size(), buffer) << entry.second << " would be cut: " << value;
    EXPECT_TRUE(ValidUtf8(value)) << entry.second;
  }
}

INSTANTIATE_TEST_SUITE_P(Lang, ShippedFile, ::testing::Values("CN.ini", "TC.ini", "EN.ini"));

TEST(ShippedFiles, ChineseFileMatchesTheBuiltInTextsBarTheCorrections) {
  const std::filesystem::path dir =
      std::filesystem::path(TESSARY_SOURCE_DIR) / "resources" / "lang";
  const ProfileFile profile(dir / "CN.ini");
  Dev_Language_Struct texts;
  // The version "V1" is given only so that the title can be compared as the default plus "  V1".
  LoadLanguageTexts(profile, texts, "V1");
  const Dev_Language_Struct defaults;
  const std::set<std::string> corrected = {"LogChipMassStart", "LogChipMassAutoStop"};
  for (const LanguageKey& key : LanguageKeys()) {
    // The two corrected texts and the title are compared on their own below; every other text must
    // equal its built-in default.
    if (corrected.contains(key.key) || key.field == &Dev_Language_Struct::MainSoftWareInfo)
      continue;
    EXPECT_EQ(texts.*key.field, defaults.*key.field) << key.key;
  }
  EXPECT_EQ(texts.MainSoftWareInfo, defaults.MainSoftWareInfo + "  V1");
  EXPECT_EQ(texts.LogChipMassAutoStop, "30秒内没有检测到新芯片，已自动停止了批量烧录.");
  EXPECT_EQ(texts.LogChipMassStart, "批量烧录开始，请点击“停止”按钮，将在本次烧录完成后停止.");

  for (const CaptionEntry& entry : MainWindowCaptionTable()) {
    // Captions are read raw with the 80-byte limit, without suffixes, and must equal each table
    // row's default text.
    EXPECT_EQ(profile.ReadString(entry.section, entry.key, "", 80), entry.default_text)
        << entry.key;
  }
  for (const DialogTextEntry& entry : DialogTextTable()) {
    EXPECT_EQ(ReadDialogText(profile, entry.section, entry.key, ""), entry.default_text)
        << entry.key;
  }
  for (const DialogTextEntry& entry : MessageTextTable()) {
    EXPECT_EQ(profile.ReadString(entry.section, entry.key, "", kMessageTextBuffer),
              entry.default_text)
        << entry.key;
  }
  const MainWindowCaptions captions = ComputeMainWindowCaptions(profile);
  // The file's socket items differ from the built-in ones, which are both the same single-socket
  // text.
  EXPECT_EQ(captions.socket_items, (std::array<std::string, 2>{"普通模式", "一拖二模式"}));
}

// The program's own failure texts are translated like the rest: none is
// left in Chinese in the English file, and the traditional file has its own.
TEST(ShippedFiles, FailureTextsAreInTheLanguageOfTheirFile) {
  const std::filesystem::path dir =
      std::filesystem::path(TESSARY_SOURCE_DIR) / "resources" / "lang";
  Dev_Language_Struct en, tc, cn;
  LoadLanguageTexts(ProfileFile(dir / "EN.ini"), en, "V1");
  LoadLanguageTexts(ProfileFile(dir / "TC.ini"), tc, "V1");
  LoadLanguageTexts(ProfileFile(dir / "CN.ini"), cn, "V1");
  int checked = 0;
  for (const LanguageKey& key : LanguageKeys()) {
    // Only keys in the HostLog section are checked here.
    if (std::string_view(key.section) != "HostLog") continue;
    ++checked;
    const std::string& english = en.*key.field;
    // Every byte of the English text must be below 0x80, so no Chinese character is left in it.
    EXPECT_TRUE(std::all_of(english.begin(), english.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << key.key << ": " << english;
    // The traditional text must differ from the simplified one for every key.
    EXPECT_NE(tc.*key.field, cn.*key.field) << key.key;
  }
  // At least 20 keys, so an emptied or renamed section cannot pass with nothing checked.
  EXPECT_GE(checked, 20);
  EXPECT_EQ(en.LogBlockNotTaken, "Write failed! The programmer did not take a data block.");
}

TEST(ShippedFiles, EnglishTextsJoinCleanlyWithWhatFollowsThem) {
  const std::filesystem::path dir =
      std::filesystem::path(TESSARY_SOURCE_DIR) / "resources" / "lang";
  Dev_Language_Struct t;
  LoadLanguageTexts(ProfileFile(dir / "EN.ini"), t, "V1.0");
  EXPECT_EQ(t.MainSoftWareInfo, "Halvern Tessary Series Programmer  V1.0");
  // Each check builds a line the way the log joins its pieces, so spaces and punctuation at the
  // seams are tested as well as the words.
  EXPECT_EQ("CH1 " + t.LogChipEraseSuccess + "1.23" + t.LogOperatTime,
            "CH1 Erase successful. Elapsed 1.23 s");
  EXPECT_EQ("CH1 " + t.LogChipWriteSuccess + "0.50" + t.LogOperatTime,
            "CH1 Write successful. Elapsed 0.50 s");
  EXPECT_EQ("CH1 " + t.LogStaSuccess + "CH2 " + t.LogStaError + t.LogOperatTimeTitle + "9.87" +
                t.LogOperatTime,
            "CH1 Success! CH2 Failed! Total time 9.87 s");
  EXPECT_EQ(t.DevConLogDevice + "Velor," + t.DevConLogSN + "SN-1",
            "Programmer detected, model: Velor, serial number: SN-1");
  EXPECT_EQ(t.LogChipDetect + "W25Q64 " + t.LogChipDetectCapcity + "8MB",
            "Chip identified, model: W25Q64 Capacity: 8MB");
  EXPECT_EQ(t.DevConVersion + "V3.05", "Firmware version: V3.05");
  EXPECT_EQ(t.LogBufferNotSaved + "cannot write 'a.bin': Permission denied" + t.LogOldFileKept,
            "The buffer was not saved: cannot write 'a.bin': Permission denied; the file "
            "already there is unchanged");
  EXPECT_EQ(t.LogFindTooLong + "514",
            "The search pattern is too long: at most 512 digits (256 bytes) can be searched "
            "for. Digits typed: 514");
  EXPECT_EQ(t.LogCatalogueUpgraded + "V1.0 -> V1.1" + t.LogUserChipsKept + "2",
            "Chip catalogue upgraded: V1.0 -> V1.1, user chips kept: 2");
  const MainWindowCaptions captions = ComputeMainWindowCaptions(ProfileFile(dir / "EN.ini"));
  // English captions still get their access-key suffix; tool bar captions have none.
  EXPECT_EQ(captions.Caption("Menu_File_Open"), "Open(&O)");
  EXPECT_EQ(captions.Caption("sbBlankCheck"), "Blank");
}

}  // namespace
}  // namespace tessary
