// The window's programming operations against the simulated programmer on
// virtual time: write and verify, the controls while an operation runs, mass
// production driven through its timers' slots, the auto options window and
// closing while an operation runs.
#include "app/app_context.h"
#include "app/operation_handlers.h"
#include "base/operation_log.h"
#include "sim/simulated_link.h"
#include "support/program_folder.h"
#include "ui/auto_options_window.h"
#include "ui/chip_selection_frame.h"
#include "ui/file_edit_dialog.h"
#include "ui/main_window.h"
#include "ui/qt_operator_panel.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <fstream>
#include <functional>
#include <numeric>

namespace tessary {
namespace {

// 65536 bytes, the same as the Capacity=65536 that each simulator config gives its socket, so a
// loaded buffer fills the whole simulated chip.
constexpr std::uint32_t kChipSize = 64 * 1024;

// Runs `probe` each time the core pumps events until it returns true.
class ProbingPanel final : public OperatorPanel {
 public:
  explicit ProbingPanel(QtOperatorPanel& shown) : shown_(shown) {}
  void LogLineAdded(std::string_view text, LogColour colour) override {
    shown_.LogLineAdded(text, colour);
  }
  void LogCleared() override { shown_.LogCleared(); }
  void SetProgressMaximum(ProgressBar bar, std::int64_t maximum) override {
    shown_.SetProgressMaximum(bar, maximum);
  }
  void SetProgressPosition(ProgressBar bar, std::int64_t position) override {
    shown_.SetProgressPosition(bar, position);
  }
  void SetProgressColour(ProgressBar bar, std::uint32_t colour_ref) override {
    shown_.SetProgressColour(bar, colour_ref);
  }
  void SetProgressVisible(ProgressBar bar, bool visible) override {
    shown_.SetProgressVisible(bar, visible);
  }
  MessageAnswer ShowMessage(std::string_view text, std::string_view caption,
                            MessageKind kind) override {
    // The count goes up before the hold-back check, so messages_asked includes boxes that were
    // suppressed. A test can therefore see that nothing asked at all.
    ++messages_asked;
    // A test that must see no box is not held up by one it should not see.
    if (boxes_held_back) return MessageAnswer::Ok;
    return shown_.ShowMessage(text, caption, kind);
  }
  void ShowVerifyMismatch(std::string_view detail, std::string_view block_offset,
                          std::string_view caption) override {
    shown_.ShowVerifyMismatch(detail, block_offset, caption);
  }
  void SetStatusPanel(int panel, std::string_view text) override {
    shown_.SetStatusPanel(panel, text);
  }
  void MainWindowStateChanged() override { shown_.MainWindowStateChanged(); }
  void PumpEvents() override {
    shown_.PumpEvents();
    // A probe that returns true is dropped, so it runs on each pump only until its first success.
    // A probe that keeps returning false is called again on every later pump.
    if (probe && probe()) probe = nullptr;
  }

  // Set by a test before it starts an operation; it usually waits for ctx->Window.OperationRunning
  // and then acts inside the running operation.
  std::function<bool()> probe;
  int messages_asked = 0;
  // When true, ShowMessage answers Ok without showing anything, so an unexpected modal box cannot
  // block a test run.
  bool boxes_held_back = false;

