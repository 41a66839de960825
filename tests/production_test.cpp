// A production bench: a serial number per chip in the auto sequence and
// mass production, on the simulated programmer and virtual time. What each
// chip holds is read from the simulated chip, the next value from the
// settings file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/operation_handlers.h"
#include "app/program_paths.h"
#include "app/settings.h"
#include "base/profile_file.h"
#include "operations/chip_commands.h"
#include "operations/record_reading.h"
#include "operations/record_summary.h"
#include "operations/serial_number.h"
#include "support/program_folder.h"
#include "support/scripted_link.h"
#include "support/sim_context.h"

namespace tessary {
namespace {

using testing::Bytes;
using testing::ProgramFolder;
using testing::SimContext;

// 64 KiB: the capacity of the simulated chip and the length of the operator's buffer in Start.
constexpr std::uint32_t kChip = 64 * 1024;
// Counted on the simulated wire to show that no data block was sent.
constexpr std::uint8_t kOpDataWriteFrame = 0x35;

// Byte i holds i * 7 + 1 cut to eight bits; for i = 0x800, 14337 leaves 1, so bit 0 is set there,
// which the worn-chip test needs.
Bytes Pattern(std::size_t length) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return bytes;
}

// A flash chip of kChip bytes with this id; every other ChipConfig field keeps its default.
sim::ChipConfig Flash() {
  sim::ChipConfig chip;
  chip.id_code = 0xEF4010;
  chip.capacity = kChip;
  chip.cells = sim::CellKind::Flash;
  return chip;
}

// --- the bytes of a serial number ------------------------------------------------

TEST(SerialNumber, BytesFollowTheWidthAndTheByteOrder) {
  // endian 0 puts the most significant byte first and 1 the least significant first; with width 1
  // both give the same single byte.
  const struct {
    std::uint32_t value;
    std::uint8_t width;
    std::uint8_t endian;
    std::vector<std::uint8_t> bytes;
  } kCases[] = {
      {0x12345678, 4, 0, {0x12, 0x34, 0x56, 0x78}},
      {0x12345678, 4, 1, {0x78, 0x56, 0x34, 0x12}},
      {0x0000ABCD, 2, 0, {0xAB, 0xCD}},
      {0x0000ABCD, 2, 1, {0xCD, 0xAB}},
      {0x0000005A, 1, 0, {0x5A}},
      {0x0000005A, 1, 1, {0x5A}},
  };
  for (const auto& c : kCases) {
    // SerialBytes always returns four bytes; only the first width of them are compared.
    const std::array<std::uint8_t, 4> bytes = SerialBytes(c.value, c.width, c.endian);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + c.width), c.bytes)
        << std::hex << c.value << " width " << int(c.width) << " endian " << int(c.endian);
  }
}

