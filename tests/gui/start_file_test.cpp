// `tessary FILE`: the file named on the command line is in the buffer when
// the window shows, named in full; a file that cannot be loaded leaves the
// buffer as it was and the log says why.
#include "app/app_context.h"
#include "support/program_folder.h"
#include "support/scripted_link.h"
#include "ui/main_window.h"
#include "ui/qt_operator_panel.h"
#include "ui/start_file.h"

#include <gtest/gtest.h>
#include <QTextEdit>

#include <filesystem>
#include <string>

namespace tessary {
namespace {

struct StartFile : ::testing::Test {
  StartFile() {
    usb.present = false;
    clock.SetTimeOfDay(9, 30, 0);
    window = std::make_unique<MainWindow>(ctx, panel, folder.path());
    const StartUpOutcome outcome = window->StartUp();
    EXPECT_TRUE(outcome.ok) << outcome.message;
  }
  ~StartFile() override { std::filesystem::current_path(previous_folder); }

  QString Hex() const { return window->widgets().reDownFile->toPlainText(); }
  QString Log() const { return window->widgets().memLog->toPlainText(); }

  testing::ProgramFolder folder;
  VirtualClock clock;
  QtOperatorPanel panel;
  testing::ScriptedLink usb{clock};
  AppContext ctx{clock, panel, usb};
  std::unique_ptr<MainWindow> window;
  std::filesystem::path previous_folder = std::filesystem::current_path();
};

TEST_F(StartFile, TheFileIsLoadedAndNamedInFullWhetherGivenRelativeOrAbsolute) {
  folder.WriteFile("image.bin", std::string("\x12\x34\xAB\xCD", 4));
  const std::string full = (folder.path() / "image.bin").string();
  for (const std::filesystem::path& given :
       {std::filesystem::path("image.bin"), folder.path() / "image.bin"}) {
    std::filesystem::current_path(folder.path());
    EXPECT_TRUE(OpenFileAtStart(*window, ctx, given)) << given;
    // It waits for the first look for a programmer (none here).
    window->TimerForMassProduct();
    // The view shows the file: its four bytes and nothing after them.
    EXPECT_EQ(Hex().simplified(), "12 34 AB CD");
    EXPECT_EQ(window->odBin().file_name.toStdString(), full);
    EXPECT_TRUE(Log().endsWith(QString::fromUtf8("09:30:00 打开文件:") + QString::fromStdString(full)))
        << Log().toStdString();
  }
}

TEST_F(StartFile, AFileThatIsNotThereLeavesTheBufferAndSaysSo) {
  const std::filesystem::path missing = folder.path() / "missing.bin";
  EXPECT_FALSE(OpenFileAtStart(*window, ctx, missing));
  EXPECT_TRUE(Hex().startsWith("FF FF FF FF")) << Hex().left(40).toStdString();
  EXPECT_TRUE(Log().contains(QString::fromUtf8("文件未载入，缓冲区保持不变：")))
      << Log().toStdString();
  EXPECT_TRUE(Log().contains("missing.bin")) << Log().toStdString();
}

}  // namespace
}  // namespace tessary
