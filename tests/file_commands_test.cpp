// File > Open, File > Save and the file import editor, on a throwaway
// program folder: what a load changes and what it leaves, the too-long
// reports per language, the file-type rule through the command, failures that
// must change nothing, and saves that never leave a half-written file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/buffer_handlers.h"
#include "buffer/file_commands.h"
#include "buffer/file_formats.h"
#include "buffer/file_import.h"
#include "support/program_folder.h"
#include "support/recording_panel.h"
#include "support/scripted_link.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Bytes counting up from `first` and wrapping past 0xFF: Counting(300, 7) gives 7, 8, ... 0xFF, 0,
// 1, ...
Bytes Counting(std::size_t size, std::uint8_t first = 0) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

// Plain sum of the first `count` bytes, the value the buffer's checksum is expected to match.
std::uint32_t Sum(const Bytes& bytes, std::size_t count) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
  return sum;
}

// Creates or truncates the file and writes the bytes unchanged.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Whole file as bytes; empty if it cannot be opened.
Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Four data bytes 01 02 03 04 at address 0, then the end.
constexpr const char* kSmallHex = ":0400000001020304F2\r\n:00000001FF\r\n";

// A program folder with temp, a 256-byte chip just selected (all 0xFF) and
// the clock at 08:00:00.
struct FileCommandFixture : ::testing::Test {
  // A program folder without the catalogue; the "files" folder made here holds every input a test
  // writes.
  FileCommandFixture() : folder(/*with_catalogue=*/false) {
    ctx.Paths = PortablePaths(folder.path());
    clock.SetTimeOfDay(8, 0, 0);
    SelectChip(256);
    fs::create_directories(Files());
  }

  void SelectChip(std::uint32_t size) {
    ctx.CurrentPrj.ChipSize = size;
    // ASSERT inside a void helper returns only from the helper, so a failed reset ends SelectChip,
    // not the calling test.
    ASSERT_EQ(ResetBufferAndView(ctx.Hex, size).status, BufferStatus::Ok);
  }
  fs::path Files() const { return folder.path() / "files"; }
  fs::path Temp() const { return folder.path() / "temp"; }
  // Writes the bytes under files/, creating any folders in the name, such as "my.data" in
  // "my.data/fw.hex".
  fs::path File(const std::string& name, const Bytes& bytes) const {
    const fs::path path = Files() / name;
    fs::create_directories(path.parent_path());
    WriteBytes(path, bytes);
    return path;
  }
  fs::path TextFile(const std::string& name, const std::string& text) const {
    const fs::path path = Files() / name;
    fs::create_directories(path.parent_path());
    WriteText(path, text);
    return path;
  }
  // First `count` bytes of the buffer; `count` must not exceed its size.
  Bytes Buffer(std::size_t count) const {
    return Bytes(ctx.RamFile.Data.begin(), ctx.RamFile.Data.begin() + static_cast<long>(count));
  }

  testing::ProgramFolder folder;
  VirtualClock clock;
  testing::RecordingPanel panel;
  testing::ScriptedLink usb{clock};
  AppContext ctx{clock, panel, usb};
};

// --- File > Open ---

using OpenCommand = FileCommandFixture;

TEST_F(OpenCommand, BinaryFileFillsTheBufferFromOffsetZeroAndIsRemembered) {
  const Bytes content = Counting(100, 1);
  const fs::path path = File("data.bin", content);
  // A start address and view position other than 0, both of which the open must reset.
  ctx.CurrentPrj.RamStartAddr = 0x1000;
  ctx.RamFile.ViewTop = 0x80;

  ASSERT_TRUE(sbOpenFileClick(ctx, path));

  EXPECT_EQ(ctx.RamFile.DataLen, 100u);
  EXPECT_EQ(Buffer(100), content);
  // The 256-byte chip minus the 100 loaded bytes leaves 156 at their erased value.
  EXPECT_EQ(Bytes(ctx.RamFile.Data.begin() + 100, ctx.RamFile.Data.end()), Bytes(156, 0xFF))
      << "bytes past the file keep what the buffer held";
  EXPECT_EQ(ctx.CurrentPrj.RamStartAddr, 0u);
  EXPECT_EQ(ctx.RamFile.Loaded, 1);
  EXPECT_EQ(ctx.RamFile.FileName, PathText(path));
  EXPECT_EQ(ctx.DeviceInfo.FilePath, PathText(path));
  EXPECT_EQ(ctx.Window.Title, ctx.Texts.MainSoftWareInfo + "    " + PathText(path));
  ASSERT_EQ(panel.log.size(), 1u);
  EXPECT_EQ(panel.log[0].first, "08:00:00 打开文件:" + PathText(path));
  EXPECT_EQ(panel.log[0].second, LogColour::Plain);
  // Counting(100, 1) holds 1..100, so the sum is 5050.
  const std::uint32_t sum = Sum(content, 100);
  EXPECT_EQ(ctx.RamFile.CheckSum, sum);
  EXPECT_EQ(panel.status[3], "CheckSum:0x" + Hex8(sum) + "H");
  EXPECT_EQ(ctx.Hex.CheckSumText(), panel.status[3]);
  EXPECT_EQ(ctx.RamFile.ViewTop, 0u);
  EXPECT_EQ(ctx.Hex.ScrollMaximum(), 100u);
  EXPECT_EQ(ctx.Hex.ScrollPosition(), 0u);
  EXPECT_THAT(ctx.Hex.AddrText(), StartsWith("00000000H  "));
  EXPECT_EQ(ctx.Hex.RowCount(), 7u);
  EXPECT_TRUE(panel.messages.empty());
  // A file no longer than kLoadProgressAbove loads without a progress bar or event pumping.
  EXPECT_EQ(panel.bars.count(ProgressBar::Chip1), 0u) << "a small file shows no progress";
  EXPECT_EQ(panel.pumps, 0);
}

