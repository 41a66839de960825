// The main window's chip operations and mass production: their slots and
// the controls that show whether they can be started.
#include "ui/main_window.h"
#include "ui/main_window_internal.h"

#include "app/operation_handlers.h"
#include "app/safeguards.h"
#include "ui/auto_options_window.h"
#include "ui/chip_search_window.h"
#include "ui/chip_selection_frame.h"
#include "ui/file_edit_dialog.h"
#include "ui/main_window_layout.h"
#include "ui/user_chip_window.h"

#include <QAction>
#include <QGroupBox>
#include <QIcon>
#include <QPixmap>
#include <QToolButton>

namespace tessary {

bool MainWindow::OperationBusy() const {
  // Either a single chip operation or mass production counts as busy. Buffer-changing actions
  // check this state.
  return ctx_.Window.OperationRunning || ctx_.Window.MassRunning;
}

bool MainWindow::RefusedWhileOperating() {
  if (!OperationBusy()) return false;
  // The refusal is logged as an error with a time stamp. The true return tells the caller to
  // return without acting.
  ctx_.log.LogStamped(ctx_.Texts.LogBufferBusy, LogColour::Error);
  return true;
}

void MainWindow::RenderOperationControls() {
  const MainWindowState& state = ctx_.Window;
  const MainWindowWidgets& w = widgets_;
  // The chip operation controls are enabled only when no operation runs and the program controls
  // are not locked.
  const bool free = !state.OperationRunning && !state.ProgramControlsLocked;
  w.sbAuto->setEnabled(free && state.AutoButtonEnabled);
  menuItem("MenuAuto")->setEnabled(free && state.AutoButtonEnabled);
  for (QToolButton* button : {w.sbBlankCheck, w.sbErase, w.sbWrite, w.sbRead, w.sbVerify}) {
    button->setEnabled(free);
  }
  for (const char* name : {"MenuBlankCheck", "MenuErase", "MenuWrite", "MenuRead", "MenuVerify",
                           "MenuAutoSel", "MenuAddChip", "mmBlockInit"}) {
    menuItem(name)->setEnabled(free);
  }
  // Stop depends only on the lock, so it stays enabled while an operation runs.
  w.sbStop->setEnabled(!state.ProgramControlsLocked);
  menuItem("MenuStop")->setEnabled(!state.ProgramControlsLocked);
  menuItem("MenuBackupFirst")->setChecked(ctx_.Preferences.BackupBeforeWrite);
  // Mass production is stopped with its own button, also while it programs
  // a chip (its menu is locked meanwhile).
  const bool mass_usable = state.MassRunning || !state.OperationRunning;
  w.sbMess->setEnabled(mass_usable);
  menuItem("MenuMess")->setEnabled(mass_usable);
  menuItem("MenuProgram")->setEnabled(!state.ProgramControlsLocked);

  // The buffer stays as it is while an operation uses it.
  const bool buffer_free = !OperationBusy();
  for (QToolButton* button : {w.sbOpenFile, w.sbSaveFile, w.sbBufferFill}) {
    button->setEnabled(buffer_free);
  }
  for (const char* name : {"Menu_File_Open", "Menu_File_Save", "Menu_File_SaveAs", "MenuBufferFill"}) {
    menuItem(name)->setEnabled(buffer_free);
  }
  w.frameChipInfoMain->setEnabled(buffer_free);
  w.rgbSocketType->setEnabled(buffer_free && state.SocketTypeEnabled);
  frmFileEdit_->setEnabled(buffer_free);
  frmChipFind_->setEnabled(buffer_free);
  frmUserImportChip_->setEnabled(buffer_free);
  frmAutoSel_->setEnabled(buffer_free);

  // The mass button shows what pressing it does next.
  const char* picture = state.MassRunning ? "Stop" : "Mass";
  const auto& captions = ctx_.Language.captions.captions;
  // Not the stop button's caption: two buttons reading "Stop" side by side
  // leave the operator guessing which one ends mass production.
  const auto caption = captions.find(state.MassRunning ? "sbMessStop" : "sbMess");
  w.sbMess->setText(caption != captions.end()
                        ? QString::fromStdString(caption->second)
                        : QString::fromUtf8(state.MassRunning ? "停止批量" : "批量"));
  // A .bmp in the icon folder takes precedence over the built-in .xpm resource. If both fail to
  // load, the button keeps the icon it already has.
  QPixmap pixmap(FromPath(paths_.IconFolder() / (std::string(picture) + ".bmp")));
  if (pixmap.isNull()) pixmap = QPixmap(QStringLiteral(":/Icon/%1.xpm").arg(QLatin1String(picture)));
  if (!pixmap.isNull()) w.sbMess->setIcon(QIcon(pixmap));
}

void MainWindow::sbEraseClick() {
  RunOperation([this] {
    // ReadyForChange runs inside the operation, so its check is guarded and counted like the
    // change itself, and a refusal still re-renders the window.
    if (ReadyForChange(ctx_, ChipChange::Erase)) tessary::sbEraseClick(ctx_);
  });
}

void MainWindow::sbWriteClick() {
  RunOperation([this] {
    if (ReadyForChange(ctx_, ChipChange::Write)) tessary::sbWriteClick(ctx_);
  });
}

void MainWindow::sbReadClick() { RunOperation([this] { tessary::sbReadClick(ctx_); }); }
void MainWindow::sbVerifyClick() { RunOperation([this] { tessary::sbVerifyClick(ctx_); }); }

void MainWindow::sbBlankCheckClick() {
  RunOperation([this] { tessary::sbBlankCheckClick(ctx_); });
}

// Stop runs as a plain handler, so it is not counted as an operation and can be handled while one
// is in progress.
void MainWindow::sbStopClick() { RunHandler([this] { tessary::sbStopClick(ctx_); }); }
void MainWindow::sbAutoClick() {
  RunOperation([this] {
    if (ReadyForChange(ctx_, ChipChange::Auto)) tessary::sbAutoClick(ctx_);
  });
}

void MainWindow::sbMessClick() { RunOperation([this] { tessary::sbMessClick(ctx_); }); }
// Each mass timer tick runs as an operation, so a close asked for during a chip waits for it. The
// chip-check timer below runs as a plain handler.
void MainWindow::timMassTimer() { RunOperation([this] { tessary::timMassTimer(ctx_); }); }

void MainWindow::timMassChipCheckTimer() {
  RunHandler([this] { tessary::timMassChipCheckTimer(ctx_); });
}

void MainWindow::btnClearDownTimesClick() {
  RunHandler([this] { tessary::btnClearDownTimesClick(ctx_); });
}

}  // namespace tessary
