// The main window's menu and tool-button slots other than the chip
// operations: files, buffer, chip detection options, programmer options,
// other windows and the language.
#include "ui/main_window.h"
#include "ui/main_window_internal.h"

#include "app/about.h"
#include "app/buffer_handlers.h"
#include "app/chip_handlers.h"
#include "app/firmware_update_handlers.h"
#include "app/hardware_info.h"
#include "app/language.h"
#include "app/programmer_options.h"
#include "app/safeguards.h"
#include "buffer/file_commands.h"
#include "ui/about_dialog.h"
#include "ui/auto_options_window.h"
#include "ui/file_edit_dialog.h"
#include "ui/file_merge_window.h"
#include "ui/hardware_info_dialog.h"
#include "ui/main_window_layout.h"
#include "ui/project_window.h"
#include "ui/update_window.h"
#include "ui/user_chip_window.h"

#include <QLayout>
#include <QMenu>
#include <QPalette>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

namespace tessary {

void MainWindow::MenuPrjOfflineClick() { frmProject_->Open(*this); }

void MainWindow::Menu_File_ExitClick() { close(); }

void MainWindow::Menu_File_MenuMergeClick() {
  // Showing sizes a window that nobody resized to its layout; that size must
  // be known before the window is centred on it.
  if (!frmFileCombin_->testAttribute(Qt::WA_Resized)) {
    frmFileCombin_->ensurePolished();
    if (QLayout* layout = frmFileCombin_->layout()) layout->activate();
    frmFileCombin_->adjustSize();
  }
  frmFileCombin_->ShowCentredOver(*this);
}

void MainWindow::MenuAddChipClick() { frmUserImportChip_->MenuAddChipClick(); }

void MainWindow::memLogClearClick() { RunHandler([this] { (void)ClearLogAsked(ctx_); }); }

void MainWindow::memLogSaveClick() {
  const FileDialogRequest request{FileDialogRequest::Kind::Save,
                                  FromCore(ctx_.Texts.LogMenuSave),
                                  {QStringLiteral("Text (*.txt)"), QStringLiteral("ALL (*)")},
                                  sdMain_.file_name};
  const std::optional<std::filesystem::path> chosen = ChooseFile(request);
  // Discarded: the log says whether it was saved.
  RunHandler([this, &chosen] { (void)SaveLogAsText(ctx_, chosen); });
}

void MainWindow::RenderLogMenu() {
  for (QAction* action : logMenu_->actions()) {
    if (action->objectName() == QLatin1String("memLogClear")) {
      action->setText(FromCore(ctx_.Texts.LogMenuClear));
    } else if (action->objectName() == QLatin1String("memLogSave")) {
      action->setText(FromCore(ctx_.Texts.LogMenuSave));
    }
  }
}

void MainWindow::MenuBackupFirstClick() { RunHandler([this] { tessary::MenuBackupFirstClick(ctx_); }); }

void MainWindow::sbChipDetectClick() {
  // Discarded: the handler reports its outcome in the log.
  RunHandler([this] { (void)tessary::sbChipDetectClick(ctx_); });
}

void MainWindow::sbChipFindClick() {
  RunHandler([this] { tessary::sbChipFindClick(ctx_); });
}

void MainWindow::sbDevInfoClick() {
  RunHandler([this] {
    if (const std::optional<HardwareInfoView> view = tessary::sbDevInfoClick(ctx_)) {
      frmHardInfo_->ShowView(*view);
    }
  });
}

void MainWindow::MenuHardInfoClick() {
  RunHandler([this] {
    if (const std::optional<HardwareInfoView> view = tessary::MenuHardInfoClick(ctx_)) {
      frmHardInfo_->ShowView(*view);
    }
  });
}

void MainWindow::MenuFirmUpdateClick() {
  RunHandler([this] {
    if (const std::optional<UpdateWindowView> view = tessary::MenuFirmUpdateClick(ctx_)) {
      frmUpdate_->ShowView(*view);
    }
  });
}

void MainWindow::mmChipDetectAutoClick() {
  RunHandler([this] { tessary::mmChipDetectAutoClick(ctx_); });
}

void MainWindow::mmManufClick() {
  RunHandler([this] { tessary::mmManufClick(ctx_); });
}

void MainWindow::rgbSocketTypeClick() {
  RunHandler([this] { tessary::rgbSocketTypeClick(ctx_); });
}

void MainWindow::SpiClockItemClick(std::uint8_t code) {
  // Discarded: the handler reports its outcome in the log.
  RunHandler([this, code] { (void)ChangeSpiClock(ctx_, code); });
}

void MainWindow::mnProgChangeSPISpeedClick() {
  RunHandler([this] { tessary::mnProgChangeSPISpeedClick(ctx_); });
}

void MainWindow::mnDMAEnableClick() {
  // Discarded: the handler reports its outcome in the log.
  RunHandler([this] { (void)tessary::mnDMAEnableClick(ctx_); });
}

void MainWindow::mnDMADisableClick() {
  // Discarded: the handler reports its outcome in the log.
  RunHandler([this] { (void)tessary::mnDMADisableClick(ctx_); });
}

void MainWindow::mmBlockInitClick() {
  // Discarded: the handler reports its outcome in the log.
  RunHandler([this] { (void)tessary::mmBlockInitClick(ctx_); });
}

void MainWindow::mmIgnoreInvalidBlocksClick() {
  RunHandler([this] { tessary::mmIgnoreInvalidBlocksClick(ctx_); });
}

void MainWindow::sbOpenFileClick() {
  if (RefusedWhileOperating()) return;
  odBin_.name_filters = NameFiltersFromPipeList(kOpenDialogFilter);
  const FileDialogRequest request{FileDialogRequest::Kind::Open,
                                  FromCore(OpenDialogTitle(LanguageFileOf(ctx_))),
                                  odBin_.name_filters,
                                  odBin_.file_name.isEmpty() ? odBin_.directory : odBin_.file_name};
  const std::optional<std::filesystem::path> chosen = ChooseFile(request);
  // Discarded: the handler reports its outcome in the log. Run as an
  // operation: a large file handles events while it loads, and a close
  // asked for meanwhile waits for the load.
  RunOperation([this, &chosen] { (void)tessary::sbOpenFileClick(ctx_, chosen); });
}

void MainWindow::Menu_File_SaveAsClick() {
  if (RefusedWhileOperating()) return;
  sdMain_.name_filters = NameFiltersFromPipeList(kSaveDialogFilter);
  const FileDialogRequest request{FileDialogRequest::Kind::Save, FromCore(ctx_.Texts.SaveDialogTitle),
                                  sdMain_.name_filters, sdMain_.file_name};
  const std::optional<std::filesystem::path> chosen = ChooseFile(request);
  if (chosen) sdMain_.file_name = FromPath(*chosen);
  // Discarded: the handler reports its outcome in the log.
  RunHandler([this, &chosen] { (void)tessary::Menu_File_SaveAsClick(ctx_, chosen); });
}

void MainWindow::MenuBufferFillClick() {
  if (RefusedWhileOperating()) return;
  frmFileEdit_->ShowFill();
}

void MainWindow::MenuBufferFindClick() { frmFileEdit_->ShowFind(); }

void MainWindow::MenuBufferGotoClick() { frmFileEdit_->ShowGoto(); }

void MainWindow::MenuBufferFindNextClick() {
  if (const std::optional<HexRange> found = tessary::MenuBufferFindNextClick(ctx_)) {
    SelectHexRange(found->start, found->length);
  }
}

void MainWindow::SelectHexRange(std::uint32_t start, std::uint32_t length) {
  // The view keeps one selected digit, where a typed digit goes; the mark
  // covers the whole sequence until the next change of the view.
  ctx_.Hex.Click(start);
  QTextEdit* pane = widgets_.reDownFile;
  QTextEdit::ExtraSelection mark;
  mark.cursor = QTextCursor(pane->document());
  const int end =
      std::min(static_cast<int>(start + length), pane->document()->characterCount() - 1);
  mark.cursor.setPosition(std::min(static_cast<int>(start), end));
  mark.cursor.setPosition(end, QTextCursor::KeepAnchor);
  mark.format.setBackground(pane->palette().brush(QPalette::Active, QPalette::Highlight));
  mark.format.setForeground(pane->palette().brush(QPalette::Active, QPalette::HighlightedText));
  pane->setExtraSelections({mark});
  pane->setFocus(Qt::OtherFocusReason);
}

void MainWindow::MenuAutoSelClick() {
  frmAutoSel_->ShowOptions();
  frmAutoSel_->move(frameGeometry().center() - frmAutoSel_->rect().center());
}

void MainWindow::Menu_AboutClick() {
  frmAbout_->ShowTexts(AboutDialogTexts(ctx_));
  frmAbout_->move(frameGeometry().center() - frmAbout_->rect().center());
  frmAbout_->show();
  frmAbout_->raise();
  frmAbout_->activateWindow();
}

void MainWindow::Menu_Settings_Lang_CNClick() {
  ChooseLanguageClick(LanguageCodeOf(LanguageMenuItem::SimplifiedChinese));
}

void MainWindow::Menu_Settings_Lang_TCClick() {
  ChooseLanguageClick(LanguageCodeOf(LanguageMenuItem::TraditionalChinese));
}

void MainWindow::Menu_Settings_Lang_ENClick() {
  ChooseLanguageClick(LanguageCodeOf(LanguageMenuItem::English));
}

void MainWindow::ChooseLanguageClick(std::int32_t language) {
  ctx_.Language = ChooseLanguage(ctx_, language, paths_.DataFolder());
  ctx_.Window.Title = ctx_.Language.title;
  RenderWindowState();
  RenderLanguage();
}

}  // namespace tessary
