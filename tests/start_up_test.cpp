// The program started as a whole: catalogue, settings, chip restore,
// language; and the chip selection cascade on the real catalogue.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "app/start_up.h"
#include "app/chip_handlers.h"
#include "support/program_folder.h"
#include "support/recording_panel.h"
#include "support/scripted_link.h"

namespace tessary {
namespace {

// Fixture for one start-up run in a fresh program folder. `with_catalogue` and `with_languages`
// are handed to the folder, and derived fixtures flip them.
struct StartUp : ::testing::Test {
  explicit StartUp(bool with_catalogue = true, bool with_languages = false)
      : folder(with_catalogue, with_languages) {
    // Settings and catalogue are looked up in the fixture's folder, so each test starts from its
    // own files.
    ctx.Paths = PortablePaths(folder.path());
    // Log lines carry this clock's time, so a start with no link delay stamps "08:00:00", as the
    // FIFO test spells out.
    clock.SetTimeOfDay(8, 0, 0);
  }
  testing::ProgramFolder folder;
  VirtualClock clock;
  testing::RecordingPanel panel;
  // The scripted link sleeps on this same clock for each unanswered read, which is how log stamps
  // can move past 08:00:00.
  testing::ScriptedLink usb{clock};
  // Declared after `clock`, `panel` and `usb` because it takes references to them, and members are
  // built in declaration order.
  AppContext ctx{clock, panel, usb};

