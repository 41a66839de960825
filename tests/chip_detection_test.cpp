// Chip detection against the simulated programmer and the real catalogue:
// identified, shared and unknown codes, 24-series EEPROMs, silent
// programmers, and the choice offered in the search window.
#include <gtest/gtest.h>

#include "app/chip_handlers.h"
#include "app/start_up.h"
#include "catalogue/chip_parameters.h"
#include "operations/chip_commands.h"
#include "support/program_folder.h"
#include "support/sim_context.h"

namespace tessary {
namespace {

// 1 << 20 = 1048576 bytes. PutChip gives every simulated chip 8 * kMiB, whatever the catalogue
// says its size is.
constexpr std::uint32_t kMiB = 1u << 20;

// Each test gets a fresh program folder, a completed start-up and a linked programmer. The clock
// is fixed at 10:20:30, so every log line starts with "10:20:30 ".
struct Detection : ::testing::Test, testing::SimContext {
  testing::ProgramFolder folder;

  // Started (24C02 restored), linked, log empty.
  Detection() {
    // Start-up reads its files from this test's own folder.
    ctx.Paths = PortablePaths(folder.path());
    clock.SetTimeOfDay(10, 20, 30);
    // Start-up restores 24C02 as the current chip. Several tests check that it is still selected
    // after a detection.
    const StartUpOutcome outcome = RunStartUp(ctx);
    EXPECT_TRUE(outcome.ok) << outcome.message;
    EXPECT_TRUE(Connect());
  }

  // Only the code matters for detection. The logged capacity comes from the catalogue row, so
  // S25FL004A logs "512KB" although the simulated chip has 8 MiB.
  void PutChip(std::uint32_t code) {
    sim::ChipConfig chip;
    chip.id_code = code;
    chip.capacity = 8 * kMiB;
    programmer().socket(0).Insert(chip);
  }
  const std::vector<LogEntry>& Lines() const { return ctx.log.Lines(); }
  // A line without its "hh:mm:ss " stamp.
  static std::string Unstamped(const LogEntry& line) { return line.text.substr(9); }
  const ChipFrameState& frame() const { return ctx.ChipFrame; }
};

// Holds a detected code and the name, manufacturer and capacity text the catalogue gives for it.
struct CodeCase {
  std::uint32_t code;
  const char* chip;
  const char* manufacturer;
  const char* capacity;
};

struct DetectionByCode : Detection, ::testing::WithParamInterface<CodeCase> {};

// The top byte never takes part in the lookup (unless it marks a 24-series
// EEPROM): only the low 24 bits are compared.
INSTANTIATE_TEST_SUITE_P(LowBitsOnly, DetectionByCode,
                         ::testing::Values(CodeCase{0x00014017, "S25FL164K", "SPANSION", "8MB"},
                                           CodeCase{0x01014017, "S25FL164K", "SPANSION", "8MB"},
                                           CodeCase{0xFF010212, "S25FL004A", "SPANSION", "512KB"}));

// Codes as the datasheets give them, one part each: old BIOS and router
// chips, the smaller makers, continuation-coded and SPI NAND parts.
INSTANTIATE_TEST_SUITE_P(
    DatasheetCodes, DetectionByCode,
    ::testing::Values(CodeCase{0x001F4216, "AT25SL321", "ATMEL", "4MB"},
                      CodeCase{0x00C29E16, "MX25L3255E", "MACRONIX", "4MB"},
                      CodeCase{0x00C22618, "MX25L12855E", "MACRONIX", "16MB"},
                      CodeCase{0x001C5114, "EN25T80", "EON", "1MB"},
                      CodeCase{0x00621600, "LE25FW203A", "SANYO", "256KB"},
                      CodeCase{0x00898911, "QB25F160S33B8", "INTEL", "2MB"},
                      CodeCase{0x004A2013, "ES25P40", "ESI", "512KB"},
                      CodeCase{0x00F84215, "FM25M16", "FIDELIX", "2MB"},
                      CodeCase{0x00BA4218, "ZD25LQ128", "ZETTA", "16MB"},
                      CodeCase{0x00A12816, "FM25W32", "FUDAN", "4MB"},
                      CodeCase{0x007F9D7C, "PM25LV010A", "PMC", "128KB"},
                      CodeCase{0x000B651B, "XT25W01GB", "XTX", "128MB"},
                      CodeCase{0x002C5B1A, "MT35XU512ABA", "MICRON", "64MB"},
                      CodeCase{0x00EFAE21, "W25N01KV", "WINBOND", "128MB"},
                      CodeCase{0x00C21EC2, "MX31LF1GE4BC", "MACRONIX", "128MB"},
                      CodeCase{0x00D511D5, "EM73C044SNB", "ETRON", "128MB"}));

// A single catalogue match fills the name and manufacturer boxes and the project record. It sends
// that chip's parameters to the programmer and logs one Success line.
TEST_P(DetectionByCode, OneMatchIsSelectedQuietlyWithOneGreenLine) {
  PutChip(GetParam().code);
  EXPECT_EQ(sbChipDetectClick(ctx), DetectionOutcome::Identified);

  EXPECT_EQ(frame().cmbDownChipName.text, GetParam().chip);
  EXPECT_EQ(frame().cmbDownChipManuf.text, GetParam().manufacturer);
  EXPECT_EQ(ctx.CurrentPrj.ChipName, GetParam().chip);
  EXPECT_TRUE(frame().sbChipDetectEnabled);
  ASSERT_EQ(Lines().size(), 1u) << "no manual-selection line, just the detection";
  EXPECT_EQ(Lines()[0].colour, LogColour::Success);
  // The logged capacity is the catalogue's text for the part, not the simulated chip's size.
  EXPECT_EQ(Lines()[0].text, "10:20:30 检测并识别到芯片，型号：" + std::string(GetParam().chip) +
                                 " 容量：" + GetParam().capacity);
  ASSERT_TRUE(programmer().chip_parameters().has_value());
  EXPECT_EQ(programmer().chip_parameters()->chip_size, ctx.CurrentPrj.ChipSize)
      << "the programmer is set up for the detected chip";
}

TEST_F(Detection, DigitsAreSixUpperCaseHexWithLeadingZeros) {
  // Only the low 24 bits are printed, as six upper-case hex digits. So 0x12ef4017 gives "EF4017",
  // and 0 gives "000000".
  EXPECT_EQ(ChipIdDigits(0x0000AB01), "00AB01");
  EXPECT_EQ(ChipIdDigits(0x12ef4017), "EF4017");
  EXPECT_EQ(ChipIdDigits(0), "000000");
}

TEST_F(Detection, UnknownCodeLeavesTheSelectionAndLogsTheCodeInGrey) {
  PutChip(0x0000AB01);
  // The code matches no row. The line carries its six digits in Note colour, and the 24C02
  // selection from start-up stays.
  EXPECT_EQ(sbChipDetectClick(ctx), DetectionOutcome::Unknown);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0].text, "10:20:30 检测到芯片，但未识别出芯片型号.芯片ID：00AB01");
  EXPECT_EQ(Lines()[0].colour, LogColour::Note);
  EXPECT_EQ(frame().cmbChipType.text, "24 EEPROM");
  EXPECT_EQ(frame().cmbDownChipName.text, "24C02");
  EXPECT_EQ(ctx.CurrentPrj.ChipName, "24C02");
}

