// The chip command set against the simulated programmer on virtual time:
// exact frames and their order, what reached the chip, progress, stop
// handling, the NAND skip, the socket poll and the bulk streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "operations/chip_commands.h"
#include "sim/simulated_link.h"
#include "support/recording_panel.h"
#include "support/scripted_link.h"

namespace tessary {
namespace {

using testing::Bytes;
using testing::RecordingPanel;

// Type code byte of 25-series flash as the production code encodes it, so the expected frames here
// use the same value as the commands under test.
constexpr std::uint8_t kFlash25 = TypeCodeByte(ChipTypeId::Flash25);
constexpr std::uint8_t kNand = TypeCodeByte(ChipTypeId::NandFlash);

// Test data with no short repeat: byte i is (i * 13 + seed) cut to 8 bits. Because 13 and 256
// share no factor, the first 256 bytes of one seed are all different. With seed 1 the bytes run 1,
// 14, 27, ...; at i = 20 the value 261 wraps to 5.
Bytes Pattern(std::size_t length, std::uint8_t seed = 1) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + seed);
  return bytes;
}

// Builds an expected frame with the same BuildFrame the commands use. The tests therefore compare
// opcodes, payloads and order against the wire, with framing and checksum taken from production.
Bytes Frame(std::uint8_t opcode, const Bytes& payload) {
  Bytes frame(payload.size() + kFrameOverhead);
  BuildFrame(opcode, payload, frame);
  return frame;
}

// The 12-byte setup that heads a data-write frame and starts a bulk stream: channel, type byte,
// big-endian 32-bit start address, 32-bit total and 16-bit block length. For example, (0,
// kFlash25, 0, 256, 1024) ends in 00 00 00 00, 00 00 01 00, 04 00.
Bytes SetupPayload(std::uint8_t channel, std::uint8_t type, std::uint32_t address,
                   std::uint32_t total, std::uint16_t block) {
  Bytes payload(12);
  payload[0] = channel;
  payload[1] = type;
  PutBigEndian32(&payload[2], address);
  PutBigEndian32(&payload[6], total);
  PutBigEndian16(&payload[10], block);
  return payload;
}

// A simulated NAND in one socket, with 2048-byte pages. Its capacity is blocks times block size;
// the largest used here is 4096 x 0x20000 = 512 MiB, which still fits 32 bits. The bad list holds
// block indices, not addresses.
sim::ChipConfig NandChip(std::uint32_t blocks, std::uint32_t block_size,
                         std::vector<std::uint32_t> bad = {}) {
  sim::ChipConfig chip;
  chip.id_code = 0xEFAA21;
  chip.capacity = blocks * block_size;
  chip.page_size = 2048;
  chip.block_size = block_size;
  chip.bad_blocks = std::move(bad);
  return chip;
}

// Each test runs against a simulated programmer on a virtual clock. The panel records the progress
// bars and runs an on_pump hook whenever the commands pump events while waiting, so tests can set
// stop or poll flags in the middle of a loop.
class ChipCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(sim::DefaultSimulatorConfig()); }

  // The context is dropped before the link is replaced, because the context is built on a
  // reference to *usb. Opening and marking the link as linked lets the commands send frames
  // instead of returning LinkClosed. The fixed time of day makes every log line start with
  // 09:05:07.
  void Start(sim::SimulatorConfig config) {
    ctx.reset();
    usb = std::make_unique<sim::SimulatedLink>(std::move(config), clock);
    ctx = std::make_unique<AppContext>(clock, panel, *usb);
    ASSERT_TRUE(ctx->link.UsbOpenDevice(kProgrammerVendorId, kProgrammerProductId));
    ctx->link.MarkLinked();
    clock.SetTimeOfDay(9, 5, 7);
  }
  // Only socket CH1 is replaced; the other sockets keep the defaults of the simulator
  // configuration.
  void StartWithCh1(const sim::ChipConfig& chip) {
    sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
    config.sockets[0] = chip;
    Start(config);
  }

  // Sets only the chip fields that the commands read, and leaves the rest of CurrentPrj as it was.
  // The block size defaults to 64 KiB, which the non-NAND tests never look at.
  void SelectChip(ChipTypeId type, std::uint32_t size, std::uint16_t page,
                  std::uint32_t block = 0x10000) {
    Prj_Info_Struct& chip = ctx->CurrentPrj;
    chip.ChipType = type;
    chip.ChipSize = size;
    chip.PageSize = page;
    chip.BlockSize = block;
  }
  // The buffer is pre-filled with 0xFF, so any byte past the data reads as erased, and DataLen is
  // set to the data's length. The data must fit in buffer_size, because the copy writes into the
  // existing buffer.
  void LoadBuffer(const Bytes& data, std::size_t buffer_size) {
    ctx->RamFile.Data.assign(buffer_size, 0xFF);
    std::copy(data.begin(), data.end(), ctx->RamFile.Data.begin());
    ctx->RamFile.DataLen = static_cast<std::uint32_t>(data.size());
  }

  // The programmer behind the simulated link: its sockets, its wire log of writes and reads, and
  // its fault switches.
  sim::SimulatedProgrammer& device() { return usb->programmer(); }
  // Reads the socket memory directly, not over the link, so checking the chip adds nothing to the
  // wire log the tests count.
  Bytes ChipBytes(int socket, std::uint32_t address, std::size_t length) {
    Bytes out(length);
    device().socket(socket).memory().Read(address, out);
    return out;
  }
  // OUT writes that are frames with this opcode.
  std::vector<Bytes> FramesOf(std::uint8_t opcode) {
    std::vector<Bytes> frames;
    for (const Bytes& write : device().wire().Writes()) {
      // A write counts only if it is long enough to be a frame, starts with the start byte and
      // carries the opcode at index 1. Raw block data without that start does not count.
      if (write.size() >= kFrameOverhead && write[0] == kFrameStartByte && write[1] == opcode) {
        frames.push_back(write);
      }
    }
    return frames;
  }
  // Only the texts; tests that care about colour read ctx->log.Lines() directly.
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    for (const LogEntry& line : ctx->log.Lines()) texts.push_back(line.text);
    return texts;
  }

  // The declaration order matters. Members are destroyed in reverse, so ctx goes before the link
  // and clock it refers to.
  VirtualClock clock;
  RecordingPanel panel;
  std::unique_ptr<sim::SimulatedLink> usb;
  std::unique_ptr<AppContext> ctx;
};

// --- WriteChipData -----------------------------------------------------------

