// The program's window started as a whole in a throwaway program folder:
// the restored chip, the language captions, choosing a chip in the boxes,
// the about dialog and saving the settings at close.
#include "app/about.h"
#include "app/app_context.h"
#include "support/program_folder.h"
#include "support/scripted_link.h"
#include "ui/about_dialog.h"
#include "ui/chip_selection_frame.h"
#include "ui/main_window.h"
#include "ui/qt_operator_panel.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <sstream>

namespace tessary {
namespace {

// Reads the whole file as raw bytes into one string; the tests search it for a "key=value" line,
// so a file that cannot be read only shows up as a failed search.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Fields are built in declaration order, so the clock and panel exist before the scripted link and
// the context that take them, and the window, made later by Start, is destroyed before them.
// with_catalogue chooses whether the folder gets its catalogue; without it start-up fails and
// names login.dat.
struct StartedWindow : ::testing::Test {
  explicit StartedWindow(bool with_catalogue = true, bool with_languages = false)
      : folder(with_catalogue, with_languages) {
    // No programmer answers, so the status panel shows the offline text.
    usb.present = false;
    // A fixed time of day makes every stamped log line begin with 09:30:00, which the expectations
    // spell out.
    clock.SetTimeOfDay(9, 30, 0);
  }

  // Kept out of the constructor so a test can first write dev.ini or add catalogue rows for
  // start-up to read.
  void Start() {
    window = std::make_unique<MainWindow>(ctx, panel, folder.path());
    const StartUpOutcome outcome = window->StartUp();
    ASSERT_TRUE(outcome.ok) << outcome.message;
    window->show();
  }
  // Both accessors reach into the window, so they work only after Start.
  const MainWindowWidgets& W() const { return window->widgets(); }
  ChipSelectionFrame& Frame() const { return *W().frameChipInfoMain; }
  // Splitting an empty text gives one empty line, so an empty log is turned into an empty list and
  // counts as zero lines.
  QStringList LogLines() const {
    const QString text = W().memLog->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
  }
  // Finds a caption by object name: a menu action first, then a widget read as button text, label
  // text or group box title. A line edit has no caption of its own, so the label the chip frame
  // sets beside it is read instead. An unknown name gives an empty string.
  QString Caption(const char* name) const {
    if (QAction* item = window->menuItem(name)) return item->text();
    QWidget* widget = window->findChild<QWidget*>(name);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return Frame().EditLabel(edit)->text();
    return {};
  }
  // The operator picks an item from a box's list.
  static void Pick(QComboBox& box, const QString& item) {
    // findText matches the whole item text and returns -1 when it is missing, which the assertion
    // reports together with the item.
    const int index = box.findText(item);
    ASSERT_GE(index, 0) << item.toStdString();
    // setCurrentIndex alone is not a user's choice; activated, which Qt emits only for one, is
    // emitted by hand so the box acts as if the operator chose the item.
    box.setCurrentIndex(index);
    emit box.activated(index);
  }
  // The operator replaces a box's text by typing.
  // Types `text` over the box's text and presses Enter: a typed name takes
  // effect on Enter only.
  static void TypeInto(QComboBox& box, const QString& text) {
    // Selecting all first makes the first typed character replace the old text instead of adding
    // to it.
    box.lineEdit()->selectAll();
    for (const QChar c : text) {
      // Key code 0 with text carries just the character, which the line edit inserts.
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(box.lineEdit(), &press);
    }
    // To the box, which has the focus and hands the key to its line edit.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter goes to the box rather than its line edit, because the box is where the focus sits
    // while the operator types.
    QApplication::sendEvent(&box, &enter);
  }