TEST_F(Detection, EmptySocketsReadAsAnUnknownCode) {
  // With no chip in the socket, the simulated answer is FFFFFF. No row has that code, so it is
  // logged like any unknown code.
  programmer().socket(0).Remove();
  EXPECT_EQ(sbChipDetectClick(ctx), DetectionOutcome::Unknown);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Unstamped(Lines()[0]), "检测到芯片，但未识别出芯片型号.芯片ID：FFFFFF");
}

TEST_F(Detection, TwentyFourSeriesNarrowsToTheTypeWithoutALookupByCode) {
  // Start from a 25 FLASH so that the change is visible.
  PutChip(0x00EF4017);
  // Selects W25Q64 first, so a later change to 24 EEPROM can be seen.
  ASSERT_EQ(sbChipDetectClick(ctx), DetectionOutcome::Identified);
  ctx.log.Clear();
  // The button is enabled on purpose, to show that the 24-series path leaves it as it finds it.
  ctx.ChipFrame.sbChipDetectEnabled = true;

  // 0x24 in the top byte wins over the low bits, even a known code's.
  PutChip(0x24EF4017);
  // The type box moves to 24 EEPROM, with its first manufacturer (ATMEL) and that manufacturer's
  // first chip, AT24C01. The buffer is resized to its 128 bytes.
  EXPECT_EQ(sbChipDetectClick(ctx), DetectionOutcome::Series24);
  EXPECT_EQ(frame().cmbChipType.text, "24 EEPROM");
  EXPECT_EQ(frame().cmbDownChipManuf.index, 0);
  EXPECT_EQ(frame().cmbDownChipManuf.text, "ATMEL");
  EXPECT_EQ(frame().cmbDownChipName.index, 0) << "the manufacturer's smallest chip";
  EXPECT_EQ(frame().cmbDownChipName.text, "AT24C01");
  EXPECT_EQ(ctx.CurrentPrj.ChipName, "AT24C01");
  EXPECT_EQ(ctx.RamFile.Data.size(), 128u);
  EXPECT_TRUE(frame().sbChipDetectEnabled) << "left as it was";
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0].text, "10:20:30 检测到24 EEPROM型号芯片，但未确定芯片名称，请手动选择.");
  EXPECT_EQ(Lines()[0].colour, LogColour::Note);
}