// The data covers 0x1000 to 0x10FF. 0x10FC + 4 ends exactly at 0x1100 and fits, while 0x10FD does
// not; 0x1FFE + 4 = 0x2002 runs past the chip, which is reported before the data check; 0xFFFFFFFE
// + 4 would wrap to 2 in 32 bits and is still reported past the chip.
TEST(SerialNumber, EveryByteMustLieOnTheDataAndOnTheChip) {
  // Data: 0x100 bytes at chip address 0x1000 of a 0x2000-byte chip.
  const struct {
    const char* name;
    std::uint8_t enabled;
    std::uint8_t width;
    std::uint32_t address;
    std::uint32_t value;
    SerialPlacement expected;
  } kCases[] = {
      {"off", 0, 4, 0x0, 0, SerialPlacement::Off},
      {"first bytes of the data", 1, 4, 0x1000, 1, SerialPlacement::Fits},
      {"last bytes of the data", 1, 4, 0x10FC, 1, SerialPlacement::Fits},
      {"one byte past the data", 1, 4, 0x10FD, 1, SerialPlacement::OutsideData},
      {"before the data", 1, 2, 0x0FFF, 1, SerialPlacement::OutsideData},
      {"past the chip", 1, 4, 0x1FFE, 1, SerialPlacement::OutsideChip},
      {"wraps round 4 GiB", 1, 4, 0xFFFFFFFE, 1, SerialPlacement::OutsideChip},
      {"width 3", 1, 3, 0x1000, 1, SerialPlacement::BadWidth},
      {"0x100 in one byte", 1, 1, 0x1000, 0x100, SerialPlacement::TooWide},
      {"0xFF in one byte", 1, 1, 0x10FF, 0xFF, SerialPlacement::Fits},
      {"0x10000 in two bytes", 1, 2, 0x1000, 0x10000, SerialPlacement::TooWide},
  };
  for (const auto& c : kCases) {
    Prj_Info_Struct chip;
    chip.ChipSize = 0x2000;
    // RamStartAddr is the chip address where the data begins; the 0x100 passed to PlaceSerial is
    // the data's length.
    chip.RamStartAddr = 0x1000;
    chip.SnEn = c.enabled;
    chip.SnLen = c.width;
    chip.SnAddr = c.address;
    chip.SnValue = c.value;
    EXPECT_EQ(PlaceSerial(chip, 0x100), c.expected) << c.name;
  }
}

// --- reading the record back ------------------------------------------------------

