// The programming operations against the simulated programmer on virtual
// time: what reached the chip, the log lines and their colours, the
// counters, and the faults a production bench meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/buffer_handlers.h"
#include "app/device_connection.h"
#include "app/programmer_options.h"
#include "app/operation_handlers.h"
#include "operations/chip_commands.h"
#include "operations/production_record.h"
#include "operations/programming.h"
#include "support/scripted_link.h"
#include "support/sim_context.h"

namespace tessary {
namespace {

using testing::Bytes;
using testing::SimContext;

constexpr std::uint32_t kChip = 64 * 1024;

Bytes Pattern(std::size_t length, std::uint8_t seed = 3) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return bytes;
}

sim::ChipConfig Flash(std::uint32_t size = kChip) {
  sim::ChipConfig chip;
  chip.id_code = 0xEF4010;
  chip.capacity = size;
  chip.cells = sim::CellKind::Flash;
  return chip;
}

class Operations : public ::testing::Test {
 protected:
  void Start(sim::SimulatorConfig config) {
    sim = std::make_unique<SimContext>(std::move(config));
    ASSERT_TRUE(sim->Connect());
    sim->ctx.RecordFile = record;
    sim->clock.SetTimeOfDay(8, 0, 0);
  }
  void StartWith(const sim::ChipConfig& ch1, std::optional<sim::ChipConfig> ch2 = std::nullopt) {
    sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
    config.sockets = {ch1, ch2};
    Start(config);
  }
  void TearDown() override { std::filesystem::remove(record); }

  AppContext& ctx() { return sim->ctx; }
  // Removal notices reach the connection between blocks, as in the window.
  void FollowRemoval() {
    sim->usb.SetPresenceHandler([this](PresenceEvent event) {
      if (event == PresenceEvent::Removed) OnProgrammerRemoved(sim->ctx);
    });
    sim->panel.on_pump = [this] { sim->usb.ServiceEvents(); };
  }
  sim::SimulatedProgrammer& device() { return sim->programmer(); }

