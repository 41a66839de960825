// The Buffer menu's tools: the hexadecimal fields, fill (ranges, DataLen
// growth, the chip's end, random bytes), go-to, find and find next (rows,
// the end of the data and of the block, the selection), and the set-ups of
// the value dialog.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/buffer_handlers.h"
#include "buffer/buffer_tools.h"
#include "support/program_folder.h"
#include "support/recording_panel.h"
#include "support/scripted_link.h"

namespace tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(HexNumberField, ReadsDollarPrefixedTextAsSigned32Bits) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"ff", 255},
      {"00001000", 0x1000},
      {"7FFFFFFF", INT_MAX},
      {"80000000", INT_MIN},
      {"FFFFFFFF", -1},
      {"000000010", 16},  // leading zeros do not count against the 32 bits
      {" 10", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"12G4", std::nullopt},
      {"100000000", std::nullopt},
      {"-1", std::nullopt},
      {"$10", std::nullopt},
      {"0x10", std::nullopt},
      {"1 0", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseHexNumber(c.text), c.value) << '"' << c.text << '"';
  }
  EXPECT_THAT(HexNumberError("12G4"), HasSubstr("\"12G4\" is not a hexadecimal number"));
}

// A 256-byte chip just selected (all 0xFF), the clock at 08:00:00.
struct BufferToolFixture : ::testing::Test {
  BufferToolFixture() : folder(/*with_catalogue=*/false) {
    ctx.Paths = PortablePaths(folder.path());
    // The expected log lines all begin with "08:00:00" because of this time of day.
    clock.SetTimeOfDay(8, 0, 0);
    SelectChip(256);
    // What the panel shows after the chip change.
    ctx.SetStatusPanel(3, ctx.Hex.CheckSumText());
  }

  // ChipSize is set before the reset so the buffer and view are sized for the new chip. The ASSERT
  // only leaves this helper; the failure is still recorded, and the caller goes on.
  void SelectChip(std::uint32_t size) {
    ctx.CurrentPrj.ChipSize = size;
    ASSERT_EQ(ResetBufferAndView(ctx.Hex, size).status, BufferStatus::Ok);
  }
  // As if a file of `bytes` had been loaded.
  void Load(const Bytes& bytes) {
    // Copies into the existing Data without resizing it, so the bytes must fit the chip selected
    // before. Everything past them keeps the 0xFF of the reset, which the gap and block-end tests
    // rely on.
    std::copy(bytes.begin(), bytes.end(), ctx.RamFile.Data.begin());
    ctx.RamFile.DataLen = static_cast<std::uint32_t>(bytes.size());
    ctx.RamFile.ViewTop = 0;
    // The scroll range follows the new DataLen, as after a real file load.
    ctx.Hex.SetScrollMaximum(ctx.RamFile.DataLen);
    ctx.Hex.RedrawHexView();
  }
  // Half-open: Range(0x80, 0x100) is the 0x80 bytes from 0x80 up to 0xFF.
  Bytes Range(std::size_t from, std::size_t to) const {
    return Bytes(ctx.RamFile.Data.begin() + static_cast<long>(from),
                 ctx.RamFile.Data.begin() + static_cast<long>(to));
  }
  // The three texts are the dialog's start, length and value fields, all hexadecimal; with random
  // set the value field is not read.
  FileEditResult Fill(const std::string& start, const std::string& length, const std::string& value,
                      bool random = false) {
    return BufferFillOk(BufferPartsOf(ctx), {start, length, value, random}, random_bytes);
  }
  // Only the first field carries the pattern; the others stay empty.
  FileEditResult Find(const std::string& pattern) {
    return BufferFindOk(BufferPartsOf(ctx), {.value1 = pattern});
  }

  testing::ProgramFolder folder;
  // Members are built in declaration order, so the clock and panel must come before usb, ctx and
  // random_bytes, which take them in their initialisers.
  VirtualClock clock;
  testing::RecordingPanel panel;
  testing::ScriptedLink usb{clock};
  AppContext ctx{clock, panel, usb};
  RandomByteSource random_bytes{clock};
};

// --- Fill ---

using BufferFillTool = BufferToolFixture;