TEST_F(ChipCommandsTest, WriteOfOneByteSendsOnePageInOneFullBlock) {
  SelectChip(ChipTypeId::Flash25, 64 * 1024, 256);
  const Bytes data = Pattern(64 * 1024);
  LoadBuffer(data, data.size());
  // The buffer holds 64 KiB of pattern but DataLen says 1, so everything past the first byte must
  // be treated as not the file's.
  ctx->RamFile.DataLen = 1;

  // One byte rounds up to one 256-byte page. That page fits one 1024-byte block, so one data-write
  // frame carries the whole job.
  ASSERT_EQ(WriteChipData(ctx->Job(), kChannelCh1), OperationResult::Ok);

  // The one data byte, then 0xFF: the buffer bytes past DataLen are not the
  // file's and never reach the chip.
  Bytes payload = SetupPayload(0, kFlash25, 0, 256, 1024);
  payload.push_back(data[0]);
  // Setup, the one data byte, then 0xFF up to the 1024-byte block, giving a payload of 12 + 1024
  // bytes.
  payload.resize(12 + 1024, 0xFF);
  const std::vector<Bytes> frames = FramesOf(kOpDataWrite);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], Frame(kOpDataWrite, payload));
  // One write and one read: no ID check, status frame or other command is sent around the write.
  EXPECT_EQ(device().wire().Writes().size(), 1u);
  EXPECT_EQ(device().wire().Reads().size(), 1u) << "the acknowledgement is read";

  Bytes page(256, 0xFF);
  page[0] = data[0];
  EXPECT_EQ(ChipBytes(0, 0, 256), page);
  // The frame's block holds 1024 bytes but the total is 256. The chip therefore keeps only 0xFF
  // past the page, checked up to 1024.
  EXPECT_EQ(ChipBytes(0, 256, 768), Bytes(768, 0xFF));

  // The header line reports the rounded length of 256, not the DataLen of 1. The elapsed time is
  // on the virtual clock, which the simulator advances by only microseconds per frame.
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"09:05:07 写入芯片，文件名：写入长度：256",
                                                  "09:05:07 CH1 写入成功.共耗时0.00秒"}));
  EXPECT_EQ(ctx->log.Lines()[0].colour, LogColour::Highlight);
  EXPECT_EQ(ctx->log.Lines()[1].colour, LogColour::Success);
  // The CH1 bar is scaled to the total written; the CH2 bar is never created on a CH1-only run.
  EXPECT_EQ(panel.bars[ProgressBar::Chip1].maximum, 256);
  EXPECT_EQ(panel.bars[ProgressBar::Chip1].position, 256) << "the bar stops at its maximum";
  EXPECT_EQ(panel.bars.count(ProgressBar::Chip2), 0u);
}

// One write scenario: the chip and buffer set-up, then the frame total, block length and frame
// count the write must produce.
struct WriteCase {
  const char* name;
  ChipTypeId type;
  std::uint32_t chip_size;
  std::uint16_t page_size;
  std::uint32_t data_len;
  std::uint32_t buffer_size;
  std::uint32_t start;
  // Expected.
  std::uint32_t total;
  std::uint16_t block;
  std::size_t frames;
};
// Lets gtest print the case by its name instead of dumping the struct's bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteBlocks : public ChipCommandsTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteBlocks, CoverTheRoundedLengthInEqualBlocks) {
  const WriteCase& c = GetParam();
  sim::ChipConfig chip;
  // Any ID will do, because the write sends no ID check. The capacity sets how much simulated
  // memory there is to check against.
  chip.id_code = 0x123456;
  chip.capacity = c.chip_size;
  StartWithCh1(chip);
  SelectChip(c.type, c.chip_size, c.page_size);
  // The chip address where the write starts; the data is still taken from buffer offset 0.
  ctx->CurrentPrj.RamStartAddr = c.start;
  const Bytes data = Pattern(c.buffer_size);
  LoadBuffer(data, c.buffer_size);
  ctx->RamFile.DataLen = c.data_len;

  ASSERT_EQ(WriteChipData(ctx->Job(), kChannelCh1), OperationResult::Ok);

  const std::vector<Bytes> frames = FramesOf(kOpDataWrite);
  ASSERT_EQ(frames.size(), c.frames);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::uint8_t* payload = frames[i].data() + kFrameHeaderSize;
    // Frame bytes 4 and 5 carry the payload length, which is the block plus the 12 setup bytes, in
    // every frame.
    EXPECT_EQ(GetBigEndian16(&frames[i][4]), c.block + 12u);
    // Frame i starts i blocks past the start address. In the StartAddress case the frames go to
    // 3072 and 4096.
    EXPECT_EQ(GetBigEndian32(payload + 2), c.start + i * c.block) << "frame " << i;
    EXPECT_EQ(GetBigEndian32(payload + 6), c.total) << "the same total in every frame";
    EXPECT_EQ(GetBigEndian16(payload + 10), c.block) << "the same block length, the last too";
  }
  // What reached the chip from the start address on: the buffer's data
  // from offset 0 up to DataLen, then the erased value to the page's end.
  Bytes expected(c.total, 0xFF);
  // The expected chip bytes are the data up to the smallest of total, DataLen and buffer size,
  // with 0xFF after it. In PagePadding, 100 data bytes round up to 128, and bytes 100 to 127 must
  // be 0xFF rather than the buffer's pattern.
  for (std::uint32_t i = 0; i < c.total && i < c.data_len && i < c.buffer_size; ++i) {
    expected[i] = data[i];
  }
  EXPECT_EQ(ChipBytes(0, c.start, c.total), expected);
  EXPECT_EQ(LogTexts().front(), "09:05:07 写入芯片，文件名：写入长度：" + std::to_string(c.total));
}