  void Start() {
    const StartUpOutcome outcome = RunStartUp(ctx);
    ASSERT_TRUE(outcome.ok) << outcome.message;
  }
  // Opens the scripted programmer by its ids and marks it linked. The test then checks the frames
  // a selection sends and the rules that depend on a linked programmer.
  void Link() {
    ASSERT_TRUE(ctx.link.UsbOpenDevice(kProgrammerVendorId, kProgrammerProductId));
    ctx.link.MarkLinked();
  }
  // Mimics an operator pick: the item must be in the box by its exact text, then the box's change
  // handler runs as the window would call it.
  void Choose(ComboBoxState& box, const std::string& item, void (*handler)(AppContext&)) {
    ASSERT_TRUE(box.SelectExact(item)) << item;
    handler(ctx);
  }
};

TEST_F(StartUp, FreshStartRestores24C02QuietlyWithChineseDefaults) {
  Start();
  EXPECT_EQ(ctx.ChipFrame.cmbChipType.text, "24 EEPROM");
  EXPECT_EQ(ctx.ChipFrame.cmbDownChipName.text, "24C02");
  EXPECT_EQ(ctx.CurrentPrj.ChipName, "24C02");
  EXPECT_EQ(ctx.CurrentPrj.ChipSize, 256u);
  EXPECT_EQ(ctx.RamFile.Data.size(), 256u);
  // Read straight after start-up: the restore itself puts this checksum text in status panel 3.
  EXPECT_EQ(panel.status[3], "CheckSum:0000FF00H");
  EXPECT_TRUE(ctx.log.Lines().empty()) << "a restore writes no selection line";
  EXPECT_FALSE(ctx.ChipFrame.sbChipDetectEnabled) << "24-series chips are not detected";
  EXPECT_EQ(ctx.Window.Title, "Halvern Tessary Series Programmer  V1.1.0");
  EXPECT_EQ(ctx.Language.captions.Caption("Menu_File"), "文件(&F)");
  EXPECT_EQ(panel.status[0], "设备离线");
  EXPECT_EQ(ctx.DeviceInfo.DefaultMode, "Plov");
  EXPECT_EQ(ctx.CurrentPrj.OprErase, 1);
  EXPECT_EQ(ctx.CurrentPrj.OprIdCheck, 0);
  EXPECT_TRUE(ctx.ChipDetectAutoSelect);
  EXPECT_FALSE(ctx.Window.HelpMenuVisible);
  EXPECT_FALSE(ctx.Window.PrjOfflineMenuVisible);
  EXPECT_TRUE(panel.bars[ProgressBar::Chip1].visible);
  EXPECT_FALSE(panel.bars[ProgressBar::Chip2].visible);
  // Every chip type of the catalogue is offered and known to be available.
  EXPECT_EQ(ctx.ChipFrame.cmbChipType.items.size(), 8u);
  // One flag per chip type; every entry must be true.
  for (bool available : ctx.ChipTypeAvailability) EXPECT_TRUE(available);
}

TEST_F(StartUp, ASettingsFifoStartsOnTheDefaultsWithOneRedLineNamingIt) {
  // dev.ini as a FIFO once held the start until something wrote to it.
  const std::filesystem::path settings = ctx.Paths.SettingsFile();
  // A named pipe is put where the settings file is expected. Start must still return rather than
  // wait for a writer.
  ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
  Start();
  EXPECT_EQ(ctx.CurrentPrj.ChipName, "24C02");
  EXPECT_EQ(ctx.ChipFrame.cmbDownChipName.text, "24C02");
  // Exactly one line: the start adds nothing else to the log in this case.
  ASSERT_EQ(ctx.log.Lines().size(), 1u);
  EXPECT_EQ(ctx.log.Lines()[0].colour, LogColour::Error);
  EXPECT_EQ(ctx.log.Lines()[0].text,
            "08:00:00 settings file '" + settings.string() +
                "' is a FIFO, not a regular file: the default settings are used and the file is "
                "left as it is");
}

// Same fixture, but the folder also holds the language files.
struct StartUpWithLanguages : StartUp {
  StartUpWithLanguages() : StartUp(true, true) {}
};

TEST_F(StartUpWithLanguages, LanguageSevenIsEnglish) {
  folder.WriteFile("dev.ini", "[SystemOption]\nLanguage=7\n");
  Start();
  EXPECT_EQ(ctx.Language.checked_item, LanguageMenuItem::English);
  // "ffline" matches both "Offline" and "offline", so only the language is checked, not the
  // capitalisation.
  EXPECT_NE(ctx.Texts.DevConStaOffline.find("ffline"), std::string::npos)
      << ctx.Texts.DevConStaOffline;
}

TEST_F(StartUpWithLanguages, ACatalogueThatCannotBeReadIsReportedInTheChosenLanguage) {
  // Replaces the catalogue with text long enough to be examined but not a valid catalogue, so
  // opening it fails.
  folder.WriteFile("login.dat", "not a catalogue at all, but long enough to be looked at");
  struct Case {
    const char* language;
    const char* text;
  };
  // Each language code with the text the failure message must start with.
  const Case cases[] = {
      {"0", "芯片数据库无法读取："},
      {"1", "芯片數據庫無法讀取："},
      {"7", "The chip catalogue could not be read: "},
  };
  // The same context is started once per case, so each run must report the error afresh rather
  // than keep the previous one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    folder.WriteFile("dev.ini", std::string("[SystemOption]\nLanguage=") + c.language + "\n");
    const StartUpOutcome outcome = RunStartUp(ctx);
    EXPECT_FALSE(outcome.ok);
    // `rfind(text, 0) == 0` is a starts-with test.
    EXPECT_EQ(outcome.message.rfind(c.text, 0), 0u) << outcome.message;
    EXPECT_NE(outcome.message.find("login.dat"), std::string::npos) << outcome.message;
  }
}

TEST_F(StartUp, SavedChipMissingFromTheCatalogueLeavesTheBoxesEmptyAndFinishes) {
  // Both values are invalid: the chip is not in the catalogue and the mode name is too short.
  folder.WriteFile("dev.ini", "[PrjInfo]\nChipName=NO-SUCH-CHIP\ndefaultMode=Abc\n");
  Start();
  // -1 means no chip type is selected.
  EXPECT_EQ(ctx.ChipFrame.cmbChipType.index, -1);
  EXPECT_TRUE(ctx.ChipFrame.cmbDownChipName.items.empty());
  EXPECT_TRUE(ctx.log.Lines().empty());
  EXPECT_FALSE(ctx.Window.HelpMenuVisible);
  EXPECT_EQ(ctx.Window.Title.rfind("Halvern", 0), 0u) << "the language is applied";
  // An invalid mode falls back to "Velor", whereas a fresh start reads "Plov".
  EXPECT_EQ(ctx.DeviceInfo.DefaultMode, "Velor") << "3 characters is no model";
}

TEST_F(StartUp, EmptyVersionTableGivesTheFallbackVersion) {
  {
    ChipDatabase db;
    std::string error;
    ASSERT_TRUE(db.Open(folder.path() / "login.dat", error)) << error;
    db.ExecStatement("DELETE FROM [DevInfo]");
  }
  Start();
  // With no row in DevInfo, both the version and the title use "V0.1.0".
  EXPECT_EQ(ctx.DeviceInfo.AppVersion, "V0.1.0");
  EXPECT_EQ(ctx.Window.Title, "Halvern Tessary Series Programmer  V0.1.0");
}

struct StartUpWithoutCatalogue : StartUp {
  StartUpWithoutCatalogue() : StartUp(false) {}
};

// With no catalogue, start-up returns one failure message naming the folder and the missing file.
// It neither shows it on the panel nor creates the file.
TEST_F(StartUpWithoutCatalogue, OneMessageNamingTheFolderAndNothingElse) {
  const StartUpOutcome outcome = RunStartUp(ctx);
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.message.find(folder.path().string()), std::string::npos) << outcome.message;
  EXPECT_NE(outcome.message.find("login.dat不存在！"), std::string::npos);
  EXPECT_TRUE(panel.messages.empty()) << "the caller shows the one message";
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "login.dat")) << "never created";
}