// The panel shows the sum of the whole block after a fill, as after a chip
// change; sums worked out by hand on the fresh 256-byte chip of 0xFF.
TEST_F(BufferFillTool, AFillShowsTheNewSumOfTheBlock) {
  struct Case {
    FileEditFields fields;
    const char* shown;
  } cases[] = {
      {{"00000000", "00000100", "00"}, "CheckSum:00000000H"},  // all zero
      {{"00000000", "00000010", "01"}, "CheckSum:0000EF20H"},  // 16 * 1 + 240 * 0xFF
      {{"000000F0", "00000100", "80"}, "CheckSum:0000F710H"},  // 240 * 0xFF + 16 * 0x80
  };
  // SelectChip runs for each case, so every sum starts from 256 bytes of 0xFF rather than from the
  // previous case's fill.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    SelectChip(256);
    // Goes through the dialog's OK handler with Fill mode instead of the Fill helper, so the
    // dispatch by mode is exercised as well.
    EXPECT_TRUE(btnFileInportOKClick(ctx, FileEditMode::Fill, c.fields, {}, random_bytes).close);
    EXPECT_EQ(panel.status[3], c.shown);
    EXPECT_EQ(ctx.Hex.CheckSumText(), c.shown);
  }
  // These checks see the last case: the fill from 0xF0 stays inside the chip, so DataLen stays 256
  // and the view sits on the row of 0xF0.
  EXPECT_EQ(ctx.RamFile.DataLen, 256u);
  EXPECT_THAT(ctx.Hex.HexText(), StartsWith("80 80 80")) << "the view at the fill's start";
  EXPECT_EQ(ctx.Hex.ScrollPosition(), 0xF0u);
  EXPECT_TRUE(panel.log.empty());
}

// Start 0x100 plus length 0x100 puts the fill end at 0x200, which becomes DataLen. Bytes 0x80 to
// 0xFF lie between the old data and the fill and must keep the 0xFF they had.
TEST_F(BufferFillTool, RangePastTheDataRaisesDataLenAndKeepsTheGap) {
  SelectChip(1024);
  Load(Bytes(0x80, 0x11));

  EXPECT_TRUE(Fill("100", "100", "AA").close);

  EXPECT_EQ(Range(0, 0x80), Bytes(0x80, 0x11));
  EXPECT_EQ(Range(0x80, 0x100), Bytes(0x80, 0xFF)) << "the gap keeps its old content";
  EXPECT_EQ(Range(0x100, 0x200), Bytes(0x100, 0xAA));
  EXPECT_EQ(Range(0x200, 0x400), Bytes(0x200, 0xFF));
  EXPECT_EQ(ctx.RamFile.DataLen, 0x200u);
  EXPECT_EQ(ctx.RamFile.ViewTop, 0x100u);
  EXPECT_THAT(ctx.Hex.AddrText(), StartsWith("00000100H  "));
  EXPECT_EQ(ctx.Hex.ScrollMaximum(), 0x200u) << "the scroll bar reaches the filled bytes";
}

// The fill end is cut at ChipSize 0x100. 0xF0 + 0x100 would be 0x1F0. 0x10 + 0xFFFFFFFF wraps to
// 0xF in 32 bits yet still fills up to the chip end. A zero length still moves the view, to row
// 0x30 for start 0x37.
TEST_F(BufferFillTool, ChipEndLimitsTheFill) {
  struct Case {
    std::string start, length;
    std::size_t first_filled, end_filled;
    std::uint32_t view_top;
  };
  const Case cases[] = {
      {"F0", "100", 0xF0, 0x100, 0xF0},       // past the end: up to the end
      {"10", "FFFFFFFF", 0x10, 0x100, 0x10},  // start + length wraps 32 bits
      {"100", "10", 0x100, 0x100, 0x100},     // start = ChipSize: accepted, no byte
      {"37", "0", 0x37, 0x37, 0x30},          // nothing to fill, the view still moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + "/" + c.length);
    SelectChip(256);
    Load(Bytes(0x20, 0x00));

    EXPECT_TRUE(Fill(c.start, c.length, "5A").close);

    // Bytes below 0x20 hold the loaded 0x00 and are not checked, so the 0x5A-or-0xFF rule only has
    // to hold from 0x20 on.
    for (std::size_t i = 0x20; i < 256; ++i) {
      const bool filled = i >= c.first_filled && i < c.end_filled;
      ASSERT_EQ(ctx.RamFile.Data[i], filled ? 0x5A : 0xFF) << i;
    }
    // DataLen only grows when the fill ends beyond the 0x20 loaded bytes. For the empty fill at
    // 0x37 the end is 0x37, which still exceeds 0x20, so DataLen becomes 0x37.
    EXPECT_EQ(ctx.RamFile.DataLen, std::max<std::size_t>(0x20, c.end_filled));
    EXPECT_EQ(ctx.RamFile.ViewTop, c.view_top);
    EXPECT_TRUE(panel.log.empty());
  }
}

