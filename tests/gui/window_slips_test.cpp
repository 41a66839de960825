// The main window at the bench, where a slip of the hand must lose nothing:
// the chip-name box acting on Enter only, the log leaving the focus in an
// edit box, the buffer kept across a chip change and the title naming it,
// the question before a change, the log's own menu, the keyboard shortcuts
// and access keys, and the window's place kept between runs.
#include "app/app_context.h"
#include "app/buffer_handlers.h"
#include "sim/simulated_link.h"
#include "ui/auto_options_window.h"
#include "ui/project_window.h"
#include "support/program_folder.h"
#include "ui/chip_selection_frame.h"
#include "ui/main_window.h"
#include "ui/qt_operator_panel.h"
#include "ui/start_file.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QStatusBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <functional>
#include <set>

namespace tessary {
namespace {

// Answers every question box that opens while it lives: Yes or No, with
// "don't ask again" ticked or not; counts the boxes and keeps their texts.
class BoxAnswerer {
 public:
  // Arms the first poll at construction, so a box opened by the very next call is answered.
  BoxAnswerer(bool yes, bool dont_ask_again = false) : yes_(yes), dont_ask_(dont_ask_again) {
    Arm();
  }
  // Every test calls Stop first, so a pending poll quits on the shared token before it reads this
  // object.
  ~BoxAnswerer() { alive_ = false; }
  // Not copyable: the armed lambdas hold this.
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  // Counts the answered boxes and keeps their texts in the order they opened.
  int boxes = 0;
  QStringList texts;

 private:
  // Each poll fires on the next event loop turn; inside an open box's modal loop it finds the box
  // as the active modal widget, records it, sets the check box if the box has one, clicks Yes or
  // No, and re-arms, so it keeps answering later boxes until stopped.
  void Arm() {
    QTimer::singleShot(0, [this, alive = alive_token_] {
      if (!*alive || !alive_) return;
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ++boxes;
        texts << box->text();
        if (QCheckBox* check = box->checkBox()) check->setChecked(dont_ask_);
        // The box must offer the button asked for.
        box->button(yes_ ? QMessageBox::Yes : QMessageBox::No)->click();
      }
      Arm();
    });
  }
  bool yes_;
  bool dont_ask_;
  bool alive_ = true;
  // Copied into each armed lambda, so a poll can read it after the answerer is gone.
  std::shared_ptr<bool> alive_token_ = std::make_shared<bool>(true);

 public:
  // Stops re-arming before the answerer goes away.
  void Stop() { *alive_token_ = false; }
};

// Uses the simulated programmer, so scans, reads and erases act on a modelled socket memory.
struct WindowSlips : ::testing::Test {
  WindowSlips() {
    std::string error;
    // An empty configuration path; the project window test rebuilds the link from a model file.
    link = sim::MakeSimulatedLink(clock, "", error);
    EXPECT_NE(link, nullptr) << error;
    ctx = std::make_unique<AppContext>(clock, panel, *link);
    clock.SetTimeOfDay(10, 0, 0);
  }
  // Start-up reads the folder, so tests write dev.ini before calling it.
  void Start() {
    window = std::make_unique<MainWindow>(*ctx, panel, folder.path());
    const StartUpOutcome outcome = window->StartUp();
    ASSERT_TRUE(outcome.ok) << outcome.message;
    window->show();
  }
  void StartWithProgrammer() {
    Start();
    window->TimerForMassProduct();  // the scan finds the programmer and its chip
    ASSERT_TRUE(ctx->link.LinkOpen());
  }
  const MainWindowWidgets& W() const { return window->widgets(); }
  QComboBox* NameBox() const { return W().frameChipInfoMain->cmbDownChipName(); }
  // An empty text would split into one empty line, so it counts as no lines.
  QStringList LogLines() const {
    const QString text = W().memLog->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
  }
  // Writes size bytes where byte i is (i × 13 + 5) cut to 8 bits, so each position can be checked:
  // i = 0 gives 5, i = 299 gives 3892 mod 256 = 52.
  std::filesystem::path WriteData(const std::string& name, std::size_t size) const {
    std::ofstream out(folder.path() / name, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 13 + 5));
    return folder.path() / name;
  }
  // One text-only key press per character, as typing reaches a line edit.
  void Type(QWidget* target, const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(target, &press);
    }
  }
  // A key press with no text, for Enter and the like.
  void Key(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
  }
  // Picks by exact name and emits activated by hand, since setCurrentIndex alone is not a user's
  // choice.
  void PickChip(const QString& name) {
    const int index = NameBox()->findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    NameBox()->setCurrentIndex(index);
    emit NameBox()->activated(index);
  }

  // A folder with the catalogue and the language files.
  testing::ProgramFolder folder{true, true};
  VirtualClock clock;
  QtOperatorPanel panel;
  // The context holds the link by reference, so link is declared first and outlives it; the
  // window, declared last, goes first.
  std::unique_ptr<sim::SimulatedLink> link;
  std::unique_ptr<AppContext> ctx;
  std::unique_ptr<MainWindow> window;
};

