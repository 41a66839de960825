// Demo firmware packages (made-up images for the simulated programmer): the
// automatic choice leaves them out for a real programmer, and an update
// named to one is refused before the programmer is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/firmware_update_handlers.h"
#include "firmware/firmware_package.h"
#include "support/recording_panel.h"
#include "support/scripted_link.h"

namespace tessary {
namespace {

std::vector<std::uint8_t> Package(bool demo) {
  std::vector<NamedItem> items;
  if (demo) items.push_back({"demo.txt", {'d', 'e', 'm', 'o'}});
  items.push_back({"iap.bin", std::vector<std::uint8_t>(300, 0x5A)});
  return BuildFirmwarePackage(items);
}

struct DemoPackages : ::testing::Test {
  std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) /
      ("demo_packages_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  DemoPackages() {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~DemoPackages() override { std::filesystem::remove_all(dir); }
  void Write(const std::string& name, bool demo) {
    const std::vector<std::uint8_t> bytes = Package(demo);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

TEST(DemoPackage, TheMarkerItemMakesADemoPackage) {
  EXPECT_TRUE(IsDemoPackage(Package(true)));
  EXPECT_FALSE(IsDemoPackage(Package(false)));
  EXPECT_FALSE(IsDemoPackage(std::vector<std::uint8_t>{}));
  // A name that only begins like the marker is not it.
  const std::vector<NamedItem> near = {{"demo.txt.old", {1}}, {"iap.bin", {1, 2}}};
  EXPECT_FALSE(IsDemoPackage(BuildFirmwarePackage(near)));
}

TEST_F(DemoPackages, TheAutomaticChoiceTakesADemoPackageOnlyForTheSimulatedProgrammer) {
  // Plov firmware V1.2.3 runs (version 123); packages carry 124 and 130.
  struct Case {
    bool newest_is_demo;
    bool older_is_demo;
    bool demo_allowed;
    AutomaticChoiceOutcome outcome;
    const char* chosen;   // file name, or "" when none
    std::size_t listed;   // packages left in the listing
  };
  const Case cases[] = {
      {false, false, false, AutomaticChoiceOutcome::Chosen, "Plov_010300.iap", 2},
      {true, false, false, AutomaticChoiceOutcome::Chosen, "Plov_010204.iap", 1},
      // Left out altogether: as if the folder held no package.
      {true, true, false, AutomaticChoiceOutcome::NoPackages, "", 0},
      {true, true, true, AutomaticChoiceOutcome::Chosen, "Plov_010300.iap", 2},
      {false, true, true, AutomaticChoiceOutcome::Chosen, "Plov_010300.iap", 2},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Write("Plov_010300.iap", c.newest_is_demo);
    Write("Plov_010204.iap", c.older_is_demo);
    const std::vector<std::filesystem::path> folders = {dir};
    const AutomaticChoice choice = ChoosePackage(folders, "Plov", "V1.2.3", c.demo_allowed);
    SCOPED_TRACE(::testing::Message() << "newest demo " << c.newest_is_demo << ", older demo "
                                    << c.older_is_demo << ", allowed " << c.demo_allowed);
    EXPECT_EQ(choice.outcome, c.outcome);
    EXPECT_EQ(choice.listed.size(), c.listed);
    if (*c.chosen != '\0') {
      ASSERT_TRUE(choice.chosen.has_value());
      EXPECT_EQ(choice.listed.at(*choice.chosen).file_name, c.chosen);
    } else {
      EXPECT_FALSE(choice.chosen.has_value());
    }
  }
}

TEST_F(DemoPackages, AnUpdateNamedToADemoPackageIsRefusedForARealProgrammer) {
  Write("Plov_010204.iap", true);
  VirtualClock clock;
  testing::RecordingPanel panel;
  testing::ScriptedLink usb{clock};  // hardware as far as the program can tell
  AppContext ctx{clock, panel, usb};
  ctx.Paths = PortablePaths(dir);
  ctx.DeviceInfo.DevName = "Plov";
  ctx.DeviceInfo.FirmVer = "V1.2.3";
  std::vector<std::string> log;
  FirmwareUpdateRequest request;
  request.named_package = dir / "Plov_010204.iap";
  request.log = [&log](std::string_view line) { log.emplace_back(line); };

  EXPECT_EQ(UpdateFirmware(ctx, request), FirmwareUpdateResult::BadPackage);
  EXPECT_TRUE(usb.writes.empty()) << "nothing may reach the programmer";
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "演示固件包只用于模拟编程器，不能写入真实的编程器：Plov_010204.iap");
}

}  // namespace
}  // namespace tessary