// Start 0x101 is one past ChipSize 0x100, while start 0x100 itself is accepted above. The dialog
// still closes and nothing is written; the only effect is one plain log line with the start in
// eight digits.
TEST_F(BufferFillTool, StartPastTheChipIsOnlyLogged) {
  Load(Bytes(0x20, 0x00));
  ctx.RamFile.ViewTop = 0x10;
  const Bytes before = ctx.RamFile.Data;

  EXPECT_TRUE(Fill("101", "1", "00").close) << "the dialog closes";

  EXPECT_EQ(ctx.RamFile.Data, before);
  EXPECT_EQ(ctx.RamFile.DataLen, 0x20u);
  EXPECT_EQ(ctx.RamFile.ViewTop, 0x10u);
  ASSERT_EQ(panel.log.size(), 1u);
  EXPECT_EQ(panel.log[0].first, "08:00:00 起始地址大于了芯片的容量，请确认！0x00000101");
  EXPECT_EQ(panel.log[0].second, LogColour::Plain);

  panel.log.clear();
  // FFFFFFFF parses as -1, yet it is treated as a large unsigned address and refused, not taken as
  // negative.
  EXPECT_TRUE(Fill("FFFFFFFF", "1", "00").close) << "a high start is large, not negative";
  EXPECT_EQ(panel.log.at(0).first, "08:00:00 起始地址大于了芯片的容量，请确认！0xFFFFFFFF");
  EXPECT_EQ(ctx.RamFile.Data, before);
}

// "1AB" is 0x1AB; only its low byte 0xAB is written, twice for length 2, and byte 2 keeps 0xFF.
TEST_F(BufferFillTool, ValueIsTheLowByteOfTheField) {
  EXPECT_TRUE(Fill("0", "2", "1AB").close);
  EXPECT_EQ(Range(0, 3), Bytes({0xAB, 0xAB, 0xFF}));
}

