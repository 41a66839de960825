// The programmer options of the main window against the simulated
// programmer: socket mode evaluation and socket check, SPI clock items and
// their query, SPI DMA, the NAND bad-block scan and the skip option.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "operations/chip_commands.h"
#include "app/programmer_options.h"
#include "sim/simulated_link.h"
#include "support/recording_panel.h"
#include "support/scripted_link.h"

namespace tessary {
namespace {

using testing::Bytes;
using testing::RecordingPanel;

// Command and reply frames share one layout.
Bytes Frame(std::uint8_t opcode, const Bytes& payload) {
  // Builds the expected command bytes through the reply-frame helper, so a recorded write can be
  // compared with Frame(opcode, payload) byte for byte.
  return testing::ReplyFrame(opcode, payload);
}

// Copies the chip that the default simulator config puts in socket 0. It dereferences the
// optional, so it relies on that socket being filled by default.
sim::ChipConfig Flash() { return *sim::DefaultSimulatorConfig().sockets[0]; }

// A NAND of 1024 blocks of 0x20000 bytes (128 MiB) with 2048-byte pages. `bad` lists block
// indices, so three entries leave 1021 good blocks in the scan test.
sim::ChipConfig Nand(std::vector<std::uint32_t> bad = {}) {
  sim::ChipConfig chip;
  chip.id_code = 0xEFAA21;
  chip.capacity = 1024u * 0x20000u;
  chip.page_size = 2048;
  chip.block_size = 0x20000;
  chip.bad_blocks = std::move(bad);
  return chip;
}

// Every test runs against a simulated programmer that is already opened and marked linked, with
// the virtual clock at 14:30:00. That is why expected log lines begin "14:30:00 ".
class ProgrammerOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(sim::DefaultSimulatorConfig()); }

  // The old context is dropped before the link is replaced. AppContext is built on a reference to
  // *usb, so resetting usb first would leave it pointing at a destroyed link. The time of day is
  // set after opening, so only the test's own steps are stamped from 14:30:00.
  void Start(sim::SimulatorConfig config) {
    ctx.reset();
    usb = std::make_unique<sim::SimulatedLink>(std::move(config), clock);
    ctx = std::make_unique<AppContext>(clock, panel, *usb);
    ASSERT_TRUE(ctx->link.UsbOpenDevice(kProgrammerVendorId, kProgrammerProductId));
    ctx->link.MarkLinked();
    clock.SetTimeOfDay(14, 30, 0);
  }
  // A nullopt socket is an empty socket on the simulator. Both sockets are always set explicitly,
  // overriding the defaults.
  void StartWithSockets(std::optional<sim::ChipConfig> ch1, std::optional<sim::ChipConfig> ch2) {
    sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
    config.sockets = {std::move(ch1), std::move(ch2)};
    Start(config);
  }
  // Gives the current project the same geometry as Nand(): 1024 blocks of 0x20000. It only changes
  // the window's project and sends nothing to the programmer.
  void SelectNand() {
    Prj_Info_Struct& chip = ctx->CurrentPrj;
    chip.ChipName = "W25N01GV";
    chip.ChipType = ChipTypeId::NandFlash;
    chip.ChipSize = 1024u * 0x20000u;
    chip.PageSize = 2048;
    chip.BlockSize = 0x20000;
  }

  sim::SimulatedProgrammer& device() { return usb->programmer(); }
  // Counts the frames of one opcode that the host wrote on the simulated wire, retries included.
  std::size_t FrameCount(std::uint8_t opcode) { return device().wire().CountFrames(opcode); }
  // Snapshots the log as text and colour pairs, so one EXPECT_EQ checks both the wording and the
  // colour of every line.
  std::vector<std::pair<std::string, LogColour>> Log() const {
    std::vector<std::pair<std::string, LogColour>> lines;
    for (const LogEntry& line : ctx->log.Lines()) lines.emplace_back(line.text, line.colour);
    return lines;
  }
  // Reads the visibility that the recording panel last saw for that bar.
  bool BarVisible(ProgressBar bar) { return panel.bars[bar].visible; }

  VirtualClock clock;
  RecordingPanel panel;
  std::unique_ptr<sim::SimulatedLink> usb;
  std::unique_ptr<AppContext> ctx;
};

// --- socket mode ---------------------------------------------------------------