// The traced cases. An 8192-byte file on a 4096-byte chip is cut to 4096, in four 1024-byte
// frames. A 256-byte 24-series chip takes 200 bytes in one 256-byte frame. 45-series rounds 1000
// up to four 264-byte pages (1056) and sends one page per frame. SwdArm with page 0 keeps 300
// unrounded in a 1024-byte frame.
INSTANTIATE_TEST_SUITE_P(
    Chips, WriteBlocks,
    ::testing::Values(WriteCase{"LengthBeyondTheChipIsCut", ChipTypeId::Flash25, 4096, 256, 8192,
                                8192, 0, 4096, 1024, 4},
                      WriteCase{"SmallChipWritesInChipSizedBlocks", ChipTypeId::Eeprom24, 256, 8,
                                200, 256, 0, 200, 256, 1},
                      WriteCase{"Eeprom45WritesPages", ChipTypeId::Eeprom45, 65536, 264, 1000,
                                65536, 0, 1056, 264, 4},
                      WriteCase{"SwdArmAlwaysUses1024", ChipTypeId::SwdArm, 512, 0, 300, 512, 0,
                                300, 1024, 1},
                      WriteCase{"StartAddressTakesTheDataFromBufferOffsetZero", ChipTypeId::Flash25,
                                8192, 256, 2048, 4096, 3072, 2048, 1024, 2},
                      WriteCase{"PagePaddingIsErasedNotStaleBuffer", ChipTypeId::Eeprom25, 8192,
                                32, 100, 8192, 0x1000, 128, 1024, 1}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST_F(ChipCommandsTest, WriteProgressAndResultLineFollowTheChannel) {
  sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
  sim::ChipConfig eeprom;
  eeprom.id_code = 0x240000;
  eeprom.capacity = 256;
  // Both sockets hold the same 256-byte EEPROM, so a dual-channel write has a chip on each side.
  config.sockets = {eeprom, eeprom};
  Start(config);
  SelectChip(ChipTypeId::Eeprom24, 256, 8);
  LoadBuffer(Pattern(256), 256);

  ASSERT_EQ(WriteChipData(ctx->Job(), kChannelBoth), OperationResult::Ok);
  EXPECT_EQ(panel.bars[ProgressBar::Chip1].position, 256);
  EXPECT_EQ(panel.bars[ProgressBar::Chip2].position, 256);
  // The 24-series needs 300 ms to settle before the line is finished.
  EXPECT_EQ(LogTexts().back(), "09:05:07 CH1 & CH2 写入成功.共耗时0.30秒");
  EXPECT_EQ(ChipBytes(1, 0, 256), Pattern(256)) << "dual mode writes both sockets";

  // Clearing the recorded bars shows that a CH2-only run never touches the CH1 bar.
  panel.bars.clear();
  ASSERT_EQ(WriteChipData(ctx->Job(), kChannelCh2), OperationResult::Ok);
  EXPECT_EQ(panel.bars.count(ProgressBar::Chip1), 0u);
  EXPECT_EQ(panel.bars[ProgressBar::Chip2].maximum, 256);
  EXPECT_EQ(LogTexts().back(), "09:05:07 CH2 写入成功.共耗时0.30秒");
}

TEST_F(ChipCommandsTest, WriteWithAnUnusablePageSizeSendsNothing) {
  // Page size 0 is refused for 45-series, unlike SwdArm, which ignores its page size.
  SelectChip(ChipTypeId::Eeprom45, 65536, 0);
  LoadBuffer(Pattern(100), 65536);
  EXPECT_EQ(WriteChipData(ctx->Job(), kChannelCh1), OperationResult::Failed);
  SelectChip(ChipTypeId::Eeprom45, 65536, 8192);
  EXPECT_EQ(WriteChipData(ctx->Job(), kChannelCh1), OperationResult::Failed) << "a page larger than a frame";
  // Neither refused attempt put anything on the wire.
  EXPECT_TRUE(device().wire().Writes().empty());
}

// --- NAND skip -----------------------------------------------------------------

struct SkipCase {
  // option is the IgnoreInvalidBlocks setting; good_count of the 8 blocks is what the bad-block
  // table reports; skips is whether block 1 is expected to be stepped over.
  const char* name;
  bool option;
  std::int32_t good_count;  // of 8 blocks
  bool skips;
};
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

// Eight blocks of 2048 bytes each, with the block size equal to the page. The table marks block 1
// as bad in every case. In OptionOnButNoBadBlocks, GoodCount equals BlockCount, so the flag must
// be ignored.
class NandSkip : public ChipCommandsTest, public ::testing::WithParamInterface<SkipCase> {
 protected:
  static constexpr std::uint32_t kBlock = 2048;
  void SetUp() override {
    StartWithCh1(NandChip(8, kBlock));
    SelectChip(ChipTypeId::NandFlash, 8 * kBlock, 2048, kBlock);
    ctx->Window.IgnoreInvalidBlocks = GetParam().option;
    ctx->BadBlocks[0].BlockCount = 8;
    ctx->BadBlocks[0].GoodCount = GetParam().good_count;
    ctx->BadBlocks[0].Flags[1] = 1;
  }
};

TEST_P(NandSkip, WriteMovesTheDataOfABadBlockToTheNextGoodOne) {
  const Bytes data = Pattern(3 * kBlock);
  // Three blocks of data in an eight-block buffer, so DataLen is 3 x 2048.
  LoadBuffer(data, 8 * kBlock);
  ASSERT_EQ(WriteChipData(ctx->Job(), kChannelCh1), OperationResult::Ok);

  const auto part = [&](int block) {
    return Bytes(data.begin() + block * kBlock, data.begin() + (block + 1) * kBlock);
  };
  EXPECT_EQ(ChipBytes(0, 0, kBlock), part(0));
  if (GetParam().skips) {
    EXPECT_EQ(ChipBytes(0, kBlock, kBlock), Bytes(kBlock, 0xFF)) << "bad block left alone";
    EXPECT_EQ(ChipBytes(0, 2 * kBlock, kBlock), part(1));
    EXPECT_EQ(ChipBytes(0, 3 * kBlock, kBlock), part(2));
  } else {
    EXPECT_EQ(ChipBytes(0, kBlock, kBlock), part(1));
    EXPECT_EQ(ChipBytes(0, 2 * kBlock, kBlock), part(2));
  }
  // 3 x 2048 bytes in 1024-byte frames makes six frames with or without the skip. The bad block's
  // share moves to the next block instead of costing extra frames.
  EXPECT_EQ(FramesOf(kOpDataWrite).size(), 6u) << "skipping costs no frame";
  // Progress counts the data written, 6144 bytes, not the address reached on the chip.
  EXPECT_EQ(panel.bars[ProgressBar::Chip1].position, 3 * kBlock);
}

TEST_P(NandSkip, BlockEraseStepsOverBadBlocks) {
  ASSERT_EQ(EraseNandBlocks(ctx->Job(), kChannelCh1), OperationResult::Ok);
  std::vector<std::uint32_t> addresses;
  // Each erase frame has a 6-byte payload: channel 0, the NAND type byte, and the big-endian block
  // address at frame bytes 8 to 11.
  for (const Bytes& frame : FramesOf(kOpNandBlockErase)) {
    EXPECT_EQ(frame.size(), 6u + kFrameOverhead);
    EXPECT_EQ(frame[6], 0);
    EXPECT_EQ(frame[7], kNand);
    addresses.push_back(GetBigEndian32(&frame[8]));
  }
  std::vector<std::uint32_t> expected;
  for (std::uint32_t block = 0; block < 8; ++block) {
    // With the skip, the addresses are 0, 4096, 6144, ... 14336, leaving out 2048; without it, all
    // eight addresses are expected.
    if (block != 1 || !GetParam().skips) expected.push_back(block * kBlock);
  }
  EXPECT_EQ(addresses, expected);
  // The bar is scaled to the whole chip, but it only advances for blocks actually erased, so a
  // skip leaves it at 7 x 2048.
  EXPECT_EQ(panel.bars[ProgressBar::Chip1].maximum, 8 * kBlock);
  EXPECT_EQ(panel.bars[ProgressBar::Chip1].position,
            static_cast<std::int64_t>(expected.size() * kBlock));
}

INSTANTIATE_TEST_SUITE_P(Options, NandSkip,
                         ::testing::Values(SkipCase{"OptionOnWithBadBlocks", true, 7, true},
                                           SkipCase{"OptionOnButNoBadBlocks", true, 8, false},
                                           SkipCase{"OptionOff", false, 7, false}),
                         [](const ::testing::TestParamInfo<SkipCase>& info) {
                           return info.param.name;
                         });

TEST_F(ChipCommandsTest, BlockEraseRefusesChipsThatAreNotNand) {
  // A 25-series chip and a NAND chip without a block size are both refused before any frame is
  // sent.
  SelectChip(ChipTypeId::Flash25, 8 << 20, 256);
  EXPECT_EQ(EraseNandBlocks(ctx->Job(), kChannelCh1), OperationResult::Failed);
  SelectChip(ChipTypeId::NandFlash, 8 << 20, 2048, 0);
  EXPECT_EQ(EraseNandBlocks(ctx->Job(), kChannelCh1), OperationResult::Failed) << "no block size";
  EXPECT_TRUE(device().wire().Writes().empty());
}

TEST_F(ChipCommandsTest, BlockEraseClearsTheGoodBlocksAndWaits200Ms) {
  // The table is never scanned here, so the erase sends a frame for all four blocks. Block 2 is
  // marked bad in the simulator and its bytes are not checked.
  StartWithCh1(NandChip(4, 2048, {2}));
  SelectChip(ChipTypeId::NandFlash, 4 * 2048, 2048, 2048);
  device().socket(0).memory().Program(0, Pattern(4 * 2048));
  const std::uint64_t before = clock.NowMicroseconds();
  ASSERT_EQ(EraseNandBlocks(ctx->Job(), kChannelCh1), OperationResult::Ok);
  EXPECT_EQ(ChipBytes(0, 0, 2 * 2048), Bytes(2 * 2048, 0xFF));
  EXPECT_EQ(ChipBytes(0, 3 * 2048, 2048), Bytes(2048, 0xFF));
  // Four erase frames at 20 µs each of virtual time, plus one 200 ms wait at the end: 200,080 µs.
  EXPECT_EQ(clock.NowMicroseconds() - before, 4 * 20u + 200'000u);
}

// --- FillEraseChip -------------------------------------------------------------

TEST_F(ChipCommandsTest, FillEraseWritesErasedBlocksOverTheWholeChip) {
  // On CH2 the channel byte is 1. The literal type byte 3 in the expected setup is the 25-series
  // EEPROM byte this fill sends.
  SelectChip(ChipTypeId::Eeprom25, 2048, 32);
  const std::uint64_t before = clock.NowMicroseconds();
  ASSERT_EQ(FillEraseChip(ctx->Job(), kChannelCh2), OperationResult::Ok);

  const std::vector<Bytes> frames = FramesOf(kOpDataWrite);
  // 2048 bytes in 1024-byte blocks makes two frames of pure 0xFF, each with the whole-chip total.
  ASSERT_EQ(frames.size(), 2u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    Bytes payload = SetupPayload(1, 3, i * 1024, 2048, 1024);
    payload.resize(12 + 1024, 0xFF);
    EXPECT_EQ(frames[i], Frame(kOpDataWrite, payload));
  }
  EXPECT_EQ(panel.bars[ProgressBar::Chip2].maximum, 2048);
  EXPECT_EQ(panel.bars[ProgressBar::Chip2].position, 2048);
  // Two frames at 20 µs each, plus the 300 ms settle wait, and nothing written to the log.
  EXPECT_EQ(clock.NowMicroseconds() - before, 2 * 20u + 300'000u);
  EXPECT_TRUE(ctx->log.Lines().empty());
}

TEST_F(ChipCommandsTest, SocketPollInsideALoopLeavesTheBlockFrameIntact) {
  // 4096 bytes make four block frames; the literal type byte 2 below is the 24-series byte.
  SelectChip(ChipTypeId::Eeprom24, 4096, 8);
  // The 2-second timer fires while the second block is under way.
  panel.on_pump = [&] {
    // The poll is requested only once: after the second block frame, and before any status frame
    // has been sent.
    if (FramesOf(kOpDataWrite).size() == 2 && FramesOf(kOpSocketStatus).empty()) {
      ctx->CurrentPrj.SocketPollDue = 1;
    }
  };
  ASSERT_EQ(FillEraseChip(ctx->Job(), kChannelCh1), OperationResult::Ok);

  std::vector<std::uint8_t> opcodes;
  for (const Bytes& write : device().wire().Writes()) opcodes.push_back(write[1]);
  // Two block frames, the single poll frame, then the last two blocks. The poll is put between
  // frames and does not split a block frame.
  EXPECT_EQ(opcodes, (std::vector<std::uint8_t>{0x35, 0x35, 0x38, 0x35, 0x35}));
  const std::vector<Bytes> frames = FramesOf(kOpDataWrite);
  for (std::uint32_t i = 0; i < frames.size(); ++i) {
    Bytes payload = SetupPayload(0, 2, i * 1024, 4096, 1024);
    payload.resize(12 + 1024, 0xFF);
    EXPECT_EQ(frames[i], Frame(kOpDataWrite, payload)) << "block " << i;
  }
  EXPECT_EQ(ctx->CurrentPrj.SocketPollDue, 0);
  EXPECT_EQ(ctx->CurrentPrj.ChipInserted1, 1) << "the poll found the chip in CH1";
}

// --- stop -----------------------------------------------------------------------

struct StopCase {
  // run performs one loop command on the context; opcode is the frame it counts; all_blocks is the
  // frame count of a run left to finish.
  const char* name;
  std::function<OperationResult(AppContext&)> run;
  std::uint8_t opcode;
  std::size_t all_blocks;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopButton : public ChipCommandsTest, public ::testing::WithParamInterface<StopCase> {
 protected:
  void SetUp() override {
    // Eight 1024-byte blocks with a 1024-byte page and an 8 KiB buffer give eight frames for each
    // of the three loops.
    StartWithCh1(NandChip(8, 1024));
    SelectChip(ChipTypeId::NandFlash, 8 * 1024, 1024, 1024);
    LoadBuffer(Pattern(8 * 1024), 8 * 1024);
  }
};

TEST_P(StopButton, EndsTheLoopBeforeTheNextBlockAndIsCleared) {
  const StopCase& c = GetParam();
  panel.on_pump = [&] {
    // Stop is pressed while the third frame's wait is pumping events, so the fourth frame must not
    // be sent.
    if (FramesOf(c.opcode).size() == 3) ctx->CurrentPrj.StopRequest = 1;
  };
  EXPECT_EQ(c.run(*ctx), OperationResult::Stopped);
  EXPECT_EQ(FramesOf(c.opcode).size(), 3u);
  // The loop clears the request, or the next run would stop at once.
  EXPECT_EQ(ctx->CurrentPrj.StopRequest, 0);

  panel.on_pump = nullptr;
  device().wire().Clear();
  EXPECT_EQ(c.run(*ctx), OperationResult::Ok) << "the next run is not stopped";
  EXPECT_EQ(FramesOf(c.opcode).size(), c.all_blocks);

  // A stop pressed while nothing ran ends the next loop at its first block.
  device().wire().Clear();
  // A flag set before the run is honoured at the first block, so no frame at all goes out.
  ctx->CurrentPrj.StopRequest = 1;
  EXPECT_EQ(c.run(*ctx), OperationResult::Stopped);
  EXPECT_TRUE(FramesOf(c.opcode).empty());
  EXPECT_EQ(ctx->CurrentPrj.StopRequest, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, StopButton,
    ::testing::Values(
        StopCase{"WriteChipData", [](AppContext& c) { return WriteChipData(c.Job(), 0); },
                 kOpDataWrite, 8},
        StopCase{"FillEraseChip", [](AppContext& c) { return FillEraseChip(c.Job(), 0); },
                 kOpDataWrite, 8},
        StopCase{"EraseNandBlocks", [](AppContext& c) { return EraseNandBlocks(c.Job(), 0); },
                 kOpNandBlockErase, 8}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// --- single commands -----------------------------------------------------------

TEST_F(ChipCommandsTest, StatusIndicationFrame) {
  // The expected bytes are start 02, opcode, two header bytes, payload length 00 02, the value 1
  // big-endian, then the two check bytes.
  EXPECT_EQ(SendStatusIndication(ctx->link, 1), CommandStatus::Ok);
  EXPECT_EQ(device().wire().Writes().at(0),
            (Bytes{0x02, 0x20, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01, 0x02, 0x67}));
  EXPECT_EQ(device().status_indications(), (std::vector<std::uint16_t>{1}));
  // A programmer that never answers leads to NoReply; the value sent is irrelevant.
  device().faults().silent_opcodes = {kOpStatusIndication};
  EXPECT_EQ(SendStatusIndication(ctx->link, 200), CommandStatus::NoReply);
}

TEST_F(ChipCommandsTest, ChipIdReplyMustCarrySixBytes) {
  ChipIdReply reply;
  ASSERT_EQ(ReadChipId(ctx->link, reply), CommandStatus::Ok);
  // The default simulated chip in CH1 answers EF4017.
  EXPECT_EQ(reply.id, 0xEF4017u);
  // The ID request has a zero-length payload: header bytes, then check bytes.
  EXPECT_EQ(device().wire().Writes().at(0),
            (Bytes{0x02, 0x31, 0x00, 0x01, 0x00, 0x00, 0x04, 0x08}));

  // Sentinel values, so that any write into the reply by a failed read would show in the check at
  // the end.
  ChipIdReply untouched{0x11111111, {0x22, 0x33}};
  // Replies cut to 4 bytes or padded to 8 are both refused: only exactly six payload bytes are
  // accepted.
  device().faults().reply_lengths = {{kOpReadChipId, 4}};
  EXPECT_EQ(ReadChipId(ctx->link, untouched), CommandStatus::BadLength);
  device().faults().reply_lengths = {{kOpReadChipId, 8}};
  EXPECT_EQ(ReadChipId(ctx->link, untouched), CommandStatus::BadLength);
  device().faults().reply_lengths.clear();
  device().faults().silent_opcodes = {kOpReadChipId};
  EXPECT_EQ(ReadChipId(ctx->link, untouched), CommandStatus::NoReply);
  EXPECT_EQ(untouched.id, 0x11111111u);
}

TEST_F(ChipCommandsTest, ChipIdReplyOfOnlyAStartByteIsNotReadFromStaleBytes) {
  testing::ScriptedLink scripted(clock);
  AppContext scripted_ctx(clock, panel, scripted);
  ASSERT_TRUE(scripted_ctx.link.UsbOpenDevice(kProgrammerVendorId, kProgrammerProductId));
  scripted_ctx.link.MarkLinked();
  // A complete ID reply first, then a reply that stops after its header.
  scripted.replies = {testing::ReplyFrame(kOpReadChipId, {0xEF, 0x40, 0x17, 0x00, 0, 0}),
                      Bytes{0x02, 0x31, 0x00, 0x01, 0x00, 0x06}};
  ChipIdReply reply;
  ASSERT_EQ(ReadChipId(scripted_ctx.link, reply), CommandStatus::Ok);
  EXPECT_EQ(ReadChipId(scripted_ctx.link, reply), CommandStatus::BadLength);
}

TEST_F(ChipCommandsTest, ChipEraseCommandResults) {
  // Start and go are acknowledged with a byte that is not "finished".
  EXPECT_EQ(ChipEraseCommand(ctx->link, 0, ChipTypeId::Flash25, kEraseStart), EraseReply::Erasing);
  // The erase frame's payload is the channel, the type byte and the step code.
  EXPECT_EQ(device().wire().Writes().back(), Frame(kOpChipErase, {0x00, 0x01, 0xFF}));
  EXPECT_EQ(ChipEraseCommand(ctx->link, 0, ChipTypeId::Flash25, kEraseGo), EraseReply::Erasing);
  EXPECT_EQ(ChipEraseCommand(ctx->link, 0, ChipTypeId::Flash25, kErasePoll), EraseReply::Erasing);
  EXPECT_EQ(ChipEraseCommand(ctx->link, 0, ChipTypeId::Flash25, kErasePoll), EraseReply::Erasing);
  // The simulator reports Finished on the third poll after start and go.
  EXPECT_EQ(ChipEraseCommand(ctx->link, 0, ChipTypeId::Flash25, kErasePoll), EraseReply::Finished);

  // A two-byte reply is refused; the erase answer is one byte.
  device().faults().reply_lengths = {{kOpChipErase, 2}};
  EXPECT_EQ(ChipEraseCommand(ctx->link, 0, ChipTypeId::Flash25, kErasePoll), EraseReply::BadLength);
  device().faults().reply_lengths.clear();
  device().faults().wrong_start_opcodes = {kOpChipErase};
  EXPECT_EQ(ChipEraseCommand(ctx->link, 0, ChipTypeId::Flash25, kErasePoll), EraseReply::NoReply);
  // Five good frames, one with a bad length and one with a wrong start byte make seven frames, so
  // each failure was sent only once.
  EXPECT_EQ(FramesOf(kOpChipErase).size(), 7u) << "no retries";
}

TEST_F(ChipCommandsTest, SocketStatusResults) {
  // 0xAA is a sentinel that neither socket state uses, so an untouched reply can be told apart.
  SocketReply sockets{0xAA, 0xAA};
  ASSERT_EQ(QuerySocketStatus(ctx->link, ChipTypeId::Flash25, sockets), CommandStatus::Ok);
  EXPECT_EQ(device().wire().Writes().back(), Frame(kOpSocketStatus, {kFlash25}));
  EXPECT_EQ(sockets.ch1, kSocketChipPresent);
  EXPECT_EQ(sockets.ch2, kSocketEmpty);

  sockets = {0xAA, 0xAA};
  device().faults().reply_lengths = {{kOpSocketStatus, 1}};
  EXPECT_EQ(QuerySocketStatus(ctx->link, ChipTypeId::Flash25, sockets), CommandStatus::BadLength);
  device().faults().reply_lengths.clear();
  device().faults().silent_opcodes = {kOpSocketStatus};
  EXPECT_EQ(QuerySocketStatus(ctx->link, ChipTypeId::Flash25, sockets), CommandStatus::NoReply);
  // Both failed queries leave the caller's socket states as they were.
  EXPECT_EQ(sockets.ch1, 0xAA);
  EXPECT_EQ(sockets.ch2, 0xAA);
}

// Every command that reads its reply's payload checks first that the reply
// carries it: a reply cut or padded to 0, 1 or 2 payload bytes is refused
// unless that is the command's own length, and is not asked again.
struct ReplyLengthCase {
  // opcode is the command under test; length is the payload length the simulator forces on its
  // reply; outcome is the expected result's name.
  std::uint8_t opcode;
  std::size_t length;
  const char* outcome;
};
// Prints the opcode in hex and the length in decimal, for example "31 with 6 bytes".
void PrintTo(const ReplyLengthCase& c, std::ostream* os) {
  *os << std::hex << int{c.opcode} << " with " << std::dec << c.length << " bytes";
}

// Maps a result to the text used in the table, so that commands with different result enums fit
// one parameter list.
const char* OutcomeName(CommandStatus status) {
  switch (status) {
    case CommandStatus::Ok:
      return "Ok";
    case CommandStatus::NoReply:
      return "NoReply";
    case CommandStatus::BadLength:
      return "BadLength";
    case CommandStatus::LinkClosed:
      return "LinkClosed";
    case CommandStatus::Busy:
      return "Busy";
  }
  return "?";
}

const char* OutcomeName(EraseReply reply) {
  switch (reply) {
    case EraseReply::Finished:
      return "Finished";
    case EraseReply::Erasing:
      return "Erasing";
    case EraseReply::BadLength:
      return "BadLength";
    case EraseReply::NoReply:
      return "NoReply";
  }
  return "?";
}

// Runs the command of the given opcode once with fixed arguments, returning its result's name.
// reply_byte receives the one-byte answers of the clock and DMA commands.
const char* RunCommand(AppContext& c, std::uint8_t opcode) {
  std::uint8_t reply_byte = 0;
  switch (opcode) {
    case kOpReadChipId: {
      ChipIdReply reply;
      return OutcomeName(ReadChipId(c.link, reply));
    }
    case kOpChipErase:
      return OutcomeName(ChipEraseCommand(c.link, 0, ChipTypeId::Flash25, kErasePoll));
    case kOpSocketStatus: {
      SocketReply reply;
      return OutcomeName(QuerySocketStatus(c.link, ChipTypeId::Flash25, reply));
    }
    case kOpSetSpiClock:
      return OutcomeName(SetSpiClock(c.link, 1, reply_byte));
    case kOpBadBlockScan:
      return OutcomeName(ScanNandBadBlocks(c.link, 0, c.BadBlocks[0]));
    case kOpSetSpiDma:
      return OutcomeName(SetSpiDma(c.link, 1, reply_byte));
    default:
      return "not in the table";
  }
}

class ReplyLength : public ChipCommandsTest,
                    public ::testing::WithParamInterface<ReplyLengthCase> {};

TEST_P(ReplyLength, IsCheckedBeforeThePayloadIsRead) {
  device().faults().reply_lengths = {{GetParam().opcode, GetParam().length}};
  // Besides the outcome, exactly one frame must be sent, so a wrong length is not retried.
  EXPECT_STREQ(RunCommand(*ctx, GetParam().opcode), GetParam().outcome);
  EXPECT_EQ(FramesOf(GetParam().opcode).size(), 1u);
}

// The accepted lengths are six for the chip ID, one for the erase step, two for the socket states,
// one each for the clock and DMA, and four for the scan (its two counts with an empty bitmap).
INSTANTIATE_TEST_SUITE_P(
    Commands, ReplyLength,
    ::testing::Values(ReplyLengthCase{kOpReadChipId, 0, "BadLength"},
                      ReplyLengthCase{kOpReadChipId, 1, "BadLength"},
                      ReplyLengthCase{kOpReadChipId, 2, "BadLength"},
                      ReplyLengthCase{kOpReadChipId, 6, "Ok"},
                      ReplyLengthCase{kOpChipErase, 0, "BadLength"},
                      ReplyLengthCase{kOpChipErase, 1, "Finished"},
                      ReplyLengthCase{kOpChipErase, 2, "BadLength"},
                      ReplyLengthCase{kOpSocketStatus, 0, "BadLength"},
                      ReplyLengthCase{kOpSocketStatus, 1, "BadLength"},
                      ReplyLengthCase{kOpSocketStatus, 2, "Ok"},
                      ReplyLengthCase{kOpSetSpiClock, 0, "BadLength"},
                      ReplyLengthCase{kOpSetSpiClock, 1, "Ok"},
                      ReplyLengthCase{kOpSetSpiClock, 2, "BadLength"},
                      ReplyLengthCase{kOpBadBlockScan, 0, "BadLength"},
                      ReplyLengthCase{kOpBadBlockScan, 1, "BadLength"},
                      ReplyLengthCase{kOpBadBlockScan, 2, "BadLength"},
                      ReplyLengthCase{kOpBadBlockScan, 4, "Ok"},
                      ReplyLengthCase{kOpSetSpiDma, 0, "BadLength"},
                      ReplyLengthCase{kOpSetSpiDma, 1, "Ok"},
                      ReplyLengthCase{kOpSetSpiDma, 2, "BadLength"}),
    [](const ::testing::TestParamInfo<ReplyLengthCase>& info) {
      // For example, the chip-ID opcode 31 with six bytes gives "Opcode31_6Bytes".
      char name[32];
      std::snprintf(name, sizeof name, "Opcode%02X_%zuBytes", info.param.opcode, info.param.length);
      return std::string(name);
    });

// A reply that did not come in time arrives with the next read; the link
// throws it away, so the next command gets its own answer, not the late one.
TEST_F(ChipCommandsTest, ALateReplyIsNotTakenAsTheNextCommandsAnswer) {
  // The socket answer comes too late for its own command and arrives in the next read instead.
  device().faults().late_reply_opcodes = {kOpSocketStatus};
  SocketReply sockets;
  EXPECT_EQ(QuerySocketStatus(ctx->link, ChipTypeId::Flash25, sockets), CommandStatus::NoReply);
  device().faults().late_reply_opcodes.clear();
  ChipIdReply id;
  // The ID command must receive the six-byte ID, not the stale two-byte socket answer that came in
  // the same read.
  ASSERT_EQ(ReadChipId(ctx->link, id), CommandStatus::Ok) << "not the two-byte socket answer";
  EXPECT_EQ(id.id, 0xEF4017u);
  std::uint8_t clock_code = 0;
  // Two further command types in a row show that the link is back in step after the late answer.
  ASSERT_EQ(SetSpiClock(ctx->link, kSpiClockQuery, clock_code), CommandStatus::Ok);
  EXPECT_EQ(QuerySocketStatus(ctx->link, ChipTypeId::Flash25, sockets), CommandStatus::Ok);
  EXPECT_EQ(sockets.ch1, kSocketChipPresent);
}

// name labels the case; opcode is the frame to count; run issues the command once.
struct UpToEightCase {
  const char* name;
  std::uint8_t opcode;
  std::function<CommandStatus(AppContext&)> run;
};
void PrintTo(const UpToEightCase& c, std::ostream* os) { *os << c.name; }

class UpToEight : public ChipCommandsTest, public ::testing::WithParamInterface<UpToEightCase> {};

TEST_P(UpToEight, SilentProgrammerGetsEightFramesAndClosedLinkNone) {
  device().faults().silent_opcodes = {GetParam().opcode};
  EXPECT_EQ(GetParam().run(*ctx), CommandStatus::NoReply);
  // Eight frames, and only those eight on the wire: each unanswered attempt is sent again, up to
  // eight times.
  EXPECT_EQ(FramesOf(GetParam().opcode).size(), 8u);
  EXPECT_EQ(device().wire().Writes().size(), 8u);

  device().wire().Clear();
  ctx->link.MarkUnlinked();
  EXPECT_EQ(GetParam().run(*ctx), CommandStatus::LinkClosed);
  // A link marked unlinked sends nothing at all, neither writes nor reads.
  EXPECT_TRUE(device().wire().transfers().empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, UpToEight,
                         ::testing::Values(UpToEightCase{"SetSpiClock", kOpSetSpiClock,
                                                         [](AppContext& c) {
                                                           std::uint8_t reply = 0;
                                                           return SetSpiClock(c.link, 1, reply);
                                                         }},
                                           UpToEightCase{"SetSpiDma", kOpSetSpiDma,
                                                         [](AppContext& c) {
                                                           std::uint8_t reply = 0;
                                                           return SetSpiDma(c.link, 1, reply);
                                                         }},
                                           UpToEightCase{"ScanNandBadBlocks", kOpBadBlockScan,
                                                         [](AppContext& c) {
                                                           return ScanNandBadBlocks(c.link, 0,
                                                                                    c.BadBlocks[0]);
                                                         }}),
                         [](const ::testing::TestParamInfo<UpToEightCase>& info) {
                           return info.param.name;
                         });

// --- bad-block scan ------------------------------------------------------------

class BadBlockScan : public ::testing::Test {
 protected:
  // These tests feed hand-made replies through a scripted link. Every flag starts at 7 so that any
  // flag the scan leaves unwritten stands out.
  void SetUp() override {
    ASSERT_TRUE(ctx.link.UsbOpenDevice(kProgrammerVendorId, kProgrammerProductId));
    ctx.link.MarkLinked();
    ctx.BadBlocks[0].Flags.fill(7);  // "previous values"
  }
  VirtualClock clock;
  RecordingPanel panel;
  // The link is declared before the context, which refers to it, so it is built first and
  // destroyed last.
  testing::ScriptedLink usb{clock};
  AppContext ctx{clock, panel, usb};
};

TEST_F(BadBlockScan, TenBlocksWriteTwoWholeBytesOfFlagsAndResetTheRest) {
  // The payload holds 10 blocks and 2 bad, then two bitmap bytes. Bits are read from the top: 0x40
  // in byte 0 is block 1, and 0x01 in byte 1 is block 15. GoodCount is 10 − 2 = 8.
  usb.replies = {testing::ReplyFrame(kOpBadBlockScan, {0x00, 0x0A, 0x00, 0x02, 0x40, 0x01})};
  ASSERT_EQ(ScanNandBadBlocks(ctx.link, 1, ctx.BadBlocks[0]), CommandStatus::Ok);
  // Channel 1 is the frame's only payload byte.
  EXPECT_EQ(usb.writes.at(0), Frame(kOpBadBlockScan, {0x01}));
  EXPECT_EQ(ctx.BadBlocks[0].BlockCount, 10);
  EXPECT_EQ(ctx.BadBlocks[0].GoodCount, 8);
  // All 16 flags of the two bytes are written, including blocks 10 to 15 beyond the count of 10.
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(ctx.BadBlocks[0].Flags[i], (i == 1 || i == 15) ? 1 : 0) << "flag " << i;
  }
  EXPECT_EQ(ctx.BadBlocks[0].Flags[16], 0) << "no flag of an earlier chip survives";
}

TEST_F(BadBlockScan, ALongBitmapIsReadToItsEnd) {
  // 8192 blocks with 8192 bad, and a 1024-byte bitmap of all ones.
  Bytes payload(4 + 1024, 0xFF);
  PutBigEndian16(&payload[0], 8192);
  PutBigEndian16(&payload[2], 8192);
  const Bytes frame = testing::ReplyFrame(kOpBadBlockScan, payload);
  // The first 512 bytes answer the transaction; the rest follows in the pipe.
  usb.replies = {Bytes(frame.begin(), frame.begin() + 512), Bytes(frame.begin() + 512, frame.end())};
  ASSERT_EQ(ScanNandBadBlocks(ctx.link, 0, ctx.BadBlocks[0]), CommandStatus::Ok);
  EXPECT_EQ(ctx.BadBlocks[0].BlockCount, 8192);
  EXPECT_EQ(ctx.BadBlocks[0].GoodCount, 0);
  EXPECT_EQ(ctx.BadBlocks[0].Flags[4015], 1);
  EXPECT_EQ(ctx.BadBlocks[0].Flags[4016], 1) << "beyond the first read";
  EXPECT_EQ(ctx.BadBlocks[0].Flags[8191], 1);
}

// Two payload bytes hold no bad count, so the whole table, flags included, must stay as it was.
TEST_F(BadBlockScan, AReplyTooShortForTheCountsLeavesTheTable) {
  ctx.BadBlocks[0].BlockCount = 5;
  ctx.BadBlocks[0].GoodCount = 4;
  usb.replies = {testing::ReplyFrame(kOpBadBlockScan, {0x00, 0x0A})};
  EXPECT_EQ(ScanNandBadBlocks(ctx.link, 0, ctx.BadBlocks[0]), CommandStatus::BadLength);
  EXPECT_EQ(ctx.BadBlocks[0].BlockCount, 5);
  EXPECT_EQ(ctx.BadBlocks[0].GoodCount, 4);
  EXPECT_EQ(ctx.BadBlocks[0].Flags[0], 7);
}

// 4096 blocks need a 512-byte bitmap: the reply frame is 524 bytes, more
// than one transaction's read, and is taken whole, CRC included.
TEST_F(ChipCommandsTest, ScanOfA4096BlockNandTakesTheWholeReplyFrame) {
  // 4096 blocks of 128 KiB each, with blocks 0, 9 and 4095 bad, makes 4093 good.
  StartWithCh1(NandChip(4096, 0x20000, {0, 9, 4095}));
  ASSERT_EQ(ScanNandBadBlocks(ctx->link, 0, ctx->BadBlocks[0]), CommandStatus::Ok);
  EXPECT_EQ(ctx->BadBlocks[0].BlockCount, 4096);
  EXPECT_EQ(ctx->BadBlocks[0].GoodCount, 4093);
  for (std::uint32_t i = 0; i < kBadBlockFlagCount; ++i) {
    EXPECT_EQ(ctx->BadBlocks[0].Flags[i], (i == 0 || i == 9 || i == 4095) ? 1 : 0) << "flag " << i;
  }
  Bytes payload(4 + 512, 0x00);
  // 0x10 in the high byte gives a count of 0x1000, which is 4096.
  payload[0] = 0x10;  // 4096 blocks
  payload[3] = 0x03;  // 3 bad
  payload[4] = 0x80;  // block 0
  // Payload byte 5 is bitmap byte 1; block 9 is its second bit from the top, 0x40.
  payload[5] = 0x40;  // block 9
  // Block 4095 is the lowest bit of bitmap byte 511, which is payload byte 4 + 511.
  payload[515] = 0x01;  // block 4095
  Bytes read;
  // All reads joined together must equal the 524-byte frame exactly, so nothing is left behind and
  // nothing past the check bytes is read.
  for (const Bytes& in : device().wire().Reads()) read.insert(read.end(), in.begin(), in.end());
  EXPECT_EQ(read, Frame(kOpBadBlockScan, payload)) << "every byte of the frame read, no more";
}

TEST_F(ChipCommandsTest, ScanOfTheSimulatedNandFindsItsBadBlocks) {
  // A second size, where the bitmap fits one read, with bad blocks spread over it.
  StartWithCh1(NandChip(1024, 0x20000, {3, 17, 1000}));
  ASSERT_EQ(ScanNandBadBlocks(ctx->link, 0, ctx->BadBlocks[0]), CommandStatus::Ok);
  EXPECT_EQ(ctx->BadBlocks[0].BlockCount, 1024);
  EXPECT_EQ(ctx->BadBlocks[0].GoodCount, 1021);
  std::vector<std::uint32_t> bad;
  for (std::uint32_t i = 0; i < kBadBlockFlagCount; ++i) {
    if (ctx->BadBlocks[0].Flags[i]) bad.push_back(i);
  }
  EXPECT_EQ(bad, (std::vector<std::uint32_t>{3, 17, 1000}));
}

// --- socket poll ---------------------------------------------------------------

TEST_F(ChipCommandsTest, PollNotesANewChipOnce) {
  Prj_Info_Struct& chip = ctx->CurrentPrj;

  // CH1 holds the default chip and CH2 is empty, so only CH1 is marked newly inserted.
  PollSockets(ctx->link, chip);
  EXPECT_EQ(chip.SocketState1, kSocketChipPresent);
  EXPECT_EQ(chip.ChipInserted1, 1);
  EXPECT_EQ(chip.SocketState2, kSocketEmpty);
  EXPECT_EQ(chip.ChipInserted2, 0);

  chip.ChipInserted1 = 0;  // mass production used the chip
  PollSockets(ctx->link, chip);
  // ChipInserted is set only when a socket changes from empty to present, so a chip that stays is
  // not reported twice.
  EXPECT_EQ(chip.ChipInserted1, 0) << "the same chip is not new on the next poll";
  EXPECT_EQ(FramesOf(kOpSocketStatus).size(), 2u);

  // Removal makes the state empty and clears the inserted flag, even though the test set it by
  // hand.
  device().socket(0).Remove();
  chip.ChipInserted1 = 1;
  PollSockets(ctx->link, chip);
  EXPECT_EQ(chip.SocketState1, kSocketEmpty);
  EXPECT_EQ(chip.ChipInserted1, 0);

  // The default chip of socket 0 is put back; the change from empty to present marks it new.
  device().socket(0).Insert(*sim::DefaultSimulatorConfig().sockets[0]);
  PollSockets(ctx->link, chip);
  EXPECT_EQ(chip.ChipInserted1, 1) << "a chip put back in is new again";

  device().faults().silent_opcodes = {kOpSocketStatus};
  PollSockets(ctx->link, chip);
  // A poll that gets no answer counts as both sockets empty, which also clears the inserted flag.
  EXPECT_EQ(chip.SocketState1, kSocketEmpty) << "an unanswered poll counts as empty sockets";
  EXPECT_EQ(chip.ChipInserted1, 0);

  // A poll from an event handled while a transfer waits is refused and
  // must not be taken for "no chip".
  device().faults().silent_opcodes.clear();
  // An answered poll first brings CH1 back to present, so the nested poll below has a present
  // state to keep.
  PollSockets(ctx->link, chip);
  ASSERT_EQ(chip.ChipInserted1, 1);
  // The poll runs from inside the link's own wait. It must be refused, and both the state and the
  // inserted flag must be left as the last real poll set them.
  panel.on_pump = [&] { PollSockets(ctx->link, chip); };
  ctx->link.WaitTicks(1);
  panel.on_pump = nullptr;
  EXPECT_EQ(chip.SocketState1, kSocketChipPresent);
  EXPECT_EQ(chip.ChipInserted1, 1);
}

// --- bulk streams ----------------------------------------------------------------

struct BulkCase {
  // chunk is the size of each piece the simulator delivers, with 0 meaning the whole block at
  // once. shortfall is the number of bytes it withholds. reads and arrived are the reads performed
  // and the bytes delivered.
  const char* name;
  std::size_t chunk;
  std::size_t shortfall;
  std::size_t length;
  bool complete;
  std::size_t reads;
  std::size_t arrived;
};
void PrintTo(const BulkCase& c, std::ostream* os) { *os << c.name; }

class BulkRead : public ChipCommandsTest, public ::testing::WithParamInterface<BulkCase> {};

TEST_P(BulkRead, ReadsOnWhilePiecesComeAndStopsAfterFourEmptyReads) {
  const BulkCase& c = GetParam();
  const Bytes contents = Pattern(8192, 5);
  device().socket(0).memory().Program(0, contents);
  device().faults().bulk_read_chunk = c.chunk;
  device().faults().bulk_read_shortfall = c.shortfall;

  // The stream starts at 0x100 of an 8 MiB total; only the first block is read.
  ASSERT_EQ(StartBulkRead(ctx->link, 0, ChipTypeId::Flash25, 0x100, 0x800000,
                          static_cast<std::uint16_t>(c.length)),
            LinkStatus::Ok);
  EXPECT_EQ(device().wire().Writes().at(0),
            Frame(kOpBulkRead, SetupPayload(0, kFlash25, 0x100, 0x800000,
                                            static_cast<std::uint16_t>(c.length))));
  Bytes block(c.length);
  // The block is read piece by piece until it is full. After 4000 of 4096 bytes and four empty
  // reads (five reads in all), it gives up and returns false.
  EXPECT_EQ(ReadBulkBlock(ctx->link, block), c.complete);
  EXPECT_EQ(device().wire().Reads().size(), c.reads);
  // Whatever arrived must be the chip bytes from 0x100 on, in order.
  EXPECT_EQ(Bytes(block.begin(), block.begin() + c.arrived),
            Bytes(contents.begin() + 0x100, contents.begin() + 0x100 + c.arrived));
}

// Pieces of 1000 bytes need five reads: four of 1000 and one of 96. Pieces of 64 bytes need 4096 /
// 64 = 64 reads.
INSTANTIATE_TEST_SUITE_P(
    Faults, BulkRead,
    ::testing::Values(BulkCase{"WholeBlockInOneRead", 0, 0, 4096, true, 1, 4096},
                      BulkCase{"FourPiecesMakeTheBlock", 1024, 0, 4096, true, 4, 4096},
                      BulkCase{"FivePiecesMakeTheBlockToo", 1000, 0, 4096, true, 5, 4096},
                      BulkCase{"PacketSizedPiecesMakeTheBlock", 64, 0, 4096, true, 64, 4096},
                      BulkCase{"StreamEndingEarly", 0, 96, 4096, false, 5, 4000}),
    [](const ::testing::TestParamInfo<BulkCase>& info) { return info.param.name; });

// Whatever came before a bulk read (a late answer, the rest of a long
// reply) is never taken as chip data: the block is the chip's bytes.
struct StaleBytesCase {
  // before runs one step against the context and programmer that can leave extra bytes waiting on
  // the link.
  const char* name;
  std::function<void(AppContext&, sim::SimulatedProgrammer&)> before;
};
void PrintTo(const StaleBytesCase& c, std::ostream* os) { *os << c.name; }

class StaleBytes : public ChipCommandsTest, public ::testing::WithParamInterface<StaleBytesCase> {};

TEST_P(StaleBytes, AreNeverReadAsChipData) {
  // A 4096-block NAND makes the bad-block scan reply longer than one read; 0x3000 pattern bytes
  // cover both blocks read.
  StartWithCh1(NandChip(4096, 0x20000, {7}));
  const Bytes contents = Pattern(0x3000, 11);
  device().socket(0).memory().Program(0, contents);
  GetParam().before(*ctx, device());

  for (std::uint32_t address : {0x0u, 0x1000u}) {
    SCOPED_TRACE(address);
    // Two 4 KiB blocks at 0 and 0x1000 of an 8 KiB stream. Each must match the chip exactly, so no
    // leftover byte is read into either block.
    ASSERT_EQ(StartBulkRead(ctx->link, 0, ChipTypeId::NandFlash, address, 0x2000, 0x1000),
              LinkStatus::Ok);
    Bytes block(0x1000);
    EXPECT_TRUE(ReadBulkBlock(ctx->link, block));
    EXPECT_EQ(block, Bytes(contents.begin() + address, contents.begin() + address + 0x1000));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Link, StaleBytes,
    ::testing::Values(
        StaleBytesCase{"LateStatusIndicationReply",
                       [](AppContext& c, sim::SimulatedProgrammer& d) {
                         d.faults().late_reply_opcodes = {kOpStatusIndication};
                         EXPECT_EQ(SendStatusIndication(c.link, kStatusStart),
                                   CommandStatus::NoReply);
                       }},
        StaleBytesCase{"ReplyOutOnlyAfterTheDrain",
                       [](AppContext& c, sim::SimulatedProgrammer& d) {
                         // A 2.5 s delay means the answer appears only after the command has given
                         // up on it.
                         d.faults().reply_delay_ms = 2500;
                         EXPECT_EQ(SendStatusIndication(c.link, kStatusStart),
                                   CommandStatus::NoReply);
                       }},
        StaleBytesCase{"BadBlockBitmapLongerThanOneRead",
                       [](AppContext& c, sim::SimulatedProgrammer&) {
                         // The scan reply of a 4096-block chip is 524 bytes and spans more than
                         // one read.
                         EXPECT_EQ(ScanNandBadBlocks(c.link, 0, c.BadBlocks[0]), CommandStatus::Ok);
                       }}),
    [](const ::testing::TestParamInfo<StaleBytesCase>& info) { return info.param.name; });

TEST_F(ChipCommandsTest, BulkWriteSetUpThenRawBlocksReachTheChip) {
  const std::uint64_t before = clock.NowMicroseconds();
  ASSERT_EQ(StartBulkWrite(ctx->link, 0, ChipTypeId::Flash25, 0x1000, 1500, 1024), LinkStatus::Ok);
  // Setting up a bulk write waits 100 ms on the virtual clock and reads no acknowledgement.
  EXPECT_EQ(clock.NowMicroseconds() - before, 100'000u);
  EXPECT_EQ(device().wire().Writes().at(0),
            Frame(kOpDataWrite, SetupPayload(0, kFlash25, 0x1000, 1500, 1024)));
  EXPECT_TRUE(device().wire().Reads().empty()) << "nothing is read back";

  Bytes data = Pattern(2048, 9);
  // The total is 1500, but blocks are 1024 bytes. The second raw block is padded with 0xFF past
  // byte 1500, and only 1500 bytes are checked on the chip.
  std::fill(data.begin() + 1500, data.end(), 0xFF);
  ASSERT_EQ(ctx->link.WriteRaw(std::span(data).first(1024)), 1024u);
  ASSERT_EQ(ctx->link.WriteRaw(std::span(data).subspan(1024)), 1024u);
  EXPECT_EQ(ChipBytes(0, 0x1000, 1500), Bytes(data.begin(), data.begin() + 1500));
}

}  // namespace
}  // namespace tessary