TEST_F(StartUp, ChoosingAChipLogsItResetsTheBufferAndSendsItsParameters) {
  Start();
  Link();
  // Choosing a type cascades down to a chip, and only that final chip is logged.
  Choose(ctx.ChipFrame.cmbChipType, "25 FLASH", cmbChipTypeChange);
  EXPECT_EQ(ctx.log.Lines().size(), 1u) << "one line for the chip that ends up selected";
  // The manufacturer change selects that maker's smallest chip.
  Choose(ctx.ChipFrame.cmbDownChipManuf, "WINBOND", cmbDownChipManufChange);
  EXPECT_EQ(ctx.ChipFrame.cmbDownChipName.text, "W25X05") << "smallest chip first";
  EXPECT_TRUE(ctx.ChipFrame.sbChipDetectEnabled);
  EXPECT_EQ(ctx.log.Lines().size(), 2u);

  // Clearing the frames and the log makes the next checks count only this selection.
  usb.writes.clear();
  ctx.log.Clear();
  Choose(ctx.ChipFrame.cmbDownChipName, "W25Q20BW", cmbDownChipNameChange);
  ASSERT_EQ(ctx.log.Lines().size(), 1u);
  // The stamp moved on: the silent programmer costs its read timeouts.
  EXPECT_EQ(ctx.log.Lines()[0].text.substr(9), "手动选择芯片成功，型号：W25Q20BW 容量：256KB");
  EXPECT_EQ(ctx.log.Lines()[0].colour, LogColour::Highlight);
  EXPECT_EQ(ctx.ChipFrame.ledtChipVoltage, "1.8V");
  EXPECT_EQ(ctx.ChipFrame.ledtChipOTPSize, "768B");
  EXPECT_TRUE(ctx.ChipFrame.ChipOtpVisible);
  // 262144 = 256 × 1024, the 256KB the log line names.
  EXPECT_EQ(ctx.RamFile.Data.size(), 262144u);
  ASSERT_EQ(usb.writes.size(), 1u);
  // Byte 1 of a written frame is where `WrittenOpcodes` reads the opcode.
  EXPECT_EQ(usb.writes[0][1], 0x39);
  EXPECT_EQ(usb.writes[0][6], 1) << "25 FLASH";
  EXPECT_EQ(usb.writes[0][7], 1) << "1.8 V";

  // Re-selecting the current chip keeps the buffer's contents.
  ctx.RamFile.Data[0] = 0x12;
  // Tag 2 with the handler called directly: the chip re-selects without being picked again from
  // the list.
  ctx.ChipFrame.ChipNameTag = 2;
  cmbDownChipNameChange(ctx);
  EXPECT_EQ(ctx.RamFile.Data[0], 0x12);
  EXPECT_EQ(ctx.log.Lines().size(), 1u) << "the quiet tag suppresses one line";

  Choose(ctx.ChipFrame.cmbDownChipName, "W25X10", cmbDownChipNameChange);
  // Another chip resets the buffer, so byte 0 reads 0xFF again.
  EXPECT_EQ(ctx.RamFile.Data[0], 0xFF);
  EXPECT_FALSE(ctx.ChipFrame.ChipOtpVisible);
  EXPECT_EQ(ctx.ChipFrame.ledtChipVoltage, "3.3V");
  EXPECT_EQ(usb.writes.back()[7], 0) << "3.3 V sends voltage code 0";
}

