// The chip search window: rendering ctx.ChipSearch and forwarding the
// operator's keys and clicks.
#include "ui/chip_search_window.h"

#include "app/chip_handlers.h"
#include "ui/error_box.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tessary {
namespace {

// The starting client size; resize sets it, so the operator can still change it.
constexpr int kClientWidth = 547;
constexpr int kClientHeight = 329;

// One grid column: the field it shows and its starting width in pixels; only the width is read
// here.
struct GridColumn {
  const char* field;
  int width;
};
// ChipName, NOTE, ManufName, ChipType; the titles come from the language.
constexpr GridColumn kColumns[] = {{"ChipName", 150}, {"NOTE", 100}, {"ManufName", 130}, {"ChipType", 125}};

QString FromCore(const std::string& text) { return QString::fromStdString(text); }

// A centred cell that can be selected but never edited, since the flags leave out ItemIsEditable.
QTableWidgetItem* Cell(const std::string& text) {
  auto* item = new QTableWidgetItem(FromCore(text));
  item->setTextAlignment(Qt::AlignCenter);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

}  // namespace

ChipSearchWindow::ChipSearchWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setObjectName("frmChipFind");
  // CustomizeWindowHint with only these hints gives a title bar with a system menu and close
  // button but no minimise or maximise; the window stays above the others.
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(false);
  resize(kClientWidth, kClientHeight);

  auto* column = new QVBoxLayout(this);
  auto* search_row = new QHBoxLayout;
  lbeChipFindContentLabel_ = new QLabel;
  lbeChipFindContent_ = new QLineEdit;
  lbeChipFindContent_->setObjectName("lbeChipFindContent");
  lbeChipFindContentLabel_->setBuddy(lbeChipFindContent_);
  // Key releases in the search box come to eventFilter, which runs the search after each key.
  lbeChipFindContent_->installEventFilter(this);
  lbFindResult_ = new QLabel;
  lbFindResult_->setObjectName("lbFindResult");
  search_row->addWidget(lbeChipFindContentLabel_);
  search_row->addWidget(lbeChipFindContent_, 1);
  search_row->addWidget(lbFindResult_);
  column->addLayout(search_row);

  lbNote_ = new QLabel;
  lbNote_->setObjectName("lbNote");
  column->addWidget(lbNote_);

  // The column count comes from kColumns, so the grid and the width loop always agree.
  dbgChipFind_ = new QTableWidget(0, static_cast<int>(std::size(kColumns)));
  dbgChipFind_->setObjectName("dbgChipFind");
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    dbgChipFind_->setColumnWidth(i, kColumns[i].width);
  }
  dbgChipFind_->verticalHeader()->setVisible(false);
  dbgChipFind_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  dbgChipFind_->setSelectionBehavior(QAbstractItemView::SelectRows);
  dbgChipFind_->setSelectionMode(QAbstractItemView::SingleSelection);
  column->addWidget(dbgChipFind_, 1);

  auto* buttons = new QHBoxLayout;
  Button3_ = new QPushButton;
  Button3_->setObjectName("Button3");
  Button4_ = new QPushButton;
  Button4_->setObjectName("Button4");
  // Enter belongs to the search box; it must not press a button.
  Button3_->setAutoDefault(false);
  Button4_->setAutoDefault(false);
  buttons->addStretch(1);
  buttons->addWidget(Button3_);
  buttons->addWidget(Button4_);
  column->addLayout(buttons);

  connect(Button3_, &QPushButton::clicked, this, &ChipSearchWindow::Button3Click);
  connect(Button4_, &QPushButton::clicked, this, &ChipSearchWindow::Button4Click);
  // Only the operator's moves reach the context; Render both blocks the grid's signals and sets
  // rendering_, so its own setCurrentCell is never stored back.
  connect(dbgChipFind_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    if (!rendering_) ctx_.ChipSearch.CurrentRow = row;
  });

  Render();
}