 private:
  QtOperatorPanel& shown_;
};

struct OperationsWindow : ::testing::Test {
  // Writes `config` as the simulator's ini file in the program folder and builds the link from it.
  // The context is built over the fixture's clock, probing panel and link, and the window is
  // started on the same context. The time of day is set before the window exists.
  void Start(const std::string& config) {
    const std::filesystem::path config_path = folder.path() / "simulator.ini";
    std::ofstream(config_path) << config;
    std::string error;
    link = sim::MakeSimulatedLink(clock, config_path.string(), error);
    ASSERT_NE(link, nullptr) << error;
    ctx = std::make_unique<AppContext>(clock, panel, *link);
    clock.SetTimeOfDay(10, 0, 0);
    window = std::make_unique<MainWindow>(*ctx, shown, folder.path());
    const StartUpOutcome outcome = window->StartUp();
    ASSERT_TRUE(outcome.ok) << outcome.message;
    // The question before a change has tests of its own.
    ctx->Preferences.AskBeforeChanges = false;
    window->show();
    window->TimerForMassProduct();  // the scan finds the programmer
    ASSERT_TRUE(ctx->link.LinkOpen());
  }
  // Describes a 64 KiB Flash25 chip with 256-byte pages and one 0x10000 block covering the whole
  // chip. It then fills the buffer with a counting pattern so a write changes every byte.
  void SelectChipAndLoad() {
    Prj_Info_Struct& chip = ctx->CurrentPrj;
    chip.ChipType = ChipTypeId::Flash25;
    chip.ChipSize = kChipSize;
    chip.PageSize = 256;
    chip.BlockSize = 0x10000;
    ctx->RamFile.Data.resize(kChipSize);
    // std::iota on uint8_t wraps at 256, so the bytes run 7, 8, …, 255, 0, 1, …; for example,
    // Data[0x100] is (7 + 256) mod 256 = 7.
    std::iota(ctx->RamFile.Data.begin(), ctx->RamFile.Data.end(), std::uint8_t{7});
    ctx->RamFile.DataLen = kChipSize;
  }
  const MainWindowWidgets& W() const { return window->widgets(); }
  QString Log() const { return W().memLog->toPlainText(); }
  // The colour of the log line holding `text`.
  QColor LineColour(const QString& text) const {
    // Walks the log's text blocks in order and takes the foreground of the first fragment of the
    // first block that contains `text`. A later line with the same text is never looked at.
    for (QTextBlock block = W().memLog->document()->begin(); block.isValid();
         block = block.next()) {
      if (block.text().contains(text)) {
        return block.begin().fragment().charFormat().foreground().color();
      }
    }
    ADD_FAILURE() << "no log line holds " << text.toStdString();
    // After the recorded failure an invalid QColor is returned, and its zero components make the
    // caller's colour comparisons fail as well.
    return {};
  }
  static QString Q(const std::string& text) { return QString::fromStdString(text); }

