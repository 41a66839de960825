// What keeps a slip from losing data, in the core: the [Window] preferences
// in dev.ini, the buffer kept across a chip change, the window's title, the
// question before a change and the backup read before it.
#include "app/chip_handlers.h"
#include "app/operator_preferences.h"
#include "app/safeguards.h"
#include "base/profile_file.h"
#include "buffer/data_buffer.h"
#include "operations/chip_commands.h"
#include "support/program_folder.h"
#include "support/sim_context.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tessary {
namespace {

using testing::SimContext;

// Saves the preferences into a profile held in memory, loads them into a fresh struct and checks
// that the four fields survive the trip. It then returns every key of the Window section in the
// profile's own key order, as "key=value;", so a test can compare the exact stored form as one
// string. The fallback "?" would appear in that string for a listed key that reads back no value.
std::string Saved(const OperatorPreferences& preferences) {
  ProfileFile profile("dev.ini", "");
  SaveOperatorPreferences(preferences, profile);
  OperatorPreferences back;
  LoadOperatorPreferences(back, profile);
  // The round trip must give back what was saved.
  EXPECT_EQ(back.AskBeforeChanges, preferences.AskBeforeChanges);
  EXPECT_EQ(back.BackupBeforeWrite, preferences.BackupBeforeWrite);
  EXPECT_EQ(back.BackupFolder, preferences.BackupFolder);
  EXPECT_EQ(back.Placement, preferences.Placement);
  std::string keys;
  for (const std::string& key : profile.Keys("Window")) {
    keys += key + "=" + profile.ReadString("Window", key, "?", 512) + ";";
  }
  return keys;
}

// The profile has no Window section at all. Loading still overwrites each preference that was set
// beforehand with its default: ask before changes, no backup, an empty backup folder and no
// placement. A missing section therefore never leaves a stale value behind.
TEST(OperatorPreferences, MissingSectionAsksAndBacksNothingUp) {
  OperatorPreferences preferences;
  preferences.AskBeforeChanges = false;
  preferences.BackupBeforeWrite = true;
  preferences.Placement = WindowPlacement{1, 2, 300, 400, false};
  LoadOperatorPreferences(preferences, ProfileFile("dev.ini", "[PrjInfo]\r\nChipName=W25Q64\r\n"));
  EXPECT_TRUE(preferences.AskBeforeChanges);
  EXPECT_FALSE(preferences.BackupBeforeWrite);
  EXPECT_EQ(preferences.BackupFolder, "");
  EXPECT_FALSE(preferences.Placement.has_value());
}

TEST(OperatorPreferences, SavedKeysAndRoundTrip) {
  OperatorPreferences first;
  // With no placement, only three keys are written. Placement and Maximised appear only when a
  // placement is set.
  EXPECT_EQ(Saved(first), "AskBeforeChanges=1;BackupBeforeWrite=0;BackupFolder=;");
  OperatorPreferences second;
  second.AskBeforeChanges = false;
  second.BackupBeforeWrite = true;
  second.BackupFolder = "/srv/backups";
  // A negative left edge is kept as it is, and the fifth field set to true is stored as a separate
  // key, Maximised=1.
  second.Placement = WindowPlacement{-8, 30, 1024, 700, true};
  EXPECT_EQ(Saved(second),
            "AskBeforeChanges=0;BackupBeforeWrite=1;BackupFolder=/srv/backups;"
            "Placement=-8,30,1024,700;Maximised=1;");
}

// The text must be exactly four comma-separated integers with nothing after them, and negative x
// and y are accepted. A width or height of 99 is refused while 100 by 100 is accepted, so in these
// cases 100 is the smallest size taken. The false passed to ParsePlacement matches the fifth field
// of every expected placement.
TEST(OperatorPreferences, PlacementTextsThatAreNoPlacement) {
  struct Case {
    const char* text;
    std::optional<WindowPlacement> expected;
  };
  const Case cases[] = {
      {"10,20,800,600", WindowPlacement{10, 20, 800, 600, false}},
      {"-1920,-4,100,100", WindowPlacement{-1920, -4, 100, 100, false}},
      {"10,20,99,600", std::nullopt},   // too narrow to be a window the operator left
      {"10,20,800,99", std::nullopt},   // too low
      {"10,20,800", std::nullopt},      // a number short
      {"10,20,800,600,5", std::nullopt},
      {"10;20;800;600", std::nullopt},
      {"a,b,c,d", std::nullopt},
      {"", std::nullopt},
      {"10,20,800,600x", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParsePlacement(c.text, false), c.expected) << c.text;
  }
}

// Each case fills a buffer of old_size bytes and checks ContentEnd, which is one past the last
// byte that is not 0xFF, or 0 when every byte is erased. It then checks that ResizeBlockKeeping
// pads with 0xFF or cuts at new_size. DataLen ends as the smaller of data_len and new_size; for
// example, 16 cut to 8 gives 8, and 4 grown to 8 stays 4. The source and its name are left
// unchanged.
TEST(KeptBuffer, ContentEndAndResizeKeepTheData) {
  struct Case {
    std::uint32_t old_size;
    std::uint32_t last_written;  // offset of the last byte that is not 0xFF; old_size: none
    std::uint32_t data_len;
    std::uint32_t new_size;
    std::uint32_t content_end;   // expected before the resize
    std::uint32_t data_len_after;
  };
  const Case cases[] = {
      {16, 16, 16, 8, 0, 8},    // all erased: nothing to lose
      {16, 3, 4, 8, 4, 4},      // a short file into a smaller chip
      {16, 15, 16, 32, 16, 16}, // into a larger chip: the end is 0xFF
      {16, 9, 16, 8, 10, 8},    // data beyond the new size is cut
  };
  for (const Case& c : cases) {
    Ram_File_Info_Struct ram;
    ram.Data.assign(c.old_size, 0xFF);
    // Offsets 0 through last_written receive their own index. When last_written equals old_size
    // the inner test fails, so the all-erased case stays at 0xFF. In the last case, bytes 0..9
    // hold 0..9, giving a content end of 10 even though byte 0 holds 0.
    for (std::uint32_t i = 0; i < c.old_size && i <= c.last_written; ++i) {
      if (c.last_written < c.old_size) ram.Data[i] = static_cast<std::uint8_t>(i);
    }
    ram.DataLen = c.data_len;
    ram.Source = BufferSource::File;
    ram.SourceName = "a.bin";
    EXPECT_EQ(ContentEnd(ram), c.content_end) << c.old_size << "->" << c.new_size;
    ASSERT_EQ(ResizeBlockKeeping(ram, c.new_size), BufferStatus::Ok);
    ASSERT_EQ(ram.Data.size(), c.new_size);
    EXPECT_EQ(ram.DataLen, c.data_len_after);
    for (std::uint32_t i = 0; i < c.new_size; ++i) {
      // A byte keeps its index only if it was written and still lies inside the new size.
      // Everything else must be 0xFF, including the padding from 16 to 31 when the buffer grows to
      // 32.
      const bool written = c.last_written < c.old_size && i <= c.last_written && i < c.old_size;
      EXPECT_EQ(ram.Data[i], written ? static_cast<std::uint8_t>(i) : 0xFF) << i;
    }
    EXPECT_EQ(ram.Source, BufferSource::File);
    EXPECT_EQ(ram.SourceName, "a.bin");
  }
}

// The clock is fixed at 12:00:00, so every logged line begins with that time. Chip describes the
// selected chip in the project. File loads a buffer as if it came from a file.
struct Safeguards : ::testing::Test {
  Safeguards() {
    ctx.Paths = PortablePaths(folder.path());
    sim.clock.SetTimeOfDay(12, 0, 0);
  }
  void Chip(const char* name, std::uint32_t size) {
    ctx.CurrentPrj.ChipName = name;
    ctx.CurrentPrj.ChipSize = size;
    ctx.CurrentPrj.BlockSize = 0x10000;
    ctx.CurrentPrj.PageSize = 256;
    ctx.CurrentPrj.ChipType = ChipTypeId::Flash25;
  }
  void File(const char* name, std::size_t length, std::size_t block) {
    ctx.RamFile.Data.assign(block, 0xFF);
    // Byte i holds i+1, so no data byte is 0xFF below 255. File(..., 100, 8192) gives bytes 1..100
    // followed by 0xFF, which is a content end of 100.
    for (std::size_t i = 0; i < length; ++i) ctx.RamFile.Data[i] = static_cast<std::uint8_t>(i + 1);
    ctx.RamFile.DataLen = static_cast<std::uint32_t>(length);
    ctx.RamFile.Source = BufferSource::File;
    ctx.RamFile.SourceName = name;
    ctx.RamFile.HoldsFile = true;
  }