TEST_F(BufferFillTool, FieldThatIsNotANumberKeepsTheDialogOpenAndChangesNothing) {
  const Bytes before = ctx.RamFile.Data;
  struct Case {
    std::string start, length, value;
  };
  // Each case spoils one field: the start, the length (empty) or the value. Any one of them
  // refuses the whole fill with a single error message and no log line.
  for (const Case& c : {Case{"XYZ", "10", "00"}, Case{"0", "", "00"}, Case{"0", "10", "G"}}) {
    panel.messages.clear();
    EXPECT_FALSE(Fill(c.start, c.length, c.value).close);
    ASSERT_EQ(panel.messages.size(), 1u);
    EXPECT_EQ(panel.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(ctx.RamFile.Data, before);
  }
  EXPECT_TRUE(panel.log.empty());
}

TEST_F(BufferFillTool, RandomBytesAreNewOnEveryRunAndRepeatableOnVirtualTime) {
  // A source of its own, not the fixture's, so this sequence starts fresh and can be compared with
  // the one from `again` below.
  RandomByteSource source(clock);
  EXPECT_TRUE(BufferFillOk(BufferPartsOf(ctx), {"0", "100", "junk", true}, source).close)
      << "the value field is not read while random is ticked";
  const Bytes first = ctx.RamFile.Data;
  // More than 100 distinct values among 256 bytes shows the fill is not one repeated byte.
  EXPECT_GT(std::set<std::uint8_t>(first.begin(), first.end()).size(), 100u);

  // The same source continues its sequence, so the second fill of the range differs from the
  // first.
  EXPECT_TRUE(BufferFillOk(BufferPartsOf(ctx), {"0", "100", "00", true}, source).close);
  EXPECT_NE(ctx.RamFile.Data, first) << "a second run gives other bytes";

  // Another program run on the same virtual clock gives the same bytes.
  RandomByteSource again(clock);
  // Drawing 256 bytes straight from a new source on the same clock matches the first fill. So the
  // fill takes one Next() per byte, in address order from offset 0.
  Bytes repeat(256);
  for (auto& b : repeat) b = again.Next();
  EXPECT_EQ(repeat, first);
}

TEST_F(BufferFillTool, SetUpComesFromTheLanguageFileEachTime) {
  // The length field is expected to show the chip size 0x8000 by default, as "00008000". The start
  // defaults to zero, and the value to "00" with room for two digits.
  SelectChip(0x8000);
  FileEditSetup setup = MenuBufferFillClick(ctx);
  EXPECT_EQ(setup.mode, FileEditMode::Fill);
  EXPECT_EQ(setup.caption, "缓冲区填充设置");
  EXPECT_EQ(setup.label1, "起始地址(HEX):");
  EXPECT_EQ(setup.label2, "填充长度(HEX):");
  EXPECT_EQ(setup.label3, "填充数值(HEX):");
  EXPECT_EQ(setup.random_caption, "随机填充");
  EXPECT_EQ(setup.value1, "00000000");
  EXPECT_EQ(setup.value2, "00008000");
  EXPECT_EQ(setup.value3, "00");
  EXPECT_EQ(setup.value3_max_length, 2);
  EXPECT_TRUE(setup.value2_visible && setup.value2_enabled);
  EXPECT_TRUE(setup.value3_visible && setup.value3_enabled);
  EXPECT_TRUE(setup.random_visible);
  EXPECT_FALSE(setup.random_checked);
  EXPECT_EQ(setup.ok, "确定");

  // The English file defines only the title and the length label. With Language 2 the set-up reads
  // it again on this call, and keys it lacks fall back to the built-in text.
  folder.WriteFile("EN.ini", "[BufferFill]\nFillDialogTitle=Fill buffer\nFillLen=Length(HEX):\n");
  ctx.DeviceInfo.Language = 2;
  // The OK caption comes from ctx.Texts, not from the file, so it is set by hand here.
  ctx.Texts.OK = "OK";
  setup = MenuBufferFillClick(ctx);
  EXPECT_EQ(setup.caption, "Fill buffer");
  EXPECT_EQ(setup.label2, "Length(HEX):");
  EXPECT_EQ(setup.label1, "起始地址(HEX):") << "a missing key gives the built-in text";
  EXPECT_EQ(setup.ok, "OK");
}

// --- Go-to ---

using BufferGotoTool = BufferToolFixture;

// The row put on top is the offset with its low four bits cleared: 0x1234 gives 0x1230. 0x1FFF,
// the last byte of the 0x2000 chip, gives 0x1FF0.
TEST_F(BufferGotoTool, PutsTheRowOfTheOffsetOnTop) {
  SelectChip(0x2000);
  EXPECT_TRUE(BufferGotoOk(BufferPartsOf(ctx), {.value1 = "1234"}).close);
  EXPECT_EQ(ctx.RamFile.ViewTop, 0x1230u);
  EXPECT_THAT(ctx.Hex.AddrText(), StartsWith("00001230H  "));
  EXPECT_EQ(ctx.Hex.ScrollPosition(), 0x1230u) << "the scroll bar goes with the view";

  EXPECT_TRUE(BufferGotoOk(BufferPartsOf(ctx), {.value1 = "1FFF"}).close);
  EXPECT_EQ(ctx.RamFile.ViewTop, 0x1FF0u) << "the last byte of the data is a valid target";
  EXPECT_TRUE(panel.log.empty());
}

// DataLen is 0x80, so offset 0x80 is the first one refused. Both it and FFFFFFFF close the dialog,
// leave ViewTop at 0x40 and log the offset in eight digits.
TEST_F(BufferGotoTool, OffsetAtOrPastTheDataIsOnlyLogged) {
  Load(Bytes(0x80, 0));
  ctx.RamFile.ViewTop = 0x40;
  for (const char* text : {"80", "FFFFFFFF"}) {
    panel.log.clear();
    EXPECT_TRUE(BufferGotoOk(BufferPartsOf(ctx), {.value1 = text}).close);
    EXPECT_EQ(ctx.RamFile.ViewTop, 0x40u);
    ASSERT_EQ(panel.log.size(), 1u);
    EXPECT_EQ(panel.log[0].first, std::string("08:00:00 缓存区地址跳转，跳转地址过大！0x") +
                                      (text[0] == '8' ? "00000080" : "FFFFFFFF"));
  }
  panel.log.clear();
  // Blank text is not a number: the dialog stays open with one message and nothing is logged.
  EXPECT_FALSE(BufferGotoOk(BufferPartsOf(ctx), {.value1 = "  "}).close);
  EXPECT_EQ(panel.messages.size(), 1u);
  EXPECT_TRUE(panel.log.empty());
}

TEST_F(BufferGotoTool, SetUpShowsTheCurrentPositionReadOnly) {
  // The current-position field shows ViewTop 0xA0 in eight digits; it is visible but disabled.
  ctx.RamFile.ViewTop = 0xA0;
  const FileEditSetup setup = MenuBufferGotoClick(ctx);
  EXPECT_EQ(setup.mode, FileEditMode::Goto);
  EXPECT_EQ(setup.caption, "缓冲区跳转");
  EXPECT_EQ(setup.label1, "跳转地址(HEX):");
  EXPECT_EQ(setup.label2, "当前地址(HEX):");
  EXPECT_EQ(setup.value1, "00000000");
  EXPECT_EQ(setup.value2, "000000A0");
  EXPECT_TRUE(setup.value2_visible);
  EXPECT_FALSE(setup.value2_enabled);
  EXPECT_FALSE(setup.value3_visible);
  EXPECT_FALSE(setup.random_visible);
}

// --- Find ---

using BufferFindTool = BufferToolFixture;

// With no earlier match the search starts at the view's top row 0x40, where four 0xFF bytes
// already lie, so the view does not move.
TEST_F(BufferFindTool, DefaultPatternOnAFreshBufferFindsTheFirstRowOnScreen) {
  ctx.RamFile.ViewTop = 0x40;
  const FileEditResult result = Find("FFFFFFFF");
  EXPECT_TRUE(result.close);
  EXPECT_EQ(ctx.RamFile.FindLen, 4);
  EXPECT_EQ(ctx.RamFile.FindPos, 0x40);
  EXPECT_EQ(ctx.RamFile.ViewTop, 0x40u);
  ASSERT_TRUE(result.select);
  EXPECT_EQ(*result.select, (HexRange{0, 11})) << "four bytes' digits and the blanks between";
  EXPECT_EQ(ctx.Hex.Selection(), 0u) << "typing now edits the first digit of the match";
}

TEST_F(BufferFindTool, FindNextWalksTheMatchesAndGoesOnFromTheStart) {
  // Matches sit at 0x05, 0x33 and 0xF8 on a zero background. Each byte takes three characters of
  // hex text, so byte 5 of the top row starts at column 15, and "55 AA" is five characters long.
  Bytes data(0x100, 0);
  for (std::size_t at : {0x05, 0x33, 0xF8}) {
    data[at] = 0x55;
    data[at + 1] = 0xAA;
  }
  Load(data);

  FileEditResult result = Find("55aa");
  ASSERT_TRUE(result.select);
  EXPECT_EQ(ctx.RamFile.FindPos, 0x05);
  EXPECT_EQ(*result.select, (HexRange{15, 5}));

  std::optional<HexRange> next = MenuBufferFindNextClick(ctx);
  ASSERT_TRUE(next);
  EXPECT_EQ(ctx.RamFile.FindPos, 0x33);
  EXPECT_EQ(ctx.RamFile.ViewTop, 0x30u);
  // The view's top is now 0x30, so the match at 0x33 is byte 3 of the first row shown, at column 3
  // × 3 = 9.
  EXPECT_EQ(*next, (HexRange{9, 5}));
  EXPECT_EQ(ctx.Hex.HexText().substr(9, 5), "55 AA");

  ASSERT_TRUE(MenuBufferFindNextClick(ctx));
  EXPECT_EQ(ctx.RamFile.FindPos, 0xF8);

  // 0xF8 was the last match; the next search passes the end and starts again from offset 0, moving
  // the view and the scroll bar back there.
  next = MenuBufferFindNextClick(ctx);
  ASSERT_TRUE(next) << "past the last match the search goes on from the start";
  EXPECT_EQ(ctx.RamFile.FindPos, 0x05);
  EXPECT_EQ(ctx.RamFile.ViewTop, 0x00u);
  EXPECT_EQ(ctx.Hex.ScrollPosition(), 0x00u);
  EXPECT_TRUE(panel.log.empty()) << "a match found after the wrap needs no word";
}

// Each find starts after the byte selected (the last match), goes on from
// the start once, and moves the scroll bar to the match.
TEST_F(BufferFindTool, FindStartsAfterTheSelectionAndWrapsOnce) {
  // On a 0x200 chip, repeated Find calls walk like find next. Each starts after the selected
  // match, so the list runs 0x05, 0x133, 0x1F8 and then wraps to 0x05 and goes on.
  SelectChip(0x200);
  Bytes data(0x200, 0);
  for (std::size_t at : {0x05, 0x133, 0x1F8}) {
    data[at] = 0x55;
    data[at + 1] = 0xAA;
  }
  Load(data);
  struct Step {
    std::int32_t found;
    std::uint32_t top;
  } steps[] = {{0x05, 0x00}, {0x133, 0x130}, {0x1F8, 0x1F0}, {0x05, 0x00}, {0x133, 0x130}};
  for (const Step& step : steps) {
    const FileEditResult result = Find("55AA");
    ASSERT_TRUE(result.select) << step.found;
    EXPECT_EQ(ctx.RamFile.FindPos, step.found);
    EXPECT_EQ(ctx.RamFile.ViewTop, step.top);
    EXPECT_EQ(ctx.Hex.ScrollPosition(), step.top) << "the scroll bar shows where the match is";
    EXPECT_EQ(ctx.Hex.SelectedOffset(), static_cast<std::uint32_t>(step.found));
  }

  // Without a selection the search starts at the top of the view.
  ctx.Hex.Scroll(0x100);
  // Scrolling drops the selection, so the next search starts at the new top 0x100, and the first
  // match from there is 0x133.
  ASSERT_EQ(ctx.Hex.SelectedOffset(), std::nullopt);
  ASSERT_TRUE(Find("55AA").select);
  EXPECT_EQ(ctx.RamFile.FindPos, 0x133);
}

// A pattern that is nowhere is said in red, for a find and a find next
// alike, and the view stays where it was.
TEST_F(BufferFindTool, NothingFoundIsSaidInRed) {
  Load(Bytes(0x100, 0));
  // Row 0x40 is shown before the search so the last checks can tell that neither the failed find
  // nor the failed find next moves the view.
  ctx.Hex.ShowRow(0x40);
  const std::string view = ctx.Hex.HexText();
  const FileEditResult result = Find("12ab");
  EXPECT_TRUE(result.close);
  EXPECT_FALSE(result.select);
  ASSERT_EQ(panel.log.size(), 1u);
  // The pattern is logged in upper case as parsed, not as typed ("12ab").
  EXPECT_EQ(panel.log[0].first, "08:00:00 缓冲区中未找到：12AB");
  EXPECT_EQ(panel.log[0].second, LogColour::Error);
  EXPECT_FALSE(MenuBufferFindNextClick(ctx));
  ASSERT_EQ(panel.log.size(), 2u);
  EXPECT_EQ(panel.log[1].first, "08:00:00 缓冲区中未找到：12AB");
  EXPECT_EQ(ctx.RamFile.ViewTop, 0x40u);
  EXPECT_EQ(ctx.Hex.HexText(), view);
}

// The four bytes straddle the end of row 0. 0x0E starts at column 14 × 3 = 42, so the selected
// span includes the row's closing blank and its line break.
TEST_F(BufferFindTool, MatchAcrossARowIsSelectedFromItsFirstDigit) {
  Bytes data(0x40, 0);
  data[0x0E] = 0xAA;
  data[0x0F] = 0xBB;
  data[0x10] = 0xCC;
  data[0x11] = 0xDD;
  Load(data);

  const FileEditResult result = Find("AABBCCDD");
  ASSERT_TRUE(result.select);
  EXPECT_EQ(ctx.RamFile.FindPos, 0x0E);
  EXPECT_EQ(result.select->start, 42u);
  EXPECT_EQ(ctx.Hex.HexText().substr(result.select->start, result.select->length), "AA BB \nCC DD")
      << "the blank closing the row and the line break are part of the span";
}

// DataLen is 0x80 but the block is the 256-byte chip, so a pattern starting at 0x7F may use byte
// 0x80, still 0xFF from the reset.
TEST_F(BufferFindTool, MatchMayRunPastTheDataButNotPastTheBlock) {
  Bytes data(0x80, 0);
  data[0x7F] = 0x12;
  Load(data);  // byte 0x80 is still 0xFF from the reset
  EXPECT_TRUE(Find("12FF").select);
  EXPECT_EQ(ctx.RamFile.FindPos, 0x7F);

  // After a new chip select only byte 0xFF is 0x55. A one-byte pattern fits there, while "55AA"
  // would need byte 0x100, which lies outside the block.
  SelectChip(256);
  ctx.RamFile.Data[0xFF] = 0x55;
  ctx.RamFile.Data[0xFE] = 0x00;
  EXPECT_TRUE(Find("55").select) << "one byte fits at the very end";
  EXPECT_EQ(ctx.RamFile.FindPos, 0xFF);
  ctx.RamFile.ViewTop = 0;
  const FileEditResult result = Find("55AA");
  EXPECT_TRUE(result.close);
  EXPECT_FALSE(result.select) << "a pattern running off the end of the block is no match";
  // A failed search sets FindPos to -1 and leaves the view at 0, where it was put just before.
  EXPECT_EQ(ctx.RamFile.FindPos, -1);
  EXPECT_EQ(ctx.RamFile.ViewTop, 0u);
}

// The search itself on a block whose size is no multiple of 16, with the
// pattern placed at odd offsets, across 64-byte and 4 KiB boundaries, at the
// very end of the data and of the block, and behind decoys that share its
// beginning. Expected offsets follow from the placements and the rule: the
// first start at or after the search start, below DataLen, whose whole
// pattern lies in the block.
TEST(FindNextSearch, EdgesOfDataBlockAndAlignment) {
  // 0x1025 is no multiple of 16, so the block ends inside a row.
  constexpr std::uint32_t kBlock = 0x1025;
  const Bytes five = {0xA5, 0x5A, 0xC3, 0x3C, 0x96};
  Bytes long_pattern(kFindPatternSize);
  for (std::size_t i = 0; i < long_pattern.size(); ++i) {
    // Each byte has its top bit set, so no part of the pattern can match the 0x00 background.
    long_pattern[i] = static_cast<std::uint8_t>(0x80 | (i * 37));
  }
  struct Placement {
    std::uint32_t at;
    Bytes bytes;
  };
  struct Case {
    const char* what;
    Bytes pattern;
    std::vector<Placement> placed;
    std::uint32_t data_len;
    std::int32_t find_pos;  // -1: a new search from ViewTop
    std::uint32_t view_top;
    std::int32_t expected;
  };
  // The first four bytes of `five`, used as a decoy and as a match cut short by the block's end.
  const Bytes prefix(five.begin(), five.begin() + 4);
  // clang-format off
  const Case cases[] = {
      {"odd offset from the start", five, {{0x0B, five}}, kBlock, -1, 0, 0x0B},
      {"a new search starts at the first row shown", five, {{0x0B, five}, {0x31, five}}, kBlock,
       -1, 0x10, 0x31},
      {"find next passes the last match", five, {{0x10, five}, {0x333, five}}, kBlock, 0x10, 0,
       0x333},
      {"decoy sharing the first four bytes", five, {{0x3F, prefix}, {0x44, five}}, kBlock, -1, 0,
       0x44},
      {"across a 64-byte boundary", five, {{0x3E, five}}, kBlock, -1, 0, 0x3E},
      {"across a 4 KiB boundary", five, {{0xFFE, five}}, kBlock, -1, 0, 0xFFE},
      {"ending on the block's last byte", five, {{kBlock - 5, five}}, kBlock, -1, 0,
       kBlock - 5},
      {"cut off by the block's end", five, {{kBlock - 4, prefix}}, kBlock, -1, 0, -1},
      {"one byte on the block's last byte", {0xA5}, {{kBlock - 1, {0xA5}}}, kBlock, -1, 0,
       kBlock - 1},
      {"starting on DataLen's last byte, running past it", five, {{0x7FF, five}}, 0x800, -1, 0,
       0x7FF},
      {"starting at DataLen", five, {{0x800, five}}, 0x800, -1, 0, -1},
      {"only past DataLen, at the block's end", five, {{kBlock - 5, five}}, 0x800, -1, 0, -1},
      {"search start past DataLen", five, {{0x950, five}}, 0x800, 0x900, 0, -1},
      {"overlapping matches, one step on", {0xAA, 0xAA, 0xAA}, {{0x100, Bytes(5, 0xAA)}}, kBlock,
       0x100, 0, 0x101},
      {"the longest pattern, unaligned", long_pattern, {{0x7C1, long_pattern}}, kBlock, -1, 0,
       0x7C1},
      {"the longest pattern, one byte short before it", long_pattern,
       {{0x301, Bytes(long_pattern.begin(), long_pattern.end() - 1)}, {0xC03, long_pattern}},
       kBlock, -1, 0, 0xC03},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Data is exactly kBlock long, so the block's end is the vector's end, while DataLen bounds
    // where a match may start.
    Ram_File_Info_Struct ram;
    ram.Data.assign(kBlock, 0x00);
    for (const Placement& p : c.placed) {
      std::copy(p.bytes.begin(), p.bytes.end(), ram.Data.begin() + p.at);
    }
    ram.DataLen = c.data_len;
    ram.ViewTop = c.view_top;
    // -1 starts a new search from ViewTop; any other value starts one byte after it. In the
    // overlapping case, FindPos 0x100 in a run of 0xAA gives 0x101.
    ram.FindPos = c.find_pos;
    std::copy(c.pattern.begin(), c.pattern.end(), ram.FindPattern.begin());
    ram.FindLen = static_cast<std::uint16_t>(c.pattern.size());
    // FindNext is called directly, with no panel or view, and returns the offset found or -1.
    EXPECT_EQ(FindNext(ram), c.expected);
  }
}

TEST_F(BufferFindTool, OddAndEmptyPatterns) {
  ctx.RamFile.Data[0x20] = 0xAB;
  // "ABC" parses to the single byte 0xAB; the trailing C is dropped and FindLen is 1.
  EXPECT_TRUE(Find("ABC").select) << "an odd last digit is ignored";
  EXPECT_EQ(ctx.RamFile.FindLen, 1);
  EXPECT_EQ(ctx.RamFile.FindPos, 0x20);

  const std::string view = ctx.Hex.HexText();
  // A lone digit leaves no whole byte: FindLen 0, no match and FindPos -1. A find next then finds
  // nothing either, and the view is unchanged.
  const FileEditResult result = Find("F");
  EXPECT_TRUE(result.close);
  EXPECT_FALSE(result.select);
  EXPECT_EQ(ctx.RamFile.FindLen, 0);
  EXPECT_EQ(ctx.RamFile.FindPos, -1);
  EXPECT_FALSE(MenuBufferFindNextClick(ctx));
  EXPECT_EQ(ctx.RamFile.FindPos, -1);
  EXPECT_EQ(ctx.Hex.HexText(), view);
}

TEST_F(BufferFindTool, RefusedPatternsChangeNothing) {
  // Sets a known state, FindLen 1 at FindPos 0, which each refused pattern must leave as it is.
  ASSERT_TRUE(Find("FF").select);
  // Two digits more than the room for kFindPatternSize bytes; the message counts the digits typed.
  const std::string pattern_too_long(2 * kFindPatternSize + 2, 'F');
  struct Case {
    std::string text;
    std::string says;  // in the window's language (the built-in Chinese here)
  };
  const Case cases[] = {
      {"GG", ctx.Texts.LogFindNotHex + "\"GG\""},
      {"FF FF", ctx.Texts.LogFindNotHex + "\"FF FF\""},
      {pattern_too_long, "查找内容过长：最多可查找512个数字（256字节），已输入数字个数：514"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    panel.messages.clear();
    EXPECT_FALSE(Find(c.text).close);
    ASSERT_EQ(panel.messages.size(), 1u);
    EXPECT_EQ(panel.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(panel.messages[0].text, c.says);
    EXPECT_EQ(ctx.RamFile.FindLen, 1);
    EXPECT_EQ(ctx.RamFile.FindPos, 0);
  }

  // The longest pattern there is room for is searched.
  const FileEditResult result = Find(std::string(2 * kFindPatternSize, 'F'));
  // The too-long text of 2 * kFindPatternSize + 2 digits is counted as 514, so kFindPatternSize is
  // 256, the whole chip. This all-0xFF pattern can therefore only match at offset 0.
  EXPECT_TRUE(result.select);
  EXPECT_EQ(ctx.RamFile.FindLen, kFindPatternSize);
  EXPECT_EQ(ctx.RamFile.FindPos, 0);
}

TEST_F(BufferFindTool, SearchStateSurvivesALoadAndContinuesAfterTheOldMatch) {
  // Load leaves FindPos and the pattern alone, so the next find next starts at offset 1. There
  // 0x77 0x77 matches too, because matches may overlap.
  Load(Bytes(0x100, 0x77));
  ASSERT_TRUE(Find("7777").select);
  EXPECT_EQ(ctx.RamFile.FindPos, 0);
  Load(Bytes(0x100, 0x77));
  ASSERT_TRUE(MenuBufferFindNextClick(ctx));
  EXPECT_EQ(ctx.RamFile.FindPos, 1);
}

TEST_F(BufferFindTool, SetUpShowsOnlyThePattern) {
  // Only the pattern field is shown, pre-filled with FFFFFFFF, which on a fresh 0xFF buffer
  // matches at the top of the view.
  const FileEditSetup setup = MenuBufferFindClick(ctx);
  EXPECT_EQ(setup.mode, FileEditMode::Find);
  EXPECT_EQ(setup.caption, "查找缓冲区");
  EXPECT_EQ(setup.label1, "查找内容(HEX):");
  EXPECT_EQ(setup.value1, "FFFFFFFF");
  EXPECT_FALSE(setup.value2_visible);
  EXPECT_FALSE(setup.value2_enabled);
  EXPECT_FALSE(setup.value3_visible);
  EXPECT_FALSE(setup.random_visible);
  EXPECT_EQ(setup.cancel, "取消");
}

}  // namespace
}  // namespace tessary