  testing::ProgramFolder folder;
  VirtualClock clock;
  QtOperatorPanel panel;
  testing::ScriptedLink usb{clock};
  AppContext ctx{clock, panel, usb};
  std::unique_ptr<MainWindow> window;
};

TEST_F(StartedWindow, FreshStartShowsTheRestoredChipQuietlyWithChineseCaptions) {
  Start();
  EXPECT_EQ(Frame().cmbChipType()->currentText(), "24 EEPROM");
  EXPECT_EQ(Frame().cmbDownChipName()->currentText(), "24C02");
  EXPECT_GT(Frame().cmbDownChipManuf()->count(), 0);
  EXPECT_EQ(window->findChild<QLineEdit*>("ledtChipCap")->text(), "256B");
  EXPECT_FALSE(Frame().sbChipDetect()->isEnabled());
  // The restored chip holds 256 bytes of 0xFF, and 256 × 255 = 65280 = 0xFF00, the checksum shown.
  EXPECT_EQ(W().StatusPanels[3]->text(), "CheckSum:0000FF00H");
  EXPECT_EQ(W().StatusPanels[0]->text(), QString::fromUtf8("设备离线"));
  // The address column starts at zero, written as eight hex digits followed by H.
  EXPECT_TRUE(W().reDownFileAddr->toPlainText().startsWith("00000000H  "));
  EXPECT_TRUE(W().reDownFile->toPlainText().startsWith("FF FF FF"));
  // Rendering the restored chip ran no handler: a handler would have logged
  // the choice, since the restore used up the quiet mark.
  EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join('|').toStdString();

  EXPECT_EQ(window->windowTitle(), "Halvern Tessary Series Programmer  V1.1.0");
  EXPECT_EQ(Caption("Menu_File"), QString::fromUtf8("文件(&F)"));
  EXPECT_EQ(Caption("sbChipDetect"), QString::fromUtf8("芯片检测"));
  EXPECT_EQ(Caption("sbChipFind"), QString::fromUtf8("芯片查找"));
  EXPECT_EQ(Caption("ledtChipVoltage"), QString::fromUtf8("芯片电压："));
  EXPECT_EQ(Caption("rgbSocketType"), QString::fromUtf8("通道选择："));
  auto* items = window->findChild<QButtonGroup*>("rgbSocketTypeItems");
  EXPECT_EQ(items->button(0)->text(), QString::fromUtf8("单片烧录(CH1)"));
  EXPECT_EQ(items->button(1)->text(), QString::fromUtf8("单片烧录(CH1)"));
  EXPECT_TRUE(items->button(0)->isChecked());
  EXPECT_TRUE(window->menuItem("Menu_Settings_Lang_CN")->isChecked());
  EXPECT_FALSE(window->menuItem("MenuHelp")->isVisible());
  EXPECT_FALSE(window->menuItem("MenuPrjOffline")->isVisible());
  EXPECT_TRUE(window->menuItem("mmIgnoreInvalidBlocks")->isChecked());
  // isVisibleTo asks whether each bar would show inside the window; only the first of the two
  // shows here.
  EXPECT_TRUE(W().pbDLChip1->isVisibleTo(window.get()));
  EXPECT_FALSE(W().pbDLChip2->isVisibleTo(window.get()));
}

// The same fixture with the language files, for tests that switch captions.
struct StartedWindowWithLanguages : StartedWindow {
  StartedWindowWithLanguages() : StartedWindow(true, true) {}
};

TEST_F(StartedWindowWithLanguages, LanguageSevenIsEnglishAndTheMenuSwitchesBack) {
  // Written before Start so start-up reads it; the value 7 must select English.
  folder.WriteFile("dev.ini", "[SystemOption]\nLanguage=7\n");
  Start();
  EXPECT_TRUE(window->menuItem("Menu_Settings_Lang_EN")->isChecked());
  EXPECT_FALSE(window->menuItem("Menu_Settings_Lang_CN")->isChecked());
  EXPECT_EQ(Caption("Menu_File"), "File(&F)");
  EXPECT_EQ(Caption("sbOpenFile"), "Open");
  EXPECT_EQ(Caption("gbChipInfo"), "Chip");
  EXPECT_EQ(Caption("ledtChipCap"), "Capacity:");
  EXPECT_EQ(Caption("sbChipDetect"), "Detect");
  EXPECT_EQ(W().StatusPanels[0]->text(), "Programmer offline");
  auto* items = window->findChild<QButtonGroup*>("rgbSocketTypeItems");
  EXPECT_EQ(items->button(1)->text(), "Dual socket (CH1+CH2)");

  // Switching back through the menu stores language 0 and recaptions the window; the checks
  // compare against the English texts instead of spelling out the Chinese ones.
  window->menuItem("Menu_Settings_Lang_CN")->trigger();
  EXPECT_TRUE(window->menuItem("Menu_Settings_Lang_CN")->isChecked());
  EXPECT_FALSE(window->menuItem("Menu_Settings_Lang_EN")->isChecked());
  EXPECT_EQ(ctx.DeviceInfo.Language, 0);
  EXPECT_TRUE(Caption("Menu_File").endsWith("(&F)"));
  EXPECT_NE(Caption("Menu_File"), "File(&F)");
  EXPECT_NE(W().StatusPanels[0]->text(), "Programmer offline");
  EXPECT_TRUE(window->windowTitle().startsWith(QString::fromStdString(ctx.Texts.MainSoftWareInfo)));
}

TEST_F(StartedWindow, PickingAChipTypeCascadesAndLogsOneLine) {
  Start();
  // Picking a type fills the chip name and manufacturer boxes in turn and selects a chip without
  // the test naming one.
  Pick(*Frame().cmbChipType(), "25 FLASH");

  // Though several boxes change, only the chip that ends up selected is logged.
  ASSERT_EQ(LogLines().size(), 1) << "one line for the chip that ends up selected";
  const QString chip = Frame().cmbDownChipName()->currentText();
  EXPECT_FALSE(chip.isEmpty());
  EXPECT_EQ(QString::fromStdString(ctx.CurrentPrj.ChipName), chip);
  // The line joins the stamp from the fixed clock, a caption, the chip name, a second caption and
  // the capacity shown in the frame.
  EXPECT_EQ(LogLines()[0], QString::fromUtf8("09:30:00 手动选择芯片成功，型号：") + chip + " " +
                               QString::fromUtf8("容量：") +
                               window->findChild<QLineEdit*>("ledtChipCap")->text());
  EXPECT_EQ(QString::fromStdString(ctx.ChipFrame.cmbDownChipManuf.text),
            Frame().cmbDownChipManuf()->currentText());
  EXPECT_TRUE(Frame().sbChipDetect()->isEnabled());
  EXPECT_EQ(W().StatusPanels[3]->text().left(9), "CheckSum:");
  // The buffer is still all 0xFF, but n bytes sum to n × 255, so any size but 256 gives another
  // value: 512 bytes give 0x1FE00.
  EXPECT_NE(W().StatusPanels[3]->text(), "CheckSum:0000FF00H") << "a bigger buffer of 0xFF";

  Pick(*Frame().cmbChipType(), "93 EEPROM");
  EXPECT_FALSE(W().rgbSocketType->isEnabled()) << "93-series chips take one socket only";
  EXPECT_EQ(LogLines().size(), 2);
}

TEST_F(StartedWindow, TypingANameSelectsItOnlyWhenTheCatalogueKnowsIt) {
  Start();
  Pick(*Frame().cmbChipType(), "24 EEPROM");
  // The chip the type selected, so the unknown name can be checked against it.
  const std::string first = ctx.CurrentPrj.ChipName;
  EXPECT_EQ(first, Frame().cmbDownChipName()->currentText().toStdString());
  const int lines = static_cast<int>(LogLines().size());

  // An unknown name changes nothing in the context, yet the typed text stays in the box.
  TypeInto(*Frame().cmbDownChipName(), "NO-SUCH");
  EXPECT_EQ(ctx.CurrentPrj.ChipName, first) << "an unknown name keeps the current chip";
  EXPECT_EQ(Frame().cmbDownChipName()->currentText(), "NO-SUCH") << "the typed text stays";

  TypeInto(*Frame().cmbDownChipName(), "24C04");
  EXPECT_EQ(ctx.CurrentPrj.ChipName, "24C04");
  // The known name takes effect and the buffer takes the new chip's 512 bytes.
  EXPECT_EQ(ctx.RamFile.Data.size(), 512u);
  EXPECT_EQ(Frame().cmbDownChipName()->currentText(), "24C04");
  EXPECT_GT(static_cast<int>(LogLines().size()), lines);
  EXPECT_TRUE(LogLines().last().contains("24C04"));
}

TEST_F(StartedWindow, ACatalogueFailureShowsTheErrorBoxAndStopsTheHandler) {
  Start();
  const std::string chip = ctx.CurrentPrj.ChipName;
  // With the catalogue closed, the next lookup fails, which is what brings up the error box.
  ctx.Database.Close();
  QString shown;
  // A zero-delay timer fires only once an event loop runs; the error box's modal loop runs it
  // while Pick is still waiting, so the lambda reads the text and accepts the box to let Pick
  // return. If no box opens, shown stays empty.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->accept();
    }
  });
  Pick(*Frame().cmbChipType(), "25 FLASH");
  EXPECT_FALSE(shown.isEmpty());
  // The failure stops the handler before any change: the chip stays and nothing is logged.
  EXPECT_EQ(ctx.CurrentPrj.ChipName, chip);
  EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(StartedWindow, AboutDialogShowsTheEnabledPartnersAndOpensTheirLinks) {
  {
    // The braces end db's life before Start, so the window opens login.dat with the three rows
    // already written.
    ChipDatabase db;
    std::string error;
    ASSERT_TRUE(db.Open(folder.path() / "login.dat", error)) << error;
    // Three enabled rows named Partner1 to Partner3, each with its own example address.
    for (int n = 1; n <= 3; ++n) {
      const std::string id = std::to_string(n);
      db.ExecStatement(
          "INSERT INTO [Parterner] (Title, pName, website, Enable) VALUES (?, ?, ?, ?)",
          {"Friends", "Partner" + id, "https://p" + id + ".example", "Enable"});
    }
  }
  Start();
  AboutDialog& about = *window->frmAbout();
  QStringList opened;
  // The opener is replaced so a click records the address instead of opening it.
  about.SetLinkOpener([&](const QString& address) { opened << address; });

  W().sbAbout->click();
  ASSERT_TRUE(about.isVisible());
  EXPECT_EQ(about.windowTitle(), QString::fromUtf8("关于"));
  EXPECT_EQ(about.findChild<QLabel*>("labelParterner")->text(), QString::fromUtf8("特别合作："));
  EXPECT_EQ(about.findChild<QLabel*>("lableSoftVer")->text(), window->windowTitle());
  EXPECT_EQ(about.height(), 198 + 20);
  // Slots are indexed from 0: three rows fill slots 0 to 2, slot 3 stays hidden, and slot 1 holds
  // the second row.
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_TRUE(about.PartnerSlotLabel(k)->isVisible()) << k;
  }
  EXPECT_FALSE(about.PartnerSlotLabel(3)->isVisible());
  EXPECT_EQ(about.PartnerSlotLabel(2)->pos(), QPoint(8, 158));
  EXPECT_EQ(about.PartnerSlotLabel(1)->text(), "Partner2");

  // Sends only a left-button release at (2, 2) inside the label, with its global position; the
  // labels act on the release.
  const auto click = [](QLabel* label) {
    const QPointF at(2, 2);
    QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(label, &release);
  };
  click(about.PartnerSlotLabel(1));
  click(about.findChild<QLabel*>("Label5"));
  about.labelParternerWebSiteClick(5);  // an empty slot opens nothing
  // Exactly two openings in click order: the partner's, then the maker's from Label5; the empty
  // slot added none.
  EXPECT_EQ(opened, QStringList({"https://p2.example", kMakerWebAddress}));

  // After a language change the dialog reopens with the new heading.
  about.hide();
  // The language changes while the dialog is hidden; reopening it from the menu shows the English
  // heading and the partners again.
  window->menuItem("Menu_Settings_Lang_EN")->trigger();
  window->menuItem("Menu_About")->trigger();
  EXPECT_EQ(about.findChild<QLabel*>("labelParterner")->text(), "Partners:");
  EXPECT_EQ(about.PartnerSlotLabel(0)->text(), "Partner1");
}