  testing::ProgramFolder folder{false};
  SimContext sim;
  AppContext& ctx = sim.ctx;
  testing::RecordingPanel& panel = sim.panel;
};

// The caption is built from the buffer alone. The stale file name already in the title must not
// survive. A file name follows four spaces, an unsaved change adds " *", and a buffer read from a
// chip shows the chip's name after a label.
TEST_F(Safeguards, TheTitleSaysWhatTheBufferHolds) {
  const std::string base = "Halvern Tessary Series Programmer";
  struct Case {
    BufferSource source;
    const char* name;
    bool modified;
    std::string title;
  };
  const Case cases[] = {
      {BufferSource::Blank, "", false, base},
      {BufferSource::Blank, "", true, base + " *"},
      {BufferSource::File, "/data/fw.bin", false, base + "    /data/fw.bin"},
      {BufferSource::File, "/data/fw.bin", true, base + "    /data/fw.bin *"},
      {BufferSource::Chip, "W25Q64JV", false, base + "    从芯片读出：W25Q64JV"},
  };
  ctx.Window.Title = base + "    /old/file.bin";  // what an earlier open left
  for (const Case& c : cases) {
    ctx.RamFile.Source = c.source;
    ctx.RamFile.SourceName = c.name;
    ctx.RamFile.Modified = c.modified;
    EXPECT_EQ(WindowCaption(ctx), c.title);
  }
}

// The content ends at 100, well inside 4096, so no question is asked. The 8192-byte block is cut
// to the chip size and one line reports the new size. HoldsFile stays set because every byte of
// the file survives.
TEST_F(Safeguards, AChipChangeKeepsDataTheNewChipHolds) {
  Chip("W25Q32", 4096);
  File("/data/small.bin", 100, 8192);
  ASSERT_TRUE(KeepBufferForChip(ctx));
  EXPECT_TRUE(panel.messages.empty()) << "nothing is lost: no question";
  ASSERT_EQ(ctx.RamFile.Data.size(), 4096u);
  EXPECT_EQ(ctx.RamFile.Data[0], 1);
  EXPECT_EQ(ctx.RamFile.Data[99], 100);
  EXPECT_EQ(ctx.RamFile.Data[100], 0xFF);
  EXPECT_EQ(ctx.RamFile.DataLen, 100u);
  EXPECT_TRUE(ctx.RamFile.HoldsFile);
  ASSERT_EQ(panel.log.size(), 1u);
  EXPECT_EQ(panel.log[0].first, "12:00:00 缓冲区已截断为新芯片的容量，字节数：4096");

  // Into a larger chip: nothing cut, nothing said.
  panel.log.clear();
  Chip("W25Q128", 16384);
  ASSERT_TRUE(KeepBufferForChip(ctx));
  EXPECT_EQ(ctx.RamFile.Data.size(), 16384u);
  EXPECT_EQ(ctx.RamFile.Data[99], 100);
  EXPECT_TRUE(panel.log.empty());
}

// The content ends at 100, but the chip holds only 64, so the operator is asked first. A No
// returns false and leaves the buffer alone. A Yes cuts both the block and DataLen to 64; byte 63
// then holds 64 under the i+1 pattern.
TEST_F(Safeguards, DataTheNewChipCannotHoldIsCutOnlyAfterAYes) {
  Chip("W25X05", 64);
  File("/data/big.bin", 100, 128);
  panel.next_answer = MessageAnswer::No;
  EXPECT_FALSE(KeepBufferForChip(ctx));
  ASSERT_EQ(panel.messages.size(), 1u);
  EXPECT_EQ(panel.messages[0].text,
            "缓冲区中的数据超出所选芯片的容量，更换芯片将截断这些数据。继续？\n"
            "芯片：W25X05\n/data/big.bin");
  EXPECT_EQ(panel.messages[0].kind, MessageKind::Question);
  EXPECT_EQ(ctx.RamFile.Data.size(), 128u) << "a no changes nothing";
  EXPECT_EQ(ctx.RamFile.DataLen, 100u);

  panel.next_answer = MessageAnswer::Yes;
  EXPECT_TRUE(KeepBufferForChip(ctx));
  EXPECT_EQ(ctx.RamFile.Data.size(), 64u);
  EXPECT_EQ(ctx.RamFile.DataLen, 64u);
  EXPECT_EQ(ctx.RamFile.Data[63], 64);
  EXPECT_FALSE(ctx.RamFile.HoldsFile) << "cut short, it is no longer the file as loaded";
}

// An untouched default buffer is not worth keeping. Either an edit or a source of File or Chip
// makes it worth keeping, even when it is unmodified.
TEST_F(Safeguards, WhatIsWorthKeeping) {
  Ram_File_Info_Struct ram;
  EXPECT_FALSE(BufferWorthKeeping(ram));
  ram.Modified = true;
  EXPECT_TRUE(BufferWorthKeeping(ram));
  ram.Modified = false;
  ram.Source = BufferSource::File;
  EXPECT_TRUE(BufferWorthKeeping(ram));
  ram.Source = BufferSource::Chip;
  EXPECT_TRUE(BufferWorthKeeping(ram));
}

// A panel whose "go on" question answers from a script and keeps the texts.
struct AskingPanel final : testing::RecordingPanel {
  // Caption, text and the "don't ask again" label are joined with '|' so one string comparison
  // checks all three, and the scripted answer is returned.
  GoOnAnswer AskToGoOn(std::string_view text, std::string_view caption,
                       std::string_view dont_ask_again) override {
    asked.push_back(std::string(caption) + "|" + std::string(text) + "|" +
                    std::string(dont_ask_again));
    return answer;
  }
  std::vector<std::string> asked;
  // Go is the answer for tests that do not set one.
  GoOnAnswer answer = GoOnAnswer::Go;
};

// The question gives the action, then the chip, then the socket. Socket mode 1 names both CH1 and
// CH2. Write and Auto add the buffer's file with its modified mark, while Erase leaves the file
// out even though the buffer holds one. The project download names the file that is passed in and
// has no socket line.
TEST(ChangeQuestion, NamesTheChipTheSocketAndTheFile) {
  VirtualClock clock;
  AskingPanel panel;
  sim::SimulatedLink usb(sim::DefaultSimulatorConfig(), clock);
  AppContext ctx(clock, panel, usb);
  ctx.CurrentPrj.ChipName = "W25Q64JV";
  ctx.CurrentPrj.ChannelSelector = kChannelCh1;
  ctx.RamFile.Source = BufferSource::File;
  ctx.RamFile.SourceName = "/data/fw.bin";
  ctx.RamFile.Modified = true;
  ctx.OfflinePrj.DataFile = "/data/prj.bin";
  struct Case {
    ChipChange change;
    int socket_mode;
    const char* file;
    const char* question;
  };
  const Case cases[] = {
      {ChipChange::Erase, 0, "", "擦除芯片？\n芯片：W25Q64JV\n烧录座：CH1"},
      {ChipChange::Write, 0, "", "写入芯片？\n芯片：W25Q64JV\n烧录座：CH1\n文件：/data/fw.bin(已修改)"},
      {ChipChange::Auto, 1, "",
       "按自动选项编程芯片？\n芯片：W25Q64JV\n烧录座：CH1 & CH2\n文件：/data/fw.bin(已修改)"},
      {ChipChange::ProjectDownload, 0, "/data/prj.bin",
       "下载离线工程到编程器？\n芯片：W25Q64JV\n文件：/data/prj.bin"},
  };
  for (const Case& c : cases) {
    ctx.Window.SocketTypeIndex = c.socket_mode;
    EXPECT_EQ(ChangeQuestion(ctx, c.change, c.file), c.question);
  }
}

// Each case builds a fresh context, so AskBeforeChanges starts at its default of true. Only
// GoAndStopAsking clears it. Only Cancel returns false, and it logs one line made of "未执行：" and
// the question's first line. No channel is set, yet the socket line reads CH1.
TEST(ConfirmChipChange, AnswersAndDontAskAgain) {
  struct Case {
    GoOnAnswer answer;
    bool go;
    bool still_asks;
    std::size_t log_lines;
  };
  const Case cases[] = {
      {GoOnAnswer::Go, true, true, 0},
      {GoOnAnswer::GoAndStopAsking, true, false, 0},
      {GoOnAnswer::Cancel, false, true, 1},
  };
  for (const Case& c : cases) {
    VirtualClock clock;
    AskingPanel panel;
    sim::SimulatedLink usb(sim::DefaultSimulatorConfig(), clock);
    AppContext ctx(clock, panel, usb);
    clock.SetTimeOfDay(12, 0, 0);
    ctx.CurrentPrj.ChipName = "24C02";
    panel.answer = c.answer;
    EXPECT_EQ(ConfirmChipChange(ctx, ChipChange::Erase), c.go);
    ASSERT_EQ(panel.asked.size(), 1u);
    EXPECT_EQ(panel.asked[0], "请确认|擦除芯片？\n芯片：24C02\n烧录座：CH1|不再询问");
    EXPECT_EQ(ctx.Preferences.AskBeforeChanges, c.still_asks);
    ASSERT_EQ(panel.log.size(), c.log_lines);
    if (c.log_lines == 1) EXPECT_EQ(panel.log[0].first, "12:00:00 未执行：擦除芯片？");

    // Once told not to ask, nothing is asked again.
    if (!c.still_asks) {
      EXPECT_TRUE(ConfirmChipChange(ctx, ChipChange::Write));
      EXPECT_EQ(panel.asked.size(), 1u);
    }
  }
}

// tm_year counts from 1900 and tm_mon from 0, so 11 is month 12. The name is the chip, yyyymmdd,
// hhmmss and the channel. '/', ' ' and ':' each become '_', and an empty chip name becomes "chip".
TEST(BackupFileName, ChipDateTimeAndSocket) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 3;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(BackupFileName("W25Q64JV", t, kChannelCh1), "W25Q64JV_20261203_090507_CH1.bin");
  EXPECT_EQ(BackupFileName("MX25L/12 8:A", t, kChannelCh2), "MX25L_12_8_A_20261203_090507_CH2.bin");
  EXPECT_EQ(BackupFileName("", t, kChannelCh1), "chip_20261203_090507_CH1.bin");
}