  // Members are destroyed in reverse order, so the window goes before the context, and the context
  // before the link and clock it refers to. The probing panel goes before the QtOperatorPanel it
  // forwards to.
  testing::ProgramFolder folder;
  VirtualClock clock;
  QtOperatorPanel shown;
  ProbingPanel panel{shown};
  std::unique_ptr<sim::SimulatedLink> link;
  std::unique_ptr<AppContext> ctx;
  std::unique_ptr<MainWindow> window;
};

constexpr const char* kOneChip = "[Socket1]\nCapacity=65536\n";

TEST_F(OperationsWindow, WriteThenVerifyOfAnOpenedFileShowsGreenLinesAndFullBars) {
  Start(kOneChip);
  SelectChipAndLoad();
  std::vector<char> file(kChipSize);
  // The file counts up from 3 while the buffer from SelectChipAndLoad counts up from 7, so the
  // equality check below proves the open replaced the buffer.
  std::iota(file.begin(), file.end(), char{3});
  const std::filesystem::path path = folder.path() / "image.bin";
  std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
  // The chooser is called instead of a file dialog and always answers with the image just written.
  window->SetFileChooser([path](const FileDialogRequest&) { return path; });
  W().sbOpenFile->click();
  ASSERT_EQ(ctx->RamFile.DataLen, kChipSize) << Log().toStdString();
  // char may be signed, so each file byte is cast to uint8_t before comparing; file[253] is
  // char(256), which becomes 0 and matches a buffer 0.
  ASSERT_TRUE(std::equal(file.begin(), file.end(), ctx->RamFile.Data.begin(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));

  W().sbWrite->click();
  W().sbVerify->click();

  const QString log = Log();
  EXPECT_TRUE(log.contains(Q(ctx->Texts.LogChipWriteSuccess))) << log.toStdString();
  EXPECT_TRUE(log.contains(Q(ctx->Texts.LogChipVerifySuccess))) << log.toStdString();
  for (const std::string& text : {ctx->Texts.LogChipWriteSuccess, ctx->Texts.LogChipVerifySuccess}) {
    const QColor colour = LineColour(Q(text));
    // Green must dominate both other components for each success line; the exact shade is not
    // checked.
    EXPECT_GT(colour.green(), colour.red()) << text;
    EXPECT_GT(colour.green(), colour.blue()) << text;
  }
  EXPECT_GT(W().pbDLChip1->maximum(), 0);
  EXPECT_EQ(W().pbDLChip1->value(), W().pbDLChip1->maximum());
  std::vector<std::uint8_t> chip(kChipSize);
  // Reads the simulated chip back directly, so the test does not rely on the program's own verify
  // to show the write reached the chip.
  link->programmer().socket(0).memory().Read(0, chip);
  EXPECT_EQ(chip, ctx->RamFile.Data);
  // All usable again afterwards.
  EXPECT_TRUE(W().sbWrite->isEnabled());
  EXPECT_TRUE(W().sbOpenFile->isEnabled());
}

// Outside mass production a verify mismatch stops in a box that names the
// channel, the first differing byte and what the chip and the buffer hold.
TEST_F(OperationsWindow, AVerifyMismatchBoxNamesTheFirstDifferingByte) {
  Start("[Socket1]\nCapacity=65536\nStuckBits=1003:01\n");  // 0x1003 reads 0xFE
  SelectChipAndLoad();
  // An all-0xFF buffer makes the stuck bit at 0x1003 the only difference, so it is also the first
  // differing byte.
  std::fill(ctx->RamFile.Data.begin(), ctx->RamFile.Data.end(), std::uint8_t{0xFF});
  QString shown;
  QTimer watch;
  watch.setInterval(10);
  // The mismatch box is modal and runs its own event loop, so this 10 ms timer keeps firing inside
  // it. It records the text of the active QMessageBox and accepts it, which lets the verify click
  // return.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->accept();
    }
  });
  watch.start();
  W().sbVerify->click();
  watch.stop();
  EXPECT_EQ(shown.toStdString(),
            "CH1 校验错误！首个不同字节的地址：0x00001003，芯片中：0xFE，缓冲区中：0xFF");
  const QColor colour = LineColour(Q(ctx->Texts.LogChipVerifyError));
  EXPECT_GT(colour.red(), colour.green());
  EXPECT_GT(colour.red(), colour.blue());
}