struct SocketCase {
  const char* name;
  // The window's SocketTypeIndex: 0 is single mode, 1 is dual mode.
  int mode;
  bool ch1;
  bool ch2;
  // The expected ChannelSelector: 0 is CH1, 1 is CH2 and 2 is both, as the cases use it.
  std::uint8_t selector;
  bool bar1;
  bool bar2;
  SocketPinout pinout;
  bool ready;  // CheckSockets' verdict
  // The expected error text after the timestamp; it is empty when the sockets are ready.
  const char* refusal;
};
// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const SocketCase& c, std::ostream* os) { *os << c.name; }

class SocketMode : public ProgrammerOptionsTest,
                   public ::testing::WithParamInterface<SocketCase> {};

TEST_P(SocketMode, ChoosesTheChannelBarsAndPicture) {
  const SocketCase& c = GetParam();
  StartWithSockets(c.ch1 ? std::optional(Flash()) : std::nullopt,
                   c.ch2 ? std::optional(Flash()) : std::nullopt);
  ctx->Window.SocketTypeIndex = c.mode;
  // The chip type goes out in the socket-status query; the frame checked below expects payload 1
  // for Flash25.
  ctx->CurrentPrj.ChipType = ChipTypeId::Flash25;

  // Queries the socket status and derives the selector, the bars, the pinout and the socket states
  // from the reply.
  rgbSocketTypeClick(*ctx);
  EXPECT_EQ(ctx->CurrentPrj.ChannelSelector, c.selector);
  EXPECT_EQ(BarVisible(ProgressBar::Chip1), c.bar1);
  EXPECT_EQ(BarVisible(ProgressBar::Chip2), c.bar2);
  EXPECT_EQ(ctx->Window.Pinout, c.pinout);
  EXPECT_EQ(ctx->CurrentPrj.SocketState1, c.ch1 ? kSocketChipPresent : kSocketEmpty);
  EXPECT_EQ(ctx->CurrentPrj.SocketState2, c.ch2 ? kSocketChipPresent : kSocketEmpty);
  // The evaluation itself stays silent; only CheckSockets adds the red refusal line.
  EXPECT_TRUE(ctx->log.Lines().empty()) << "the evaluation itself logs nothing";
  EXPECT_GT(panel.window_state_changes, 0);
  EXPECT_EQ(device().wire().Writes().at(0), Frame(kOpSocketStatus, {1})) << "carries the chip type";

  // CheckSockets judges the socket states already stored by the evaluation. It logs the refusal in
  // the Error colour with the timestamp.
  EXPECT_EQ(CheckSockets(*ctx), c.ready);
  if (c.ready) {
    EXPECT_TRUE(ctx->log.Lines().empty());
  } else {
    EXPECT_EQ(Log(), (std::vector<std::pair<std::string, LogColour>>{
                         {std::string("14:30:00 ") + c.refusal, LogColour::Error}}));
  }
}

// In single mode CH1 wins when both sockets hold a chip, and CH2 with Pinout10 is chosen only when
// CH2 alone holds one. With no chip the choice falls back to CH1 and Standard, but the check
// refuses. In dual mode the selector is always 2 with both bars and Pinout20, and it is ready only
// when both sockets are filled.
INSTANTIATE_TEST_SUITE_P(
    Sockets, SocketMode,
    ::testing::Values(
        SocketCase{"SingleBothHoldChipsUsesCh1", 0, true, true, 0, true, false,
                   SocketPinout::Standard, true, ""},
        SocketCase{"SingleOnlyCh2", 0, false, true, 1, false, true, SocketPinout::Pinout10, true,
                   ""},
        SocketCase{"SingleNoChipFallsBackToCh1", 0, false, false, 0, true, false,
                   SocketPinout::Standard, false, "没有芯片放入，请确认！"},
        SocketCase{"DualBoth", 1, true, true, 2, true, true, SocketPinout::Pinout20, true, ""},
        SocketCase{"DualOneEmpty", 1, true, false, 2, true, true, SocketPinout::Pinout20, false,
                   "只检测到一个通道中有芯片，请确认！或者切换到普通模式烧录！"},
        SocketCase{"DualNone", 1, false, false, 2, true, true, SocketPinout::Pinout20, false,
                   "没有芯片放入，请确认！"}),
    [](const ::testing::TestParamInfo<SocketCase>& info) { return info.param.name; });