// One 4096-byte flash chip sits in the first socket and the second socket is empty. The clock
// reads 09:30:00. Connect is kept apart from the constructor so a test can run with no programmer
// at all.
class Backup : public ::testing::Test {
 protected:
  Backup() {
    sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
    sim::ChipConfig chip;
    chip.id_code = 0xEF4010;
    chip.capacity = kSize;
    chip.cells = sim::CellKind::Flash;
    config.sockets = {chip, std::nullopt};
    sim = std::make_unique<SimContext>(config);
    sim->ctx.Paths = PortablePaths(folder.path());
    sim->clock.SetTimeOfDay(9, 30, 0);
    Prj_Info_Struct& prj = sim->ctx.CurrentPrj;
    prj.ChipType = ChipTypeId::Flash25;
    prj.ChipSize = kSize;
    prj.PageSize = 256;
    prj.BlockSize = 0x10000;
    prj.ChipName = "W25X40";
  }
  void Connect() {
    ASSERT_TRUE(sim->Connect());
    static_cast<void>(SendChipParameters(sim->ctx.link, sim->ctx.CurrentPrj));
  }
  std::vector<std::filesystem::path> Files() const {
    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    // Given an error_code, a missing backups folder yields an empty list instead of throwing.
    for (const auto& entry :
         std::filesystem::directory_iterator(folder.path() / "backups", ignored)) {
      files.push_back(entry.path());
    }
    return files;
  }