TEST_F(Detection, SharedCodeWithAutoSelectTakesTheFirstRow) {
  // Start-up leaves auto-select on.
  ASSERT_TRUE(ctx.ChipDetectAutoSelect);
  PutChip(0x00EF4017);  // W25Q64, W25Q64JV and W25Q64FV
  EXPECT_EQ(sbChipDetectClick(ctx), DetectionOutcome::Identified);
  // Of the three rows with code EF4017, the first one offered is selected, and the search window
  // stays hidden.
  EXPECT_EQ(ctx.CurrentPrj.ChipName, "W25Q64");
  EXPECT_FALSE(ctx.ChipSearch.Visible);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Unstamped(Lines()[0]), "检测并识别到芯片，型号：W25Q64 容量：8MB");
}

TEST_F(Detection, SharedCodeWithManualConfirmOffersTheRowsAndThePickSelects) {
  // This menu item toggles auto-select, turning it off here.
  mmManufClick(ctx);
  ASSERT_FALSE(ctx.ChipDetectAutoSelect);
  PutChip(0x00EF4017);
  // With auto-select off, the three matches are offered in the search window and nothing is
  // selected yet.
  EXPECT_EQ(sbChipDetectClick(ctx), DetectionOutcome::ChoiceOffered);

  const ChipSearchState& search = ctx.ChipSearch;
  EXPECT_TRUE(search.Visible);
  EXPECT_EQ(search.Tag, ChipFindOpener::SelectionFrame);
  ASSERT_EQ(search.Rows.size(), 3u);
  EXPECT_EQ(search.Rows[0].ChipName, "W25Q64");
  EXPECT_EQ(search.Rows[1].ChipName, "W25Q64JV");
  EXPECT_EQ(search.Rows[2].ChipName, "W25Q64FV");
  for (const ChipListRow& row : search.Rows) {
    EXPECT_EQ(row.Note, "8MB");
    EXPECT_EQ(row.ManufName, "WINBOND");
    EXPECT_EQ(row.ChipType, "25 FLASH");
  }
  // The first row is highlighted, but no line is logged until the operator confirms.
  EXPECT_EQ(search.CurrentRow, 0);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(frame().cmbChipType.text, "25 FLASH") << "the type is found before the choice";
  EXPECT_EQ(ctx.CurrentPrj.ChipName, "24C02") << "nothing selected until the operator picks";

  // Highlights the second row, as a click in the grid would.
  ctx.ChipSearch.CurrentRow = 1;
  // Confirming applies the highlighted row, closes the window and logs the manual-selection line.
  ChipFindButton3Click(ctx);
  EXPECT_FALSE(ctx.ChipSearch.Visible);
  EXPECT_EQ(ctx.CurrentPrj.ChipName, "W25Q64JV");
  ASSERT_EQ(Lines().size(), 1u) << "the operator's pick is logged like a manual choice";
  EXPECT_EQ(Unstamped(Lines()[0]), "手动选择芯片成功，型号：W25Q64JV 容量：8MB");
}

// label names the generated test. rows lists name and capacity text in the order they should be
// offered.
struct SharedCodeCase {
  const char* label;
  std::uint32_t code;
  const char* type;
  std::vector<std::pair<std::string, std::string>> rows;  // name, capacity text, in offer order
};

struct DetectionOfASharedCode : Detection, ::testing::WithParamInterface<SharedCodeCase> {};

