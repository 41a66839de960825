// Rendering of core reports into the main window.
#include "ui/qt_operator_panel.h"

#include "ui/main_window.h"
#include "ui/update_window.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <limits>

namespace tessary {
namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int ClampToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// The bar and its caption label; the firmware window's bar has no label.
struct BarWidgets {
  QProgressBar* bar = nullptr;
  QLabel* label = nullptr;
};

BarWidgets WidgetsOf(const MainWindow* window, ProgressBar which) {
  if (window == nullptr) return {};
  const MainWindowWidgets& w = window->widgets();
  switch (which) {
    case ProgressBar::Chip1:
      return {w.pbDLChip1, w.labelCh1};
    case ProgressBar::Chip2:
      return {w.pbDLChip2, w.labelCh2};
    case ProgressBar::Firmware:
      return {window->frmUpdate() != nullptr ? window->frmUpdate()->pbIAPProBar() : nullptr,
              nullptr};
  }
  return {};
}

// A widget that takes typed text (an edit box, a spin box, the hex pane),
// other than the log itself.
bool AcceptsTyping(const QWidget* widget, const QWidget* log) {
  if (widget == nullptr || widget == log) return false;
  // An editable box's line edit hands its focus to the box.
  if (const auto* box = qobject_cast<const QComboBox*>(widget)) return box->isEditable();
  return qobject_cast<const QLineEdit*>(widget) != nullptr ||
         qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
         qobject_cast<const QTextEdit*>(widget) != nullptr ||
         qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

}  // namespace

void QtOperatorPanel::Attach(MainWindow* window) {
  window_ = window;
  log_empty_ = window == nullptr || window->widgets().memLog->document()->isEmpty();
}

void QtOperatorPanel::LogLineAdded(std::string_view text, LogColour colour) {
  if (window_ == nullptr) return;
  QTextEdit* log = window_->widgets().memLog;

  QTextCursor cursor(log->document());
  cursor.movePosition(QTextCursor::End);
  if (!log_empty_) cursor.insertBlock();
  log_empty_ = false;
  // The format at the end is the log's typing colour: a plain line keeps it,
  // a coloured line sets its own.
  QTextCharFormat format = cursor.charFormat();
  if (colour == LogColour::Highlight) {
    format.setForeground(log->palette().color(QPalette::Highlight));
  } else if (colour != LogColour::Plain) {
    format.setForeground(ColourFromRef(ToColourRef(colour)));
  }
  cursor.insertText(FromUtf8(text), format);

  // The focus follows the newest line, except from a box the operator is
  // typing into: a line logged half-way through a chip name or a hex digit
  // would otherwise take the rest of the typing.
  log->setTextCursor(cursor);
  if (!AcceptsTyping(log->window()->focusWidget(), log)) log->setFocus(Qt::OtherFocusReason);
  log->ensureCursorVisible();
}

void QtOperatorPanel::LogCleared() {
  log_empty_ = true;
  if (window_ != nullptr) window_->widgets().memLog->clear();
}

void QtOperatorPanel::SetProgressMaximum(ProgressBar bar, std::int64_t maximum) {
  if (QProgressBar* widget = WidgetsOf(window_, bar).bar) widget->setMaximum(ClampToInt(maximum));
}

void QtOperatorPanel::SetProgressPosition(ProgressBar bar, std::int64_t position) {
  if (QProgressBar* widget = WidgetsOf(window_, bar).bar) widget->setValue(ClampToInt(position));
}

void QtOperatorPanel::SetProgressColour(ProgressBar bar, std::uint32_t colour_ref) {
  if (QProgressBar* widget = WidgetsOf(window_, bar).bar) {
    SetBarColour(*widget, ColourFromRef(colour_ref));
  }
}

void QtOperatorPanel::SetProgressVisible(ProgressBar bar, bool visible) {
  const BarWidgets widgets = WidgetsOf(window_, bar);
  if (widgets.bar != nullptr) widgets.bar->setVisible(visible);
  if (widgets.label != nullptr) widgets.label->setVisible(visible);
}

void QtOperatorPanel::ShowVerifyMismatch(std::string_view detail, std::string_view,
                                         std::string_view caption) {
  // Discarded: an OK-only box: there is no answer to act on.
  static_cast<void>(ShowMessage(detail, caption, MessageKind::Error));
}

MessageAnswer QtOperatorPanel::ShowMessage(std::string_view text, std::string_view caption,
                                           MessageKind kind) {
  QMessageBox::Icon icon = QMessageBox::Information;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (kind) {
    case MessageKind::Information:
      break;
    case MessageKind::Warning:
      icon = QMessageBox::Warning;
      break;
    case MessageKind::Error:
      icon = QMessageBox::Critical;
      break;
    case MessageKind::Question:
      icon = QMessageBox::Question;
      buttons = QMessageBox::Yes | QMessageBox::No;
      break;
  }
  // Without a caption the box carries the program's title, as the window does.
  const QString title =
      caption.empty() && window_ != nullptr ? window_->windowTitle() : FromUtf8(caption);
  QMessageBox box(icon, title, FromUtf8(text), buttons, window_);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return MessageAnswer::Yes;
    case QMessageBox::No:
      return MessageAnswer::No;
    case QMessageBox::Cancel:
      return MessageAnswer::Cancel;
    default:
      return MessageAnswer::Ok;
  }
}

GoOnAnswer QtOperatorPanel::AskToGoOn(std::string_view text, std::string_view caption,
                                      std::string_view dont_ask_again) {
  QMessageBox box(QMessageBox::Question, FromUtf8(caption), FromUtf8(text),
                  QMessageBox::Yes | QMessageBox::No, window_);
  box.setObjectName("AskToGoOn");
  // No is the default: Enter pressed by habit changes nothing.
  box.setDefaultButton(QMessageBox::No);
  auto* stop_asking = new QCheckBox(FromUtf8(dont_ask_again), &box);
  stop_asking->setObjectName("chkDontAskAgain");
  box.setCheckBox(stop_asking);
  if (box.exec() != QMessageBox::Yes) return GoOnAnswer::Cancel;
  return stop_asking->isChecked() ? GoOnAnswer::GoAndStopAsking : GoOnAnswer::Go;
}

void QtOperatorPanel::SetStatusPanel(int panel, std::string_view text) {
  if (window_ == nullptr) return;
  QLabel* label = window_->widgets().StatusPanels.at(static_cast<std::size_t>(panel));
  label->setText(FromUtf8(text));
  // Shown at once, also in the middle of a long operation.
  label->repaint();
}

void QtOperatorPanel::MainWindowStateChanged() {
  if (window_ != nullptr) window_->RenderWindowState();
}

void QtOperatorPanel::PumpEvents() { QCoreApplication::processEvents(); }

}  // namespace tessary
