// Command frames, the reply check, the waits and the retry conventions.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "device/frame_crc.h"
#include "operations/chip_commands.h"
#include "support/recording_panel.h"
#include "support/scripted_link.h"

namespace tessary {
namespace {

using testing::Bytes;
using testing::RecordingPanel;
using testing::ScriptedLink;

// Turns text such as "02 31 00" into the bytes 0x02, 0x31, 0x00. It reads two hex digits every
// three characters, so pairs must be separated by exactly one character, and an empty string gives
// no bytes.
Bytes Hex(std::string_view text) {
  Bytes bytes;
  // This bound is the same as i < text.size(). For "02 31", which is five characters long, the
  // loop visits positions 0 and 3.
  for (std::size_t i = 0; i + 1 < text.size() + 1; i += 3) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// Members are built in declaration order, so the clock, panel and scripted USB exist before
// AppContext takes them. Each test gets a fresh set.
struct Fixture : ::testing::Test {
  VirtualClock clock;
  RecordingPanel panel;
  ScriptedLink usb{clock};
  AppContext ctx{clock, panel, usb};

  // Opening the device is not enough on its own: ClosedLinkSendsNothing shows the link refuses all
  // traffic until MarkLinked is called.
  void Link() {
    ASSERT_TRUE(ctx.link.UsbOpenDevice(kProgrammerVendorId, kProgrammerProductId));
    ctx.link.MarkLinked();
  }
};

// The string "123456789" is the usual CRC check input, and 0x4B37 is the value the Modbus variant
// gives for it.
TEST(FrameCrc16, MatchesTheModbusCheckValue) {
  const std::string text = "123456789";
  EXPECT_EQ(FrameCrc16({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}), 0x4B37);
}

struct FrameCase {
  const char* name;
  std::uint8_t opcode;
  Bytes payload;
  const char* frame;
};

class FrameExamples : public ::testing::TestWithParam<FrameCase> {};

// Each frame must come out the same two ways: through SendFrame, which writes it to the scripted
// USB, and through BuildFrame into a caller's buffer. The frames read as start byte 02, opcode, 00
// 01, a big-endian payload length, the payload and a two-byte CRC.
TEST_P(FrameExamples, AreReproducedByteForByte) {
  const FrameCase& c = GetParam();
  VirtualClock clock;
  RecordingPanel panel;
  ScriptedLink usb(clock);
  AppContext ctx(clock, panel, usb);
  ASSERT_TRUE(ctx.link.UsbOpenDevice(kProgrammerVendorId, kProgrammerProductId));
  ctx.link.MarkLinked();
  ASSERT_EQ(ctx.link.SendFrame(c.opcode, c.payload), LinkStatus::Ok);
  const Bytes expected = Hex(c.frame);
  ASSERT_EQ(usb.writes.size(), 1u);
  EXPECT_EQ(usb.writes[0], expected);

  // The buffer is sized as payload plus kFrameOverhead and must compare equal to the expected
  // frame. This also pins that overhead at the eight bytes that are not payload.
  Bytes built(c.payload.size() + kFrameOverhead);
  EXPECT_EQ(BuildFrame(c.opcode, c.payload, built), expected.size());
  EXPECT_EQ(built, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, FrameExamples,
    ::testing::Values(FrameCase{"ReadChipId", 0x31, {}, "02 31 00 01 00 00 04 08"},
                      FrameCase{"FirmwareVersion", 0x10, {}, "02 10 00 01 00 00 03 B4"},
                      FrameCase{"StatusIndication1", 0x20, {0x00, 0x01}, "02 20 00 01 00 02 00 01 02 67"},
                      FrameCase{"SpiClock18MHz", 0x3A, {0x01}, "02 3A 00 01 00 01 01 ED C4"},
                      FrameCase{"EnterBootLoader", 0xF0, {}, "02 F0 00 01 00 00 D5 35"},
                      FrameCase{"FinishFirmwareUpdate", 0xF2, {}, "02 F2 00 01 00 00 15 4C"}),
    [](const auto& info) { return std::string(info.param.name); });

// The virtual clock makes the 10 ms pause exact. The 10-byte reply is the eight framing bytes plus
// the two payload bytes "V1", and Payload() yields just those two.
TEST_F(Fixture, TransactSendsTheFrameWaitsTenMillisecondsAndReadsOneReply) {
  Link();
  usb.replies.push_back(testing::TextReply(0x10, "V1"));
  const std::uint64_t before = clock.NowMicroseconds();
  const Reply reply = ctx.link.Transact(0x10, {});
  EXPECT_EQ(clock.NowMicroseconds() - before, 10'000u);
  ASSERT_EQ(usb.writes.size(), 1u);
  EXPECT_EQ(usb.writes[0], Hex("02 10 00 01 00 00 03 B4"));
  EXPECT_EQ(reply.bytes().size(), 10u);
  EXPECT_TRUE(reply.ok());
  EXPECT_EQ(Bytes(reply.Payload().begin(), reply.Payload().end()), (Bytes{'V', '1'}));
}

// A short reply fails only for a wrong start byte or an empty read. A corrupted CRC byte still
// passes, unlike the long replies further down, whose CRC is verified.
TEST_F(Fixture, CheckReplyJudgesOnlyTheStartByteAndTheByteCount) {
  Link();
  Bytes bad_crc = testing::TextReply(0x10, "V1");
  bad_crc.back() ^= 0xFF;
  Bytes wrong_start = testing::TextReply(0x10, "V1");
  wrong_start[0] = 0x03;
  // Each queued entry answers one read, in order, so the three Transact calls below see them one
  // by one.
  usb.replies = {bad_crc, wrong_start, Bytes{}};

  EXPECT_TRUE(ctx.link.Transact(0x10, {}).ok()) << "the reply CRC is not checked";
  EXPECT_EQ(ctx.link.Transact(0x10, {}).status(), LinkStatus::NoReply);
  const Reply none = ctx.link.Transact(0x10, {});
  EXPECT_TRUE(none.bytes().empty());
  EXPECT_EQ(none.status(), LinkStatus::NoReply);
}

// No replies are queued, so every read times out. SetSpiClock resends the same frame eight times
// before giving up with NoReply.
TEST_F(Fixture, UpToEightAgainstASilentDeviceSendsEightFramesAndFails) {
  Link();
  // 0xAA is a marker: a failed command must leave the output byte untouched.
  std::uint8_t reply = 0xAA;
  const std::uint64_t before = clock.NowMicroseconds();
  EXPECT_EQ(SetSpiClock(ctx.link, 1, reply), CommandStatus::NoReply);
  ASSERT_EQ(usb.writes.size(), 8u);
  for (const Bytes& frame : usb.writes) EXPECT_EQ(frame, Hex("02 3A 00 01 00 01 01 ED C4"));
  EXPECT_EQ(reply, 0xAA);
  // Each try: 10 ms pause plus the 2000 ms read timeout.
  EXPECT_EQ(clock.NowMicroseconds() - before, 8u * 2'010'000u);
}

// Two timeouts are followed by a valid answer. The retry loop sends three frames and stops, and
// the single payload byte reaches the caller even for the kSpiClockQuery request.
TEST_F(Fixture, UpToEightStopsAtTheFirstValidReply) {
  Link();
  usb.replies = {Bytes{}, Bytes{}, testing::ReplyFrame(0x3A, {2})};
  std::uint8_t reply = 0;
  EXPECT_EQ(SetSpiClock(ctx.link, kSpiClockQuery, reply), CommandStatus::Ok);
  EXPECT_EQ(usb.writes.size(), 3u);
  EXPECT_EQ(reply, 2);
}

// Every send and raw transfer is refused before it reaches the USB object: nothing is written or
// read, and the raw calls report zero bytes.
TEST_F(Fixture, ClosedLinkSendsNothing) {
  ASSERT_TRUE(ctx.link.UsbOpenDevice(kProgrammerVendorId, kProgrammerProductId));
  // Opened but not accepted by the connection: LinkOpen is still false.
  std::uint8_t reply = 0;
  EXPECT_EQ(SetSpiClock(ctx.link, 1, reply), CommandStatus::LinkClosed);
  EXPECT_EQ(SetSpiDma(ctx.link, 1, reply), CommandStatus::LinkClosed);
  std::array<std::uint8_t, 8> buffer{};
  EXPECT_EQ(ctx.link.SendFrame(0x10, {}), LinkStatus::LinkClosed);
  EXPECT_EQ(ctx.link.WriteRaw(buffer), 0u);
  EXPECT_EQ(ctx.link.ReadRaw(buffer), 0u);
  EXPECT_TRUE(usb.writes.empty());
  EXPECT_EQ(usb.reads, 0);
}

// The ten payload bytes are: the chip type (01 here), the voltage, the two parameter bytes,
// PageSize as two big-endian bytes (256 becomes 01 00) and ChipSize as four (0x800000 becomes 00
// 80 00 00).
TEST_F(Fixture, ChipParametersFrameCarriesTheCurrentChip) {
  Prj_Info_Struct chip;
  chip.ChipType = ChipTypeId::Flash25;
  chip.ChipVolt = 2;
  chip.ChipPara = 0x12;
  chip.ChipPara1 = 0x34;
  chip.PageSize = 256;
  chip.ChipSize = 0x800000;
  EXPECT_EQ(SendChipParameters(ctx.link, chip), CommandStatus::LinkClosed);
  EXPECT_TRUE(usb.writes.empty());
  Link();
  // No reply is queued, yet the call reports Ok, so this command does not judge an answer.
  EXPECT_EQ(SendChipParameters(ctx.link, chip), CommandStatus::Ok) << "the reply is not examined";
  ASSERT_EQ(usb.writes.size(), 1u);
  EXPECT_EQ(usb.writes[0], Hex("02 39 00 01 00 0A 01 02 12 34 01 00 00 80 00 00 7E 27"));
}

// One-byte option replies: exactly one payload byte, nothing else.
TEST_F(Fixture, OptionRepliesMustCarryExactlyOneByte) {
  struct Case {
    std::uint8_t opcode;
    Bytes payload;
    CommandStatus expected;
  };
  const Case cases[] = {
      {0x3A, {}, CommandStatus::BadLength},     {0x3A, {3}, CommandStatus::Ok},
      {0x3A, {3, 0}, CommandStatus::BadLength}, {0x3C, {}, CommandStatus::BadLength},
      {0x3C, {1}, CommandStatus::Ok},           {0x3C, {1, 0}, CommandStatus::BadLength},
  };
  Link();
  for (const Case& c : cases) {
    usb.replies = {testing::ReplyFrame(c.opcode, c.payload)};
    std::uint8_t reply = 0xAA;
    // Opcode 0x3A goes through SetSpiClock with the query value and 0x3C goes through SetSpiDma,
    // so both option commands face the same one-byte rule.
    const CommandStatus status = c.opcode == 0x3A ? SetSpiClock(ctx.link, kSpiClockQuery, reply)
                                                  : SetSpiDma(ctx.link, 1, reply);
    EXPECT_EQ(status, c.expected) << std::hex << int(c.opcode) << " with " << c.payload.size();
    // The output byte changes only on Ok, where it becomes the single payload byte. On BadLength
    // it keeps the 0xAA marker.
    EXPECT_EQ(reply, c.expected == CommandStatus::Ok ? c.payload[0] : 0xAA);
  }
}

// An event handled while a transaction waits must not start its own: it is
// refused, and the waiting transaction still gets its own reply.
TEST_F(Fixture, ATransferFromAnEventDuringAWaitIsRefusedAsBusy) {
  Link();
  usb.replies.push_back(testing::TextReply(0x10, "V1"));
  std::vector<LinkStatus> nested;
  // on_pump runs when the panel pumps events, which happens during Transact's wait. The lambda
  // therefore tries to send a frame of its own in the middle of the transaction.
  panel.on_pump = [&] { nested.push_back(ctx.link.SendFrame(0x38, Bytes{1})); };
  const Reply reply = ctx.link.Transact(0x10, {});
  // The hook is cleared before the checks, so the final SendFrame below runs without it.
  panel.on_pump = nullptr;
  // This guards against a wait that never pumped events, which would make the Busy loop below
  // check nothing.
  ASSERT_FALSE(nested.empty());
  for (LinkStatus status : nested) EXPECT_EQ(status, LinkStatus::Busy);
  EXPECT_TRUE(reply.ok());
  EXPECT_EQ(usb.writes.size(), 1u) << "only the waiting transaction's frame went out";
  // Once the transaction has finished, the same frame goes out normally, so the Busy state lasts
  // only for the wait.
  EXPECT_EQ(ctx.link.SendFrame(0x38, Bytes{1}), LinkStatus::Ok) << "after the wait all is normal";
}

// What an unanswered reply leaves in the IN pipe is thrown away before the
// next frame, whether that frame is a transaction or a bulk set-up, so it is
// never taken for that frame's answer or for stream data.
TEST_F(Fixture, TheInPipeIsDrainedAfterAFailedReplyBeforeAnyNextFrame) {
  Link();
  usb.replies = {Bytes{}, testing::TextReply(0x12, "SN")};
  // The first reply times out. Nothing is flushed yet, because the drain is paid only when the
  // next frame is sent.
  EXPECT_FALSE(ctx.link.Transact(0x10, {}).ok());
  EXPECT_EQ(usb.flushes, 0);
  // This transaction drains the leftover first and then gets its own answer.
  EXPECT_TRUE(ctx.link.Transact(0x12, {}).ok());
  EXPECT_EQ(usb.flushes, 1);
  EXPECT_EQ(ctx.link.SendFrame(0x34, Bytes(12, 0)), LinkStatus::Ok);
  EXPECT_EQ(usb.flushes, 1) << "nothing owed after a good reply";

  // A failed reply followed by a bulk set-up frame (opcode 0x34) owes one drain. The set-up pays
  // it, and the following set-up has nothing left to pay.
  usb.replies = {Bytes{}};
  EXPECT_FALSE(ctx.link.Transact(0x10, {}).ok());
  EXPECT_EQ(ctx.link.SendFrame(0x34, Bytes(12, 0)), LinkStatus::Ok);
  EXPECT_EQ(usb.flushes, 2) << "the bulk set-up drains too";
  EXPECT_EQ(ctx.link.SendFrame(0x34, Bytes(12, 0)), LinkStatus::Ok);
  EXPECT_EQ(usb.flushes, 2) << "once";

  std::array<std::uint8_t, 16> block{};
  usb.replies = {Bytes{}};
  // A raw read that returns nothing also leaves a drain owed. The next frame pays it, here one
  // with opcode 0x35.
  EXPECT_EQ(ctx.link.ReadRaw(block), 0u);
  EXPECT_EQ(ctx.link.SendFrame(0x35, Bytes(20, 0)), LinkStatus::Ok);
  EXPECT_EQ(usb.flushes, 3) << "a raw read that got nothing may still be answered";
}

// A frame written out in full: header bytes, payload, CRC high byte first.
Bytes WholeFrame(std::uint8_t opcode, const Bytes& payload) {
  Bytes frame = {0x02, opcode, 0x00, 0x01, static_cast<std::uint8_t>(payload.size() >> 8),
                 static_cast<std::uint8_t>(payload.size())};
  frame.insert(frame.end(), payload.begin(), payload.end());
  const std::uint16_t crc = FrameCrc16(std::span(frame).subspan(1));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  frame.push_back(static_cast<std::uint8_t>(crc));
  return frame;
}

// A reply longer than one 512-byte read is read on to its declared end and
// must then be one whole frame; if it is not, the link owes a drain.
struct LongReplyCase {
  const char* name;
  std::vector<std::size_t> pieces;  // how the frame comes out of the pipe
  std::size_t damaged_byte;         // frame byte flipped; 0: none
  bool ok;
  // This is the number of reads the scripted USB must see, counting a final read that times out.
  int reads;
};

class LongReplies : public Fixture, public ::testing::WithParamInterface<LongReplyCase> {};

// A 600-byte payload makes the frame longer than one 512-byte read. Each piece is queued as a
// separate read. Afterwards a second transaction shows whether a drain was owed: there is exactly
// one flush when the long reply failed.
TEST_P(LongReplies, AreReadWholeAndChecked) {
  const LongReplyCase& c = GetParam();
  Link();
  Bytes payload(600);
  // i * 7 truncated to a byte gives a varied payload, so a flipped byte always changes the CRC.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  Bytes frame = WholeFrame(0x11, payload);
  ASSERT_EQ(frame.size(), 608u);
  // XOR with 0x40 flips one bit. Byte 300 lies in the payload and byte 607 is the CRC low byte.
  if (c.damaged_byte != 0) frame[c.damaged_byte] ^= 0x40;
  std::size_t at = 0;
  for (std::size_t piece : c.pieces) {
    usb.replies.emplace_back(frame.begin() + at, frame.begin() + at + piece);
    at += piece;
  }

  const Reply reply = ctx.link.Transact(0x11, {});
  EXPECT_EQ(reply.ok(), c.ok);
  EXPECT_EQ(usb.reads, c.reads);
  if (c.ok) {
    EXPECT_EQ(Bytes(reply.bytes().begin(), reply.bytes().end()), frame);
    EXPECT_EQ(Bytes(reply.Payload().begin(), reply.Payload().end()), payload);
  }
  usb.replies = {testing::TextReply(0x13, "Velor")};
  EXPECT_TRUE(ctx.link.Transact(0x13, {}).ok());
  EXPECT_EQ(usb.flushes, c.ok ? 0 : 1);
}

// RestNeverComes reads twice, and the second read times out. CrcMissing reads three times because
// 94 bytes still leave the two CRC bytes owed. The damaged cases stop after two reads, since the
// length is complete and the CRC check rejects them.
INSTANTIATE_TEST_SUITE_P(
    Link, LongReplies,
    ::testing::Values(LongReplyCase{"RestInOneRead", {512, 96}, 0, true, 2},
                      LongReplyCase{"RestInTwoReads", {512, 90, 6}, 0, true, 3},
                      LongReplyCase{"CrcStillInThePipe", {512, 94, 2}, 0, true, 3},
                      LongReplyCase{"RestNeverComes", {512}, 0, false, 2},
                      LongReplyCase{"CrcMissing", {512, 94}, 0, false, 3},
                      LongReplyCase{"DamagedPayload", {512, 96}, 300, false, 2},
                      LongReplyCase{"DamagedCrc", {512, 96}, 607, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The header declares 0x1000 = 4096 payload bytes, a frame of 4104 bytes, which is more than the
// reply buffer holds. The link gives up after the first 512-byte read instead of reading on.
TEST_F(Fixture, AReplyDeclaringMoreThanTheBufferHoldsIsNoReply) {
  Link();
  Bytes start(512, 0x5A);
  const Bytes header = Hex("02 11 00 01 10 00");  // 4096 payload bytes: 4104 in all
  std::copy(header.begin(), header.end(), start.begin());
  usb.replies = {start, Bytes(4104 - 512, 0x5A)};
  EXPECT_EQ(ctx.link.Transact(0x11, {}).status(), LinkStatus::NoReply);
  EXPECT_EQ(usb.reads, 1) << "nothing read into a buffer too small for it";
}

// How the reads of one bulk block come out of the pipe, and what the block
// then holds. A whole reply frame on its own ahead of the stream is a late
// answer, not data; bytes that only look like one are data.
struct BulkBlockCase {
  const char* name;
  std::vector<const char*> reads;  // "" is a read that times out
  const char* block;               // nullptr: the block is incomplete
  int flushes_before_next_frame;
};

class BulkBlocks : public Fixture, public ::testing::WithParamInterface<BulkBlockCase> {};

// The flush count at the next bulk set-up frame shows whether the block left a drain owed.
TEST_P(BulkBlocks, TakeOnlyTheStream) {
  const BulkBlockCase& c = GetParam();
  Link();
  for (const char* read : c.reads) usb.replies.push_back(*read ? Hex(read) : Bytes{});
  Bytes block(12);
  EXPECT_EQ(ReadBulkBlock(ctx.link, block), c.block != nullptr);
  if (c.block) EXPECT_EQ(block, Hex(c.block));
  EXPECT_EQ(ctx.link.SendFrame(0x34, Bytes(12, 0)), LinkStatus::Ok);
  EXPECT_EQ(usb.flushes, c.flushes_before_next_frame);
}

// In LateReplyAhead the first read is a nine-byte frame ending 17 07, which is dropped as a late
// answer. Ending 17 08, the same bytes count as data. A frame that arrives after stream bytes is
// data too. The two failing cases each leave one drain owed.
INSTANTIATE_TEST_SUITE_P(
    Link, BulkBlocks,
    ::testing::Values(
        BulkBlockCase{"WholeStream", {"10 11 12 13 14 15 16 17 18 19 1A 1B"},
                      "10 11 12 13 14 15 16 17 18 19 1A 1B", 0},
        BulkBlockCase{"InPieces",
                      {"10 11 12", "13 14 15 16", "17", "18 19 1A 1B"},
                      "10 11 12 13 14 15 16 17 18 19 1A 1B",
                      0},
        BulkBlockCase{"LateReplyAhead",
                      {"02 20 00 01 00 01 00 17 07", "10 11 12 13 14 15 16 17 18 19 1A 1B"},
                      "10 11 12 13 14 15 16 17 18 19 1A 1B",
                      0},
        BulkBlockCase{"ReplyLookalikeWithBadCrc",
                      {"02 20 00 01 00 01 00 17 08", "19 1A 1B"},
                      "02 20 00 01 00 01 00 17 08 19 1A 1B",
                      0},
        BulkBlockCase{"ReplyLookalikeInsideTheStream",
                      {"10 11 12", "02 20 00 01 00 01 00 17 07"},
                      "10 11 12 02 20 00 01 00 01 00 17 07",
                      0},
        BulkBlockCase{"ShortStream", {"10 11 12 13", "", "", ""}, nullptr, 1},
        BulkBlockCase{"NoStream", {"", "", "", ""}, nullptr, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Link takes pipes 0x01 and 0x82 from the device. Closing returns them to {1, 2}, and a second
// close changes nothing.
TEST_F(Fixture, CloseResetsThePipesAndIsIdempotent) {
  Link();
  EXPECT_EQ(ctx.link.Pipes(), (PipeIds{0x01, 0x82}));
  ctx.link.UsbCloseDevice();
  ctx.link.UsbCloseDevice();
  EXPECT_FALSE(ctx.link.LinkOpen());
  EXPECT_FALSE(ctx.link.HasDevice());
  EXPECT_EQ(ctx.link.Pipes(), (PipeIds{1, 2}));
}

// WaitTicks(0) still pumps events once. On this clock two ticks cost 20 microseconds, and long
// waits advance the virtual clock without real delay.
TEST_F(Fixture, WaitsPumpEventsAtLeastOnceAndLastAtLeastTheirTime) {
  ctx.waiter.WaitTicks(0);
  EXPECT_EQ(panel.pumps, 1);
  const std::uint64_t before = clock.NowMicroseconds();
  ctx.waiter.WaitTicks(2);
  EXPECT_EQ(clock.NowMicroseconds() - before, 20u);
  ctx.waiter.WaitMicroseconds(200'000'000);  // a 200 s erase poll costs no real time
  EXPECT_EQ(clock.NowMicroseconds() - before, 200'000'020u);
}

// The field is read from the hex digits after the tag. A missing tag, fewer than four digits or a
// non-hex digit gives 0. The tag match is case-sensitive, so lower-case "vid_" is skipped and the
// later upper-case field is read.
TEST(UsbLinkHelpers, ParseHardwareIdField) {
  const std::string id = "USB\\VID_1A86&PID_4567&REV_0100";
  EXPECT_EQ(ParseHardwareIdField(id, "VID_"), 0x1A86);
  EXPECT_EQ(ParseHardwareIdField(id, "PID_"), 0x4567);
  EXPECT_EQ(ParseHardwareIdField("USB\\PID_4567", "VID_"), 0) << "no tag";
  EXPECT_EQ(ParseHardwareIdField("USB\\VID_1A8", "VID_"), 0) << "cut short";
  EXPECT_EQ(ParseHardwareIdField("USB\\VID_1G86", "VID_"), 0) << "not hexadecimal";
  EXPECT_EQ(ParseHardwareIdField("vid_1a86 VID_abcd", "VID_"), 0xABCD) << "tag is case-sensitive";
}

// For a bulk pair the slots are 0x01 and 0x82. The first slot goes to whichever comes later of the
// interrupt endpoint and the bulk 0x02. The second slot stays with the bulk 0x81. Any isochronous
// endpoint makes the result empty.
TEST(UsbLinkHelpers, ClassifyEndpoints) {
  using E = EndpointDescriptor;
  using T = EndpointType;
  const E bulk_pair[] = {{0x01, T::Bulk}, {0x82, T::Bulk}};
  EXPECT_EQ(ClassifyEndpoints(bulk_pair), (PipeIds{0x01, 0x82}));
  const E with_interrupt[] = {{0x02, T::Bulk}, {0x81, T::Bulk}, {0x83, T::Interrupt}};
  EXPECT_EQ(ClassifyEndpoints(with_interrupt), (PipeIds{0x83, 0x81})) << "interrupt replaces bulk OUT";
  const E interrupt_first[] = {{0x83, T::Interrupt}, {0x02, T::Bulk}, {0x81, T::Bulk}};
  EXPECT_EQ(ClassifyEndpoints(interrupt_first), (PipeIds{0x02, 0x81})) << "later one wins";
  const E isochronous[] = {{0x01, T::Bulk}, {0x82, T::Bulk}, {0x83, T::Isochronous}};
  EXPECT_FALSE(ClassifyEndpoints(isochronous).has_value());
}

}  // namespace
}  // namespace tessary