  void Select(ChipTypeId type, std::uint32_t size, std::uint16_t page = 256,
              std::uint32_t block = 0x10000) {
    Prj_Info_Struct& chip = ctx().CurrentPrj;
    chip.ChipType = type;
    chip.ChipSize = size;
    chip.PageSize = page;
    chip.BlockSize = block;
    chip.ChipName = "TEST";
    static_cast<void>(SendChipParameters(ctx().link, chip));
  }
  void Load(const Bytes& data, std::size_t buffer_size) {
    ctx().RamFile.Data.assign(buffer_size, 0xFF);
    std::copy(data.begin(), data.end(), ctx().RamFile.Data.begin());
    ctx().RamFile.DataLen = static_cast<std::uint32_t>(data.size());
  }
  Bytes ChipBytes(int socket, std::uint32_t address, std::size_t length) {
    Bytes out(length);
    device().socket(socket).memory().Read(address, out);
    return out;
  }
  std::vector<std::pair<std::string, LogColour>> Log() const {
    std::vector<std::pair<std::string, LogColour>> lines;
    for (const LogEntry& line : sim->ctx.log.Lines()) lines.emplace_back(line.text, line.colour);
    return lines;
  }
  bool Logged(const std::string& text, LogColour colour) const {
    for (const auto& [line, c] : Log()) {
      if (c == colour && line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  bool AnyLine(LogColour colour) const {
    for (const auto& line : Log()) {
      if (line.second == colour) return true;
    }
    return false;
  }

  std::filesystem::path record =
      std::filesystem::temp_directory_path() /
      ("tessary-record-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       ".csv");
  std::unique_ptr<SimContext> sim;
};

TEST_F(Operations, WriteThenVerifyPutsTheFileOnTheChipWithGreenLines) {
  StartWith(Flash());
  Select(ChipTypeId::Flash25, kChip);
  const Bytes data = Pattern(10000);
  Load(data, kChip);

  ASSERT_EQ(RunWrite(ctx()), OperationResult::Ok);
  EXPECT_EQ(ChipBytes(0, 0, data.size()), data);
  EXPECT_TRUE(Logged("CH1 写入成功.共耗时", LogColour::Success));
  EXPECT_TRUE(Logged("请使用效验功能检查数据写入是否正确！", LogColour::Highlight));

  ASSERT_EQ(RunVerify(ctx()), OperationResult::Ok);
  EXPECT_TRUE(Logged("CH1 校验芯片，成功！共耗时", LogColour::Success));
  EXPECT_FALSE(AnyLine(LogColour::Error));
  EXPECT_EQ(sim->panel.bars[ProgressBar::Chip1].position, 10240)
      << "10000 bytes and the rest of their last 256-byte page";
  EXPECT_EQ(device().status_indications().front(), kStatusStart);
}

TEST_F(Operations, EraseOfAFlashChipPollsAndBlanksIt) {
  StartWith(Flash());
  device().socket(0).memory().Program(0, Pattern(kChip));
  Select(ChipTypeId::Flash25, kChip);
  Load({}, kChip);
  ASSERT_EQ(RunErase(ctx()), OperationResult::Ok);
  EXPECT_EQ(ChipBytes(0, 0, kChip), Bytes(kChip, 0xFF));
  EXPECT_TRUE(Logged("CH1 擦除成功.共耗时", LogColour::Success));
  ctx().RamFile.DataLen = kChip;
  EXPECT_EQ(RunBlankCheck(ctx()), OperationResult::Ok);
  EXPECT_TRUE(Logged("CH1 该芯片是空的", LogColour::Success));
}

TEST_F(Operations, AnEraseThatNeverFinishesFailsAfterAHundredPollsInRed) {
  sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
  config.faults.erase_never_finishes = true;
  Start(config);
  Select(ChipTypeId::Flash25, 8 << 20);
  const std::uint64_t before = sim->clock.NowMicroseconds();
  EXPECT_EQ(RunErase(ctx()), OperationResult::Failed);
  const std::uint64_t spent = sim->clock.NowMicroseconds() - before;
  EXPECT_GE(spent, 200'000'000u);
  EXPECT_LT(spent, 205'000'000u);
  EXPECT_TRUE(Logged("CH1 擦除超时：编程器在规定时间内没有报告擦除完成.", LogColour::Error))
      << "a timed-out erase says so";
  EXPECT_TRUE(Logged("CH1 擦除失败.共耗时", LogColour::Error)) << "a failed erase is red, never green";
  EXPECT_FALSE(Logged("请先选择芯片型号", LogColour::Error)) << "a chip is selected";
  EXPECT_FALSE(AnyLine(LogColour::Success));
}

TEST_F(Operations, AStopDuringAnEraseThatNeverFinishesEndsStoppedAfterItsPolls) {
  sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
  config.faults.erase_never_finishes = true;
  Start(config);
  Select(ChipTypeId::Flash25, 8 << 20);
  bool pressed = false;
  sim->panel.on_pump = [&] {
    if (!pressed && device().wire().CountFrames(kOpChipErase) >= 2) {
      pressed = true;
      RequestStop(ctx());
    }
  };
  EXPECT_EQ(RunErase(ctx()), OperationResult::Stopped);
  sim->panel.on_pump = nullptr;
  EXPECT_TRUE(Logged("CH1 擦除超时：编程器在规定时间内没有报告擦除完成.", LogColour::Error));
  EXPECT_TRUE(Logged("CH1 操作已停止，芯片未完成.", LogColour::Error));
  EXPECT_FALSE(Logged("擦除失败", LogColour::Error)) << "stopped, not failed";
  EXPECT_EQ(ctx().CurrentPrj.StopRequest, 0);
}

TEST_F(Operations, StopDuringAChipEraseLetsItFinishAndReportsStopped) {
  Start(sim::DefaultSimulatorConfig());
  Select(ChipTypeId::Flash25, 8 << 20);
  bool pressed = false;
  sim->panel.on_pump = [&] {
    if (!pressed && device().wire().CountFrames(kOpChipErase) >= 2) {
      pressed = true;
      RequestStop(ctx());
    }
  };
  EXPECT_EQ(RunErase(ctx()), OperationResult::Stopped);
  sim->panel.on_pump = nullptr;
  int notices = 0;
  for (const auto& [line, colour] : Log()) {
    if (line.find(kTextEraseFinishesFirst) != std::string::npos) ++notices;
  }
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(Logged("CH1 操作已停止，芯片未完成.", LogColour::Error))
      << "a stopped erase says it was stopped";
  EXPECT_EQ(ctx().CurrentPrj.StopRequest, 0);
}

TEST_F(Operations, AnUnplugDuringAWriteFailsWithTheOfflineLine) {
  StartWith(Flash());
  Select(ChipTypeId::Flash25, kChip);
  Load(Pattern(kChip), kChip);
  device().faults().unplug_after_transfers = 12;
  FollowRemoval();
  EXPECT_EQ(RunWrite(ctx()), OperationResult::Failed);
  EXPECT_FALSE(Logged("写入成功", LogColour::Success));
  EXPECT_TRUE(AnyLine(LogColour::Error));
}

TEST_F(Operations, NandDataThatNoLongerFitsInTheGoodBlocksStopsInRed) {
  sim::ChipConfig nand;
  nand.id_code = 0xEFAA21;
  nand.capacity = 4 * 2048;
  nand.page_size = 2048;
  nand.block_size = 2048;
  nand.bad_blocks = {1};
  StartWith(nand);
  Select(ChipTypeId::NandFlash, 4 * 2048, 2048, 2048);
  Load(Pattern(4 * 2048), 4 * 2048);
  EXPECT_EQ(RunWrite(ctx()), OperationResult::Failed);
  EXPECT_TRUE(Logged(ctx().Texts.LogNoRoomForData, LogColour::Error));
  for (const Bytes& write : device().wire().Writes()) {
    if (write.size() > 12 && write[1] == kOpDataWrite) {
      EXPECT_LT(GetBigEndian32(&write[8]), 4u * 2048) << "no block beyond the chip";
    }
  }
}

TEST_F(Operations, AReadWithShortBlocksIsAFailureThatKeepsWhatArrived) {
  StartWith(Flash());
  device().socket(0).memory().Program(0, Pattern(kChip));
  Select(ChipTypeId::Flash25, kChip);
  device().faults().bulk_read_shortfall = 16;
  EXPECT_EQ(RunRead(ctx()), OperationResult::Failed);
  EXPECT_TRUE(Logged("读取错误，请重试！", LogColour::Error));
  EXPECT_FALSE(Logged("读取芯片，成功", LogColour::Success));
  EXPECT_EQ(ctx().RamFile.DataLen, kChip);
  const Bytes contents = Pattern(kChip);
  EXPECT_EQ(Bytes(ctx().RamFile.Data.begin(), ctx().RamFile.Data.begin() + 100),
            Bytes(contents.begin(), contents.begin() + 100));

  device().faults().bulk_read_shortfall = 0;
  EXPECT_EQ(RunRead(ctx()), OperationResult::Ok);
  EXPECT_EQ(ctx().RamFile.Data, Pattern(kChip));
}

// A programmer that takes blocks but never acknowledges them has not
// programmed anything: the write fails at its first block, in red, instead
// of logging success after the whole chip.
TEST_F(Operations, BlocksWithoutAcknowledgementFailTheWriteAtOnce) {
  for (const std::uint8_t opcode : {kOpDataWrite}) {
    StartWith(Flash());
    Select(ChipTypeId::Flash25, kChip);
    Load(Pattern(kChip), kChip);
    device().faults().silent_opcodes = {opcode};
    const std::uint64_t before = sim->clock.NowMicroseconds();
    EXPECT_EQ(RunWrite(ctx()), OperationResult::Failed);
    EXPECT_EQ(device().wire().CountFrames(kOpDataWrite), 1u) << "no block after the silent one";
    EXPECT_LT(sim->clock.NowMicroseconds() - before, 10'000'000u) << "a few reads, not minutes";
    EXPECT_FALSE(Logged("写入成功", LogColour::Success));
    EXPECT_TRUE(Logged(ctx().Texts.LogBlockNotTaken, LogColour::Error));
  }
}

TEST_F(Operations, AnEepromFillEraseWithoutAcknowledgementFails) {
  sim::ChipConfig chip = Flash(4096);
  chip.cells = sim::CellKind::Eeprom;
  StartWith(chip);
  Select(ChipTypeId::Eeprom25, 4096, 32);
  device().faults().silent_opcodes = {kOpDataWrite};
  EXPECT_EQ(RunErase(ctx()), OperationResult::Failed);
  EXPECT_EQ(device().wire().CountFrames(kOpDataWrite), 1u);
  EXPECT_FALSE(AnyLine(LogColour::Success));
}

// A programmer that keeps sending short blocks is not read for hours: the
// read gives up after three short blocks in a row.
TEST_F(Operations, AReadGivesUpAfterThreeShortBlocksInARow) {
  StartWith(Flash());
  Select(ChipTypeId::Flash25, kChip);
  device().faults().bulk_read_shortfall = 1;
  EXPECT_EQ(RunRead(ctx()), OperationResult::Failed);
  EXPECT_EQ(device().wire().CountFrames(kOpBulkRead), 3u);
  EXPECT_TRUE(Logged("读取错误，请重试！", LogColour::Error));
}

// A programmer that hands each block over in small pieces is read whole:
// pieces are not short blocks.
TEST_F(Operations, ABlockThatComesInPiecesIsReadWhole) {
  StartWith(Flash());
  device().socket(0).memory().Program(0, Pattern(kChip));
  Select(ChipTypeId::Flash25, kChip);
  device().faults().bulk_read_chunk = 512;
  ASSERT_EQ(RunRead(ctx()), OperationResult::Ok);
  EXPECT_EQ(ctx().RamFile.Data, Pattern(kChip));
  Load(Pattern(kChip), kChip);
  EXPECT_EQ(RunVerify(ctx()), OperationResult::Ok);
  device().socket(0).memory().EraseAll();
  EXPECT_EQ(RunBlankCheck(ctx()), OperationResult::Ok);
}

// After a read the checksum panel shows the sum of what was read (the old
// sum stays nowhere), and the view and its scroll bar are at the top.
TEST_F(Operations, AReadShowsTheSumOfWhatItRead) {
  struct Case {
    Bytes programmed;  // at address 0 of an erased 64 KiB chip
    const char* shown;
  } cases[] = {
      {{}, "CheckSum:00FF0000H"},                        // 65536 * 0xFF
      {{0x01, 0x02, 0x03, 0x04}, "CheckSum:00FEFC0EH"},  // 10 + 65532 * 0xFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    StartWith(Flash());
    device().socket(0).memory().Program(0, c.programmed);
    Select(ChipTypeId::Flash25, kChip);
    ASSERT_EQ(ResetBufferAndView(ctx().Hex, kChip).status, BufferStatus::Ok);
    ctx().SetStatusPanel(3, "CheckSum:12345678H");
    ctx().Hex.ShowRow(0x8000);
    ASSERT_EQ(ctx().Hex.ScrollPosition(), 0x8000u);
    ASSERT_EQ(RunRead(ctx()), OperationResult::Ok);
    EXPECT_EQ(sim->panel.status[3], c.shown);
    EXPECT_EQ(ctx().Hex.CheckSumText(), c.shown);
    EXPECT_EQ(ctx().RamFile.ViewTop, 0u);
    EXPECT_EQ(ctx().Hex.ScrollPosition(), 0u);
  }
}

// The stop button ends a read at its next block; the read says so.
TEST_F(Operations, AStopEndsAReadAndIsReportedAsStopped) {
  StartWith(Flash());
  Select(ChipTypeId::Flash25, kChip);
  sim->panel.on_pump = [&] {
    if (device().wire().CountFrames(kOpBulkRead) == 2) RequestStop(ctx());
  };
  EXPECT_EQ(RunRead(ctx()), OperationResult::Stopped);
  sim->panel.on_pump = nullptr;
  EXPECT_LT(device().wire().CountFrames(kOpBulkRead), kChip / 4096u);
  EXPECT_TRUE(Logged("CH1 操作已停止，芯片未完成.", LogColour::Error));
  EXPECT_FALSE(Logged("读取芯片，成功", LogColour::Success));
}

// Short blocks during a verify or a blank check say the chip could not be
// read, never "differs" or "not blank".
TEST_F(Operations, ShortBlocksAreAReadErrorNotAVerdictOnTheChip) {
  StartWith(Flash());
  Select(ChipTypeId::Flash25, kChip);
  Load(Bytes(kChip, 0xFF), kChip);
  device().faults().bulk_read_shortfall = 1;
  EXPECT_EQ(RunVerify(ctx()), OperationResult::Failed);
  EXPECT_TRUE(sim->panel.messages.empty()) << "no mismatch box for a block that never came";
  EXPECT_TRUE(Logged("CH1 读取错误，请重试！ 0x00000000", LogColour::Error));
  EXPECT_FALSE(Logged("校验错误", LogColour::Error));
  EXPECT_EQ(RunBlankCheck(ctx()), OperationResult::Failed);
  EXPECT_FALSE(Logged("该芯片不是空的", LogColour::Error));
}

// A socket poll that gets no valid answer is not "no chip in the socket".
TEST_F(Operations, AFailedSocketPollSaysSo) {
  StartWith(Flash());
  Select(ChipTypeId::Flash25, kChip);
  Load(Pattern(100), kChip);
  for (const bool silent : {true, false}) {
    sim->ctx.log.Clear();
    device().faults().silent_opcodes.clear();
    device().faults().reply_lengths.clear();
    if (silent) {
      device().faults().silent_opcodes = {kOpSocketStatus};
    } else {
      device().faults().reply_lengths[kOpSocketStatus] = 1;
    }
    EXPECT_EQ(RunWrite(ctx()), OperationResult::Failed);
    EXPECT_TRUE(Logged(ctx().Texts.LogSocketQueryFailed, LogColour::Error)) << silent;
    EXPECT_FALSE(Logged("没有芯片放入", LogColour::Error)) << silent;
    EXPECT_EQ(device().wire().CountFrames(kOpDataWrite), 0u);
  }
}

TEST_F(Operations, AVerifyMismatchNamesItsOffsetAfterSixReadings) {
  sim::ChipConfig chip = Flash();
  chip.stuck_bits = {{0x1003, 0x01, false}};
  StartWith(chip);
  Select(ChipTypeId::Flash25, kChip);
  Load(Bytes(kChip, 0xFF), kChip);
  ASSERT_EQ(RunWrite(ctx()), OperationResult::Ok);
  device().wire().Clear();
  EXPECT_EQ(RunVerify(ctx()), OperationResult::Failed);
  ASSERT_EQ(sim->panel.messages.size(), 1u);
  EXPECT_EQ(sim->panel.messages[0].text, "00001000") << "the block, as the command line says it";
  ASSERT_EQ(sim->panel.verify_mismatches.size(), 1u);
  EXPECT_EQ(sim->panel.verify_mismatches[0],
            "CH1 校验错误！首个不同字节的地址：0x00001003，芯片中：0xFE，缓冲区中：0xFF")
      << "the window's box: the channel, the first differing byte and both values";
  EXPECT_EQ(device().wire().CountFrames(kOpBulkRead), 1u + 6u) << "block 0, then block 1 six times";
  EXPECT_TRUE(Logged("CH1 校验错误，请重试！ 0x00001003", LogColour::Error))
      << "the log names the first byte that differs";
}

// Any byte other than 0xFF anywhere on the chip means data, whatever file
// the buffer holds: a 1000-byte file does not narrow the check.
struct NotBlankCase {
  const char* name;
  std::uint32_t address;
  std::uint8_t value;
};

class BlankCheckFindsData : public Operations,
                            public ::testing::WithParamInterface<NotBlankCase> {};

TEST_P(BlankCheckFindsData, AnywhereOnTheChip) {
  const NotBlankCase& c = GetParam();
  StartWith(Flash(16384));
  Select(ChipTypeId::Flash25, 16384);
  Load(Pattern(1000), 16384);
  EXPECT_EQ(RunBlankCheck(ctx()), OperationResult::Ok);
  EXPECT_TRUE(Logged("CH1 查空操作. 0x00000000-0x00003FFF", LogColour::Highlight))
      << "the log names the range examined";
  EXPECT_TRUE(Logged("CH1 该芯片是空的", LogColour::Success));

  device().socket(0).memory().Load(c.address, Bytes{c.value});
  EXPECT_EQ(RunBlankCheck(ctx()), OperationResult::Failed);
  char where[32];
  std::snprintf(where, sizeof where, " 0x%08X", c.address);
  EXPECT_TRUE(Logged(std::string("CH1 该芯片不是空的，请擦除后再写入.") + where, LogColour::Error));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, BlankCheckFindsData,
    ::testing::Values(NotBlankCase{"FirstByteOfTheChip", 0, 0x00},
                      NotBlankCase{"LastByteOfAReadBlock", 4095, 0x7F},
                      NotBlankCase{"FirstByteOfTheNextBlock", 4096, 0xFE},
                      NotBlankCase{"PastTheLoadedFile", 1000, 0xEF},
                      NotBlankCase{"LastByteOfTheChip", 16383, 0xBF}),
    [](const ::testing::TestParamInfo<NotBlankCase>& info) { return info.param.name; });

// One changed byte anywhere in the written range fails the verify, which
// names its chip address; a byte just outside the range does not.
struct VerifyByteCase {
  const char* name;
  std::uint32_t address;  // chip address of the changed byte
  bool inside;            // within the range the write covered
};

class VerifyFindsOneByte : public Operations,
                           public ::testing::WithParamInterface<VerifyByteCase> {};

TEST_P(VerifyFindsOneByte, InTheWrittenRangeOnly) {
  const VerifyByteCase& c = GetParam();
  StartWith(Flash());
  Select(ChipTypeId::Flash25, kChip);
  // 9000 bytes at 0x2000: chip addresses 0x2000..0x4327, padded to 0x43FF.
  ctx().CurrentPrj.RamStartAddr = 0x2000;
  Load(Pattern(9000), kChip);
  ASSERT_EQ(RunWrite(ctx()), OperationResult::Ok);
  Bytes cell(1);
  device().socket(0).memory().Read(c.address, cell);
  device().socket(0).memory().Load(c.address, Bytes{static_cast<std::uint8_t>(cell[0] ^ 0x01)});
  sim->ctx.log.Clear();

  EXPECT_EQ(RunVerify(ctx()), c.inside ? OperationResult::Failed : OperationResult::Ok);
  if (c.inside) {
    char where[96];
    std::snprintf(where, sizeof where, "校验错误，请重试！ 0x%08X", c.address);
    EXPECT_TRUE(Logged(where, LogColour::Error));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, VerifyFindsOneByte,
    ::testing::Values(VerifyByteCase{"FirstByteOfTheData", 0x2000, true},
                      VerifyByteCase{"LastByteOfAReadBlock", 0x2FFF, true},
                      VerifyByteCase{"FirstByteOfTheNextBlock", 0x3000, true},
                      VerifyByteCase{"LastByteOfTheData", 0x4327, true},
                      VerifyByteCase{"LastByteOfThePagePadding", 0x43FF, true},
                      VerifyByteCase{"ByteBeforeTheStart", 0x1FFF, false},
                      VerifyByteCase{"ByteAfterThePadding", 0x4400, false}),
    [](const ::testing::TestParamInfo<VerifyByteCase>& info) { return info.param.name; });

TEST_F(Operations, OverwritingWithoutEraseFailsOnFlashAndPassesOnEeprom) {
  for (const sim::CellKind kind : {sim::CellKind::Flash, sim::CellKind::Eeprom}) {
    sim::ChipConfig chip = Flash(4096);
    chip.cells = kind;
    StartWith(chip);
    const ChipTypeId type = kind == sim::CellKind::Flash ? ChipTypeId::Flash25 : ChipTypeId::Eeprom25;
    Select(type, 4096, 32);
    Load(Pattern(4096, 1), 4096);
    ASSERT_EQ(RunWrite(ctx()), OperationResult::Ok);
    Load(Pattern(4096, 2), 4096);
    ASSERT_EQ(RunWrite(ctx()), OperationResult::Ok);
    EXPECT_EQ(RunVerify(ctx()),
              kind == sim::CellKind::Flash ? OperationResult::Failed : OperationResult::Ok);
  }
}

TEST_F(Operations, AnOperationAskedForWhileOneRunsIsRefused) {
  StartWith(Flash());
  Select(ChipTypeId::Flash25, kChip);
  Load(Pattern(kChip), kChip);
  std::vector<OperationResult> nested;
  sim->panel.on_pump = [&] {
    if (nested.empty()) nested.push_back(RunErase(ctx()));
  };
  EXPECT_EQ(RunWrite(ctx()), OperationResult::Ok);
  sim->panel.on_pump = nullptr;
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_EQ(nested[0], OperationResult::Failed);
  EXPECT_TRUE(Logged(ctx().Texts.LogOperationRunning, LogColour::Error));
  EXPECT_EQ(ChipBytes(0, 0, kChip), Pattern(kChip)) << "the write was not disturbed";
}

// --- auto sequence ---------------------------------------------------------------

struct AutoCase {
  const char* name;
  bool dual;
  bool erase_fails;
  int good;
  int bad;
};
void PrintTo(const AutoCase& c, std::ostream* os) { *os << c.name; }

class AutoSequence : public Operations, public ::testing::WithParamInterface<AutoCase> {};

TEST_P(AutoSequence, CountsEveryChip) {
  const AutoCase& c = GetParam();
  sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
  config.sockets = {Flash(), Flash()};
  config.faults.erase_never_finishes = c.erase_fails;
  Start(config);
  Select(ChipTypeId::Flash25, kChip);
  Load(Pattern(5000), kChip);
  ctx().Window.SocketTypeIndex = c.dual ? 1 : 0;
  ctx().CurrentPrj.OprErase = ctx().CurrentPrj.OprWrite = ctx().CurrentPrj.OprVerify = 1;

  const AutoOutcome outcome = RunAutoSequence(ctx());
  EXPECT_TRUE(outcome.ran);
  EXPECT_TRUE(outcome.recorded);
  EXPECT_EQ(ctx().RecordError, "");
  EXPECT_EQ(outcome.good, c.good);
  EXPECT_EQ(outcome.bad, c.bad);
  EXPECT_EQ(ctx().DeviceInfo.SucCount, c.good);
  EXPECT_EQ(ctx().DeviceInfo.FalCount, c.bad);
  EXPECT_EQ(ctx().Window.ResultText,
            "Suc:" + std::to_string(c.good) + "  Fal:" + std::to_string(c.bad));
  if (c.erase_fails) EXPECT_TRUE(device().wire().CountFrames(kOpDataWrite) == 0) << "no write";

  std::ifstream in(record);
  std::string header, row;
  std::getline(in, header);
  std::getline(in, row);
  EXPECT_EQ(header, kProductionRecordHeader);
  EXPECT_NE(row.find(",TEST,"), std::string::npos) << row;
  EXPECT_NE(row.find("erase+write+verify"), std::string::npos) << row;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AutoSequence,
    ::testing::Values(AutoCase{"OneSocketGood", false, false, 1, 0},
                      AutoCase{"DualGoodCountsTwoChips", true, false, 2, 0},
                      AutoCase{"DualEraseFailureCountsTwoBad", true, true, 0, 2}),
    [](const ::testing::TestParamInfo<AutoCase>& info) { return info.param.name; });

// The row after the date and time and before the seconds: what was written,
// where, and how it ended (socket to result; the rows of these tests have
// no quoted cells).
std::vector<std::string> RecordMiddles(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);  // header
  std::vector<std::string> middles;
  while (std::getline(in, line)) {
    std::size_t from = 0;
    for (int cell = 0; cell < 2; ++cell) from = line.find(',', from) + 1;
    std::size_t to = from;
    for (int cell = 0; cell < 7; ++cell) to = line.find(',', to) + 1;
    middles.push_back(line.substr(from, to - 1 - from));
  }
  return middles;
}

// Both sockets verified good, then the programmer is lost before the run
// ends: the counters and the record agree that neither chip is good.
TEST_F(Operations, ADualRunThatLosesTheProgrammerIsRecordedBadForBothSockets) {
  sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
  config.sockets = {Flash(), Flash()};
  Start(config);
  FollowRemoval();
  Select(ChipTypeId::Flash25, kChip);
  Load(Pattern(5000), kChip);
  ctx().Window.SocketTypeIndex = kSocketModeDual;
  ctx().CurrentPrj.OprWrite = ctx().CurrentPrj.OprVerify = 1;
  // Two 4 KiB verify reads per socket; the first status indication after
  // the fourth is where the programmer goes.
  std::size_t indications_then = 0;
  sim->panel.on_pump = [&] {
    sim->usb.ServiceEvents();
    if (device().wire().CountFrames(kOpBulkRead) < 4) return;
    const std::size_t indications = device().wire().CountFrames(kOpStatusIndication);
    if (indications_then == 0) indications_then = indications;
    if (indications > indications_then && device().plugged()) device().Unplug();
  };
  const AutoOutcome outcome = RunAutoSequence(ctx());
  sim->panel.on_pump = nullptr;
  EXPECT_EQ(outcome.good, 0);
  EXPECT_EQ(outcome.bad, 2);
  const std::vector<std::string> rows = RecordMiddles(record);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(rows[0].rfind(',') + 1), "bad/bad") << rows[0];
}

TEST_F(Operations, TheRecordNamesTheDataThatWasWrittenAndWhere) {
  StartWith(Flash());
  Select(ChipTypeId::Flash25, kChip);
  ctx().CurrentPrj.ChipID = 0xEF4010;
  ctx().RamFile.Data.assign(kChip, 0xFF);
  const Bytes data = Pattern(100, 7);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("tessary-record-data-" + std::to_string(getpid()) + ".bin");
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  ASSERT_TRUE(FileImportOk(ctx(), {.value1 = "1000"}, file).close);
  ctx().CurrentPrj.OprWrite = ctx().CurrentPrj.OprVerify = 1;

  ASSERT_EQ(RunAutoSequence(ctx()).good, 1);
  std::uint32_t file_sum = 0;
  for (const std::uint8_t byte : data) file_sum += byte;
  char sum_text[9];
  std::snprintf(sum_text, sizeof sum_text, "%08X", file_sum);
  EXPECT_EQ(ChipBytes(0, 0x1000, 100), data) << "the file went to its start address";

  // Read back: the buffer is the chip from address 0 now, no longer the file.
  ASSERT_EQ(RunRead(ctx()), OperationResult::Ok);
  ASSERT_EQ(RunAutoSequence(ctx()).good, 1);
  const std::uint32_t chip_sum = file_sum + (kChip - 100) * 0xFFu;
  char chip_sum_text[9];
  std::snprintf(chip_sum_text, sizeof chip_sum_text, "%08X", chip_sum);

  EXPECT_EQ(RecordMiddles(record),
            (std::vector<std::string>{
                "CH1,TEST,EF4010," + file.string() + "@0x00001000," + sum_text +
                    ",write+verify,good",
                std::string("CH1,TEST,EF4010,buffer,") + chip_sum_text + ",write+verify,good"}));
  std::filesystem::remove(file);
}

// A record that cannot be written is a red line naming the file and the
// system's reason, in the window's language; the chip still counts, and the
// outcome says the run was not recorded.
TEST_F(Operations, UnwritableProductionRecordIsReportedInTheWindowsLanguage) {
  StartWith(Flash());
  Select(ChipTypeId::Flash25, kChip);
  Load(Pattern(5000), kChip);
  ctx().CurrentPrj.OprErase = ctx().CurrentPrj.OprWrite = 1;
  {
    std::ofstream not_a_folder(record);
  }
  const std::filesystem::path inside_a_file = record / "record.csv";
  ctx().RecordFile = inside_a_file;

  const AutoOutcome outcome = RunAutoSequence(ctx());
  EXPECT_EQ(outcome.good, 1);
  EXPECT_FALSE(outcome.recorded);
  EXPECT_EQ(ctx().RecordError, inside_a_file.string() + ": Not a directory");
  EXPECT_TRUE(Logged("生产记录写入失败，文件：" + inside_a_file.string() + " (Not a directory)",
                     LogColour::Error));

  // The next run that can write its row clears the reason.
  ctx().RecordFile = record.string() + ".csv";
  const AutoOutcome next = RunAutoSequence(ctx());
  EXPECT_TRUE(next.recorded);
  EXPECT_EQ(ctx().RecordError, "");
  std::filesystem::remove(ctx().RecordFile);
}

// --- mass production -------------------------------------------------------------

TEST_F(Operations, MassProductionProgramsThreeChipsPutInOneAfterAnother) {
  sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
  config.sockets = {std::nullopt, std::nullopt};
  const sim::ChipConfig chip = Flash(4096);
  config.socket_events[0] = {{1000, chip}, {20000, std::nullopt}, {25000, chip},
                             {45000, std::nullopt}, {50000, chip}};
  Start(config);
  Select(ChipTypeId::Flash25, 4096);
  Load(Pattern(4096), 4096);
  ctx().CurrentPrj.OprErase = ctx().CurrentPrj.OprWrite = ctx().CurrentPrj.OprVerify = 1;

  ToggleMassProduction(ctx());
  ASSERT_TRUE(ctx().Window.MassRunning);
  EXPECT_TRUE(ctx().Window.ProgramControlsLocked);
  // The two timers, on virtual time.
  std::uint64_t next_check = sim->clock.NowMicroseconds();
  while (ctx().Window.MassRunning && sim->clock.NowMicroseconds() < 200'000'000u) {
    if (sim->clock.NowMicroseconds() >= next_check) {
      MarkSocketPollDue(ctx());
      next_check += kMassSocketPollMs * 1000;
    }
    sim->clock.SleepFor(100'000);
    if (ctx().Window.TimMassEnabled) MassProductionStep(ctx());
  }
  EXPECT_FALSE(ctx().Window.MassRunning) << "stopped itself after 30 s without a chip";
  EXPECT_EQ(ctx().Window.ResultText, "Suc:3  Fal:0");
  EXPECT_TRUE(Logged("30秒内没有检测到新拍呢", LogColour::Highlight));
  EXPECT_FALSE(ctx().Window.ProgramControlsLocked);
}

// Runs mass production on virtual time, its two timers as the window's,
// until it stops or 200 s have passed.
void RunMassProduction(SimContext& sim) {
  std::uint64_t next_check = sim.clock.NowMicroseconds();
  while (sim.ctx.Window.MassRunning && sim.clock.NowMicroseconds() < 200'000'000u) {
    if (sim.clock.NowMicroseconds() >= next_check) {
      MarkSocketPollDue(sim.ctx);
      next_check += kMassSocketPollMs * 1000;
    }
    sim.clock.SleepFor(100'000);
    if (sim.ctx.Window.TimMassEnabled) MassProductionStep(sim.ctx);
  }
}

// A chip the record cannot name is not traceable: mass production stops
// after the first such chip instead of programming more.
TEST_F(Operations, MassProductionStopsAtTheFirstRowTheRecordCannotTake) {
  sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
  config.sockets = {std::nullopt, std::nullopt};
  const sim::ChipConfig chip = Flash(4096);
  config.socket_events[0] = {{1000, chip}, {20000, std::nullopt}, {25000, chip}};
  Start(config);
  Select(ChipTypeId::Flash25, 4096);
  Load(Pattern(4096), 4096);
  ctx().CurrentPrj.OprWrite = ctx().CurrentPrj.OprVerify = 1;
  std::filesystem::create_directories(record);  // a folder where the file should be

  ToggleMassProduction(ctx());
  RunMassProduction(*sim);
  EXPECT_FALSE(ctx().Window.MassRunning);
  EXPECT_EQ(ctx().Window.ResultText, "Suc:1  Fal:0");
  EXPECT_EQ(ctx().RecordError, record.string() + ": Is a directory");
  EXPECT_TRUE(Logged(" (Is a directory)", LogColour::Error));
  EXPECT_TRUE(Logged("批量烧录已停止.", LogColour::Highlight));
  EXPECT_FALSE(ctx().Window.ProgramControlsLocked);
  std::filesystem::remove_all(record);
}

// Stopping mass production while a chip is being written (the mass button,
// or the command line's SIGTERM) ends that chip at its next block; its row
// says bad with the steps it was given.
TEST_F(Operations, MassProductionStoppedDuringAWriteRecordsTheChipAsBad) {
  sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
  config.sockets = {std::nullopt, std::nullopt};
  config.socket_events[0] = {{1000, Flash()}};
  Start(config);
  Select(ChipTypeId::Flash25, kChip);
  Load(Pattern(kChip), kChip);
  ctx().CurrentPrj.OprErase = ctx().CurrentPrj.OprWrite = ctx().CurrentPrj.OprVerify = 1;
  sim->panel.on_pump = [this] {
    if (ctx().Window.MassRunning && device().wire().CountFrames(kOpDataWrite) > 0) {
      StopMassProduction(ctx(), false);
    }
  };

  ToggleMassProduction(ctx());
  RunMassProduction(*sim);
  EXPECT_FALSE(ctx().Window.MassRunning);
  EXPECT_EQ(ctx().Window.ResultText, "Suc:0  Fal:1");
  EXPECT_LT(device().wire().CountFrames(kOpDataWrite), kChip / 4096) << "the write stopped early";
  EXPECT_EQ(RecordMiddles(record),
            (std::vector<std::string>{"CH1,TEST,000000,buffer,007F8000,erase+write+verify,bad"}));
}

// Chips put in and taken out by hand over time, as a production operator
// does; every chip put in gets a run and a row. Times are the simulated
// programmer's milliseconds; the chip is the default W25Q64 (8 MiB, an
// erase of three status polls) with a 1 MiB file.
struct HandlingCase {
  const char* name;
  std::vector<std::pair<std::uint64_t, bool>> events;  // at ms: put in (true) / taken out
  std::uint32_t erase_busy_polls;
  std::vector<std::string> results;  // the result column of each row, in order
  const char* counters;
  bool taken_out_line;  // the red line of a chip taken out during its run
};

class MassHandling : public ::testing::TestWithParam<HandlingCase> {};

TEST_P(MassHandling, EveryChipPutInIsProgrammedAndRecorded) {
  const HandlingCase& c = GetParam();
  sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
  sim::SimulatorConfig defaults = config;
  config.sockets = {std::nullopt, std::nullopt};
  config.erase_busy_polls = c.erase_busy_polls;
  const sim::ChipConfig w25q64 = *defaults.sockets[0];
  for (const auto& [at, in] : c.events) {
    config.socket_events[0].push_back({at, in ? std::optional(w25q64) : std::nullopt});
  }
  SimContext sim(config);
  ASSERT_TRUE(sim.Connect());
  const std::filesystem::path record =
      std::filesystem::temp_directory_path() / ("tessary-mass-" + std::string(c.name) + ".csv");
  std::filesystem::remove(record);
  sim.ctx.RecordFile = record;
  Prj_Info_Struct& chip = sim.ctx.CurrentPrj;
  chip.ChipType = ChipTypeId::Flash25;
  chip.ChipSize = w25q64.capacity;
  chip.PageSize = 256;
  chip.BlockSize = 0x10000;
  chip.ChipName = "W25Q64";
  static_cast<void>(SendChipParameters(sim.ctx.link, chip));
  const Bytes data = Pattern(1024 * 1024, 9);
  sim.ctx.RamFile.Data.assign(w25q64.capacity, 0xFF);
  std::copy(data.begin(), data.end(), sim.ctx.RamFile.Data.begin());
  sim.ctx.RamFile.DataLen = static_cast<std::uint32_t>(data.size());
  chip.OprErase = chip.OprWrite = chip.OprVerify = 1;

  ToggleMassProduction(sim.ctx);
  RunMassProduction(sim);
  EXPECT_FALSE(sim.ctx.Window.MassRunning);
  EXPECT_EQ(sim.ctx.Window.ResultText, c.counters);
  std::vector<std::string> results;
  for (const std::string& row : RecordMiddles(record)) {
    results.push_back(row.substr(row.rfind(',') + 1));
  }
  EXPECT_EQ(results, c.results);
  bool taken_out = false;
  for (const LogEntry& line : sim.ctx.log.Lines()) {
    if (line.colour == LogColour::Error &&
        line.text.find("CH1 芯片在操作中被取出") != std::string::npos) {
      taken_out = true;
    }
  }
  EXPECT_EQ(taken_out, c.taken_out_line);
  // The chip left in the socket at the end holds the file.
  if (c.events.back().second && c.results.back() == "good") {
    Bytes held(data.size());
    sim.programmer().socket(0).memory().Read(0, held);
    EXPECT_TRUE(held == data);
  }
  std::filesystem::remove(record);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, MassHandling,
    ::testing::Values(
        // The simulator documentation's example: three chips one after the other.
        HandlingCase{"ThreeChips",
                     {{1000, true}, {8000, false}, {9000, true}, {16000, false}, {17000, true}},
                     2,
                     {"good", "good", "good"},
                     "Suc:3  Fal:0",
                     false},
        // Swapped within 300 ms, well inside a 2 s poll.
        HandlingCase{"QuickSwap",
                     {{1000, true}, {6000, false}, {6300, true}},
                     2,
                     {"good", "good"},
                     "Suc:2  Fal:0",
                     false},
        // Taken out during a long erase and not put back.
        HandlingCase{
            "OutDuringErase", {{1000, true}, {4000, false}}, 30, {"bad"}, "Suc:0  Fal:1", true},
        // Taken out during the erase and another put in before the erase
        // would have ended: the first is bad, the second gets its own run.
        HandlingCase{"SwapDuringErase",
                     {{1000, true}, {4000, false}, {4300, true}},
                     30,
                     {"bad", "good"},
                     "Suc:1  Fal:1",
                     true}),
    [](const ::testing::TestParamInfo<HandlingCase>& info) {
      return std::string(info.param.name);
    });

// A chip taken out by hand in the middle of its write or its verify: the
// run ends bad at the next block with the red line, and a chip put in
// before the run noticed is programmed after it, in a run of its own.
TEST_F(Operations, AChipTakenOutDuringItsWriteOrVerifyEndsItsRunBad) {
  const struct {
    const char* name;
    std::uint8_t opcode;  // the step's frames: 0x35 write blocks, 0x34 verify reads
    bool put_another_in;
    std::vector<std::string> results;
    const char* counters;
  } kCases[] = {
      {"out during the write", kOpDataWrite, false, {"bad"}, "Suc:0  Fal:1"},
      {"swapped during the write", kOpDataWrite, true, {"bad", "good"}, "Suc:1  Fal:1"},
      {"swapped during the verify", 0x34, true, {"bad", "good"}, "Suc:1  Fal:1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(record);
    sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
    config.sockets = {std::nullopt, std::nullopt};
    config.socket_events[0] = {{1000, Flash()}};
    Start(config);
    Select(ChipTypeId::Flash25, kChip);
    Load(Pattern(kChip), kChip);
    ctx().CurrentPrj.OprErase = ctx().CurrentPrj.OprWrite = ctx().CurrentPrj.OprVerify = 1;
    // Half-way through the step, as a hand would: out, and 300 ms later
    // another one in, while the programmer goes on.
    bool handled = false;
    std::optional<std::uint64_t> out_at;
    sim->panel.on_pump = [&] {
      if (!out_at) {
        if (device().wire().CountFrames(c.opcode) < 8) return;
        device().socket(0).Remove();
        out_at = sim->clock.NowMicroseconds();
        handled = !c.put_another_in;
      } else if (!handled && sim->clock.NowMicroseconds() - *out_at >= 300'000) {
        device().socket(0).Insert(Flash());
        handled = true;
      }
    };
    ToggleMassProduction(ctx());
    RunMassProduction(*sim);
    sim->panel.on_pump = nullptr;
    EXPECT_TRUE(handled);
    EXPECT_EQ(ctx().Window.ResultText, c.counters);
    std::vector<std::string> results;
    for (const std::string& row : RecordMiddles(record)) {
      results.push_back(row.substr(row.rfind(',') + 1));
    }
    EXPECT_EQ(results, c.results);
    EXPECT_TRUE(Logged("CH1 芯片在操作中被取出，本片计为失败.", LogColour::Error));
    if (c.put_another_in) EXPECT_TRUE(ChipBytes(0, 0, kChip) == Pattern(kChip));
  }
}

// A verify failure in mass production holds nothing up: no message box, a
// red line and a bad row, and the chip put into the other socket meanwhile
// is programmed after it.
TEST_F(Operations, AMassProductionVerifyFailureIsNotModalAndTheOtherSocketCarriesOn) {
  sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
  config.sockets = {std::nullopt, std::nullopt};
  sim::ChipConfig worn = Flash();
  worn.stuck_bits = {{0x100, 0x04, false}};
  config.socket_events[0] = {{1000, worn}};
  config.socket_events[1] = {{1500, Flash()}};
  Start(config);
  Select(ChipTypeId::Flash25, kChip);
  Load(Pattern(kChip, 4), kChip);  // byte 0x100 has bit 2 set, which the worn cell cannot hold
  ASSERT_NE(Pattern(kChip, 4)[0x100] & 0x04, 0);
  ctx().CurrentPrj.OprErase = ctx().CurrentPrj.OprWrite = ctx().CurrentPrj.OprVerify = 1;

  ToggleMassProduction(ctx());
  RunMassProduction(*sim);
  EXPECT_TRUE(sim->panel.messages.empty()) << sim->panel.messages.front().text;
  EXPECT_EQ(ctx().Window.ResultText, "Suc:1  Fal:1");
  EXPECT_TRUE(Logged("CH1 校验错误，请重试！", LogColour::Error));
  const std::vector<std::string> rows = RecordMiddles(record);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(0, 4), "CH1,");
  EXPECT_EQ(rows[0].substr(rows[0].rfind(',') + 1), "bad");
  EXPECT_EQ(rows[1].substr(0, 4), "CH2,");
  EXPECT_EQ(rows[1].substr(rows[1].rfind(',') + 1), "good");
  EXPECT_TRUE(ChipBytes(1, 0, kChip) == Pattern(kChip, 4));
}

// Outside mass production a verify failure still shows the box with the
// first differing block's offset.
TEST_F(Operations, AVerifyFailureByHandShowsTheMessageBox) {
  sim::ChipConfig worn = Flash();
  worn.stuck_bits = {{0x100, 0x04, false}};
  StartWith(worn);
  Select(ChipTypeId::Flash25, kChip);
  Load(Pattern(4096, 4), kChip);
  ASSERT_EQ(RunWrite(ctx()), OperationResult::Ok);
  EXPECT_EQ(RunVerify(ctx()), OperationResult::Failed);
  ASSERT_EQ(sim->panel.messages.size(), 1u);
  EXPECT_EQ(sim->panel.messages[0].text, "00000000");
}

TEST_F(Operations, LosingTheProgrammerDuringAnAutoRunNeverCountsAGoodChip) {
  StartWith(Flash());
  Select(ChipTypeId::Flash25, kChip);
  Load(Pattern(kChip), kChip);
  ctx().CurrentPrj.OprWrite = ctx().CurrentPrj.OprVerify = 1;
  device().faults().unplug_after_transfers = 40;
  FollowRemoval();
  const AutoOutcome outcome = RunAutoSequence(ctx());
  EXPECT_EQ(outcome.good, 0);
  EXPECT_EQ(ctx().DeviceInfo.SucCount, 0);
  EXPECT_TRUE(ctx().Window.AutoButtonEnabled);
}

}  // namespace
}  // namespace tessary