// `tessary FILE` on a first start: the start-up chip is not the one in the
// socket, and a file opened before the programmer named its chip came out
// cut to the start-up chip's size. It waits for the scan and comes in whole.
TEST_F(WindowSlips, AFileNamedAtStartWaitsForTheScanAndComesInWhole) {
  // No scan yet, so the start-up chip is still selected when the file is named.
  Start();
  const std::uint32_t start_up_size = ctx->CurrentPrj.ChipSize;
  // With a start-up chip under 40000 bytes, a file loaded too early would come back cut short.
  ASSERT_LT(start_up_size, 40000u) << "the case needs a start-up chip smaller than the file";
  const std::filesystem::path file = WriteData("start.bin", 40000);
  EXPECT_TRUE(OpenFileAtStart(*window, *ctx, file));
  // Opening is deferred: the buffer stays blank until the scan.
  EXPECT_EQ(ctx->RamFile.Source, BufferSource::Blank) << "nothing is loaded before the scan";

  window->TimerForMassProduct();  // the scan finds the programmer and its chip
  ASSERT_TRUE(ctx->link.LinkOpen());
  ASSERT_EQ(ctx->RamFile.DataLen, 40000u);
  ASSERT_GE(ctx->RamFile.Data.size(), 40000u);
  // Every byte matches the pattern, so none was cut or shifted.
  for (std::size_t i = 0; i < 40000; ++i) {
    ASSERT_EQ(ctx->RamFile.Data[i], static_cast<std::uint8_t>(i * 13 + 5)) << i;
  }
  EXPECT_EQ(ctx->RamFile.Source, BufferSource::File);
  EXPECT_EQ(window->odBin().file_name.toStdString(), file.string());
}

TEST_F(WindowSlips, ATypedChipNameTakesEffectOnEnterAndKeepsTheFocus) {
  StartWithProgrammer();
  const std::string detected = ctx->CurrentPrj.ChipName;
  // A 256-byte file; data keeps its bytes for the check after the chip change.
  ASSERT_TRUE(LoadDataFile(*ctx, WriteData("image.bin", 256)));
  const std::vector<std::uint8_t> data(ctx->RamFile.Data.begin(), ctx->RamFile.Data.begin() + 256);
  const qsizetype lines = LogLines().size();

  QLineEdit* edit = NameBox()->lineEdit();
  edit->setFocus();
  edit->selectAll();
  // "W25Q128" on the way to "W25Q128JV" is a chip of its own.
  Type(edit, "W25Q128");
  // A log line arriving mid-typing must take neither the focus nor the keys.
  ctx->log.LogStamped("a line while typing", LogColour::Highlight);
  Type(edit, "JV");
  EXPECT_EQ(ctx->CurrentPrj.ChipName, detected) << "no chip change per keystroke";
  EXPECT_EQ(edit->text(), "W25Q128JV") << "the log took none of the typing";
  EXPECT_EQ(window->focusWidget(), NameBox()) << "the box (its line edit's focus proxy) keeps it";
  // Only the line added above; typing logged nothing.
  EXPECT_EQ(LogLines().size(), lines + 1);

  Key(NameBox(), Qt::Key_Return);  // the box has the focus and hands the key on
  EXPECT_EQ(ctx->CurrentPrj.ChipName, "W25Q128JV");
  // Enter selects the chip and logs one line for it.
  EXPECT_EQ(LogLines().size(), lines + 2) << LogLines().join('\n').toStdString();
  EXPECT_TRUE(LogLines().last().contains("W25Q128JV"));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), ctx->RamFile.Data.begin()))
      << "the opened file stays in the buffer";
  // The buffer grows to the new chip's 16 MiB (16 × 1024 × 1024 = 16777216 bytes), with the file's
  // 256 bytes kept at the start.
  EXPECT_EQ(ctx->RamFile.Data.size(), 16u * 1024 * 1024);
}