TEST_F(OperationsWindow, ControlsWhileAnOperationRuns) {
  Start(kOneChip);
  SelectChipAndLoad();
  bool probed = false;
  // The probe waits, returning false, until the write has actually started. It then checks every
  // control once from inside the running operation and clicks Stop, so the write ends early.
  panel.probe = [&] {
    if (!ctx->Window.OperationRunning) return false;
    probed = true;
    EXPECT_TRUE(ctx->Window.OperationRunning);
    for (QToolButton* button : {W().sbAuto, W().sbBlankCheck, W().sbErase, W().sbWrite,
                                W().sbRead, W().sbVerify, W().sbOpenFile, W().sbBufferFill}) {
      EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    }
    for (const char* name : {"MenuAuto", "MenuWrite", "MenuErase", "Menu_File_Open",
                             "MenuBufferFill"}) {
      EXPECT_FALSE(window->menuItem(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(W().frameChipInfoMain->isEnabled()) << "no chip change under the operation";
    EXPECT_TRUE(W().sbStop->isEnabled());
    // A buffer command reaching the window anyway is refused with a line.
    window->MenuBufferFillClick();
    EXPECT_FALSE(window->frmFileEdit()->isVisible());
    W().sbStop->click();
    return true;
  };
  W().sbWrite->click();

  EXPECT_TRUE(probed);
  // Stop ends the write, and afterwards the controls and the chip frame are enabled again.
  EXPECT_TRUE(Log().contains(QString::fromUtf8("缓冲区不能更改"))) << Log().toStdString();
  EXPECT_EQ(ctx->RamFile.Data.size(), kChipSize) << "the buffer stays as it was";
  EXPECT_TRUE(W().sbWrite->isEnabled());
  EXPECT_TRUE(W().frameChipInfoMain->isEnabled());
}

// A chip that fails its verify in mass production: a red line and the
// red result, no message box, and the chip put into CH2 meanwhile is
// programmed after it.
TEST_F(OperationsWindow, AMassProductionVerifyFailureAsksNothingAndTheLineGoesOn) {
  // Both sockets start empty, and a chip is inserted into each at its event time. Socket 1 has a
  // stuck bit at 0x100.
  Start(
      "[Socket1]\nCapacity=65536\nPresent=0\nStuckBits=100:01\nEvents=insert@1000\n"
      "[Socket2]\nCapacity=65536\nPresent=0\nEvents=insert@1500\n");
  SelectChipAndLoad();
  // Data[0x100] is 7, whose bit 0 is set, so the stuck bit must make CH1's verify fail.
  ASSERT_NE(ctx->RamFile.Data[0x100] & 0x01, 0) << "the worn cell cannot hold the file's bit";
  // The chained assignment sets erase, write and verify all to 1, so each chip gets all three
  // steps.
  ctx->CurrentPrj.OprErase = ctx->CurrentPrj.OprWrite = ctx->CurrentPrj.OprVerify = 1;
  panel.boxes_held_back = true;
  QTimer* timMass = window->findChild<QTimer*>("timMass");
  QTimer* timMassChipCheck = window->findChild<QTimer*>("timMassChipCheck");

  W().sbMess->click();
  // QTimer::interval() is in milliseconds and the virtual clock in microseconds. An interval of
  // 200, for example, gives 200'000 µs, which is a chip check on every second 100'000 µs step.
  const std::uint64_t check_every = std::uint64_t(timMassChipCheck->interval()) * 1000;
  std::uint64_t next_check = clock.NowMicroseconds() + check_every;
  const std::uint64_t end = clock.NowMicroseconds() + 20'000'000;
  // The timers' slots are called by hand as virtual time advances: the chip check once per its
  // interval, and the mass slot on each step while its timer is active. The loop ends after 20 s
  // of virtual time or as soon as mass production stops.
  while (clock.NowMicroseconds() < end && ctx->Window.MassRunning) {
    clock.Advance(100'000);
    if (clock.NowMicroseconds() >= next_check) {
      window->timMassChipCheckTimer();
      next_check += check_every;
    }
    if (timMass->isActive()) window->timMassTimer();
  }
  EXPECT_EQ(panel.messages_asked, 0);
  // One failure from CH1's stuck bit and one success from CH2 prove the failure did not stop the
  // line.
  EXPECT_EQ(W().stResult->text(), QString::fromUtf8("Suc:1  Fal:1")) << Log().toStdString();
  const QColor failed = LineColour(QString::fromUtf8("CH1 校验错误，请重试！"));
  EXPECT_GT(failed.red(), failed.green()) << Log().toStdString();
  EXPECT_GT(failed.red(), failed.blue());
  const QColor good = LineColour(QString::fromUtf8("CH2 成功！"));
  EXPECT_GT(good.green(), good.red()) << Log().toStdString();
  EXPECT_GT(good.green(), good.blue());
  // A second click on the mass button stops mass production, so no timer is left running.
  W().sbMess->click();
}

TEST_F(OperationsWindow, MassProductionCountsThreeChips) {
  // The mass button's pictures come from the Icon folder beside the program.
  std::filesystem::create_directories(folder.path() / "Icon");
  for (const char* name : {"Mass.bmp", "Stop.bmp"}) {
    std::filesystem::copy_file(std::filesystem::path(TESSARY_BIN_DIR) / "Icon" / name,
                               folder.path() / "Icon" / name);
  }
  // Compares the mass button's icon, rendered at the bitmap's size and converted to the bitmap's
  // format, pixel for pixel with the file in the Icon folder. A bitmap that cannot be loaded
  // counts as not shown.
  const auto shows = [this](const char* name) {
    const QImage picture(QString::fromStdString((folder.path() / "Icon" / name).string()));
    return !picture.isNull() &&
           W().sbMess->icon().pixmap(picture.size()).toImage().convertToFormat(picture.format()) ==
               picture;
  };
  // Three insert events with removals between them give the one socket three chips in turn, each
  // to be written and verified.
  Start(
      "[Socket1]\nCapacity=65536\nPresent=0\n"
      "Events=insert@2000, remove@14000, insert@16000, remove@28000, insert@30000\n");
  SelectChipAndLoad();
  ctx->CurrentPrj.OprWrite = 1;
  ctx->CurrentPrj.OprVerify = 1;
  QTimer* timMass = window->findChild<QTimer*>("timMass");
  QTimer* timMassChipCheck = window->findChild<QTimer*>("timMassChipCheck");

  W().sbMess->click();
  ASSERT_TRUE(ctx->Window.MassRunning);
  EXPECT_TRUE(timMass->isActive());
  EXPECT_TRUE(timMassChipCheck->isActive());
  // Not "停止": that is the stop button's caption.
  EXPECT_EQ(W().sbMess->text(), QString::fromUtf8("停止批量"));
  EXPECT_TRUE(shows("Stop.bmp"));
  EXPECT_FALSE(W().sbWrite->isEnabled());
  // During mass production only the mass button itself stays usable; even Stop is disabled.
  EXPECT_FALSE(W().sbStop->isEnabled());
  EXPECT_FALSE(window->menuItem("MenuProgram")->isEnabled());
  EXPECT_TRUE(W().sbMess->isEnabled());

  // The timers' ticks, on virtual time.
  const std::uint64_t check_every = std::uint64_t(timMassChipCheck->interval()) * 1000;
  std::uint64_t next_check = clock.NowMicroseconds() + check_every;
  // The same hand-driven timer loop as above, with 60 s of virtual time to cover every event in
  // the config.
  const std::uint64_t end = clock.NowMicroseconds() + 60'000'000;
  while (clock.NowMicroseconds() < end && ctx->Window.MassRunning) {
    clock.Advance(100'000);
    if (clock.NowMicroseconds() >= next_check) {
      window->timMassChipCheckTimer();
      next_check += check_every;
    }
    if (timMass->isActive()) window->timMassTimer();
  }
  EXPECT_EQ(W().stResult->text(), QString::fromUtf8("Suc:3  Fal:0")) << Log().toStdString();

  // Stopping stops both timers and brings back the mass caption and picture. The tally stays until
  // it is cleared below.
  W().sbMess->click();
  EXPECT_FALSE(ctx->Window.MassRunning);
  EXPECT_FALSE(timMass->isActive());
  EXPECT_FALSE(timMassChipCheck->isActive());
  EXPECT_EQ(W().sbMess->text(), QString::fromUtf8("批量"));
  EXPECT_TRUE(shows("Mass.bmp"));
  EXPECT_TRUE(W().sbWrite->isEnabled());

  W().btnClearDownTimes->click();
  EXPECT_EQ(W().stResult->text(), QString::fromUtf8("Suc:0  Fal:0"));
}

TEST_F(OperationsWindow, AutoOptionsSetTheStepsAtOnce) {
  Start(kOneChip);
  SelectChipAndLoad();
  window->menuItem("MenuAutoSel")->trigger();
  AutoOptionsWindow& options = *window->frmAutoSel();
  ASSERT_TRUE(options.isVisible());
  EXPECT_EQ(options.windowTitle(), QString::fromUtf8("自动选项"));
  EXPECT_EQ(options.chkAutoSelIdCheck()->text(), QString::fromUtf8("ID校验"));
  EXPECT_FALSE(options.chbBlockInit()->isVisible()) << "only for a NAND FLASH chip";

  // Pairs each checkbox with the project field it must set, through a pointer to member, so one
  // loop checks all four boxes.
  struct Case {
    QCheckBox* box;
    std::uint8_t Prj_Info_Struct::*field;
  };
  for (const Case& c : {Case{options.chkAutoSelIdCheck(), &Prj_Info_Struct::OprIdCheck},
                        Case{options.chkAutoSelErase(), &Prj_Info_Struct::OprErase},
                        Case{options.chkAutoSelWrite(), &Prj_Info_Struct::OprWrite},
                        Case{options.chkAutoSelVerify(), &Prj_Info_Struct::OprVerify}}) {
    c.box->setChecked(true);
    // Toggling a box writes the field at once, 1 when checked and 0 when cleared, with no OK
    // button involved.
    EXPECT_EQ(ctx->CurrentPrj.*c.field, 1) << c.box->objectName().toStdString();
    c.box->setChecked(false);
    EXPECT_EQ(ctx->CurrentPrj.*c.field, 0) << c.box->objectName().toStdString();
  }

  // A NAND chip shows the bad-block box, the same setting as the menu item.
  ctx->CurrentPrj.ChipType = ChipTypeId::NandFlash;
  // Opening the options again after the type change is what shows the bad-block box for a NAND
  // chip.
  window->MenuAutoSelClick();
  ASSERT_TRUE(options.chbBlockInit()->isVisible());
  const bool before = ctx->Window.IgnoreInvalidBlocks;
  EXPECT_EQ(options.chbBlockInit()->isChecked(), before);
  options.chbBlockInit()->click();
  // Clicking the box flips the window flag and the menu item's check together. Triggering the menu
  // item below flips both back, and the box follows.
  EXPECT_EQ(ctx->Window.IgnoreInvalidBlocks, !before);
  EXPECT_EQ(window->menuItem("mmIgnoreInvalidBlocks")->isChecked(), !before);
  window->menuItem("mmIgnoreInvalidBlocks")->trigger();
  EXPECT_EQ(options.chbBlockInit()->isChecked(), before) << "the box follows the menu";
}

TEST_F(OperationsWindow, ClosingDuringAnOperationWaitsForIt) {
  Start(kOneChip);
  SelectChipAndLoad();
  bool closed_at_once = true;
  // From inside the running write, close() must be refused: it returns false and the window stays
  // visible with its buffer intact.
  panel.probe = [&] {
    if (!ctx->Window.OperationRunning) return false;
    closed_at_once = window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(ctx->RamFile.Data.size(), kChipSize) << "the buffer is kept under the loop";
    return true;
  };
  W().sbWrite->click();

  EXPECT_FALSE(closed_at_once);
  // The close that was asked for takes effect once the write returns, and closing frees the
  // buffer.
  EXPECT_FALSE(window->isVisible()) << "closed once the write returned";
  EXPECT_TRUE(ctx->RamFile.Data.empty()) << "freed on close";
}

TEST_F(OperationsWindow, ClosingDuringMassProductionStopsIt) {
  Start(kOneChip);
  SelectChipAndLoad();
  W().sbMess->click();
  ASSERT_TRUE(ctx->Window.MassRunning);
  // Between ticks no operation is running, so close() succeeds at once and stops mass production
  // and its timers.
  EXPECT_TRUE(window->close()) << "nothing runs between the ticks: stop and close";
  EXPECT_FALSE(ctx->Window.MassRunning);
  EXPECT_FALSE(window->findChild<QTimer*>("timMass")->isActive());
}

}  // namespace
}  // namespace tessary
