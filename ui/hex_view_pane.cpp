// The hex view widget: renders the core HexView and forwards events to it.
#include "ui/hex_view_pane.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

namespace tessary {
namespace {

// Design widths in pixels for the address and hexadecimal columns; PaneWidth only ever widens
// them. kTextMargin is the document margin of each pane and the side margin of each header, and
// UpdateVisibleRows subtracts it twice from the pane height.
constexpr int kAddrPaneWidth = 109;
constexpr int kHexPaneWidth = 364;
constexpr int kTextMargin = 2;

// The columns only line up in a fixed-pitch font; the design's font first.
QFont HexFont() {
  QFont font;
  font.setFamilies({"SimSun", "NSimSun", "DejaVu Sans Mono", "Noto Sans Mono", "Monospace"});
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  // Set in pixels, so the widths measured in PaneWidth and the line spacing used in
  // UpdateVisibleRows follow this size directly.
  font.setPixelSize(12);
  font.setBold(true);
  return font;
}

// Wide enough for `chars` characters of the font, and never narrower than
// the design.
int PaneWidth(const QFont& font, int chars, int design_width) {
  // Example: if '0' advances 6 pixels, 12 characters give 72, plus 2*2+4 margin makes 80, so the
  // design width 109 is kept.
  const int text = QFontMetrics(font).horizontalAdvance(QString(chars, QLatin1Char('0')));
  return std::max(design_width, text + 2 * kTextMargin + 4);
}

QLabel* MakeHeader(const char* name, std::string_view text, const QFont& font, int width) {
  auto* header = new QLabel(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
  header->setObjectName(QString::fromLatin1(name));
  header->setFont(font);
  header->setContentsMargins(kTextMargin, 1, kTextMargin, 1);
  header->setAutoFillBackground(true);
  header->setBackgroundRole(QPalette::Base);
  // A width of 0 leaves the widget free to stretch; the ASCII column passes 0 and takes the grid's
  // stretch column.
  if (width > 0) header->setFixedWidth(width);
  return header;
}

QTextEdit* MakePane(const char* name, const QFont& font, const QColor& colour, int width) {
  auto* pane = new QTextEdit;
  pane->setObjectName(QString::fromLatin1(name));
  pane->setReadOnly(true);
  pane->setUndoRedoEnabled(false);
  pane->setAcceptDrops(false);
  // The core owns the selection; the pane only shows it. Without this the
  // control would select and auto-scroll on its own and drift away from
  // the other two panes.
  pane->setTextInteractionFlags(Qt::NoTextInteraction);
  pane->setFrameShape(QFrame::NoFrame);
  pane->setLineWrapMode(QTextEdit::NoWrap);
  pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pane->setFont(font);
  pane->document()->setDefaultFont(font);
  pane->document()->setDocumentMargin(kTextMargin);
  QPalette palette = pane->palette();
  palette.setColor(QPalette::Text, colour);
  pane->setPalette(palette);
  if (width > 0) pane->setFixedWidth(width);
  return pane;
}

QString FromCore(const std::string& text) {
  // Each byte of the core's text becomes one character, so a position the core reports is also a
  // position in the document, which ShowSelection relies on.
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::uint32_t HexViewPane::VirtualKeyFromQt(int key, Qt::KeyboardModifiers modifiers) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    const auto digit = static_cast<std::uint32_t>(key - Qt::Key_0);
    // Example: Key_5 gives 0x35, or 0x65 with the keypad modifier. Qt's letter key codes equal the
    // upper-case ASCII codes, so letters pass through unchanged.
    return (modifiers & Qt::KeypadModifier) ? 0x60 + digit : 0x30 + digit;
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint32_t>(key);
  return 0;
}

HexViewPane::HexViewPane(HexView& view, QWidget* parent) : QWidget(parent), view_(view) {
  const QFont font = HexFont();
  const int addr_width = PaneWidth(font, 12, kAddrPaneWidth);
  // The hexadecimal pane is measured for one character more than a row of hex text.
  const int hex_width = PaneWidth(font, static_cast<int>(kHexRowChars) + 1, kHexPaneWidth);

  // Row 0 holds the headers and row 1 the panes; column 3 is the scroll bar, spanning both rows.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(1);

  RichEdit5_ = MakeHeader("RichEdit5", kAddrHeader, font, addr_width);
  RichEdit5_->setAlignment(Qt::AlignCenter);
  RichEdit2_ = MakeHeader("RichEdit2", kHexHeader, font, hex_width);
  RichEdit3_ = MakeHeader("RichEdit3", kAsciiHeader, font, 0);
  grid->addWidget(RichEdit5_, 0, 0);
  grid->addWidget(RichEdit2_, 0, 1);
  grid->addWidget(RichEdit3_, 0, 2);

  reDownFileAddr_ = MakePane("reDownFileAddr", font, Qt::blue, addr_width);
  QTextOption centred = reDownFileAddr_->document()->defaultTextOption();
  centred.setAlignment(Qt::AlignHCenter);
  reDownFileAddr_->document()->setDefaultTextOption(centred);
  reDownFile_ = MakePane("reDownFile", font, Qt::black, hex_width);
  // Only the hexadecimal pane takes keyboard focus; its key presses reach the core through
  // eventFilter.
  reDownFile_->setFocusPolicy(Qt::StrongFocus);
  reDownFileAscii_ = MakePane("reDownFileAscii", font, Qt::black, 0);
  grid->addWidget(reDownFileAddr_, 1, 0);
  grid->addWidget(reDownFile_, 1, 1);
  grid->addWidget(reDownFileAscii_, 1, 2);

  sbDownFile_ = new QScrollBar(Qt::Vertical);
  sbDownFile_->setObjectName(QStringLiteral("sbDownFile"));
  grid->addWidget(sbDownFile_, 0, 3, 2, 1);
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(2, 1);
  connect(sbDownFile_, &QScrollBar::valueChanged, this, &HexViewPane::OnScrollBarMoved);

  // The hex pane itself is filtered for keys; every viewport is filtered for the wheel, and the
  // hex viewport also for resizes and clicks.
  reDownFile_->installEventFilter(this);
  for (QTextEdit* pane : {reDownFileAddr_, reDownFile_, reDownFileAscii_}) {
    pane->viewport()->installEventFilter(this);
  }

  // The pane listens before the first draw, so later core changes reach it; the destructor unhooks
  // it again.
  view_.SetListener(this);
  // Rows are counted before ShowScrollBar, because its page step is built from the visible row
  // count.
  UpdateVisibleRows();
  ShowTexts();
  ShowScrollBar();
}

HexViewPane::~HexViewPane() { view_.SetListener(nullptr); }

void HexViewPane::HexViewChanged(HexViewChange change) {
  switch (change) {
    case HexViewChange::Texts:
      ShowTexts();
      break;
    case HexViewChange::Selection:
      ShowSelection();
      break;
    case HexViewChange::Digit:
      // One byte changed; the texts are small enough to set whole.
      reDownFile_->setPlainText(FromCore(view_.HexText()));
      reDownFileAscii_->setPlainText(FromCore(view_.AsciiText()));
      ShowSelection();
      break;
    case HexViewChange::ScrollBar:
      ShowScrollBar();
      break;
    case HexViewChange::CheckSum:
      emit checkSumTextChanged(FromCore(view_.CheckSumText()));
      break;
  }
}

void HexViewPane::ShowTexts() {
  reDownFileAddr_->setPlainText(FromCore(view_.AddrText()));
  reDownFile_->setPlainText(FromCore(view_.HexText()));
  reDownFileAscii_->setPlainText(FromCore(view_.AsciiText()));
  ShowSelection();
}

void HexViewPane::ShowSelection() {
  QList<QTextEdit::ExtraSelection> marks;
  // Selection() is a character position in the hex text; one character is highlighted. An empty
  // list clears the previous highlight.
  if (const auto at = view_.Selection()) {
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(reDownFile_->document());
    mark.cursor.setPosition(static_cast<int>(*at));
    mark.cursor.setPosition(static_cast<int>(*at) + 1, QTextCursor::KeepAnchor);
    mark.format.setBackground(palette().brush(QPalette::Active, QPalette::Highlight));
    mark.format.setForeground(palette().brush(QPalette::Active, QPalette::HighlightedText));
    marks.append(mark);
  }
  reDownFile_->setExtraSelections(marks);
}

void HexViewPane::ShowScrollBar() {
  const std::uint32_t maximum = view_.ScrollMaximum();
  // Example: a maximum of 3,000,000,000 exceeds INT_MAX, so the unit becomes kBytesPerRow and the
  // range becomes 0 to 187,500,000 with 16 bytes per row. OnScrollBarMoved multiplies back, so
  // positions fall on row starts.
  scroll_unit_ = maximum > static_cast<std::uint32_t>(INT_MAX) ? kBytesPerRow : 1;
  // Moving the bar from here is not the operator scrolling.
  const QSignalBlocker quiet(sbDownFile_);
  sbDownFile_->setRange(0, static_cast<int>(maximum / scroll_unit_));
  sbDownFile_->setSingleStep(static_cast<int>(kBytesPerRow / scroll_unit_));
  ShowPageStep();
  sbDownFile_->setValue(static_cast<int>(view_.ScrollPosition() / scroll_unit_));
}

void HexViewPane::ShowPageStep() {
  // Page Up/Down and a click beside the handle move by the rows shown.
  const std::uint64_t page = std::uint64_t{view_.VisibleRows()} * kBytesPerRow / scroll_unit_;
  sbDownFile_->setPageStep(static_cast<int>(std::min<std::uint64_t>(page, INT_MAX)));
}

void HexViewPane::WheelTurned(const QWheelEvent& wheel) {
  // A notch is 120 eighths of a degree and moves the system's lines per
  // notch; a touchpad's small steps add up until they make a row.
  const int delta = wheel.inverted() ? -wheel.angleDelta().y() : wheel.angleDelta().y();
  // Example: one notch of 120 at 3 lines per notch adds 360, which is 3 rows. A touchpad's 15 adds
  // 45 and waits for more. Division truncates toward zero, so the signed remainder stays for the
  // next turn in either direction.
  wheel_row_eighths_ += delta * QApplication::wheelScrollLines();
  const int rows = wheel_row_eighths_ / 120;
  if (rows == 0) return;
  wheel_row_eighths_ -= rows * 120;
  // Turning away from the operator gives a positive delta and lowers the bar's value, moving
  // toward lower addresses. The step is taken in 64 bits and clamped to the bar's range before
  // going back to int.
  const std::int64_t step = std::int64_t{sbDownFile_->singleStep()} * rows;
  const std::int64_t value = std::clamp<std::int64_t>(
      sbDownFile_->value() - step, sbDownFile_->minimum(), sbDownFile_->maximum());
  sbDownFile_->setValue(static_cast<int>(value));
}

void HexViewPane::UpdateVisibleRows() {
  // Whole lines between the document margins; line spacing is at least the
  // height the document gives a line, so the count is never too high.
  const int line = std::max(1, QFontMetrics(reDownFile_->font()).lineSpacing());
  const int room = reDownFile_->viewport()->height() - 2 * kTextMargin;
  // Example: a 300-pixel viewport with 16-pixel lines gives (300-4)/16 = 18 rows. A tiny viewport
  // still reports 1.
  view_.SetVisibleRows(static_cast<std::uint32_t>(std::max(1, room / line)));
  ShowPageStep();
}

void HexViewPane::OnScrollBarMoved(int value) {
  // Converts steps back to bytes. With unit 16 the core only receives multiples of 16.
  view_.Scroll(static_cast<std::uint32_t>(value) * scroll_unit_);
}

bool HexViewPane::eventFilter(QObject* watched, QEvent* event) {
  const bool on_viewport = watched == reDownFileAddr_->viewport() ||
                           watched == reDownFile_->viewport() ||
                           watched == reDownFileAscii_->viewport();
  if (on_viewport && event->type() == QEvent::Wheel) {
    // The panes never scroll on their own: the wheel moves sbDownFile.
    WheelTurned(*static_cast<QWheelEvent*>(event));
    return true;
  }
  // Selection happens on a left release, mapped to a document position; a position below 0 is
  // clamped to 0. Other buttons fall through to the control.
  if (watched == reDownFile_->viewport()) {
    if (event->type() == QEvent::Resize) UpdateVisibleRows();
    if (event->type() == QEvent::MouseButtonRelease) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        const int caret = reDownFile_->cursorForPosition(mouse->position().toPoint()).position();
        view_.Click(static_cast<std::uint32_t>(std::max(caret, 0)));
        return true;
      }
    }
    // With NoTextInteraction the control no longer takes focus on a click, so the press gives it
    // focus here.
    if (event->type() == QEvent::MouseButtonPress) reDownFile_->setFocus(Qt::MouseFocusReason);
  }
  if (watched == reDownFile_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Tab and Backtab are left to Qt, so focus can still move out of the pane.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return false;
    // Keys that map to 0 still reach the core, which ignores them.
    view_.KeyDown(VirtualKeyFromQt(key->key(), key->modifiers()));
    return true;  // taken or ignored by the core; never by the control
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tessary