TEST_F(WindowSlips, TheTitleTellsWhatTheBufferHoldsAcrossChipChangesAndRead) {
  StartWithProgrammer();
  const std::filesystem::path file = WriteData("fw.bin", 300);
  ASSERT_TRUE(LoadDataFile(*ctx, file));
  // LoadDataFile works on the context alone, so the window is rendered by hand to update the
  // title.
  window->RenderWindowState();
  const QString path = QString::fromStdString(file.string());
  EXPECT_TRUE(window->windowTitle().endsWith(path)) << window->windowTitle().toStdString();

  // A chip big enough for the 300-byte file: the change keeps the file and its name.
  PickChip("W25Q32");
  EXPECT_EQ(ctx->CurrentPrj.ChipName, "W25Q32");
  EXPECT_TRUE(window->windowTitle().endsWith(path)) << "the file is kept, and named";
  // Byte 299 still holds its pattern value, 52.
  EXPECT_EQ(ctx->RamFile.Data[299], static_cast<std::uint8_t>(299 * 13 + 5));

  // Puts the hex cursor on byte 0, whose value 5 the typed digit must change.
  ctx->Hex.Click(0);
  QKeyEvent digit(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(W().reDownFile, &digit);
  ASSERT_NE(ctx->RamFile.Data[0], static_cast<std::uint8_t>(5)) << "the typed digit reached the buffer";
  // An edit since the load adds a trailing asterisk.
  EXPECT_TRUE(window->windowTitle().endsWith(path + " *")) << "edited since";

  // Reading the chip replaces the buffer, so the title stops naming the file and names the chip
  // read.
  W().sbRead->click();
  EXPECT_FALSE(window->windowTitle().contains(path)) << window->windowTitle().toStdString();
  EXPECT_TRUE(window->windowTitle().endsWith(QString::fromUtf8("从芯片读出：W25Q32")))
      << window->windowTitle().toStdString();
}

TEST_F(WindowSlips, AChipTooSmallForTheDataIsTakenOnlyAfterAYes) {
  StartWithProgrammer();
  // The scan selects the chip in the simulated socket, an 8 MiB part.
  ASSERT_EQ(ctx->CurrentPrj.ChipName, "W25Q64");
  // 5 MiB is 5242880 bytes, more than the smaller chip's 4194304.
  constexpr std::size_t kFile = 5u * 1024 * 1024;  // more than a W25Q32 holds
  ASSERT_TRUE(LoadDataFile(*ctx, WriteData("big.bin", kFile)));
  {
    // One question opens for the change; Stop ends the polling before the answerer goes.
    BoxAnswerer no(false);
    PickChip("W25Q32");
    no.Stop();
    EXPECT_EQ(no.boxes, 1);
  }
  EXPECT_EQ(ctx->CurrentPrj.ChipName, "W25Q64") << "a no keeps the chip";
  EXPECT_EQ(ctx->CurrentPrj.ChipSize, 8u * 1024 * 1024);
  // The box is set back to the kept chip after the refused change.
  EXPECT_EQ(NameBox()->currentText(), "W25Q64") << "and the box shows it";
  EXPECT_EQ(ctx->RamFile.DataLen, kFile);
  // The last byte, at kFile − 1, is still the file's, so nothing was cut.
  EXPECT_EQ(ctx->RamFile.Data[kFile - 1], static_cast<std::uint8_t>((kFile - 1) * 13 + 5));
  EXPECT_TRUE(LogLines().last().contains("W25Q64")) << LogLines().last().toStdString();

  {
    BoxAnswerer yes(true);
    PickChip("W25Q32");
    yes.Stop();
    EXPECT_EQ(yes.boxes, 1);
  }
  EXPECT_EQ(ctx->CurrentPrj.ChipName, "W25Q32");
  // After Yes both the buffer and its length are cut to 4194304 bytes, and the log line gives that
  // size.
  EXPECT_EQ(ctx->RamFile.Data.size(), 4u * 1024 * 1024);
  EXPECT_EQ(ctx->RamFile.DataLen, 4u * 1024 * 1024);
  EXPECT_TRUE(LogLines().last().contains("4194304")) << LogLines().last().toStdString();
}

TEST_F(WindowSlips, EraseAsksOnceAndDontAskAgainIsKept) {
  StartWithProgrammer();
  // Fresh settings ask before a change.
  ASSERT_TRUE(ctx->Preferences.AskBeforeChanges);
  std::vector<std::uint8_t> before(64);
  // 64 bytes of 0x12 at the start of socket 0's chip, so an erase shows as 0xFF.
  link->programmer().socket(0).memory().Program(0, std::vector<std::uint8_t>(64, 0x12));
  {
    BoxAnswerer no(false);
    W().sbErase->click();
    no.Stop();
    EXPECT_EQ(no.boxes, 1);
    ASSERT_EQ(no.texts.size(), 1);
    // The question names both the chip and the channel.
    EXPECT_TRUE(no.texts[0].contains(QString::fromStdString(ctx->CurrentPrj.ChipName)));
    EXPECT_TRUE(no.texts[0].contains("CH1"));
  }
  link->programmer().socket(0).memory().Read(0, before);
  EXPECT_EQ(before, std::vector<std::uint8_t>(64, 0x12)) << "a no erases nothing";
  // A refused erase is logged as not done.
  EXPECT_TRUE(LogLines().last().contains(QString::fromUtf8("未执行：擦除芯片？")));

  {
    // Yes with the check box ticked: the erase runs and the preference is cleared.
    BoxAnswerer yes(true, true);
    W().sbErase->click();
    yes.Stop();
    EXPECT_EQ(yes.boxes, 1);
  }
  link->programmer().socket(0).memory().Read(0, before);
  EXPECT_EQ(before, std::vector<std::uint8_t>(64, 0xFF));
  EXPECT_FALSE(ctx->Preferences.AskBeforeChanges);
  {
    // Armed, but no box may open.
    BoxAnswerer none(true);
    W().sbErase->click();
    none.Stop();
    EXPECT_EQ(none.boxes, 0) << "not asked again";
  }
  // Closing writes the cleared preference to dev.ini as 0.
  window->close();
  std::ifstream settings(folder.path() / "dev.ini");
  const std::string text((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("AskBeforeChanges=0"), std::string::npos) << text;
}

TEST_F(WindowSlips, TheLogMenuClearsAfterAYesAndSavesAsText) {
  Start();
  // LogLine adds no stamp, so the lines read exactly "first" and "second".
  ctx->log.LogLine("first", LogColour::Error);
  ctx->log.LogLine("second", LogColour::Success);
  QAction* clear = window->logMenu()->findChild<QAction*>("memLogClear");
  QAction* save = window->logMenu()->findChild<QAction*>("memLogSave");
  ASSERT_NE(clear, nullptr);
  ASSERT_NE(save, nullptr);
  {
    BoxAnswerer no(false);
    clear->trigger();
    no.Stop();
    EXPECT_EQ(no.boxes, 1);
  }
  EXPECT_EQ(LogLines(), QStringList({"first", "second"}));

  const std::filesystem::path out = folder.path() / "log.txt";
  // The chooser returns out without showing a dialog.
  window->SetFileChooser([out](const FileDialogRequest&) { return out; });
  save->trigger();
  std::ifstream in(out, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Saved as plain text, each line ended by a newline.
  EXPECT_EQ(text, "first\nsecond\n");

  {
    // Yes empties the log.
    BoxAnswerer yes(true);
    clear->trigger();
    yes.Stop();
  }
  EXPECT_TRUE(LogLines().isEmpty());
}

// Each listed item carries its shortcut, and no shortcut appears twice in the list.
TEST_F(WindowSlips, ShortcutsOfTheMenus) {
  Start();
  const std::pair<const char*, const char*> kShortcuts[] = {
      {"Menu_File_Open", "Ctrl+O"}, {"Menu_File_Save", "Ctrl+S"}, {"MenuBufferFind", "Ctrl+F"},
      {"MenuBufferFindNext", "F3"}, {"MenuBufferGoto", "Ctrl+G"}, {"MenuAuto", "F5"},
      {"MenuErase", "F6"},          {"MenuWrite", "F7"},          {"MenuRead", "F8"},
      {"MenuVerify", "F9"},         {"MenuStop", "Esc"},
  };
  std::set<QString> seen;
  for (const auto& [name, keys] : kShortcuts) {
    QAction* action = window->menuItem(name);
    ASSERT_NE(action, nullptr) << name;
    EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(keys))) << name;
    EXPECT_TRUE(seen.insert(QString::fromLatin1(keys)).second) << keys;
  }
}

// Every menu of the bar (and the bar itself): no access key twice among
// its visible items, in the design captions and in each language.
void ExpectUniqueAccessKeys(const MainWindow& window, const char* language) {
  // Checks the bar and every menu under it: for each visible non-separator action the access key
  // is the mnemonic taken from the & in its text.
  std::vector<QWidget*> menus{window.menuBar()};
  for (QMenu* menu : window.menuBar()->findChildren<QMenu*>()) menus.push_back(menu);
  for (QWidget* menu : menus) {
    std::map<QKeySequence, QString> keys;
    for (QAction* action : menu->actions()) {
      if (!action->isVisible() || action->isSeparator()) continue;
      const QKeySequence key = QKeySequence::mnemonic(action->text());
      if (key.isEmpty()) continue;
      // emplace keeps the first entry and gives false for a repeat, so the failure names both
      // clashing captions.
      const auto [it, added] = keys.emplace(key, action->text());
      EXPECT_TRUE(added) << language << ": " << menu->objectName().toStdString() << ": "
                         << it->second.toStdString() << " and " << action->text().toStdString();
    }
  }
}

TEST_F(WindowSlips, NoAccessKeyTwiceInOneMenu) {
  Start();
  // Every action is made visible so hidden items are checked too, and again after each language
  // switch.
  for (QAction* action : window->menuBar()->findChildren<QAction*>()) action->setVisible(true);
  ExpectUniqueAccessKeys(*window, "as designed");
  const std::pair<const char*, const char*> kLanguages[] = {
      {"Menu_Settings_Lang_EN", "EN"}, {"Menu_Settings_Lang_TC", "TC"}, {"Menu_Settings_Lang_CN", "CN"}};
  for (const auto& [item, language] : kLanguages) {
    window->menuItem(item)->trigger();
    for (QAction* action : window->menuBar()->findChildren<QAction*>()) action->setVisible(true);
    ExpectUniqueAccessKeys(*window, language);
  }
}

TEST_F(WindowSlips, TheWindowReturnsToItsSizeAndPlace) {
  // Its last two values, 1000 and 720, are the size the window starts at.
  folder.WriteFile("dev.ini", "[Window]\r\nPlacement=40,50,1000,720\r\nMaximised=0\r\n");
  Start();
  EXPECT_EQ(window->size(), QSize(1000, 720));
  window->resize(1100, 760);
  const WindowPlacement placement = window->Placement();
  EXPECT_EQ(placement.width, 1100);
  EXPECT_EQ(placement.height, 760);
  window->close();
  std::ifstream settings(folder.path() / "dev.ini");
  const std::string text((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
  // Closing saves the new size as the placement's last two values.
  EXPECT_NE(text.find(",1100,760"), std::string::npos) << text;
}

// In each language, while mass production runs, the mass and stop buttons must read differently.
TEST_F(WindowSlips, MassAndStopButtonsNeverReadTheSame) {
  Start();
  for (const char* item : {"Menu_Settings_Lang_CN", "Menu_Settings_Lang_TC", "Menu_Settings_Lang_EN"}) {
    window->menuItem(item)->trigger();
    ctx->Window.MassRunning = true;
    window->RenderWindowState();
    EXPECT_NE(W().sbMess->text(), W().sbStop->text()) << item;
    ctx->Window.MassRunning = false;
    // Reset so the next language starts idle.
    window->RenderWindowState();
  }
}

TEST_F(WindowSlips, EnglishTextsAreNotCutAtTheDefaultSize) {
  Start();
  window->menuItem("Menu_Settings_Lang_EN")->trigger();
  // Lets the layouts settle after recaptioning before widths are read.
  QApplication::processEvents();
  for (QAbstractButton* button : W().rgbSocketType->findChildren<QAbstractButton*>()) {
    EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
  }
}

TEST_F(WindowSlips, MassProductionSwitchingSocketsNeverGrowsTheWindow) {
  Start();
  // From the smallest size the layout allows, any growth shows at once.
  window->resize(window->minimumSizeHint());
  QApplication::processEvents();
  const QSize before = window->size();
  // What mass production does when it moves from one socket to the other.
  for (int socket : {1, 0, 1}) {
    // Socket 0 uses the standard pinout, socket 1 the other; only that socket's progress bar
    // shows.
    ctx->Window.Pinout = socket == 0 ? SocketPinout::Standard : SocketPinout::Pinout10;
    panel.SetProgressVisible(ProgressBar::Chip1, socket == 0);
    panel.SetProgressVisible(ProgressBar::Chip2, socket == 1);
    window->RenderWindowState();
    QApplication::processEvents();
    EXPECT_EQ(window->size(), before) << "socket " << socket;
  }
}

TEST_F(WindowSlips, TheAutoOptionsWindowHasRoomForItsTitle) {
  Start();
  window->menuItem("Menu_Settings_Lang_EN")->trigger();
  window->MenuAutoSelClick();
  QWidget* options = window->frmAutoSel();
  // The options window must exceed its title's text width by more than 100 pixels.
  EXPECT_GT(options->width(), options->fontMetrics().horizontalAdvance(options->windowTitle()) + 100)
      << options->windowTitle().toStdString();
}

TEST_F(WindowSlips, TheProjectWindowShowsTheWholeChipFrameInEnglish) {
  // Only the Skar stores projects.
  const std::filesystem::path config = folder.path() / "skar.ini";
  // A model file written before the link is built.
  std::ofstream(config) << "[Programmer]\nModel=Skar\n";
  std::string error;
  // Link and context are rebuilt from it before the window exists, since StartWithProgrammer makes
  // the window from the current context.
  link = sim::MakeSimulatedLink(clock, config.string(), error);
  ASSERT_NE(link, nullptr) << error;
  ctx = std::make_unique<AppContext>(clock, panel, *link);
  StartWithProgrammer();
  window->menuItem("Menu_Settings_Lang_EN")->trigger();
  window->menuItem("MenuPrjOffline")->trigger();
  QApplication::processEvents();
  auto* slot = window->frmProject()->findChild<QWidget*>("frameSlot");
  ASSERT_NE(slot, nullptr);
  for (QWidget* part : std::initializer_list<QWidget*>{
           W().frameChipInfoMain->sbChipFind(), W().frameChipInfoMain->cmbDownChipName()}) {
    // The top-right corner of each control, in the slot's coordinates, must not pass the slot's
    // right edge.
    const QPoint right = part->mapTo(slot, QPoint(part->width(), 0));
    EXPECT_LE(right.x(), slot->width()) << part->objectName().toStdString();
  }
}

}  // namespace
}  // namespace tessary