void ChipSearchWindow::Render() {
  const QScopedValueRollback<bool> guard(rendering_, true);
  const ChipSearchState& search = ctx_.ChipSearch;

  // The texts of the current language (the design caption "frmChipFind" by
  // default); rendered each time, so a language change reaches them.
  const Dev_Language_Struct& texts = ctx_.Texts;
  setWindowTitle(FromCore(texts.ChipFindTitle));
  lbeChipFindContentLabel_->setText(FromCore(texts.ChipFindNameLabel));
  Button3_->setText(FromCore(texts.Select));
  Button4_->setText(FromCore(texts.Cancel));
  dbgChipFind_->setHorizontalHeaderLabels(
      {FromCore(texts.ChipFindColumnName), FromCore(texts.ChipFindColumnCapacity),
       FromCore(texts.ChipFindColumnManufacturer), FromCore(texts.ChipFindColumnType)});

  // Only when it differs, so the caret stays where the operator is typing.
  const QString text = FromCore(search.SearchText);
  if (lbeChipFindContent_->text() != text) lbeChipFindContent_->setText(text);
  lbFindResult_->setText(FromCore(search.ResultText));
  // The hint of the state is the Chinese one; the language gives its own.
  lbNote_->setText(FromCore(search.NoteText == kChipFindHint ? texts.ChipFindHint : search.NoteText));

  {
    // Blocks currentCellChanged while the rows are rebuilt, because shrinking the row count or
    // setting the current cell would otherwise emit it.
    const QSignalBlocker blocker(dbgChipFind_);
    dbgChipFind_->setRowCount(static_cast<int>(search.Rows.size()));
    for (int r = 0; r < static_cast<int>(search.Rows.size()); ++r) {
      const ChipListRow& row = search.Rows[static_cast<std::size_t>(r)];
      dbgChipFind_->setItem(r, 0, Cell(row.ChipName));
      dbgChipFind_->setItem(r, 1, Cell(row.Note));
      dbgChipFind_->setItem(r, 2, Cell(row.ManufName));
      dbgChipFind_->setItem(r, 3, Cell(row.ChipType));
    }
    // A CurrentRow outside the rows, such as -1 or 5 with three rows, clears the current cell and
    // the selection instead.
    if (search.CurrentRow >= 0 && search.CurrentRow < dbgChipFind_->rowCount()) {
      dbgChipFind_->setCurrentCell(search.CurrentRow, 0);
      dbgChipFind_->selectRow(search.CurrentRow);
    } else {
      dbgChipFind_->setCurrentCell(-1, -1);
      dbgChipFind_->clearSelection();
    }
  }

  // Only a change of the Visible flag acts, so repeated renders neither re-centre a window the
  // operator has moved nor re-show a hidden one.
  if (search.Visible && !isVisible()) {
    // Placed once shown, when the frame's size is known.
    show();
    CentreOverMainWindow();
    raise();
  } else if (!search.Visible && isVisible()) {
    hide();
  }
}

// With no parent there is nothing to centre over, and the window stays where it is.
void ChipSearchWindow::CentreOverMainWindow() {
  const QWidget* owner = parentWidget();
  if (owner == nullptr) return;
  // Example: a main frame at left 100 and 800 wide with this window 547 wide gives left 100 + 253
  // / 2 = 226.
  const QRect main = owner->window()->frameGeometry();
  const QSize size = frameGeometry().size();
  // Halves truncate toward zero, as the window has always been placed.
  move(main.left() + (main.width() - size.width()) / 2,
       main.top() + (main.height() - size.height()) / 2);
}

bool ChipSearchWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only key releases in the search box count; the base result is returned, so the edit still
  // receives the key.
  if (watched == lbeChipFindContent_ && event->type() == QEvent::KeyRelease) {
    lbeChipFindContentKeyUp();
  }
  return QDialog::eventFilter(watched, event);
}

void ChipSearchWindow::closeEvent(QCloseEvent* event) {
  // Closing from the title bar runs the cancel handler so the context learns of it; when Render
  // has already hidden the window, Visible is false and the handler is not run a second time.
  if (ctx_.ChipSearch.Visible) ChipFindButton4Click(ctx_);
  QDialog::closeEvent(event);
}

void ChipSearchWindow::reject() {
  // Escape closes the window like "取消".
  Button4Click();
}

void ChipSearchWindow::lbeChipFindContentKeyUp() {
  // The handler reads the search text from the context, so it is copied there first.
  ctx_.ChipSearch.SearchText = lbeChipFindContent_->text().toStdString();
  RunGuarded(this, [this] { tessary::lbeChipFindContentKeyUp(ctx_); });
  // Rendered whether or not the handler succeeded, so the results, note and row count show what
  // the context now holds.
  Render();
}

void ChipSearchWindow::Button3Click() {
  // Taken before the handler so the window can tell whether the pick closed it.
  const bool was_open = ctx_.ChipSearch.Visible;
  RunGuarded(this, [this] { ChipFindButton3Click(ctx_); });
  Render();
  // The window closes only for a pick that went on to the frame.
  if (was_open && !ctx_.ChipSearch.Visible) emit chipPicked();
}

void ChipSearchWindow::Button4Click() {
  ChipFindButton4Click(ctx_);
  Render();
}

}  // namespace tessary
