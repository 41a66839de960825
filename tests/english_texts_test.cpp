// The texts that were built into the program in Chinese only now come from
// the language: under English the window's log lines and window texts read
// in English, and the Chinese file keeps the texts byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app_context.h"
#include "app/file_drop.h"
#include "app/language.h"
#include "support/recording_panel.h"
#include "support/scripted_link.h"

namespace tessary {
namespace {

// The language files in the source tree, so these tests check the files the program ships with.
const std::filesystem::path kLanguageFolder =
    std::filesystem::path(TESSARY_SOURCE_DIR) / "resources" / "lang";

struct EnglishTexts : ::testing::Test {
  VirtualClock clock;
  testing::RecordingPanel panel;
  testing::ScriptedLink usb{clock};
  AppContext ctx{clock, panel, usb};

  // Sets the language index and reloads texts and captions from that folder; each call replaces
  // what the previous language loaded.
  void Apply(std::int32_t language) {
    ctx.DeviceInfo.Language = language;
    ctx.Language = ApplyLanguage(ctx, kLanguageFolder);
  }
};

TEST_F(EnglishTexts, TheLinesOnceBuiltInChineseReadInEachLanguage) {
  struct Case {
    std::int32_t language;
    const char* dropped;       // two files dropped
    const char* search_found;  // the chip search's count of 3
  };
  const Case cases[] = {
      {2, "Dropped 2 file(s)", "Found 3 chip(s)."},
      {0, "拖拽进来2个文件", "共搜索到3个结果."},
      {1, "拖放進來2個檔案", "共搜尋到3個結果."},
  };
  for (const Case& c : cases) {
    Apply(c.language);
    ctx.log.Clear();
    (void)FilesDropped(ctx, {"/a.bin", "/b.hex"});
    ASSERT_FALSE(ctx.log.Lines().empty());
    EXPECT_EQ(ctx.log.Lines()[0].text, c.dropped);
    // The search line is built from a prefix and suffix around the count, 3 in this example.
    EXPECT_EQ(ctx.ChipSearch.ResultPrefix + "3" + ctx.ChipSearch.ResultSuffix, c.search_found);
  }
}

TEST_F(EnglishTexts, TheIssueListsTheseAndEnglishHasThem) {
  Apply(2);
  const Dev_Language_Struct& t = ctx.Texts;
  EXPECT_EQ(t.LogVerifyReminder, "Use Verify to check that the data were written correctly.");
  EXPECT_EQ(t.LogFileOpened + "/x/a.bin", "File opened: /x/a.bin");
  EXPECT_EQ(t.Log24SeriesDetected,
            "A 24 series EEPROM was detected, but its exact name cannot be told: please choose "
            "it by hand.");
  // substr(1) drops the first character of the block-count text so it joins the "CH1 " prefix with
  // a single space.
  EXPECT_EQ("CH1 " + t.LogNandBlockCount.substr(1) + "1024" + t.LogNandGoodCount + "1020",
            "CH1 NAND flash blocks in all: 1024, good blocks: 1020");
  EXPECT_EQ(t.SaveDialogTitle, "Save the Buffer");
  EXPECT_EQ(t.ChipFindTitle, "Find a Chip");
  EXPECT_EQ(ctx.Language.captions.Caption("mnProgChangeSPISpeed"), "SPI Clock");
  EXPECT_EQ(ctx.Language.captions.Caption("SPIDMA1"), "SPI Hardware Acceleration");
  EXPECT_EQ(ctx.Language.captions.Caption("MenuAddChip"), "User-Defined Chips...");
  EXPECT_EQ(ctx.Language.captions.Caption("mmManuf"), "Let me confirm the choice");
  EXPECT_EQ(ctx.Language.captions.Caption("mnNandOption"), "NAND Flash Options");
}

TEST_F(EnglishTexts, ChineseKeepsTheDescribedTextsByteForByte) {
  Apply(0);
  const Dev_Language_Struct& t = ctx.Texts;
  EXPECT_EQ(t.LogVerifyReminder, "请使用效验功能检查数据写入是否正确！");
  EXPECT_EQ(t.LogFileOpened, "打开文件:");
  EXPECT_EQ(t.Log24SeriesDetected, "检测到24 EEPROM型号芯片，但未确定芯片名称，请手动选择.");
  EXPECT_EQ(t.LogNandScanStart, "Nand Flash 坏块信息初始化...");
  EXPECT_EQ(t.LogNandBlockCount, " Nand Flash的总Block数为 ");
  EXPECT_EQ(t.LogNandGoodCount, " 其中，可以正常使用的Block数为 ");
  EXPECT_EQ(t.SaveDialogTitle, "保存缓存区");
  // Chinese keeps the form name as the find dialog's title, unchanged.
  EXPECT_EQ(t.ChipFindTitle, "frmChipFind");
  EXPECT_EQ(ctx.Language.captions.Caption("mnProgChangeSPISpeed"), "修改SPI速度");
  EXPECT_EQ(ctx.Language.captions.Caption("SPIDMA1"), "SPI 硬件加速");
  EXPECT_EQ(ctx.Language.captions.Caption("MenuAddChip"), "添加器件");
  EXPECT_EQ(ctx.Language.captions.Caption("mmManuf"), "手动确认选择");
  EXPECT_EQ(ctx.Language.captions.Caption("mnNandOption"), "Nand Flash Opition");
}

// Every value of the English file is plain ASCII: nothing Chinese is left.
TEST(EnglishFile, HoldsNoCharacterBeyondAscii) {
  // Read as bytes, so each byte of a UTF-8 multibyte character shows as 0x80 or more.
  std::ifstream in(kLanguageFolder / "EN.ini", std::ios::binary);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    EXPECT_TRUE(std::all_of(line.begin(), line.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << "EN.ini line " << number << ": " << line;
  }
  // A missing or unreadable file yields no lines and would pass the loop; the count proves the
  // file was read.
  EXPECT_GT(number, 300);
}

}  // namespace
}  // namespace tessary