// A socket query that gets no reply is sent once, not retried. It clears both socket states even
// where a chip was recorded before, and falls back to CH1.
TEST_F(ProgrammerOptionsTest, UnansweredSocketQueryCountsAsNoChip) {
  device().faults().silent_opcodes = {kOpSocketStatus};
  ctx->CurrentPrj.SocketState1 = kSocketChipPresent;
  rgbSocketTypeClick(*ctx);
  EXPECT_EQ(ctx->CurrentPrj.SocketState1, kSocketEmpty);
  EXPECT_EQ(ctx->CurrentPrj.SocketState2, kSocketEmpty);
  EXPECT_EQ(ctx->CurrentPrj.ChannelSelector, kChannelCh1);
  EXPECT_EQ(FrameCount(kOpSocketStatus), 1u) << "a single try";
}

// --- SPI clock -------------------------------------------------------------------

class SpiClockItems : public ProgrammerOptionsTest,
                      public ::testing::WithParamInterface<SpiClockItem> {};

TEST_P(SpiClockItems, SetTheClockLogAndTick) {
  const SpiClockItem item = GetParam();
  using Handler = bool (*)(AppContext&);
  // Ordered by clock code 1 to 5, so `item.code - 1` picks the handler; every item code must lie
  // in that range.
  const Handler handlers[] = {N18MHz1Click, N9MHz1Click, N45MHz1Click, N225MHzClick,
                              N1125MHz1Click};
  const Handler handler = handlers[item.code - 1];
  // Starts the tick on a code other than the item's (4 for code 5, otherwise 5), so a handler that
  // never updates the tick fails.
  ctx->Window.SpiClockTicked = item.code == 5 ? 4 : 5;

  EXPECT_TRUE(handler(*ctx));
  // The first write is the set-clock frame carrying the item's code.
  EXPECT_EQ(device().wire().Writes().at(0), Frame(kOpSetSpiClock, {item.code}));
  EXPECT_EQ(device().spi_clock_code(), item.code);
  EXPECT_EQ(ctx->Window.SpiClockTicked, item.code);
  EXPECT_EQ(Log(), (std::vector<std::pair<std::string, LogColour>>{
                       {"14:30:00 Change SPI Speed to " + std::string(item.caption) + ": Success.",
                        LogColour::Highlight}}));

  // A programmer that stops answering: failure text, tick unchanged.
  device().faults().silent_opcodes = {kOpSetSpiClock};
  // A code different from the item's. If a failed handler still moved the tick, the tick would end
  // up here instead of staying at item.code.
  const std::uint8_t other = item.code == 1 ? 2 : 1;
  EXPECT_FALSE(handlers[other - 1](*ctx));
  EXPECT_EQ(ctx->Window.SpiClockTicked, item.code);
  // `substr(9)` drops the "HH:MM:SS " stamp. The silent retries advance the virtual clock, so the
  // failure line's time is not 14:30:00.
  EXPECT_EQ(ctx->log.Lines().back().text.substr(9),
            "Change SPI Speed to " + std::string(SpiClockItemOf(other)->caption) + ": ERROR!");
}