// Files over 64 MiB: a chip with room for one, and the file one byte over.
struct LargeFileLoad : FileCommandFixture {
  // One byte over the progress threshold, 67108865 bytes as the failure message below shows.
  static constexpr std::uint32_t kLength = kLoadProgressAbove + 1;
  LargeFileLoad() {
    // The chip is 4096 bytes longer than the file, so nothing is cut and the byte after the file
    // stays erased.
    SelectChip(kLength + 4096);
    content = Counting(kLength, 3);
    path = File("large.bin", content);
  }
  Bytes content;
  fs::path path;
};

TEST_F(LargeFileLoad, ShowsItsProgressAndHoldsOffOtherCommandsMeanwhile) {
  std::vector<std::int64_t> positions;
  bool always_marked_running = true;
  // Runs each time the load lets events run: records the bar position and whether the window was
  // marked busy at that moment.
  panel.on_pump = [&] {
    positions.push_back(panel.bars[ProgressBar::Chip1].position);
    always_marked_running = always_marked_running && ctx.Window.OperationRunning;
  };

  ASSERT_TRUE(sbOpenFileClick(ctx, path));

  EXPECT_EQ(ctx.RamFile.DataLen, kLength);
  EXPECT_TRUE(std::equal(content.begin(), content.end(), ctx.RamFile.Data.begin()));
  EXPECT_EQ(ctx.RamFile.Data[kLength], 0xFF);
  EXPECT_EQ(ctx.RamFile.CheckSum, Sum(content, kLength));
  EXPECT_TRUE(ctx.RamFile.HoldsFile);
  ASSERT_GE(positions.size(), 2u) << "events are handled while the file loads";
  // Positions only rise and the first is already past zero.
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_GT(positions.front(), 0);
  EXPECT_EQ(panel.bars[ProgressBar::Chip1].maximum, kLength);
  EXPECT_EQ(panel.bars[ProgressBar::Chip1].position, kLength);
  EXPECT_TRUE(always_marked_running) << "the window refuses buffer commands meanwhile";
  EXPECT_FALSE(ctx.Window.OperationRunning);
}

TEST_F(LargeFileLoad, AFileCutWhileItLoadsLeavesWhatCameAndSaysSo) {
  // 1 MiB, the length the file is cut to.
  constexpr std::uint32_t kLeft = 1u << 20;
  panel.on_pump = [&] {
    // Cuts the file at the first pump; later pumps find it already cut.
    if (fs::file_size(path) != kLeft) fs::resize_file(path, kLeft);
  };

  EXPECT_FALSE(sbOpenFileClick(ctx, path));

  EXPECT_EQ(ctx.RamFile.DataLen, kLeft);
  EXPECT_TRUE(std::equal(content.begin(), content.begin() + kLeft, ctx.RamFile.Data.begin()));
  EXPECT_EQ(ctx.RamFile.CheckSum, Sum(content, kLeft));
  EXPECT_EQ(panel.status[3], "CheckSum:0x" + Hex8(Sum(content, kLeft)) + "H");
  EXPECT_EQ(ctx.Hex.ScrollMaximum(), kLeft);
  EXPECT_FALSE(ctx.RamFile.HoldsFile) << "the buffer does not hold the file";
  ASSERT_EQ(panel.log.size(), 2u);
  EXPECT_EQ(panel.log[1].second, LogColour::Error);
  EXPECT_THAT(panel.log[1].first, StartsWith("08:00:00 " + ctx.Texts.LogFileLoadedPartly));
  // Bytes read against the length seen when loading began.
  EXPECT_THAT(panel.log[1].first, HasSubstr("1048576 of 67108865"));
  EXPECT_FALSE(ctx.Window.OperationRunning);
}

TEST_F(LargeFileLoad, ABlockReCreatedWhileAFileLoadsIsLeftToItsCreator) {
  const std::uint32_t chip = ctx.CurrentPrj.ChipSize;
  bool reset = false;
  // Re-creates the buffer once, at the first pump, as another command could while the load lets
  // events run.
  panel.on_pump = [&] {
    if (reset) return;
    reset = true;
    ASSERT_EQ(ResetBufferAndView(ctx.Hex, chip).status, BufferStatus::Ok);
  };

  EXPECT_FALSE(sbOpenFileClick(ctx, path));

  // DataLen is the new block's full length, the chip size, and none of its bytes came from the
  // file.
  EXPECT_EQ(ctx.RamFile.DataLen, chip);
  EXPECT_TRUE(std::all_of(ctx.RamFile.Data.begin(), ctx.RamFile.Data.end(), [](std::uint8_t b) {
    return b == 0xFF;
  })) << "not a byte of the file lands in the new block";
  EXPECT_FALSE(ctx.RamFile.HoldsFile);
  ASSERT_EQ(panel.log.size(), 2u);
  EXPECT_EQ(panel.log[1].second, LogColour::Error);
  EXPECT_THAT(panel.log[1].first, HasSubstr("re-created"));
}