TEST(RecordReading, CellsComeBackAsTheRecordWroteThem) {
  // Quoted cells keep their commas and line breaks and lose one quote of each doubled pair; an
  // apostrophe in front stays; "\n" and "\r\n" both end a row, a last row needs no end, and blank
  // lines give no row.
  const struct {
    const char* name;
    const char* text;
    std::vector<RecordCells> rows;
  } kCases[] = {
      {"plain", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
      {"no last line end", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"CR LF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"empty cells", ",x,\n", {{"", "x", ""}}},
      {"quoted comma", "\"a,b.bin\",x\n", {{"a,b.bin", "x"}}},
      {"doubled quotes", "\"my \"\"best\"\".bin\"\n", {{"my \"best\".bin"}}},
      {"line break in quotes", "\"W25\r\nX05\",y\nz\n", {{"W25\r\nX05", "y"}, {"z"}}},
      {"apostrophe stays", "'=1+1,x\n", {{"'=1+1", "x"}}},
      {"empty lines are no rows", "a\n\n\nb\n", {{"a"}, {"b"}}},
      {"nothing", "", {}},
  };
  for (const auto& c : kCases) EXPECT_EQ(ParseRecordText(c.text), c.rows) << c.name;
}

// Rows of both layouts: the old ten columns have no bench.
TEST(RecordSummary, CountsEveryChipOncePerGroupFromADayOn) {
  // Old rows have no bench and group under the empty key; the two header lines and "cut,short" are
  // not counted. A "good/bad" row counts one good and one bad: totals 1 + 1 + 1 + 1 good and 1 + 1
  // bad, 4/2.
  const std::string text =
      "date,time,socket,chip,chip_id,data_file,byte_sum,steps,result,seconds\n"
      "2026-12-10,08:00:00,CH1,W25Q64,EF4017,a.bin,00000001,write,good,1.00\n"
      "2026-12-11,08:00:00,CH1 & CH2,W25Q64,EF4017,a.bin,00000001,write+verify,good/bad,1.00\n"
      "date,time,socket,chip,chip_id,data_file,byte_sum,steps,result,seconds,programmer,serial,"
      "bench\n"
      "2026-12-12,08:00:00,CH1,W25Q32,EF4016,a.bin,00000001,write,bad,1.00,TSY-1,,bench-a\n"
      "2026-12-12,09:00:00,CH2,W25Q64,EF4017,a.bin,00000001,write,good,1.00,TSY-1,0001,bench-b\n"
      "2026-12-13,09:00:00,CH1,W25Q64,EF4017,a.bin,00000001,write,good,1.00,TSY-2,0002,bench-a\n"
      "cut,short\n";
  const std::vector<RecordCells> rows = ParseRecordText(text);
  // Each line reads "key good/bad"; the Total key is empty, so its line begins with a space.
  const auto lines = [&rows](std::string_view since, RecordGrouping by) {
    std::vector<std::string> out;
    for (const YieldLine& line : SummariseRecord(rows, since, by)) {
      out.push_back(line.key + " " + std::to_string(line.good) + "/" + std::to_string(line.bad));
    }
    return out;
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(lines("", RecordGrouping::Total), (Lines{" 4/2"}));
  EXPECT_EQ(lines("", RecordGrouping::Chip), (Lines{"W25Q32 0/1", "W25Q64 4/1"}));
  EXPECT_EQ(lines("", RecordGrouping::Bench), (Lines{" 2/1", "bench-a 1/1", "bench-b 1/0"}));
  EXPECT_EQ(lines("", RecordGrouping::Day),
            (Lines{"2026-12-10 1/0", "2026-12-11 1/1", "2026-12-12 1/1", "2026-12-13 1/0"}));
  // since includes its own day: rows of 2026-12-12 and 12-13 give 2/1. After the last day, Total
  // still gives one line, 0/0, while Chip gives none.
  EXPECT_EQ(lines("2026-12-12", RecordGrouping::Total), (Lines{" 2/1"}));
  EXPECT_EQ(lines("2026-12-14", RecordGrouping::Total), (Lines{" 0/0"}));
  EXPECT_EQ(lines("2026-12-14", RecordGrouping::Chip), (Lines{}));
  const std::vector<YieldLine> total = SummariseRecord(rows, "", RecordGrouping::Total);
  // Yield is 100 * good / (good + bad): 4 of 6 gives 66.66...; a line with no chips gives 0
  // instead of dividing by zero.
  EXPECT_DOUBLE_EQ(total[0].Yield(), 100.0 * 4 / 6);
  EXPECT_DOUBLE_EQ(YieldLine{}.Yield(), 0.0);
}

// --- serial numbers on the bench ---------------------------------------------------

class SerialBench : public ::testing::Test {
 protected:
  // Must run before every other helper, which all go through sim. Sets up a 64 KiB flash project,
  // sends its parameters with the result ignored, and fills the buffer with 0xFF with the
  // 4096-byte pattern at its start; DataLen of 4096 means a serial must lie within 0 to 0xFFF.
  void Start(sim::SimulatorConfig config) {
    sim = std::make_unique<SimContext>(std::move(config));
    ASSERT_TRUE(sim->Connect());
    ctx().Paths = PortablePaths(folder.path());
    ctx().RecordFile = folder.path() / "record.csv";
    Prj_Info_Struct& chip = ctx().CurrentPrj;
    chip.ChipType = ChipTypeId::Flash25;
    chip.ChipSize = kChip;
    chip.PageSize = 256;
    chip.BlockSize = 0x10000;
    chip.ChipName = "TEST";
    static_cast<void>(SendChipParameters(ctx().link, chip));
    ctx().RamFile.Data.assign(kChip, 0xFF);
    std::copy(data.begin(), data.end(), ctx().RamFile.Data.begin());
    ctx().RamFile.DataLen = static_cast<std::uint32_t>(data.size());
    chip.OprErase = chip.OprWrite = chip.OprVerify = 1;
  }
  // Turns serial numbering on for the current project with this address, starting value, width in
  // bytes and byte order.
  void Serial(std::uint32_t address, std::uint32_t value, std::uint8_t width, std::uint8_t endian) {
    Prj_Info_Struct& chip = ctx().CurrentPrj;
    chip.SnEn = 1;
    chip.SnAddr = address;
    chip.SnValue = value;
    chip.SnLen = width;
    chip.SnEndian = endian;
  }
  // Turns mass production on and steps virtual time 100 ms at a time until it stops or 200 s of
  // virtual time have passed, so a run that never ends still returns.
  void RunMass() {
    ToggleMassProduction(ctx());
    std::uint64_t next_check = sim->clock.NowMicroseconds();
    while (ctx().Window.MassRunning && sim->clock.NowMicroseconds() < 200'000'000u) {
      if (sim->clock.NowMicroseconds() >= next_check) {
        MarkSocketPollDue(ctx());
        // The next poll time advances by a fixed interval from the last, not from now, so polls
        // stay on their schedule whatever the sleeps add.
        next_check += kMassSocketPollMs * 1000;
      }
      sim->clock.SleepFor(100'000);
      if (ctx().Window.TimMassEnabled) MassProductionStep(ctx());
    }
  }
  // Reads the value kept under PrjInfo in dev.ini within the test folder, or "(none)" if it is not
  // there.
  std::string KeptSetting(const char* key) const {
    return ProfileFile(folder.path() / "dev.ini").ReadString("PrjInfo", key, "(none)", 80);
  }
  // True when any log line of that colour contains the text.
  bool Logged(const std::string& text, LogColour colour) const {
    for (const LogEntry& line : sim->ctx.log.Lines()) {
      if (line.colour == colour && line.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
  AppContext& ctx() { return sim->ctx; }

  ProgramFolder folder{false};
  // The pattern that Start copies into the buffer; members are set up before any test body calls
  // Start.
  const Bytes data = Pattern(4096);
  std::unique_ptr<SimContext> sim;
};

// Three chips one after the other, the second worn so that its verify
// fails: it uses up no number, and the operator's buffer never changes.
TEST_F(SerialBench, EachGoodChipGetsTheNextNumberInItsOwnCopyOfTheData) {
  // Socket 0 receives a good chip, loses it, receives the worn chip, loses it, then receives a
  // good chip that stays.
  sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
  config.sockets = {std::nullopt, std::nullopt};
  sim::ChipConfig worn = Flash();
  // Bit 0 at 0x800 is stuck at 0 while the pattern holds 1 there, as the ASSERT checks, so the
  // write cannot take and the verify fails.
  worn.stuck_bits = {{0x800, 0x01, false}};
  ASSERT_EQ(data[0x800] & 0x01, 1);
  config.socket_events[0] = {{1000, Flash()},
                             {10000, std::nullopt},
                             {11000, worn},
                             {20000, std::nullopt},
                             {21000, Flash()}};
  Start(config);
  // Two bytes, least significant first, at 0x10, starting at 0x00FE: the good chips get 0x00FE and
  // 0x00FF, the worn one takes none, and 0x0100 is the next value kept.
  Serial(0x10, 0x00FE, 2, 1);
  const Bytes buffer_before = ctx().RamFile.Data;

  RunMass();
  // Two successes, one failure, and the value that the next chip would receive.
  EXPECT_EQ(ctx().Window.ResultText, "Suc:2  Fal:1  SN:0100");
  // The kept value is written as eight hex digits; the address is kept too, unchanged.
  EXPECT_EQ(KeptSetting("SnValue"), "00000100");
  EXPECT_EQ(KeptSetting("SnAddr"), "00000010");
  // The serial goes into a copy of the data for each chip, never into the loaded buffer.
  EXPECT_TRUE(ctx().RamFile.Data == buffer_before) << "the operator's buffer stays as loaded";
  // The last chip, the third, is still in the socket: the second good one,
  // numbered 0x00FF little-endian, the rest of it the file.
  Bytes held(data.size());
  sim->programmer().socket(0).memory().Read(0, held);
  Bytes expected = data;
  // 0x00FF least significant first is FF then 00 at 0x10 and 0x11.
  expected[0x10] = 0xFF;
  expected[0x11] = 0x00;
  EXPECT_TRUE(held == expected);
  EXPECT_TRUE(Logged("CH1 序列号：00FE", LogColour::Highlight));
  EXPECT_TRUE(Logged("CH1 序列号：00FF", LogColour::Highlight));
  // 0x0100 was never written to a chip, so it never appears as a serial line.
  EXPECT_FALSE(Logged("序列号：0100", LogColour::Highlight));
}

// The next run, in a new program, goes on from the number kept.
TEST_F(SerialBench, TheNextValueIsReadBackFromTheSettings) {
  // A flash chip sits in socket 0 from the start, so one auto sequence programs it.
  Start([] {
    sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
    config.sockets = {Flash(), std::nullopt};
    return config;
  }());
  // Width 4 at 0xFFC covers 0xFFC to 0xFFF, the last four bytes of the data, and endian 0 writes
  // 01 02 03 04 in that order.
  Serial(0xFFC, 0x01020304, 4, 0);
  const AutoOutcome outcome = RunAutoSequence(ctx());
  ASSERT_EQ(outcome.good, 1);
  Bytes held(4);
  sim->programmer().socket(0).memory().Read(0xFFC, held);
  EXPECT_EQ(held, (Bytes{0x01, 0x02, 0x03, 0x04}));

  // A fresh project loaded from dev.ini shows every serial setting was saved, with the value moved
  // on by one good chip to 0x01020305.
  Prj_Info_Struct fresh;
  LoadSerialSettings(fresh, ProfileFile(folder.path() / "dev.ini"));
  EXPECT_EQ(fresh.SnEn, 1);
  EXPECT_EQ(fresh.SnLen, 4);
  EXPECT_EQ(fresh.SnEndian, 0);
  EXPECT_EQ(fresh.SnAddr, 0xFFCu);
  EXPECT_EQ(fresh.SnValue, 0x01020305u);
}

// A rule that cannot be carried out is refused before anything reaches the
// chip: no erase, no data block, no row, and the value stays.
TEST_F(SerialBench, ASerialOutsideTheDataOrTheChipIsRefusedBeforeAnythingStarts) {
  // 0x0FFE + 4 reaches 0x1002, beyond the data's end at 0x1000; kChip - 2 = 0xFFFE + 4 runs past
  // 64 KiB; 0x1FF does not fit in one byte.
  const struct {
    const char* name;
    std::uint32_t address;
    std::uint32_t value;
    std::uint8_t width;
    const char* line;
  } kCases[] = {
      {"past the data", 0x0FFE, 1, 4, "序列号不在数据范围内，未开始烧录：地址0x00000FFE + 4"},
      {"past the chip", kChip - 2, 1, 4, "序列号超出芯片容量，未开始烧录：地址0x0000FFFE + 4"},
      {"too wide", 0x10, 0x1FF, 1, "序列号数值超出其宽度，未开始烧录：0x000001FF / 1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
    config.sockets = {Flash(), std::nullopt};
    // Start makes a new simulator for each case, so the frame counts begin at zero; the folder is
    // shared, so a record or dev.ini from any case would show in the later ones.
    Start(config);
    Serial(c.address, c.value, c.width, 0);
    const AutoOutcome outcome = RunAutoSequence(ctx());
    EXPECT_FALSE(outcome.ran);
    EXPECT_TRUE(Logged(c.line, LogColour::Error));
    // Frame counts on the simulated wire show the refusal came before any erase or data block.
    EXPECT_EQ(sim->programmer().wire().CountFrames(0x32), 0u) << "no erase";
    EXPECT_EQ(sim->programmer().wire().CountFrames(kOpDataWriteFrame), 0u) << "no data";
    EXPECT_FALSE(std::filesystem::exists(ctx().RecordFile));
    // The value is not advanced and dev.ini is not created, since nothing was programmed.
    EXPECT_EQ(ctx().CurrentPrj.SnValue, c.value);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "dev.ini"));
  }
}

}  // namespace
}  // namespace tessary