// Exit from the menu writes dev.ini with the chip picked here and empties the data buffer.
TEST_F(StartedWindow, ClosingSavesTheSettingsAndReleasesTheBuffer) {
  Start();
  Pick(*Frame().cmbChipType(), "25 FLASH");
  const std::string chip = ctx.CurrentPrj.ChipName;
  window->menuItem("Menu_File_Exit")->trigger();

  const std::string saved = ReadFile(folder.path() / "dev.ini");
  EXPECT_NE(saved.find("ChipName=" + chip), std::string::npos) << saved;
  EXPECT_TRUE(ctx.RamFile.Data.empty());
  EXPECT_EQ(ctx.RamFile.DataLen, 0u);
}

TEST_F(StartedWindow, TheWindowsCloseButtonSavesToo) {
  // A dev.ini exists beforehand; closing must still put the restored chip's name in it.
  folder.WriteFile("dev.ini", "[SystemOption]\nLanguage=1\n");
  Start();
  window->close();
  EXPECT_NE(ReadFile(folder.path() / "dev.ini").find("ChipName=24C02"), std::string::npos);
}

struct StartedWindowWithoutCatalogue : StartedWindow {
  StartedWindowWithoutCatalogue() : StartedWindow(false) {}
};

TEST_F(StartedWindowWithoutCatalogue, FailsWithOneMessageAndSavesNothing) {
  // Builds the window by hand, since Start would assert a good outcome.
  window = std::make_unique<MainWindow>(ctx, panel, folder.path());
  const StartUpOutcome outcome = window->StartUp();
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.message.find("login.dat"), std::string::npos);
  // Start-up hands its message back instead of showing a box.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the caller shows the message";
  window->close();
  // After a failed start-up, even closing the window writes no settings file.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "dev.ini"));
}

}  // namespace
}  // namespace tessary