TEST_F(OpenCommand, FileLongerThanTheChipIsCutAndReportedInTheOperatorsLanguage) {
  // 300 bytes for a 256-byte chip: 44 are dropped.
  const Bytes content = Counting(300, 7);
  const fs::path path = File("big.bin", content);
  struct Case {
    std::int32_t language;
    std::string text;
  };
  // Languages 0 and 1 get the two Chinese texts with "\r" between sentences; 2 and 7 both get the
  // same English text.
  const Case cases[] = {
      {0, "08:00:00 文件长度超过了芯片容量!\r超出部分将被忽略，注意确认！"},
      {1, "08:00:00 文件長度超過了芯片容量!\r超出部分將被忽略，注意確認！"},
      {2, "The file seledted is bigger than the chip capcity!Please check!"},
      {7, "The file seledted is bigger than the chip capcity!Please check!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // Cleared each pass so the counts below belong to this language alone.
    panel.log.clear();
    panel.messages.clear();
    ctx.DeviceInfo.Language = c.language;

    ASSERT_TRUE(sbOpenFileClick(ctx, path));

    EXPECT_EQ(ctx.RamFile.DataLen, 256u);
    EXPECT_EQ(Buffer(256), Bytes(content.begin(), content.begin() + 256));
    // The first line is the open line, the second the cut report, which also appears once as a
    // message.
    ASSERT_EQ(panel.log.size(), 2u);
    EXPECT_EQ(panel.log[1].first, c.text);
    EXPECT_EQ(panel.log[1].second, LogColour::Error);
    ASSERT_EQ(panel.messages.size(), 1u);
    EXPECT_EQ(panel.messages[0].text, c.text);
    EXPECT_EQ(panel.status[3], "CheckSum:0x" + Hex8(Sum(content, 256)) + "H");
    EXPECT_EQ(ctx.Hex.ScrollMaximum(), 256u);
  }
}

TEST_F(OpenCommand, CancelOnlyProposesTestBinInTemp) {
  ASSERT_TRUE(sbOpenFileClick(ctx, File("first.bin", Counting(16))));
  // A start address that a cancelled open must leave alone.
  ctx.CurrentPrj.RamStartAddr = 0x40;
  const Ram_File_Info_Struct before = ctx.RamFile;
  const std::string title = ctx.Window.Title;
  const std::string checksum = panel.status[3];
  panel.log.clear();

  // No path stands for a cancelled dialog: it only records temp/test.bin as the file to propose
  // next time.
  EXPECT_FALSE(sbOpenFileClick(ctx, std::nullopt));

  EXPECT_EQ(ctx.Window.OpenDialogFile, PathText(folder.path() / "temp" / "test.bin"));
  EXPECT_EQ(ctx.RamFile.Data, before.Data);
  EXPECT_EQ(ctx.RamFile.DataLen, before.DataLen);
  EXPECT_EQ(ctx.RamFile.FileName, before.FileName);
  EXPECT_EQ(ctx.CurrentPrj.RamStartAddr, 0x40u);
  EXPECT_EQ(ctx.Window.Title, title);
  EXPECT_EQ(panel.status[3], checksum);
  EXPECT_TRUE(panel.log.empty());
}

TEST_F(OpenCommand, TypeComesFromTheFileNameWithoutRegardToCase) {
  struct Case {
    std::string name;
    DataFileType type;
  };
  // The type comes from the name's last extension in any case; a dotted folder or ".bak" after
  // ".hex" does not make a file Intel HEX.
  const Case cases[] = {
      {"my.data/fw.hex", DataFileType::IntelHex},
      {"fw.HEX", DataFileType::IntelHex},
      {"fw.Hex", DataFileType::IntelHex},
      {"fw.hex.bak", DataFileType::Binary},
      {"fw.CAP", DataFileType::Cap},
      {"fw.rom", DataFileType::Binary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel.log.clear();
    Bytes expected;
    fs::path path;
    // Builds each input and the bytes expected in the buffer: the small HEX decodes to 01 02 03
    // 04, a CAP file's 2048-byte header is skipped so only its 40-byte body loads, and a binary
    // file loads its text byte for byte.
    switch (c.type) {
      case DataFileType::IntelHex:
        path = TextFile(c.name, kSmallHex);
        expected = {1, 2, 3, 4};
        break;
      case DataFileType::Cap: {
        Bytes cap(2048, 0xCA);
        const Bytes body = Counting(40, 0x10);
        cap.insert(cap.end(), body.begin(), body.end());
        path = File(c.name, cap);
        expected = body;
        break;
      }
      case DataFileType::Binary:
        path = TextFile(c.name, kSmallHex);
        expected.assign(kSmallHex, kSmallHex + std::string(kSmallHex).size());
        break;
    }

    ASSERT_TRUE(sbOpenFileClick(ctx, path));

    // Converted types load from a working image in temp named by type; a binary file loads
    // directly.
    const fs::path image = c.type == DataFileType::IntelHex ? folder.path() / "temp" / "hex.bin"
                           : c.type == DataFileType::Cap    ? folder.path() / "temp" / "cap.bin"
                                                            : path;
    EXPECT_EQ(ctx.RamFile.FileName, PathText(image));
    EXPECT_EQ(ctx.DeviceInfo.FilePath, PathText(path)) << "the chosen file, not its image";
    EXPECT_EQ(ctx.Window.Title, ctx.Texts.MainSoftWareInfo + "    " + PathText(path));
    EXPECT_EQ(panel.log.at(0).first, "08:00:00 打开文件:" + PathText(image))
        << "the open command logs the image it loads";
    EXPECT_EQ(ctx.RamFile.DataLen, expected.size());
    EXPECT_EQ(Buffer(expected.size()), expected);
  }
}

// Everything a failed open must leave as it was.
struct Snapshot {
  // Copies everything an open or import may change, including the rendered checksum and hex view
  // texts.
  explicit Snapshot(const AppContext& ctx)
      : ram(ctx.RamFile),
        start(ctx.CurrentPrj.RamStartAddr),
        file_path(ctx.DeviceInfo.FilePath),
        title(ctx.Window.Title),
        checksum_text(ctx.Hex.CheckSumText()),
        view(ctx.Hex.HexText()) {}
  void ExpectUnchanged(const AppContext& ctx) const {
    EXPECT_EQ(ctx.RamFile.Data, ram.Data);
    EXPECT_EQ(ctx.RamFile.DataLen, ram.DataLen);
    EXPECT_EQ(ctx.RamFile.ViewTop, ram.ViewTop);
    EXPECT_EQ(ctx.RamFile.FileName, ram.FileName);
    EXPECT_EQ(ctx.RamFile.Loaded, ram.Loaded);
    EXPECT_EQ(ctx.RamFile.CheckSum, ram.CheckSum);
    EXPECT_EQ(ctx.CurrentPrj.RamStartAddr, start);
    EXPECT_EQ(ctx.DeviceInfo.FilePath, file_path);
    EXPECT_EQ(ctx.Window.Title, title);
    EXPECT_EQ(ctx.Hex.CheckSumText(), checksum_text);
    EXPECT_EQ(ctx.Hex.HexText(), view);
  }
  Ram_File_Info_Struct ram;
  std::uint32_t start;
  std::string file_path, title, checksum_text, view;
};

TEST_F(OpenCommand, FilesThatCannotBeOpenedConvertedOrReadChangeNothing) {
  ASSERT_TRUE(sbOpenFileClick(ctx, File("good.bin", Counting(64, 0x20))));
  ctx.CurrentPrj.RamStartAddr = 0x200;
  const Snapshot before(ctx);

  // 0x7C declares 124 data bytes, written as 248 hex digits.
  const std::string too_long_record = ":7C000000" + std::string(248, '0') + "00\n:00000001FF\n";
  struct Case {
    std::string what;
    std::function<fs::path()> make;
    std::string says;
  };
  // Each case names what the error line must contain: the file name, or file and record line as
  // "below.hex:4". In sum.hex the second record's bytes add to 0x22, which needs checksum DE, not
  // the DD written.
  const Case cases[] = {
      {"missing file", [&] { return Files() / "absent.bin"; }, "absent.bin"},
      {"a folder, not a file",
       [&] {
         fs::create_directories(Files() / "folder.bin");
         return Files() / "folder.bin";
       },
       "folder.bin"},
      {"missing Intel HEX file", [&] { return Files() / "absent.hex"; }, "absent.hex"},
      {"record below the image start",
       [&] {
         // The first data record sits at 0x10000 after extended address 0001; the fourth line
         // returns to address 0, below where the image began.
         return TextFile("below.hex",
                         ":020000040001F9\n:0400000001020304F2\n:020000040000FA\n"
                         ":0400000005060708DE\n:00000001FF\n");
       },
       "below.hex:4"},
      {"record longer than a line holds", [&] { return TextFile("long.hex", too_long_record); },
       "long.hex:1"},
      {"record with a wrong checksum",
       [&] { return TextFile("sum.hex", ":0400000001020304F2\n:0400040005060708DD\n:00000001FF\n"); },
       "08:00:00 文件未载入，缓冲区保持不变：记录校验和错误：" + PathText(Files() / "sum.hex") +
           ":2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    panel.log.clear();
    // Each case builds its input fresh; the folder case makes a directory named folder.bin.
    const fs::path path = c.make();

    EXPECT_FALSE(sbOpenFileClick(ctx, path));

    before.ExpectUnchanged(ctx);
    ASSERT_EQ(panel.log.size(), 1u);
    EXPECT_EQ(panel.log[0].second, LogColour::Error);
    EXPECT_THAT(panel.log[0].first, StartsWith("08:00:00 "));
    EXPECT_THAT(panel.log[0].first, HasSubstr(c.says));
    EXPECT_THAT(panel.log[0].first, HasSubstr(ctx.Texts.LogFileNotLoaded));
    // A failed conversion must remove its working image, so no older hex.bin can load in its
    // place.
    EXPECT_FALSE(fs::exists(Temp() / "hex.bin")) << "no stale image is left to load later";
  }
}

TEST_F(OpenCommand, MissingOrUnwritableTempFolderIsReportedAndChangesNothing) {
  const fs::path hex = TextFile("fw.hex", kSmallHex);
  const Snapshot before(ctx);

  // temp is not writable: the converter cannot create its working file
  // (a folder stands where it would go; root may write anywhere else).
  const fs::path partial = ImageFileWriter(Temp() / "hex.bin").partial();
  // A non-empty folder where the converter's partial image would go cannot be replaced by a file,
  // which blocks the write even for root.
  fs::create_directories(partial / "occupied");
  EXPECT_FALSE(sbOpenFileClick(ctx, hex));
  before.ExpectUnchanged(ctx);
  ASSERT_EQ(panel.log.size(), 1u);
  EXPECT_EQ(panel.log[0].second, LogColour::Error);
  EXPECT_THAT(panel.log[0].first, HasSubstr("hex.bin"));

  // temp is missing: the program does not create it, it says so.
  panel.log.clear();
  // Removing temp makes every converted open fail; a raw open afterwards still works.
  fs::remove_all(Temp());
  EXPECT_FALSE(sbOpenFileClick(ctx, hex));
  before.ExpectUnchanged(ctx);
  ASSERT_EQ(panel.log.size(), 1u);
  EXPECT_EQ(panel.log[0].second, LogColour::Error);
  EXPECT_THAT(panel.log[0].first, HasSubstr(PathText(Temp())));
  EXPECT_THAT(panel.log[0].first, HasSubstr("missing"));
  EXPECT_FALSE(fs::exists(Temp()));

  // A raw file does not need temp at all.
  EXPECT_TRUE(sbOpenFileClick(ctx, File("raw.bin", Counting(8))));
}

TEST_F(OpenCommand, AConversionGivingAnEmptyImageIsARedLineAndChangesNothing) {
  struct Case {
    std::string name;
    std::function<fs::path()> make;
    std::string says;
  };
  // A HEX file without its end record, one of only an end record and a CAP file of exactly its
  // 2048-byte header all convert to nothing, each named by a different text followed by the path.
  const Case cases[] = {
      {"Intel HEX without end record",
       [&] { return TextFile("noend.hex", ":0400000001020304F2\n"); },
       ctx.Texts.LogHexNoEndRecord + PathText(Files() / "noend.hex")},
      {"Intel HEX of only an end record", [&] { return TextFile("eof.hex", ":00000001FF\n"); },
       ctx.Texts.LogImageEmpty + PathText(Files() / "eof.hex")},
      {"CAP file of only a header", [&] { return File("short.cap", Bytes(2048, 0)); },
       ctx.Texts.LogImageEmpty + PathText(Files() / "short.cap")},
  };
  SelectChip(256);
  // A 100-byte load that each failure must leave in the buffer.
  ASSERT_TRUE(sbOpenFileClick(ctx, File("in.bin", Counting(100, 3))));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Snapshot before(ctx);
    panel.log.clear();

    EXPECT_FALSE(sbOpenFileClick(ctx, c.make()));

    before.ExpectUnchanged(ctx);
    EXPECT_EQ(ctx.RamFile.DataLen, 100u) << "the buffer keeps what it held";
    ASSERT_EQ(panel.log.size(), 1u);
    EXPECT_EQ(panel.log[0].second, LogColour::Error);
    EXPECT_THAT(panel.log[0].first, HasSubstr(c.says));
    EXPECT_THAT(panel.log[0].first, HasSubstr(ctx.Texts.LogFileNotLoaded));
  }
}

TEST_F(OpenCommand, ConvertedImagesLongerThanTheChipAreRefusedAndLeaveNoImageBehind) {
  // A 256-byte chip. The Intel HEX extent is judged before the bytes are
  // stored: the first file is 116 bytes describing a 2 GiB image.
  const std::string far_apart =
      ":10000000000102030405060708090A0B0C0D0E0F78\n:020000047FFF7C\n"
      ":10FFF000000102030405060708090A0B0C0D0E0F89\n:00000001FF\n";
  // 116 bytes of text whose records, at 0 and at 0x7FFF0000 + 0xFFF0 = 0x7FFFFFF0, span 0x80000000
  // = 2147483648 bytes.
  ASSERT_EQ(far_apart.size(), 116u);
  struct Case {
    std::string what;
    std::function<fs::path()> make;
    std::string says;  // the image's size as the line names it
  };
  // Bytes at 0 and 0x100 make 257; a CAP of 2048 header bytes plus 257 also makes 257.
  const Case cases[] = {
      {"Intel HEX with data at 0 and at 0x7FFFFFF0", [&] { return TextFile("far.hex", far_apart); },
       "2147483648 bytes"},
      {"Intel HEX one byte longer than the chip",
       [&] { return TextFile("over.hex", ":01000000AA55\n:01010000BB43\n:00000001FF\n"); },
       "257 bytes"},
      {"CAP image one byte longer than the chip",
       [&] { return File("over.cap", Bytes(2048 + 257, 0x5A)); }, "257 bytes"},
  };
  ASSERT_TRUE(sbOpenFileClick(ctx, File("in.bin", Counting(100, 3))));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A working image from an earlier load must not survive to be taken
    // for this file.
    WriteBytes(Temp() / "hex.bin", Counting(8));
    // Both working images are planted before each case so the test sees a refused conversion
    // delete them.
    WriteBytes(Temp() / "cap.bin", Counting(8));
    const Snapshot before(ctx);
    panel.log.clear();

    const fs::path path = c.make();
    EXPECT_FALSE(sbOpenFileClick(ctx, path));

    before.ExpectUnchanged(ctx);
    ASSERT_EQ(panel.log.size(), 1u) << "refused once, never reported as cut";
    EXPECT_EQ(panel.log[0].second, LogColour::Error);
    EXPECT_THAT(panel.log[0].first, HasSubstr(ctx.Texts.LogFileNotLoaded));
    EXPECT_THAT(panel.log[0].first, HasSubstr(c.says));
    EXPECT_THAT(panel.log[0].first, HasSubstr("more than the 256 bytes"));
    EXPECT_TRUE(panel.messages.empty());
    // The image checked is the one for this file's type.
    const fs::path image =
        FileTypeOf(path) == DataFileType::Cap ? Temp() / "cap.bin" : Temp() / "hex.bin";
    EXPECT_FALSE(fs::exists(image));
  }

  // The last byte of the chip is still room: 0 and 0xFF fit.
  ASSERT_TRUE(
      sbOpenFileClick(ctx, TextFile("fits.hex", ":01000000AA55\n:0100FF00BB45\n:00000001FF\n")));
  // Bytes at 0 and 0xFF span exactly 256, the chip size, so this loads.
  EXPECT_EQ(ctx.RamFile.DataLen, 256u);
  EXPECT_EQ(ctx.RamFile.Data[255], 0xBB);
}

TEST_F(OpenCommand, ImageFromTheConverterFixturesLoadsUpToTheChip) {
  SelectChip(4096);
  const fs::path hex =
      fs::path(TESSARY_SOURCE_DIR) / "tests/fixtures/formats/objcopy_16_at_08000000.hex";
  ASSERT_TRUE(sbOpenFileClick(ctx, hex));
  // The image begins at the first data record, so offset 0 holds its first byte, 3000 bytes load
  // and offset 3000 stays erased.
  EXPECT_EQ(ctx.RamFile.DataLen, 3000u) << "the image starts at the first data record";
  EXPECT_EQ(ctx.RamFile.Data[0], 0x8C);
  EXPECT_EQ(ctx.RamFile.Data[3000], 0xFF);
  // The working image stays in temp after a successful load, holding the same 3000 bytes.
  EXPECT_EQ(ReadBytes(Temp() / "hex.bin").size(), 3000u);
  EXPECT_TRUE(panel.messages.empty());
}

TEST_F(OpenCommand, RecordsWithAGapLoadWithANoteInTheOperatorsLanguage) {
  const fs::path path =
      TextFile("gap.hex", ":02000000AABB99\r\n:02001000CCDD45\r\n:00000001FF\r\n");
  ASSERT_TRUE(sbOpenFileClick(ctx, path));
  // Records at 0x00 and 0x10, two bytes each, end at 0x11, so 0x12 bytes load and 0x02..0x0F stay
  // 0xFF.
  EXPECT_EQ(ctx.RamFile.DataLen, 0x12u) << "up to the highest byte written";
  EXPECT_EQ(Buffer(0x12)[0x11], 0xDD);
  EXPECT_EQ(Buffer(0x12)[0x08], 0xFF) << "the gap";
  ASSERT_EQ(panel.log.size(), 2u);
  // The note ends with path.string(), not PathText.
  EXPECT_EQ(panel.log[1].first, "08:00:00 " + ctx.Texts.LogHexGapsOrOverlaps + path.string());
  EXPECT_EQ(panel.log[1].second, LogColour::Note);
}

// AA BB at 0x0000, then CC DD at 0x0001: the byte at 0x0001 differs.
TEST_F(OpenCommand, RecordsOverlappingWithOtherValuesLoadWithANoteNamingTheAddress) {
  const fs::path path =
      TextFile("overlap.hex", ":02000000AABB99\r\n:02000100CCDD54\r\n:00000001FF\r\n");
  ASSERT_TRUE(sbOpenFileClick(ctx, path));
  EXPECT_EQ(ctx.RamFile.DataLen, 3u);
  EXPECT_EQ(Buffer(3), (Bytes{0xAA, 0xCC, 0xDD})) << "the later record's bytes";
  ASSERT_EQ(panel.log.size(), 2u);
  EXPECT_EQ(panel.log[1].first,
            "08:00:00 数据记录相互重叠且数值不同，映像取后一条记录的数据，首个地址：0x00000001 " +
                path.string());
  EXPECT_EQ(panel.log[1].second, LogColour::Note);
}

// --- File > Save ---

using SaveCommand = FileCommandFixture;

TEST_F(SaveCommand, DevicesAndPipesKeepTheirNameAndFilesWithoutADotGainBin) {
  // A FIFO, an existing file, a folder and a missing name: only the device and the pipe keep their
  // name.
  const fs::path fifo = Files() / "pipe";
  fs::create_directories(Files());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path existing = Files() / "existing";
  std::ofstream(existing) << "x";
  const fs::path folder = Files() / "folder";
  fs::create_directories(folder);
  const struct {
    fs::path chosen;
    fs::path expected;
  } cases[] = {
      {"/dev/null", "/dev/null"},
      {fifo, fifo},
      {existing, Files() / "existing.bin"},
      {folder, Files() / "folder.bin"},
      {Files() / "absent", Files() / "absent.bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(SaveFileName(c.chosen), c.expected) << c.chosen;
}

TEST_F(SaveCommand, NameWithoutDotGetsBinEvenInAFolderWithADot) {
  // Only a dot in the last component counts; "out." keeps its name.
  EXPECT_EQ(SaveFileName("/a/my.data/out"), fs::path("/a/my.data/out.bin"));
  EXPECT_EQ(SaveFileName("/a/b/out.img"), fs::path("/a/b/out.img"));
  EXPECT_EQ(SaveFileName("/a/b/out."), fs::path("/a/b/out."));
  EXPECT_EQ(SaveFileName("out"), fs::path("out.bin"));

  ASSERT_TRUE(sbOpenFileClick(ctx, File("in.bin", Counting(100, 3))));
  panel.log.clear();
  const fs::path dotted = Files() / "my.data";
  fs::create_directories(dotted);

  ASSERT_TRUE(Menu_File_SaveAsClick(ctx, dotted / "out"));
  // DataLen bytes, 100 here, are saved from offset 0.
  EXPECT_EQ(ReadBytes(dotted / "out.bin"), Counting(100, 3)) << "DataLen bytes from offset 0";
  EXPECT_FALSE(fs::exists(dotted / "out"));
  ASSERT_EQ(panel.log.size(), 1u);
  EXPECT_EQ(panel.log[0].first, "08:00:00 保存缓存区到文件：" + PathText(dotted / "out.bin"));
  EXPECT_EQ(panel.log[0].second, LogColour::Highlight);

  ASSERT_TRUE(Menu_File_SaveAsClick(ctx, dotted / "out.img"));
  EXPECT_EQ(ReadBytes(dotted / "out.img").size(), 100u);
  EXPECT_FALSE(fs::exists(dotted / "out.img.bin"));
}

TEST_F(SaveCommand, RightAfterAChipChangeWritesTheWholeErasedChip) {
  ASSERT_TRUE(sbOpenFileClick(ctx, File("in.bin", Counting(10))));
  // SelectChip rebuilds the buffer as 1024 erased bytes, and the save writes all of them.
  SelectChip(1024);
  const Ram_File_Info_Struct before = ctx.RamFile;
  const std::string title = ctx.Window.Title;

  ASSERT_TRUE(Menu_File_SaveAsClick(ctx, Files() / "erased"));

  EXPECT_EQ(ReadBytes(Files() / "erased.bin"), Bytes(1024, 0xFF));
  EXPECT_EQ(ctx.RamFile.FileName, before.FileName) << "saving changes nothing in RamFile";
  EXPECT_EQ(ctx.RamFile.DataLen, before.DataLen);
  EXPECT_EQ(ctx.Window.Title, title);
}

TEST_F(SaveCommand, CancelWritesNothing) {
  EXPECT_FALSE(Menu_File_SaveAsClick(ctx, std::nullopt));
  EXPECT_TRUE(panel.log.empty());
  EXPECT_TRUE(fs::is_empty(Files()));
}

TEST_F(SaveCommand, FolderThatDoesNotExistIsReportedAndNothingIsCreated) {
  // The folder "nowhere" does not exist and must not be created.
  EXPECT_FALSE(Menu_File_SaveAsClick(ctx, Files() / "nowhere" / "out"));
  ASSERT_EQ(panel.log.size(), 1u);
  EXPECT_EQ(panel.log[0].second, LogColour::Error);
  EXPECT_THAT(panel.log[0].first, HasSubstr("out.bin"));
  EXPECT_FALSE(fs::exists(Files() / "nowhere"));
}

TEST_F(SaveCommand, ATargetRefusedForWhatItIsIsWordedInTheWindowsLanguage) {
  struct Case {
    const char* name;
    std::function<fs::path()> make;
    const std::string* reason;
  };
  const Case cases[] = {
      {"read-only",
       [&] {
         const fs::path path = File("ro.bin", Bytes(4, 1));
         // Owner and group may only read, so opening it for writing is refused.
         fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
         return path;
       },
       &ctx.Texts.LogOutputReadOnly},
      {"folder",
       [&] {
         fs::create_directories(Files() / "dir.bin");
         return Files() / "dir.bin";
       },
       &ctx.Texts.LogOutputFolder},
      {"FIFO without a reader",
       [&] {
         ::mkfifo((Files() / "pipe.bin").c_str(), 0600);
         return Files() / "pipe.bin";
       },
       &ctx.Texts.LogOutputFifoWithoutReader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel.log.clear();
    const fs::path path = c.make();
    EXPECT_FALSE(Menu_File_SaveAsClick(ctx, path));
    ASSERT_EQ(panel.log.size(), 1u);
    // The line joins the not-saved text, the reason for this kind of target and the path.
    EXPECT_EQ(panel.log[0].first,
              "08:00:00 " + ctx.Texts.LogBufferNotSaved + *c.reason + path.string());
    EXPECT_EQ(panel.log[0].second, LogColour::Error);
  }
}

// The process may write at most `bytes` into any file while it lives.
class FileSizeLimit {
 public:
  // Lowers the soft file-size limit and ignores SIGXFSZ, so a write over the limit fails with an
  // error instead of ending the process; the destructor restores both.
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  // Not copyable, so the limit and handler are restored exactly once.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
};

TEST_F(SaveCommand, WriteFailingPartWayKeepsTheEarlierFile) {
  // A 64 KiB chip, far above the 4096-byte limit, so the save fails partway.
  SelectChip(64 * 1024);
  const fs::path target = Files() / "keep.bin";
  WriteText(target, "the operator's earlier image");

  {
    // The limit lives only inside these braces; the second save below runs without it.
    const FileSizeLimit limit(4096);
    EXPECT_FALSE(Menu_File_SaveAsClick(ctx, target));
  }

  EXPECT_EQ(ReadBytes(target),
            Bytes({'t', 'h', 'e', ' ', 'o', 'p', 'e', 'r', 'a', 't', 'o', 'r', '\'', 's',
                   ' ', 'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'i', 'm', 'a', 'g',  'e'}));
  // Where the writer keeps its working file for this target; it must be gone after the failure.
  const fs::path partial = ImageFileWriter(target).partial();
  EXPECT_FALSE(fs::exists(partial)) << "no partial file is left";
  ASSERT_EQ(panel.log.size(), 2u);
  EXPECT_EQ(panel.log[1].second, LogColour::Error);
  EXPECT_THAT(panel.log[1].first, HasSubstr(ctx.Texts.LogOldFileKept));

  ASSERT_TRUE(Menu_File_SaveAsClick(ctx, target)) << "and the next save succeeds";
  // Without the limit, all 64 KiB are written.
  EXPECT_EQ(ReadBytes(target).size(), 64u * 1024);
}

// --- File import editor ---

using FileImportEditor = FileCommandFixture;

TEST_F(FileImportEditor, SetUpOffersTheCurrentStartAddress) {
  ctx.CurrentPrj.RamStartAddr = 0xABC0;
  // Offers RamStartAddr as eight hex digits with only the first field shown.
  const FileEditSetup setup = FileImportSetup(ctx);
  EXPECT_EQ(setup.mode, FileEditMode::Import);
  EXPECT_EQ(setup.caption, "文件导入缓存区编辑");
  EXPECT_EQ(setup.label1, "缓存区起始地址(HEX):");
  EXPECT_EQ(setup.value1, "0000ABC0");
  EXPECT_FALSE(setup.value2_visible);
  EXPECT_FALSE(setup.value3_visible);
  EXPECT_FALSE(setup.random_visible);
  EXPECT_EQ(setup.ok, "确定");
  EXPECT_EQ(setup.cancel, "取消");
}

TEST_F(FileImportEditor, LoadsTheDroppedFileAtOffsetZeroUnderTheTypedStartAddress) {
  SelectChip(8192);
  const Bytes content = Counting(1024, 9);
  const fs::path path = File("drop.bin", content);
  const std::string title = ctx.Window.Title;
  // Set to prove the import leaves the remembered file path alone.
  ctx.DeviceInfo.FilePath = "C:";

  const FileEditResult result = FileImportOk(ctx, {.value1 = "00001000"}, path);

  EXPECT_TRUE(result.close);
  EXPECT_EQ(ctx.CurrentPrj.RamStartAddr, 0x1000u);
  EXPECT_EQ(ctx.RamFile.DataLen, 1024u);
  EXPECT_EQ(Buffer(1024), content);
  EXPECT_EQ(ctx.RamFile.Loaded, 1);
  EXPECT_EQ(ctx.RamFile.FileName, PathText(path));
  // Rows are labelled from the start address 0x1000, 16 bytes per row.
  EXPECT_THAT(ctx.Hex.AddrText(), StartsWith("00001000H  \n00001010H  "));
  const std::uint32_t sum = Sum(content, 1024);
  // The import's checksum text differs from the open's: upper-case label and no trailing H.
  EXPECT_EQ(panel.status[3], "CHECKSUM:0x" + Hex8(sum));
  EXPECT_EQ(ctx.RamFile.CheckSum, sum);
  EXPECT_EQ(panel.status[2], "起始地址：00001000H") << "a start address other than 0 is shown";
  EXPECT_EQ(ctx.Window.Title, title) << "the import leaves the caption";
  EXPECT_EQ(ctx.DeviceInfo.FilePath, "C:") << "and the remembered folder";
  ASSERT_EQ(panel.log.size(), 1u);
  EXPECT_EQ(panel.log[0].first, "08:00:00 打开文件:" + PathText(path));

  // The next drop offers the address just typed.
  EXPECT_EQ(FileImportSetup(ctx).value1, "00001000");
}

TEST_F(FileImportEditor, IntelHexLogsTheDroppedPathButRemembersTheImage) {
  const fs::path path = TextFile("drop.hex", kSmallHex);
  ASSERT_TRUE(FileImportOk(ctx, {.value1 = "0"}, path).close);
  // The buffer's file name is the temp image, while the log names the dropped file.
  EXPECT_EQ(ctx.RamFile.FileName, PathText(Temp() / "hex.bin"));
  ASSERT_FALSE(panel.log.empty());
  EXPECT_EQ(panel.log[0].first, "08:00:00 打开文件:" + PathText(path));
  EXPECT_EQ(Buffer(4), Bytes({1, 2, 3, 4}));
}

TEST_F(FileImportEditor, TooLongFileIsCutAndReportedOnlyInTheLog) {
  const Bytes content = Counting(300);
  ASSERT_TRUE(FileImportOk(ctx, {.value1 = "00000000"}, File("big.bin", content)).close);
  EXPECT_EQ(ctx.RamFile.DataLen, 256u);
  ASSERT_EQ(panel.log.size(), 2u);
  // The import's cut text differs from the open's and shows no message.
  EXPECT_EQ(panel.log[1].first, "08:00:00 文件长度超过了芯片容量，超出部分将被忽略，注意确认！");
  EXPECT_EQ(panel.log[1].second, LogColour::Error);
  EXPECT_TRUE(panel.messages.empty());
  EXPECT_EQ(panel.status[3], "CHECKSUM:0x" + Hex8(Sum(content, 256)));
}

TEST_F(FileImportEditor, StartAddressThatIsNotANumberKeepsTheDialogOpenAndChangesNothing) {
  ctx.CurrentPrj.RamStartAddr = 0x100;
  const Snapshot before(ctx);
  const fs::path path = File("drop.bin", Counting(16));
  // Empty text, a non-hex digit, nine digits and a "0x" prefix are all refused.
  for (const char* text : {"", "12G4", "123456789", "0x10"}) {
    SCOPED_TRACE(text);
    panel.messages.clear();
    const FileEditResult result = FileImportOk(ctx, {.value1 = text}, path);
    EXPECT_FALSE(result.close);
    before.ExpectUnchanged(ctx);
    ASSERT_EQ(panel.messages.size(), 1u);
    EXPECT_EQ(panel.messages[0].kind, MessageKind::Error);
    EXPECT_THAT(panel.messages[0].text, HasSubstr("not a hexadecimal number"));
  }
  EXPECT_TRUE(panel.log.empty());
}

TEST_F(FileImportEditor, StartAddressAtOrPastTheChipEndIsRefusedWithTheDialogOpen) {
  SelectChip(4096);
  ctx.CurrentPrj.RamStartAddr = 0x100;
  const Snapshot before(ctx);
  const fs::path path = File("drop.bin", Counting(16));
  // 0x1000 is the first address past a 4096-byte chip; FFFFFFFF lies far past it.
  for (const char* text : {"00001000", "FFFFFFFF"}) {
    SCOPED_TRACE(text);
    panel.log.clear();
    EXPECT_FALSE(FileImportOk(ctx, {.value1 = text}, path).close);
    before.ExpectUnchanged(ctx);
    ASSERT_EQ(panel.log.size(), 1u);
    EXPECT_EQ(panel.log[0].second, LogColour::Error);
    // The line names the typed text after " 0x".
    EXPECT_THAT(panel.log[0].first, HasSubstr(std::string(" 0x") + text));
  }
}

TEST_F(FileImportEditor, AFileLongerThanTheRoomAboveTheStartAddressIsCut) {
  SelectChip(4096);
  const Bytes content = Counting(1024, 5);
  // 0x1000 - 0xC00 leaves 0x400 bytes of room for the 1024-byte file.
  ASSERT_TRUE(FileImportOk(ctx, {.value1 = "C00"}, File("tail.bin", content)).close);
  EXPECT_EQ(ctx.CurrentPrj.RamStartAddr, 0xC00u);
  EXPECT_EQ(ctx.RamFile.DataLen, 0x400u) << "chip addresses 0xC00..0xFFF take 1024 bytes";
  ASSERT_TRUE(FileImportOk(ctx, {.value1 = "E00"}, File("tail.bin", content)).close);
  EXPECT_EQ(ctx.RamFile.DataLen, 0x200u) << "only 512 bytes lie above 0xE00";
  EXPECT_EQ(panel.log.back().second, LogColour::Error) << "the cut is reported";
}

TEST_F(FileImportEditor, AConvertedImageLongerThanTheRoomAboveTheStartAddressIsRefused) {
  // 0xF0 leaves 16 bytes of the 256-byte chip; the image has 17.
  const fs::path path = TextFile(
      "drop.hex", ":1000000000112233445566778899AABBCCDDEEFFF8\n:01001000AA45\n:00000001FF\n");
  ctx.CurrentPrj.RamStartAddr = 0x10;
  const Snapshot before(ctx);
  // A refused conversion still closes the dialog and leaves the start address at 0x10.
  EXPECT_TRUE(FileImportOk(ctx, {.value1 = "F0"}, path).close);
  before.ExpectUnchanged(ctx);
  ASSERT_EQ(panel.log.size(), 1u);
  EXPECT_THAT(panel.log[0].first, HasSubstr("17 bytes"));
  EXPECT_THAT(panel.log[0].first, HasSubstr("more than the 16 bytes"));
  EXPECT_FALSE(fs::exists(Temp() / "hex.bin"));
  // Above 0xEF there is room for it.
  EXPECT_TRUE(FileImportOk(ctx, {.value1 = "EF"}, path).close);
  // From 0xEF, 0x100 - 0xEF = 17 bytes of room, exactly the image.
  EXPECT_EQ(ctx.RamFile.DataLen, 17u);
}

TEST_F(FileImportEditor, UnreadableFileKeepsTheOldStartAddressAndBuffer) {
  ctx.CurrentPrj.RamStartAddr = 0x100;
  const Snapshot before(ctx);
  // The missing file closes the dialog, and the start address stays 0x100 rather than the typed
  // 0x20.
  const FileEditResult result = FileImportOk(ctx, {.value1 = "20"}, Files() / "gone.cap");
  EXPECT_TRUE(result.close);
  before.ExpectUnchanged(ctx);
  ASSERT_EQ(panel.log.size(), 1u);
  EXPECT_EQ(panel.log[0].second, LogColour::Error);
  EXPECT_THAT(panel.log[0].first, HasSubstr("gone.cap"));
}

}  // namespace
}  // namespace tessary