// No `Link()` here: these type rules hold without a linked programmer.
TEST_F(StartUp, ChipTypeRulesForDetectionAndSocketMode) {
  Start();
  // Dual mode is set beforehand so the test can see 93 EEPROM force it back to 0.
  ctx.Window.SocketTypeIndex = 1;
  Choose(ctx.ChipFrame.cmbChipType, "93 EEPROM", cmbChipTypeChange);
  EXPECT_EQ(ctx.Window.SocketTypeIndex, 0);
  EXPECT_FALSE(ctx.Window.SocketTypeEnabled);
  EXPECT_FALSE(ctx.ChipFrame.sbChipDetectEnabled);
  Choose(ctx.ChipFrame.cmbChipType, "NAND FLASH", cmbChipTypeChange);
  EXPECT_TRUE(ctx.Window.SocketTypeEnabled);
  EXPECT_TRUE(ctx.ChipFrame.sbChipDetectEnabled);
  Choose(ctx.ChipFrame.cmbChipType, "24 EEPROM", cmbChipTypeChange);
  EXPECT_FALSE(ctx.ChipFrame.sbChipDetectEnabled);
  Choose(ctx.ChipFrame.cmbDownChipManuf, "GENERIC", cmbDownChipManufChange);
  Choose(ctx.ChipFrame.cmbDownChipName, "24C02", cmbDownChipNameChange);
  // Picking 24C02 sets both the shown voltage and `CurrentPrj.ChipVolt`.
  EXPECT_EQ(ctx.ChipFrame.ledtChipVoltage, "5.0V");
  EXPECT_EQ(ctx.CurrentPrj.ChipVolt, 2);
}

// The Skar has one socket: no chip type unlocks the dual mode while it is
// linked; another programmer's types do.
TEST_F(StartUp, TheSkarsSingleSocketLockSurvivesEveryChipType) {
  Start();
  Link();
  // Set by hand rather than by identification; the next line sets the socket state to match.
  ctx.DeviceInfo.DevName = "Skar";
  ctx.Window.SocketTypeEnabled = false;  // as its identification leaves it
  for (const char* type : {"25 FLASH", "NAND FLASH", "93 EEPROM", "24 EEPROM"}) {
    Choose(ctx.ChipFrame.cmbChipType, type, cmbChipTypeChange);
    EXPECT_FALSE(ctx.Window.SocketTypeEnabled) << type;
    EXPECT_EQ(ctx.Window.SocketTypeIndex, 0) << type;
  }
  // Under another programmer name, the same type change enables the socket choice again.
  ctx.DeviceInfo.DevName = "Velor";
  Choose(ctx.ChipFrame.cmbChipType, "25 FLASH", cmbChipTypeChange);
  EXPECT_TRUE(ctx.Window.SocketTypeEnabled);
}

TEST_F(StartUp, ANameTypedByHandKeepsTheCurrentChip) {
  Start();
  // Text that matches no catalogue chip, as if typed into the box, with tag 0.
  ctx.ChipFrame.cmbDownChipName.text = "it's not a chip";
  ctx.ChipFrame.ChipNameTag = 0;
  cmbDownChipNameChange(ctx);
  EXPECT_EQ(ctx.CurrentPrj.ChipName, "24C02");
  EXPECT_EQ(ctx.CurrentPrj.ChipSize, 256u);
  // Nothing is logged, and the chip and size stay as restored.
  EXPECT_TRUE(ctx.log.Lines().empty());
}

}  // namespace
}  // namespace tessary