// One test per entry of kSpiClockItems, named after the item.
INSTANTIATE_TEST_SUITE_P(Items, SpiClockItems, ::testing::ValuesIn(kSpiClockItems),
                         [](const ::testing::TestParamInfo<SpiClockItem>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ProgrammerOptionsTest, SpiClockFrameFor18MHz) {
  ASSERT_TRUE(N18MHz1Click(*ctx));
  // Pins the whole encoded frame for code 1 literally, so a change to the frame layout fails here
  // even if Frame() changes along with it.
  EXPECT_EQ(device().wire().Writes().at(0),
            (Bytes{0x02, 0x3A, 0x00, 0x01, 0x00, 0x01, 0x01, 0xED, 0xC4}));
}

// The menu asks the programmer for its current clock and ticks the code from the reply.
TEST_F(ProgrammerOptionsTest, OpeningTheSpiMenuTicksWhatTheProgrammerReports) {
  sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
  config.spi_clock_code = 4;
  Start(config);
  ctx->Window.SpiClockTicked = 1;
  mnProgChangeSPISpeedClick(*ctx);
  EXPECT_EQ(ctx->Window.SpiClockTicked, 4);
  // Index 6 is where the 18 MHz frame carries its code 0x01. The query therefore sends
  // kSpiClockQuery in the code's place.
  EXPECT_EQ(device().wire().Writes().at(0)[6], kSpiClockQuery);
  EXPECT_EQ(device().spi_clock_code(), 4) << "the query changes nothing";
  EXPECT_TRUE(ctx->log.Lines().empty());

  ctx->Window.SpiClockTicked = 1;
  // Unlinked, the menu sends nothing and ticks the default code without logging.
  ctx->link.MarkUnlinked();
  device().wire().Clear();
  mnProgChangeSPISpeedClick(*ctx);
  EXPECT_EQ(ctx->Window.SpiClockTicked, kDefaultSpiClockCode) << "not linked: 9MHz";
  EXPECT_TRUE(device().wire().transfers().empty());
  EXPECT_TRUE(ctx->log.Lines().empty());
}

// A scripted link returns exactly the queued replies, so the test can send a code the simulator
// would never report.
TEST_F(ProgrammerOptionsTest, AnUnknownClockReplyTicks9MHz) {
  testing::ScriptedLink scripted(clock);
  AppContext scripted_ctx(clock, panel, scripted);
  ASSERT_TRUE(scripted_ctx.link.UsbOpenDevice(kProgrammerVendorId, kProgrammerProductId));
  scripted_ctx.link.MarkLinked();
  scripted_ctx.Window.SpiClockTicked = 5;
  // Code 7 lies outside items 1 to 5, so the menu falls back to the default tick instead of
  // keeping 5.
  scripted.replies = {testing::ReplyFrame(kOpSetSpiClock, {7})};
  mnProgChangeSPISpeedClick(scripted_ctx);
  EXPECT_EQ(scripted_ctx.Window.SpiClockTicked, kDefaultSpiClockCode);
}

// --- SPI DMA ---------------------------------------------------------------------

TEST_F(ProgrammerOptionsTest, DmaItemsSwitchTheProgrammerAndTheTicks) {
  // Disable, then enable; each success moves the programmer's DMA state and the tick, and logs one
  // Highlight line.
  ASSERT_TRUE(mnDMADisableClick(*ctx));
  EXPECT_FALSE(device().spi_dma());
  EXPECT_FALSE(ctx->Window.SpiDmaEnableTicked);
  ASSERT_TRUE(mnDMAEnableClick(*ctx));
  EXPECT_TRUE(device().spi_dma());
  EXPECT_TRUE(ctx->Window.SpiDmaEnableTicked);
  EXPECT_EQ(device().wire().Writes().back(), Frame(kOpSetSpiDma, {1}));
  EXPECT_EQ(Log(), (std::vector<std::pair<std::string, LogColour>>{
                       {"14:30:00 Stop the SPI hardware acceleration.", LogColour::Highlight},
                       {"14:30:00 Start the SPI hardware acceleration.", LogColour::Highlight}}));

  // A silent programmer is retried eight times. The failure stamp of 14:30:16 shows about two
  // virtual seconds per try. The tick keeps its last confirmed state, which is enabled.
  device().faults().silent_opcodes = {kOpSetSpiDma};
  EXPECT_FALSE(mnDMADisableClick(*ctx));
  EXPECT_TRUE(ctx->Window.SpiDmaEnableTicked);
  EXPECT_EQ(ctx->log.Lines().back().text, "14:30:16 Stop the SPI hardware acceleration: ERROR!")
      << "after eight silent tries";
}

// An answer with payload 0 counts as a refusal, not as success. The tick stays off and exactly one
// error line is logged.
TEST_F(ProgrammerOptionsTest, DmaEnableAnsweredWithZeroIsAFailure) {
  testing::ScriptedLink scripted(clock);
  AppContext scripted_ctx(clock, panel, scripted);
  ASSERT_TRUE(scripted_ctx.link.UsbOpenDevice(kProgrammerVendorId, kProgrammerProductId));
  scripted_ctx.link.MarkLinked();
  scripted_ctx.Window.SpiDmaEnableTicked = false;
  scripted.replies = {testing::ReplyFrame(kOpSetSpiDma, {0})};
  EXPECT_FALSE(mnDMAEnableClick(scripted_ctx));
  EXPECT_FALSE(scripted_ctx.Window.SpiDmaEnableTicked);
  ASSERT_EQ(scripted_ctx.log.Lines().size(), 1u);
  EXPECT_EQ(scripted_ctx.log.Lines()[0].text,
            "14:30:00 Start the SPI hardware acceleration: ERROR!");
}

// --- NAND options ----------------------------------------------------------------

TEST_F(ProgrammerOptionsTest, BadBlockScanLogsTheCountsAndFillsTheTable) {
  // Three bad blocks out of 1024 (capacity / block size) give 1021 usable, and the table's Flags
  // mark each bad block with 1.
  StartWithSockets(Nand({3, 17, 1000}), std::nullopt);
  SelectNand();
  EXPECT_EQ(mmBlockInitClick(*ctx), BlockInitOutcome::Scanned);
  EXPECT_EQ(Log(), (std::vector<std::pair<std::string, LogColour>>{
                       {"14:30:00 CH1 Nand Flash 坏块信息初始化...", LogColour::Highlight},
                       {"14:30:00 CH1 Nand Flash的总Block数为 1024 其中，可以正常使用的Block数为 1021",
                        LogColour::Highlight}}));
  EXPECT_EQ(ctx->BadBlocks[0].BlockCount, 1024);
  EXPECT_EQ(ctx->BadBlocks[0].GoodCount, 1021);
  EXPECT_EQ(ctx->BadBlocks[0].Flags[17], 1);
  EXPECT_EQ(ctx->BadBlocks[0].Flags[18], 0);
  // The scan evaluates the socket mode first with one socket query, then sends the scan for CH1
  // with payload 0.
  EXPECT_EQ(FrameCount(kOpSocketStatus), 1u) << "the socket mode is evaluated first";
  EXPECT_EQ(device().wire().Writes().back(), Frame(kOpBadBlockScan, {0}));
}

TEST_F(ProgrammerOptionsTest, BadBlockScanInDualModeScansEachSocketIntoItsOwnTable) {
  // In dual mode CH1 has one bad block (1023 good) and CH2 has two (1022 good). The scans go out
  // in the order CH1 (payload 0), then CH2 (payload 1), and each fills only its own table.
  StartWithSockets(Nand({5}), Nand({9, 10}));
  SelectNand();
  ctx->Window.SocketTypeIndex = kSocketModeDual;
  EXPECT_EQ(mmBlockInitClick(*ctx), BlockInitOutcome::Scanned);
  EXPECT_EQ(Log(), (std::vector<std::pair<std::string, LogColour>>{
                       {"14:30:00 CH1 Nand Flash 坏块信息初始化...", LogColour::Highlight},
                       {"14:30:00 CH1 Nand Flash的总Block数为 1024 其中，可以正常使用的Block数为 1023",
                        LogColour::Highlight},
                       {"14:30:00 CH2 Nand Flash 坏块信息初始化...", LogColour::Highlight},
                       {"14:30:00 CH2 Nand Flash的总Block数为 1024 其中，可以正常使用的Block数为 1022",
                        LogColour::Highlight}}));
  const auto writes = device().wire().Writes();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[writes.size() - 2], Frame(kOpBadBlockScan, {0}));
  EXPECT_EQ(writes.back(), Frame(kOpBadBlockScan, {1}));
  EXPECT_TRUE(ctx->BadBlocks[0].IsBad(5));
  EXPECT_FALSE(ctx->BadBlocks[0].IsBad(9));
  EXPECT_TRUE(ctx->BadBlocks[1].IsBad(9));
  EXPECT_TRUE(ctx->BadBlocks[1].IsBad(10));
  EXPECT_FALSE(ctx->BadBlocks[1].IsBad(5));
  // Each table is tied to the chip name it was scanned for, which is what later skipping checks.
  EXPECT_TRUE(ctx->BadBlocks[0].Describes(ctx->CurrentPrj.ChipName));
  EXPECT_TRUE(ctx->BadBlocks[1].Describes(ctx->CurrentPrj.ChipName));
}

