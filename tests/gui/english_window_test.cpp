// Under English, no window of the program shows a Chinese character: the
// window is started against the demo programmer with the shipped language
// files, switched to English from the language menu, and every window is
// opened the way the operator opens it; then every text a widget shows
// (window titles, labels, buttons, check boxes, group boxes, tabs, table
// headers, hints, tool tips; menus and all their items, hidden ones too)
// is searched for Han characters, CJK punctuation and full-width forms.
#include "app/app_context.h"
#include "sim/simulated_link.h"
#include "support/program_folder.h"
#include "ui/file_edit_dialog.h"
#include "ui/file_merge_window.h"
#include "ui/main_window.h"
#include "ui/qt_operator_panel.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessary {
namespace {

// Han ideographs, CJK symbols and punctuation, full-width forms.
bool HasCjk(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) ||
        (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF)) {
      return true;
    }
  }
  return false;
}

TEST(HasCjk, TellsChineseFromEnglish) {
  EXPECT_FALSE(HasCjk("Open(&O)"));
  EXPECT_FALSE(HasCjk(QString::fromUtf8("Größe: 8MB — ok")));
  EXPECT_TRUE(HasCjk(QString::fromUtf8("打开")));
  EXPECT_TRUE(HasCjk(QString::fromUtf8("Fill (H)：")));  // full-width colon
  EXPECT_TRUE(HasCjk(QString::fromUtf8("a、b")));        // ideographic comma
}

// Where each text was found, for the failure message.
struct Finding {
  std::string where;
  std::string text;
};

class Walker {
 public:
  // The language menu names each language in its own script, so that a
  // reader of it finds it whatever the current language.
  explicit Walker(std::set<QString> own_script_items) : allowed_(std::move(own_script_items)) {}

  void Check(const QString& where, const QString& text) {
    if (!HasCjk(text)) return;
    // A window seen again (the walk repeats for each dialog) is told once.
    if (seen_.insert(where + '\t' + text).second) {
      findings.push_back({where.toStdString(), text.toStdString()});
    }
  }

  void Action(const QString& where, QAction* action) {
    if (action->isSeparator() || allowed_.contains(action->objectName())) return;
    const QString name = where + "/" + action->objectName();
    Check(name, action->text());
    Check(name + " (tool tip)", action->toolTip());
    Check(name + " (status tip)", action->statusTip());
    if (QMenu* menu = action->menu()) {
      Check(name + " (menu title)", menu->title());
      for (QAction* item : menu->actions()) Action(name, item);
    }
  }

  void Widget(QWidget* top) {
    const QString window = top->objectName().isEmpty() ? top->metaObject()->className()
                                                       : top->objectName();
    Check(window + " (title)", top->windowTitle());
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.push_back(top);
    for (QWidget* widget : widgets) {
      // What the operator can see; a hidden field keeps its design caption.
      if (!widget->isVisibleTo(top) && widget != top) continue;
      const QString name = window + "/" + (widget->objectName().isEmpty()
                                               ? QString(widget->metaObject()->className())
                                               : widget->objectName());
      Check(name + " (tool tip)", widget->toolTip());
      if (auto* label = qobject_cast<QLabel*>(widget)) Check(name, label->text());
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) Check(name, button->text());
      if (auto* group = qobject_cast<QGroupBox*>(widget)) Check(name, group->title());
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) Check(name + " (hint)", edit->placeholderText());
      if (auto* box = qobject_cast<QComboBox*>(widget)) Check(name + " (hint)", box->placeholderText());
      if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) Check(name + " (tab)", tabs->tabText(i));
      }
      if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        for (int c = 0; c < table->columnCount(); ++c) {
          if (QTableWidgetItem* header = table->horizontalHeaderItem(c)) {
            Check(name + " (column)", header->text());
          }
        }
      }
      if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
        for (QAction* action : bar->actions()) Action(name, action);
      }
    }
  }

  std::vector<Finding> findings;

 private:
  std::set<QString> allowed_;
  std::set<QString> seen_;
};

class EnglishWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    link = sim::MakeSimulatedLink(clock, "", error);
    ASSERT_NE(link, nullptr) << error;
    ctx = std::make_unique<AppContext>(clock, panel, *link);
    window = std::make_unique<MainWindow>(*ctx, panel, folder.path());
    const StartUpOutcome outcome = window->StartUp();
    ASSERT_TRUE(outcome.ok) << outcome.message;
    window->show();
    window->TimerForMassProduct();  // the scan finds the demo programmer
    ASSERT_TRUE(ctx->link.LinkOpen());
    window->menuItem("Menu_Settings_Lang_EN")->trigger();
    ASSERT_EQ(ctx->DeviceInfo.Language, 2);
    // What the start-up logged in the built-in language goes; from here on
    // every line is written under English.
    ctx->log.Clear();
  }

  void TearDown() override {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top != window.get() && top->isVisible()) top->hide();
    }
  }

  testing::ProgramFolder folder{true, true};
  VirtualClock clock;
  std::unique_ptr<sim::SimulatedLink> link;
  QtOperatorPanel panel;
  std::unique_ptr<AppContext> ctx;
  std::unique_ptr<MainWindow> window;
};

TEST_F(EnglishWindow, NoWindowShowsAChineseCharacter) {
  // Every window the operator can open, opened as the operator does.
  window->menuItem("Menu_About")->trigger();
  window->menuItem("MenuHardInfo")->trigger();
  window->menuItem("MenuFirmUpdate")->trigger();
  window->menuItem("Menu_File_MenuMerge")->trigger();
  window->menuItem("MenuAutoSel")->trigger();
  window->menuItem("MenuAddChip")->trigger();
  window->sbChipFindClick();

  Walker walker({"Menu_Settings_Lang_CN", "Menu_Settings_Lang_TC"});
  // The buffer dialog in each of its four uses, and the offline project
  // window (which borrows the chip frame: walked while it holds it).
  const std::filesystem::path data = folder.path() / "data.bin";
  std::ofstream(data, std::ios::binary) << "data";
  for (const std::function<void()>& open : std::vector<std::function<void()>>{
           [&] { window->menuItem("MenuBufferFill")->trigger(); },
           [&] { window->menuItem("MenuBufferFind")->trigger(); },
           [&] { window->menuItem("MenuBufferGoto")->trigger(); },
           [&] { window->frmFileEdit()->ShowImport(data); },
           [&] { window->MenuPrjOfflineClick(); }}) {
    open();
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->isVisible() && top != window.get()) walker.Widget(top);
    }
  }
  walker.Widget(window.get());

  int windows = 0;
  for (QWidget* top : QApplication::topLevelWidgets()) windows += top->isVisible() ? 1 : 0;
  EXPECT_GE(windows, 8) << "the windows above did not all open";

  // The log lines written under English: the windows above, then a file
  // opened and saved as the operator does, and a chip detection.
  QString save_title;
  window->SetFileChooser([&](const FileDialogRequest& request) -> std::optional<std::filesystem::path> {
    if (request.kind == FileDialogRequest::Kind::Open) {
      walker.Check("open dialog (title)", request.title);
      return data;
    }
    save_title = request.title;
    return folder.path() / "saved.bin";
  });
  window->menuItem("Menu_File_Open")->trigger();
  window->menuItem("Menu_File_SaveAs")->trigger();
  window->sbChipDetectClick();
  const QString log = window->widgets().memLog->toPlainText();
  EXPECT_TRUE(log.contains("data.bin")) << log.toStdString();
  for (const QString& line : log.split('\n')) {
    walker.Check("log line", line);
  }

  EXPECT_EQ(save_title, QStringLiteral("Save the Buffer"));
  walker.Check("save dialog (title)", save_title);

  std::string report;
  for (const Finding& finding : walker.findings) {
    report += "  " + finding.where + ": " + finding.text + "\n";
  }
  EXPECT_TRUE(walker.findings.empty()) << walker.findings.size()
                                       << " texts in Chinese under English:\n" << report;
}

}  // namespace
}  // namespace tessary