// Codes flashrom's table gives to several parts: one family in two sizes,
// AT25F parts that answer 0x15 alike, DataFlash in its factory page layout
// and with binary pages, the factory layout offered first, and parts of
// second-bank makers, read with the continuation code 7F first: PMC's
// Pm25LD040 and Pm25LV040 families, and every AMIC A25LxxP whatever its size.
INSTANTIATE_TEST_SUITE_P(
    FlashromSharedCodes, DetectionOfASharedCode,
    ::testing::Values(
        SharedCodeCase{"W77Q", 0x00EF8A16, "25 FLASH", {{"W77Q16JW", "2MB"}, {"W77Q32JW", "4MB"}}},
        SharedCodeCase{"AT25F",
                       0x001F0060,
                       "25 FLASH",
                       {{"AT25F512", "64KB"}, {"AT25F1024", "128KB"}, {"AT25F1024A", "128KB"}}},
        SharedCodeCase{"AT45DB161",
                       0x001F2600,
                       "45 EEPROM",
                       {{"AT45DB161D", "2MB"},
                        {"AT45DB161E", "2MB"},
                        {"AT45DQ161", "2MB"},
                        {"AT45DB161D(512)", "2MB"},
                        {"AT45DB161E(512)", "2MB"},
                        {"AT45DQ161(512)", "2MB"}}},
        SharedCodeCase{"Pm25Lx040",
                       0x007F9D7E,
                       "25 FLASH",
                       {{"PM25LD040", "512KB"}, {"PM25LD040C", "512KB"}, {"PM25LV040", "512KB"}}},
        SharedCodeCase{"A25LxxP",
                       0x007F3720,
                       "25 FLASH",
                       {{"A25L05PT", "64KB"},
                        {"A25L05PU", "64KB"},
                        {"A25L10PT", "128KB"},
                        {"A25L10PU", "128KB"},
                        {"A25L16PT", "2MB"},
                        {"A25L16PU", "2MB"},
                        {"A25L20PT", "256KB"},
                        {"A25L20PU", "256KB"},
                        {"A25L40PT", "512KB"},
                        {"A25L40PU", "512KB"},
                        {"A25L80P", "1MB"}}}),
    [](const auto& info) { return std::string(info.param.label); });

// Every part sharing the code is offered, in the listed order, and each has the case's type.
TEST_P(DetectionOfASharedCode, ManualConfirmOffersEveryPartInOrder) {
  mmManufClick(ctx);
  PutChip(GetParam().code);
  EXPECT_EQ(sbChipDetectClick(ctx), DetectionOutcome::ChoiceOffered);
  ASSERT_TRUE(ctx.ChipSearch.Visible);
  std::vector<std::pair<std::string, std::string>> offered;
  for (const ChipListRow& row : ctx.ChipSearch.Rows) {
    offered.emplace_back(row.ChipName, row.Note);
    EXPECT_EQ(row.ChipType, GetParam().type);
  }
  EXPECT_EQ(offered, GetParam().rows);
  EXPECT_EQ(ctx.CurrentPrj.ChipName, "24C02") << "nothing selected until the operator picks";
}

// With auto-select on, the first row of the offer is selected and logged.
TEST_P(DetectionOfASharedCode, AutoSelectTakesTheFirstPartOffered) {
  ASSERT_TRUE(ctx.ChipDetectAutoSelect);
  PutChip(GetParam().code);
  EXPECT_EQ(sbChipDetectClick(ctx), DetectionOutcome::Identified);
  const auto& [name, capacity] = GetParam().rows.front();
  EXPECT_EQ(ctx.CurrentPrj.ChipName, name);
  EXPECT_EQ(frame().cmbChipType.text, GetParam().type);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Unstamped(Lines()[0]), "检测并识别到芯片，型号：" + name + " 容量：" + capacity);
}

// Both menu items flip the same setting, so any two clicks restore it.
TEST_F(Detection, TheTwoMenuItemsEachToggleTheSetting) {
  mmChipDetectAutoClick(ctx);
  EXPECT_FALSE(ctx.ChipDetectAutoSelect);
  mmChipDetectAutoClick(ctx);
  EXPECT_TRUE(ctx.ChipDetectAutoSelect);
  mmManufClick(ctx);
  EXPECT_FALSE(ctx.ChipDetectAutoSelect);
  mmManufClick(ctx);
  EXPECT_TRUE(ctx.ChipDetectAutoSelect);
}

TEST_F(Detection, MatchOfATypeTheModelDoesNotListEmptiesTheTypeBoxSilently) {
  // The type box no longer lists 25 FLASH, so the detected W25Q64 cannot be shown in it.
  std::erase(ctx.ChipFrame.cmbChipType.items, std::string("25 FLASH"));
  PutChip(0x00EF4017);
  EXPECT_EQ(sbChipDetectClick(ctx), DetectionOutcome::NotInFrame);
  // The box is cleared to no selection. Nothing is logged, and the project record keeps 24C02.
  EXPECT_EQ(frame().cmbChipType.index, -1);
  EXPECT_EQ(frame().cmbChipType.text, "");
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(ctx.CurrentPrj.ChipName, "24C02");
}

