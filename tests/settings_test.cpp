// dev.ini: defaults, cuts and low-byte keeps on load, the exact stored form
// on save, and the default-model length rule.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include <filesystem>
#include <fstream>

#include "app/app_context.h"
#include "app/settings.h"
#include "support/recording_panel.h"
#include "support/scripted_link.h"

namespace tessary {
namespace {

// Each test gets its own temporary folder, named after the test and removed before and after it. A
// scripted link stands in for the device. Write keeps the exact bytes, including the \r\n line
// ends. Load builds a new profile each time, so it reads what is in the file at that moment.
struct Settings : ::testing::Test {
  std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) /
      ("settings_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  VirtualClock clock;
  testing::RecordingPanel panel;
  testing::ScriptedLink usb{clock};
  AppContext ctx{clock, panel, usb};

  Settings() {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~Settings() override { std::filesystem::remove_all(dir); }

  std::filesystem::path Path() const { return PortablePaths(dir).SettingsFile(); }
  void Write(const std::string& text) { std::ofstream(Path(), std::ios::binary) << text; }
  std::string Contents() const {
    std::ifstream in(Path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void Load() {
    ProfileFile profile(Path());
    LoadSettings(ctx, profile);
  }
};

// Each value set before the load is replaced. Language becomes 0 and the success and failure
// counters become 0. FilePath becomes DefaultFileFolder, which is HOME when that is set. The
// operations default to no ID check with erase, write and verify on, and the chip is 24C02.
TEST_F(Settings, MissingFileGivesEveryDefaultAndZeroesTheCounters) {
  ctx.DeviceInfo.Language = 2;
  ctx.DeviceInfo.SucCount = 5;
  ctx.DeviceInfo.FalCount = 3;
  ctx.ChipDetectAutoSelect = false;
  ctx.RamFile.FileName = "stale.bin";
  Load();
  EXPECT_EQ(Path(), dir / "dev.ini");
  EXPECT_EQ(ctx.DeviceInfo.Language, 0);
  EXPECT_EQ(ctx.DeviceInfo.FilePath, DefaultFileFolder());
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    EXPECT_EQ(DefaultFileFolder(), home) << "the home folder, not a Windows drive";
  }
  EXPECT_EQ(ctx.RamFile.FileName, "");
  EXPECT_EQ(ctx.CurrentPrj.RamStartAddr, 0u);
  EXPECT_EQ(ctx.CurrentPrj.OprIdCheck, 0);
  EXPECT_EQ(ctx.CurrentPrj.OprErase, 1);
  EXPECT_EQ(ctx.CurrentPrj.OprWrite, 1);
  EXPECT_EQ(ctx.CurrentPrj.OprVerify, 1);
  EXPECT_TRUE(ctx.ChipDetectAutoSelect);
  EXPECT_EQ(ctx.CurrentPrj.ChipName, "24C02");
  EXPECT_EQ(ctx.DeviceInfo.DefaultMode, "Plov");
  EXPECT_EQ(ctx.DeviceInfo.SucCount, 0);
  EXPECT_EQ(ctx.DeviceInfo.FalCount, 0);
  EXPECT_FALSE(std::filesystem::exists(Path())) << "loading never creates the file";
}

TEST_F(Settings, AFileThatCannotBeReadGivesTheDefaultsARedLineAndIsNeverWritten) {
  // dev.ini as a FIFO or a link to /dev/zero once hung the start; the
  // program now starts on its defaults and says which file it passed over.
  const std::filesystem::path big = dir / "big.ini";
  // 1 MiB of ';' after the header puts this file just over 1 MiB.
  std::ofstream(big, std::ios::binary) << "[PrjInfo]\nChipName=W25Q64\n"
                                       << std::string(std::size_t{1} << 20, ';');
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  // A FIFO would block on open, and /dev/zero never ends. Each case must still give the defaults
  // and exactly one red line, which names the path and mentions the default settings.
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(Path().c_str(), 0600), 0); }},
      {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", Path()); }},
      {"a link to a file over 1 MiB", [&] { std::filesystem::create_symlink(big, Path()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case's FIFO or link is removed first so make() can create the next one. The log
    // and ChipName are reset so each case shows its own load.
    std::filesystem::remove(Path());
    c.make();
    ctx.log.Clear();
    ctx.CurrentPrj.ChipName = "stale";

    ProfileFile profile(Path());
    LoadSettings(ctx, profile);

    EXPECT_EQ(ctx.CurrentPrj.ChipName, "24C02");
    EXPECT_EQ(ctx.CurrentPrj.OprErase, 1);
    ASSERT_EQ(ctx.log.Lines().size(), 1u);
    EXPECT_EQ(ctx.log.Lines()[0].colour, LogColour::Error);
    EXPECT_NE(ctx.log.Lines()[0].text.find(Path().string()), std::string::npos)
        << ctx.log.Lines()[0].text;
    EXPECT_NE(ctx.log.Lines()[0].text.find("default settings"), std::string::npos);

    // Saving after a load that was refused must leave the FIFO or link in place and must not write
    // through the link into big.ini.
    const auto type_before = std::filesystem::symlink_status(Path()).type();
    const auto big_size = std::filesystem::file_size(big);
    SaveSettings(ctx, profile);
    EXPECT_EQ(std::filesystem::symlink_status(Path()).type(), type_before);
    EXPECT_EQ(std::filesystem::file_size(big), big_size);
  }
  std::filesystem::remove(Path());
}

// A leading space before a number is accepted. -16 is stored as 0xFFFFFFF0. 257, 256 and -1 keep
// only their low byte, giving 1, 0 and 0xFF. File is cut to 79 bytes, ChipName to 59 and
// defaultMode to 9.
TEST_F(Settings, ReadsValuesWithLowByteKeepsAndCuts) {
  const std::string long_file = "D:\\" + std::string(97, 'f');  // 100 bytes
  Write("[SystemOption]\r\nLanguage= 7\r\nFilePath=D:\\work\r\nFile=" + long_file +
        "\r\n[PrjInfo]\r\nRamStartAddr= -16\r\nIdCheck=257\r\nErase=256\r\nWrite=3\r\nVerify=-1\r\n"
        "AutoDetect=0\r\nChipName=" +
        std::string(70, 'C') + "\r\ndefaultMode=SkarSkarSkar\r\n");
  Load();
  EXPECT_EQ(ctx.DeviceInfo.Language, 7);
  EXPECT_EQ(ctx.DeviceInfo.FilePath, "D:\\work");
  EXPECT_EQ(ctx.RamFile.FileName, long_file.substr(0, 79));
  EXPECT_EQ(ctx.CurrentPrj.RamStartAddr, 0xFFFFFFF0u);
  EXPECT_EQ(ctx.CurrentPrj.OprIdCheck, 1);
  EXPECT_EQ(ctx.CurrentPrj.OprErase, 0);
  EXPECT_EQ(ctx.CurrentPrj.OprWrite, 3);
  EXPECT_EQ(ctx.CurrentPrj.OprVerify, 0xFF);
  EXPECT_FALSE(ctx.ChipDetectAutoSelect);
  EXPECT_EQ(ctx.CurrentPrj.ChipName, std::string(59, 'C'));
  // The load keeps a 9-character mode, which NormaliseDefaultMode would turn into Velor, so
  // loading does not apply that rule.
  EXPECT_EQ(ctx.DeviceInfo.DefaultMode, "SkarSkarS");
}

TEST_F(Settings, AnyNonZeroAutoDetectMeansAutoSelect) {
  // Lines here end in \n alone, and every value with a non-zero number, including -1 and " 5",
  // turns auto-select on.
  for (const char* value : {"1", "2", "-1", " 5"}) {
    Write(std::string("[PrjInfo]\nAutoDetect=") + value + "\n");
    ctx.ChipDetectAutoSelect = false;
    Load();
    EXPECT_TRUE(ctx.ChipDetectAutoSelect) << value;
  }
  Write("[PrjInfo]\nAutoDetect=abc\n");  // no digits reads as 0
  Load();
  EXPECT_FALSE(ctx.ChipDetectAutoSelect);
}

// Keys are written in a fixed order. Numbers are written with a leading space and texts without
// one. 0x80000000 is written as a signed -2147483648. SnAddr and SnValue are written as 8 hex
// digits.
TEST_F(Settings, SaveWritesEveryKeyInOrderWithTheLeadingSpace) {
  ctx.DeviceInfo.Language = 2;
  ctx.DeviceInfo.FilePath = "D:\\images";
  ctx.RamFile.FileName = "";
  ctx.CurrentPrj.RamStartAddr = 0x80000000u;
  ctx.CurrentPrj.OprIdCheck = 1;
  ctx.CurrentPrj.OprErase = 0;
  ctx.CurrentPrj.OprWrite = 1;
  ctx.CurrentPrj.OprVerify = 255;
  ctx.CurrentPrj.ChipName = "W25Q64";
  ctx.DeviceInfo.DefaultMode = "Velor";
  ctx.ChipDetectAutoSelect = false;
  ProfileFile profile(Path());
  SaveSettings(ctx, profile);
  EXPECT_EQ(Contents(),
            "[SystemOption]\r\nLanguage= 2\r\nFilePath=D:\\images\r\nFile=\r\n"
            "[PrjInfo]\r\nRamStartAddr= -2147483648\r\nIdCheck= 1\r\nErase= 0\r\nWrite= 1\r\n"
            "Verify= 255\r\nChipName=W25Q64\r\ndefaultMode=Velor\r\nAutoDetect=0\r\n"
            "SnEn= 0\r\nSnLen= 0\r\nSnEndian= 0\r\nSnAddr=00000000\r\nSnValue=00000000\r\n"
            "[Production]\r\nBench=\r\nRecord=\r\n");
}

// The serial number rule, the bench's name and the record the window uses
// come back as they were kept; a serial address or value that is not
// hexadecimal reads as 0.
TEST_F(Settings, TheProductionKeysComeBack) {
  // SnAddr is read as hex, so 0000FFF0 gives 0xFFF0. SnValue needs no padding. Record keeps its
  // value as written.
  Write(
      "[PrjInfo]\r\nSnEn= 1\r\nSnLen= 2\r\nSnEndian= 1\r\nSnAddr=0000FFF0\r\n"
      "SnValue=ABCD\r\n[Production]\r\nBench=line 2\r\n"
      "Record=postgresql://db.example/production\r\n");
  Load();
  EXPECT_EQ(ctx.CurrentPrj.SnEn, 1);
  EXPECT_EQ(ctx.CurrentPrj.SnLen, 2);
  EXPECT_EQ(ctx.CurrentPrj.SnEndian, 1);
  EXPECT_EQ(ctx.CurrentPrj.SnAddr, 0xFFF0u);
  EXPECT_EQ(ctx.CurrentPrj.SnValue, 0xABCDu);
  EXPECT_EQ(ctx.Bench, "line 2");
  EXPECT_EQ(ctx.RecordFile.string(), "postgresql://db.example/production");

  // Keys absent from the file fall back to their defaults (SnLen 4, empty bench and record)
  // instead of keeping the earlier load. A value with any non-hex character reads as 0, rather
  // than as the digits before that character.
  Write("[PrjInfo]\r\nSnAddr=12G4\r\nSnValue=$10\r\n");
  Load();
  EXPECT_EQ(ctx.CurrentPrj.SnEn, 0);
  EXPECT_EQ(ctx.CurrentPrj.SnLen, 4);
  EXPECT_EQ(ctx.CurrentPrj.SnAddr, 0u);
  EXPECT_EQ(ctx.CurrentPrj.SnValue, 0u);
  EXPECT_EQ(ctx.Bench, "");
  EXPECT_TRUE(ctx.RecordFile.empty());
}

// Saving replaces the chip name in place. The comment line, the unknown key in a known section and
// the unknown section all survive, and the old name 24C02 no longer appears anywhere.
TEST_F(Settings, SaveReplacesValuesAndKeepsForeignLines) {
  Write("; operator notes\r\n[PrjInfo]\r\nChipName=24C02\r\nMyKey=kept\r\n[Other]\r\nx=1\r\n");
  Load();
  ctx.CurrentPrj.ChipName = "MX25L128";
  ProfileFile profile(Path());
  SaveSettings(ctx, profile);
  const std::string text = Contents();
  EXPECT_NE(text.find("; operator notes\r\n"), std::string::npos);
  EXPECT_NE(text.find("MyKey=kept\r\n"), std::string::npos);
  EXPECT_NE(text.find("[Other]\r\nx=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("ChipName=MX25L128\r\n"), std::string::npos);
  EXPECT_EQ(text.find("24C02"), std::string::npos);
}

TEST_F(Settings, RoundTripGivesBackWhatWasSaved) {
  ctx.DeviceInfo.Language = 1;
  ctx.DeviceInfo.FilePath = "E:\\dumps";
  ctx.RamFile.FileName = "E:\\dumps\\image 1.bin";
  ctx.CurrentPrj.RamStartAddr = 0x1000;
  ctx.CurrentPrj.OprIdCheck = 1;
  ctx.CurrentPrj.OprErase = 0;
  ctx.CurrentPrj.OprWrite = 0;
  ctx.CurrentPrj.OprVerify = 1;
  ctx.CurrentPrj.ChipName = "GD25Q32";
  ctx.DeviceInfo.DefaultMode = "Skar";
  ctx.ChipDetectAutoSelect = false;
  {
    ProfileFile profile(Path());
    SaveSettings(ctx, profile);
  }
  const Dev_Inf_Struct saved_info = ctx.DeviceInfo;
  const Prj_Info_Struct saved_prj = ctx.CurrentPrj;
  const std::string saved_file = ctx.RamFile.FileName;
  const bool saved_auto = ctx.ChipDetectAutoSelect;
  // Clearing every field proves that the values after Load come from the file. This includes a
  // file name containing a space and backslashes.
  ctx.DeviceInfo = {};
  ctx.CurrentPrj = {};
  ctx.RamFile.FileName.clear();
  ctx.ChipDetectAutoSelect = true;
  Load();
  EXPECT_EQ(ctx.DeviceInfo.Language, saved_info.Language);
  EXPECT_EQ(ctx.DeviceInfo.FilePath, saved_info.FilePath);
  EXPECT_EQ(ctx.RamFile.FileName, saved_file);
  EXPECT_EQ(ctx.CurrentPrj.RamStartAddr, saved_prj.RamStartAddr);
  EXPECT_EQ(ctx.CurrentPrj.OprIdCheck, saved_prj.OprIdCheck);
  EXPECT_EQ(ctx.CurrentPrj.OprErase, saved_prj.OprErase);
  EXPECT_EQ(ctx.CurrentPrj.OprWrite, saved_prj.OprWrite);
  EXPECT_EQ(ctx.CurrentPrj.OprVerify, saved_prj.OprVerify);
  EXPECT_EQ(ctx.CurrentPrj.ChipName, saved_prj.ChipName);
  EXPECT_EQ(ctx.DeviceInfo.DefaultMode, saved_info.DefaultMode);
  EXPECT_EQ(ctx.ChipDetectAutoSelect, saved_auto);
}

// A mode of 4 to 8 characters is kept, and lengths 0, 3 and 9 become Velor.
TEST(DefaultMode, LengthOutside4To8BecomesVelor) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "Velor"},    {"Plo", "Velor"},         {"Plov", "Plov"},
      {"Skar", "Skar"}, {"Velor123", "Velor123"}, {"Velor1234", "Velor"},
  };
  for (const auto& [given, expected] : cases) {
    Dev_Inf_Struct info;
    info.DefaultMode = given;
    NormaliseDefaultMode(info);
    EXPECT_EQ(info.DefaultMode, expected) << '"' << given << '"';
  }
}

}  // namespace
}  // namespace tessary