// The checks run in the order: offline, not NAND, sockets not ready, no chip selected. Each stops
// before any scan frame.
TEST_F(ProgrammerOptionsTest, BadBlockScanStopsEarlyForEachPrecondition) {
  // Not linked: the offline line only.
  ctx->link.MarkUnlinked();
  EXPECT_EQ(mmBlockInitClick(*ctx), BlockInitOutcome::Offline);
  EXPECT_EQ(
      Log(),
      (std::vector<std::pair<std::string, LogColour>>{{"14:30:00 设备离线", LogColour::Error}}));
  ctx->link.MarkLinked();
  ctx->log.Clear();

  // A chip that is not NAND: the NAND menu goes, nothing is sent.
  ctx->CurrentPrj.ChipType = ChipTypeId::Flash25;
  // A Flash25 with a 64 KiB block is not NAND. Only the NAND option menu is hidden, with no
  // transfer and no log.
  ctx->CurrentPrj.BlockSize = 0x10000;
  EXPECT_EQ(mmBlockInitClick(*ctx), BlockInitOutcome::NotNand);
  EXPECT_FALSE(ctx->Window.NandOptionMenuVisible);
  EXPECT_TRUE(ctx->Window.NandMenusVisible) << "the SPI menus stay";
  EXPECT_TRUE(device().wire().transfers().empty());
  EXPECT_TRUE(ctx->log.Lines().empty());

  // Empty sockets: the red line of the socket check.
  StartWithSockets(std::nullopt, std::nullopt);
  SelectNand();
  EXPECT_EQ(mmBlockInitClick(*ctx), BlockInitOutcome::SocketsNotReady);
  EXPECT_EQ(Log(), (std::vector<std::pair<std::string, LogColour>>{
                       {"14:30:00 没有芯片放入，请确认！", LogColour::Error}}));
  EXPECT_EQ(FrameCount(kOpBadBlockScan), 0u);

  // No chip selected (block size 15 or less): silently nothing.
  StartWithSockets(Nand(), std::nullopt);
  SelectNand();
  // A block size of 15 or less counts as no chip selected. It returns without any log line or scan
  // frame, even with a NAND in the socket.
  ctx->CurrentPrj.BlockSize = 15;
  EXPECT_EQ(mmBlockInitClick(*ctx), BlockInitOutcome::NoChipSelected);
  EXPECT_TRUE(ctx->log.Lines().empty());
  EXPECT_EQ(FrameCount(kOpBadBlockScan), 0u);
}