TEST_F(Detection, OfflineWritesOnlyTheOfflineLine) {
  ctx.link.MarkUnlinked();
  // The wire is cleared so that an empty write list proves nothing was sent while offline.
  programmer().wire().Clear();
  EXPECT_EQ(sbChipDetectClick(ctx), DetectionOutcome::Offline);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0].text, "10:20:30 设备离线");
  EXPECT_EQ(Lines()[0].colour, LogColour::Error);
  EXPECT_TRUE(programmer().wire().Writes().empty());
}

TEST_F(Detection, SocketModeIsEvaluatedOnlyWhileTheFrameIsInTheMainWindow) {
  PutChip(0x00EF4017);
  programmer().wire().Clear();
  ASSERT_EQ(sbChipDetectClick(ctx), DetectionOutcome::Identified);
  // While the frame sits in the main window, one socket-status frame is sent for each detection.
  EXPECT_EQ(programmer().wire().CountFrames(kOpSocketStatus), 1u);

  // Outside the main window, detection still identifies the chip but sends no socket-status frame.
  ctx.ChipFrame.HostedInMainWindow = false;
  programmer().wire().Clear();
  ASSERT_EQ(sbChipDetectClick(ctx), DetectionOutcome::Identified);
  EXPECT_EQ(programmer().wire().CountFrames(kOpSocketStatus), 0u);
}

// name becomes the generated test's suffix. apply sets up one fault in the simulated programmer.
struct BadAnswer {
  const char* name;
  void (*apply)(sim::FaultSettings&);
};

struct DetectionWithoutAnswer : Detection, ::testing::WithParamInterface<BadAnswer> {};

INSTANTIATE_TEST_SUITE_P(Faults, DetectionWithoutAnswer,
                         ::testing::Values(BadAnswer{"Silent",
                                                     [](sim::FaultSettings& f) {
                                                       // The programmer never answers the chip-code
                                                       // request.
                                                       f.silent_opcodes = {kOpReadChipId};
                                                     }},
                                           BadAnswer{"FourByteId",
                                                     [](sim::FaultSettings& f) {
                                                       // The reply to the chip-code request is four bytes
                                                       // long.
                                                       f.reply_lengths = {{kOpReadChipId, 4}};
                                                     }},
                                           BadAnswer{"WrongStart",
                                                     [](sim::FaultSettings& f) {
                                                       // The reply to the chip-code request starts wrongly.
                                                       f.wrong_start_opcodes = {kOpReadChipId};
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DetectionWithoutAnswer, ResendsTheCurrentChipAndLogsTheErrorInRed) {
  GetParam().apply(programmer().faults());
  programmer().wire().Clear();
  EXPECT_EQ(sbChipDetectClick(ctx), DetectionOutcome::NoAnswer);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Unstamped(Lines()[0]), "芯片检测异常.");
  EXPECT_EQ(Lines()[0].colour, LogColour::Error);
  // After a failed read the current chip's parameters are sent again, exactly once.
  EXPECT_EQ(programmer().wire().CountFrames(kOpChipParameters), 1u);
  EXPECT_EQ(programmer().wire().CountFrames(kOpSocketStatus), 0u) << "stops before the sockets";
  ASSERT_TRUE(programmer().chip_parameters().has_value());
  // 256 bytes is the 24C02 that start-up restored, so the failure changed nothing.
  EXPECT_EQ(programmer().chip_parameters()->chip_size, 256u) << "still the 24C02";
  EXPECT_EQ(ctx.CurrentPrj.ChipName, "24C02");
}

TEST_F(Detection, SilenceWithASerialEepromReappliesItThroughTheNameHandler) {
  // A 25 EEPROM is set up again through the chip-name handler: the displays
  // are rebuilt from the catalogue row of the name in the box.
  ctx.ChipFrame.cmbChipType.SelectExact("25 EEPROM");
  cmbChipTypeChange(ctx);
  ctx.log.Clear();
  // After detection the capacity display no longer shows "stale". This proves the displays were
  // rebuilt from the catalogue.
  ctx.ChipFrame.ledtChipCap = "stale";
  programmer().faults().silent_opcodes = {kOpReadChipId};
  programmer().wire().Clear();

  EXPECT_EQ(sbChipDetectClick(ctx), DetectionOutcome::NoAnswer);
  EXPECT_EQ(frame().ledtChipCap, CapacityText(ctx.CurrentPrj.ChipSize));
  EXPECT_EQ(programmer().wire().CountFrames(kOpChipParameters), 1u);
  // The rebuild writes no manual-selection line, only the red error line.
  ASSERT_EQ(Lines().size(), 1u) << "quietly: no manual-selection line";
  EXPECT_EQ(Lines()[0].colour, LogColour::Error);
}

}  // namespace
}  // namespace tessary