  static constexpr std::uint32_t kSize = 4096;
  testing::ProgramFolder folder{false};
  std::unique_ptr<SimContext> sim;
};

// BackupBeforeWrite is off by default: the call returns true without reading the chip, making a
// file or logging.
TEST_F(Backup, NotAskedForMeansNothingReadAndGoOn) {
  Connect();
  EXPECT_TRUE(BackUpBeforeChange(sim->ctx));
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(sim->panel.log.empty());
}

TEST_F(Backup, ReadsTheChipIntoAFileNamedWithChipDateAndTime) {
  Connect();
  std::vector<std::uint8_t> contents(kSize);
  // The uint8 cast wraps i*7+1, so neighbouring bytes differ and a shifted read would fail the
  // comparison.
  for (std::size_t i = 0; i < kSize; ++i) contents[i] = static_cast<std::uint8_t>(i * 7 + 1);
  sim->programmer().socket(0).memory().Program(0, contents);
  sim->ctx.RamFile.Data.assign(kSize, 0x5A);  // the buffer to be written stays as it is
  sim->ctx.Preferences.BackupBeforeWrite = true;

  ASSERT_TRUE(BackUpBeforeChange(sim->ctx));
  const std::vector<std::filesystem::path> files = Files();
  ASSERT_EQ(files.size(), 1u);
  // With BackupFolder left empty, the file lands in the program folder's "backups". "W25X40_" is 7
  // characters and the 8 date digits fill offsets 7 to 14, so the name from offset 15 on is the
  // time and socket.
  EXPECT_EQ(files[0].filename().string().substr(0, 7), "W25X40_");
  EXPECT_EQ(files[0].filename().string().substr(15), "_093000_CH1.bin");
  std::ifstream in(files[0], std::ios::binary);
  const std::vector<std::uint8_t> read((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  EXPECT_EQ(read, contents);
  // The chip is read into the file only, so the buffer waiting to be written is unchanged. A green
  // line names the file, and the running flag is cleared afterwards.
  EXPECT_EQ(sim->ctx.RamFile.Data, std::vector<std::uint8_t>(kSize, 0x5A));
  ASSERT_FALSE(sim->panel.log.empty());
  EXPECT_EQ(sim->panel.log.back().second, LogColour::Success);
  EXPECT_NE(sim->panel.log.back().first.find(files[0].filename().string()), std::string::npos);
  EXPECT_FALSE(sim->ctx.Window.OperationRunning);
}

// Without a connected programmer, the call logs one red line giving the device-offline reason and
// returns false.
TEST_F(Backup, AFailedBackupStopsWithARedLine) {
  sim->ctx.Preferences.BackupBeforeWrite = true;
  // No programmer.
  EXPECT_FALSE(BackUpBeforeChange(sim->ctx));
  ASSERT_EQ(sim->panel.log.size(), 1u);
  EXPECT_EQ(sim->panel.log[0], std::make_pair(std::string("09:30:00 备份失败，芯片未被擦除或写入：设备离线"),
                                              LogColour::Error));

  // A folder that cannot be made: a file stands where it should be.
  Connect();
  sim->panel.log.clear();
  // The backup folder lies under a plain file, so it cannot be created. The result is again false
  // with a red line that has the same prefix.
  folder.WriteFile("not-a-folder", "x");
  sim->ctx.Preferences.BackupFolder = (folder.path() / "not-a-folder" / "inside").string();
  EXPECT_FALSE(BackUpBeforeChange(sim->ctx));
  ASSERT_FALSE(sim->panel.log.empty());
  EXPECT_EQ(sim->panel.log.back().second, LogColour::Error);
  EXPECT_EQ(sim->panel.log.back().first.rfind("09:30:00 备份失败，芯片未被擦除或写入：", 0), 0u);
}

TEST(LogText, OneLinePerEntry) {
  VirtualClock clock;
  testing::RecordingPanel panel;
  OperationLog log(clock, panel);
  // An empty log gives an empty string. Otherwise each entry is one line ending in '\n', whatever
  // its colour or however it was added.
  EXPECT_EQ(LogText(log), "");
  log.LogLine("first", LogColour::Error);
  log.AddPlainLine("second");
  EXPECT_EQ(LogText(log), "first\nsecond\n");
}

}  // namespace
}  // namespace tessary