// The table is preset for the current chip, so the test can show that a failed scan invalidates it
// instead of leaving stale counts.
TEST_F(ProgrammerOptionsTest, FailedBadBlockScanForgetsTheTableAndSaysSoInRed) {
  StartWithSockets(Nand({1}), std::nullopt);
  SelectNand();
  ctx->BadBlocks[0].BlockCount = 64;
  ctx->BadBlocks[0].GoodCount = 60;
  ctx->BadBlocks[0].ScannedChip = ctx->CurrentPrj.ChipName;
  device().faults().silent_opcodes = {kOpBadBlockScan};
  EXPECT_EQ(mmBlockInitClick(*ctx), BlockInitOutcome::ScanFailed);
  // The scan is sent eight times before giving up, the same retry count as the DMA item.
  EXPECT_EQ(FrameCount(kOpBadBlockScan), 8u);
  EXPECT_FALSE(ctx->BadBlocks[0].Describes(ctx->CurrentPrj.ChipName))
      << "a table the programmer did not confirm is not used to skip blocks";
  EXPECT_EQ(Log().back(),
            (std::pair<std::string, LogColour>{
                "14:30:16 CH1 坏块检测失败，编程器没有应答，操作已停止.", LogColour::Error}))
      << "eight silent tries took 16 seconds; no count line that looks like a result";
}

// The skip option starts on. Each click flips it and reports one window state change, hence two
// changes after two clicks.
TEST_F(ProgrammerOptionsTest, SkipOptionToggles) {
  ASSERT_TRUE(ctx->Window.IgnoreInvalidBlocks);
  mmIgnoreInvalidBlocksClick(*ctx);
  EXPECT_FALSE(ctx->Window.IgnoreInvalidBlocks);
  mmIgnoreInvalidBlocksClick(*ctx);
  EXPECT_TRUE(ctx->Window.IgnoreInvalidBlocks);
  EXPECT_EQ(panel.window_state_changes, 2);
}

}  // namespace
}  // namespace tessary
