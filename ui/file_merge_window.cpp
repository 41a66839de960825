// The file merge window: the grid, its live start cells and the buttons.
#include "ui/file_merge_window.h"

#include "buffer/file_formats.h"
#include "ui/main_window_layout.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>

namespace tessary {
namespace {

// Five grid columns; the first four take these widths, 540 pixels together, and the fifth has an
// empty header.
constexpr int kColumnCount = 5;
constexpr int kStartColumn = 2;
constexpr int kEndColumn = 3;
constexpr std::array<int, 4> kColumnWidths = {40, 280, 110, 110};
// With a 24-pixel header and 24-pixel rows, the 130-pixel grid fits the header and four full rows,
// and the scroll bars are off.
constexpr int kRowHeight = 24;
constexpr int kGridWidth = 550;
constexpr int kGridHeight = 130;

// Uses the view's explicit size, so the text needs no terminating null.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Hands every keystroke in a start cell to the window, so the end address
// follows while the operator types rather than only when the cell is left.
class StartCellDelegate final : public QStyledItemDelegate {
 public:
  StartCellDelegate(std::function<void(int, const QString&)> on_edit, QObject* parent)
      : QStyledItemDelegate(parent), on_edit_(std::move(on_edit)) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      const int row = index.row();
      // The connection's context is the editor itself, so it ends when the editor is destroyed;
      // the row is captured when the editor is created.
      QObject::connect(line, &QLineEdit::textEdited, line,
                       [this, row](const QString& text) { on_edit_(row, text); });
    }
    return editor;
  }

 private:
  std::function<void(int, const QString&)> on_edit_;
};

std::optional<std::filesystem::path> AskForFile(QWidget* parent, bool save, const QString& title,
                                                std::string_view filter) {
  // The filter's pipe-separated list becomes Qt name filters joined by ";;", as the file dialogs
  // expect.
  const QString filters = NameFiltersFromPipeList(filter).join(QStringLiteral(";;"));
  const QString chosen = save ? QFileDialog::getSaveFileName(parent, title, {}, filters)
                              : QFileDialog::getOpenFileName(parent, title, {}, filters);
  // A cancelled dialog returns an empty name and gives no file.
  if (chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(chosen.toStdString());
}

// Enabled and selectable cells; only the start cells also get ItemIsEditable.
QTableWidgetItem* Cell(const std::string& text, bool editable) {
  auto* item = new QTableWidgetItem(QString::fromStdString(text));
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (editable) flags |= Qt::ItemIsEditable;
  item->setFlags(flags);
  return item;
}

}  // namespace

TfrmFileCombin::TfrmFileCombin(OperatorPanel& panel, QWidget* parent)
    : QDialog(parent), panel_(panel) {
  setObjectName("frmFileCombin");
  setModal(false);

  sgFileCombin_ = new QTableWidget(0, kColumnCount, this);
  sgFileCombin_->setObjectName("sgFileCombin");
  sgFileCombin_->setFixedSize(kGridWidth, kGridHeight);
  sgFileCombin_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sgFileCombin_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sgFileCombin_->verticalHeader()->hide();
  sgFileCombin_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  sgFileCombin_->horizontalHeader()->setFixedHeight(kRowHeight);
  for (std::size_t c = 0; c < kColumnWidths.size(); ++c) {
    sgFileCombin_->setColumnWidth(static_cast<int>(c), kColumnWidths[c]);
  }
  // Only the start column is editable (the item flags say so); the editor
  // opens on a double click, a key, or a click on the selected cell.
  sgFileCombin_->setEditTriggers(
      QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
      QAbstractItemView::SelectedClicked | QAbstractItemView::AnyKeyPressed);
  // The delegate is only set on the start column and is owned by the grid.
  sgFileCombin_->setItemDelegateForColumn(kStartColumn, new StartCellDelegate(
                                                            [this](int row, const QString& text) {
                                                              sgFileCombinSetEditText(row, text);
                                                            },
                                                            sgFileCombin_));
  // cellChanged arrives when an edit is committed and also from setItem, which is why
  // OnItemChanged checks rendering_.
  connect(sgFileCombin_, &QTableWidget::cellChanged, this, &TfrmFileCombin::OnItemChanged);

  btnMergeAddFile_ = new QPushButton(this);
  btnMergeAddFile_->setObjectName("btnMergeAddFile");
  btnMergeDelFile_ = new QPushButton(this);
  btnMergeDelFile_->setObjectName("btnMergeDelFile");
  lableBlankCharLabel_ = new QLabel(this);
  // The fill field starts with kMergeDefaultFill and is read only when merging.
  lableBlankChar_ = new QLineEdit(FromUtf8(kMergeDefaultFill), this);
  lableBlankChar_->setObjectName("lableBlankChar");
  lableBlankChar_->setFixedWidth(40);
  lableBlankCharLabel_->setBuddy(lableBlankChar_);
  btnMergeMergeFile_ = new QPushButton(this);
  btnMergeMergeFile_->setObjectName("btnMergeMergeFile");
  lblStartNote_ = new QLabel(this);
  lblStartNote_->setObjectName("lblStartNote");
  // A dark red, wrapping note that shows the error of the last start edit, or nothing.
  lblStartNote_->setStyleSheet(QStringLiteral("color: #C00000;"));
  lblStartNote_->setWordWrap(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnMergeAddFile_);
  buttons->addWidget(btnMergeDelFile_);
  buttons->addStretch();
  buttons->addWidget(lableBlankCharLabel_);
  buttons->addWidget(lableBlankChar_);
  buttons->addStretch();
  buttons->addWidget(btnMergeMergeFile_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(sgFileCombin_);
  layout->addLayout(buttons);
  layout->addWidget(lblStartNote_);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnMergeAddFile_, &QPushButton::clicked, this, &TfrmFileCombin::btnMergeAddFileClick);
  connect(btnMergeDelFile_, &QPushButton::clicked, this, &TfrmFileCombin::btnMergeDelFileClick);
  connect(btnMergeMergeFile_, &QPushButton::clicked, this, &TfrmFileCombin::btnMergeMergeFileClick);

  // The file choices go through these members rather than calling the dialogs directly.
  choose_open_ = [this](const QString& title, std::string_view filter) {
    return AskForFile(this, false, title, filter);
  };
  choose_save_ = [this](const QString& title, std::string_view filter) {
    return AskForFile(this, true, title, filter);
  };
  ApplyTexts();
}

// The pointer is not owned; the caller keeps the table alive, and null goes back to the built-in
// texts.
void TfrmFileCombin::SetLanguageTexts(const Dev_Language_Struct* texts) {
  texts_ = texts;
  ApplyTexts();
}

const Dev_Language_Struct& TfrmFileCombin::Texts() const {
  // A default-constructed table, built once and shared by every window.
  static const Dev_Language_Struct built_in;
  return texts_ != nullptr ? *texts_ : built_in;
}

void TfrmFileCombin::ApplyTexts() {
  const Dev_Language_Struct& t = Texts();
  setWindowTitle(QString::fromStdString(t.MergeCaption));
  sgFileCombin_->setHorizontalHeaderLabels(
      {QString::fromStdString(t.MergeColumnNumber), QString::fromStdString(t.MergeColumnFile),
       QString::fromStdString(t.MergeColumnStart), QString::fromStdString(t.MergeColumnEnd),
       QString()});
  btnMergeAddFile_->setText(QString::fromStdString(t.MergeAddFile));
  btnMergeDelFile_->setText(QString::fromStdString(t.MergeDeleteFile));
  lableBlankCharLabel_->setText(QString::fromStdString(t.MergeFillLabel));
  btnMergeMergeFile_->setText(QString::fromStdString(t.MergeMergeFiles));
}

void TfrmFileCombin::ShowCentredOver(const QWidget& main) {
  ApplyTexts();
  const QRect outer = main.frameGeometry();
  const QSize size = frameGeometry().size();
  // Example: a main frame at left 0 and 1000 wide with this window 600 wide gives left (1000 -
  // 600) / 2 = 200.
  move(outer.left() + (outer.width() - size.width()) / 2,
       outer.top() + (outer.height() - size.height()) / 2);
  show();
  raise();
  activateWindow();
}

void TfrmFileCombin::Render() {
  // setItem emits cellChanged, and the guard keeps those calls from being taken as start edits.
  const QScopedValueRollback rendering(rendering_, true);
  const auto& rows = table_.rows();
  // Every row is rebuilt from table_, so the grid always shows the table as it stands.
  sgFileCombin_->setRowCount(static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i);
    sgFileCombin_->setItem(r, 0, Cell(table_.NumberText(i), false));
    sgFileCombin_->setItem(r, 1, Cell(table_.FileText(i), false));
    sgFileCombin_->setItem(r, kStartColumn, Cell(table_.StartText(i), true));
    sgFileCombin_->setItem(r, kEndColumn, Cell(table_.EndText(i), false));
  }
}

void TfrmFileCombin::OnItemChanged(int row, int column) {
  // Only operator edits of a start cell count.
  if (rendering_ || column != kStartColumn) return;
  const QTableWidgetItem* item = sgFileCombin_->item(row, column);
  if (item != nullptr) sgFileCombinSetEditText(row, item->text());
}

void TfrmFileCombin::sgFileCombinSetEditText(int row, const QString& text) {
  // A row outside the table is ignored.
  if (row < 0 || static_cast<std::size_t>(row) >= table_.rows().size()) return;
  const auto index = static_cast<std::size_t>(row);
  const MergeStep step = table_.SetStartText(index, text.toStdString());
  // A successful step clears the note; a failed one shows its error under the grid.
  lblStartNote_->setText(step ? QString() : QString::fromStdString(step.error));
  // Set after the start text is stored, so only the end cell's update below is covered.
  const QScopedValueRollback rendering(rendering_, true);
  // Only the end cell is updated instead of re-rendering, so an editor open in the start cell
  // survives each keystroke.
  if (QTableWidgetItem* end = sgFileCombin_->item(row, kEndColumn)) {
    end->setText(QString::fromStdString(table_.EndText(index)));
  }
}

void TfrmFileCombin::btnMergeAddFileClick() {
  // At the file limit the button does nothing and says nothing.
  if (table_.rows().size() >= kMergeMaxFiles) return;
  const std::optional<std::filesystem::path> file =
      choose_open_(QString::fromStdString(Texts().MergeAddFile), kMergeFileFilter);
  if (!file) return;
  const MergeStep step = table_.AddFile(*file);
  if (!step) {
    // A failure with an empty error shows no message and leaves the grid as it was.
    if (!step.error.empty()) panel_.ShowMessage(step.error, "", MessageKind::Warning);
    return;
  }
  Render();
}

void TfrmFileCombin::btnMergeDelFileClick() {
  if (table_.RemoveLastFile()) {
    lblStartNote_->clear();
    Render();
  }
}

void TfrmFileCombin::btnMergeMergeFileClick() {
  // Too few files stops the merge before any file is chosen.
  if (table_.rows().size() < kMergeMinFiles) {
    panel_.ShowMessage(Texts().MergeTooFewFiles, "", MessageKind::Warning);
    return;
  }
  const std::optional<std::filesystem::path> output =
      choose_save_(QString::fromStdString(Texts().MergeSaveTitle), kMergeFileFilter);
  if (!output) return;

  // The fill text is read only now, so it is checked together with the rows at the moment of
  // merging.
  const PreparedMerge prepared = PrepareMerge(table_, lableBlankChar_->text().toStdString());
  if (!prepared.job) {
    // The fill's format error in the current language; the others name a
    // file and what the system said.
    panel_.ShowMessage(prepared.error == kMergeFillFormatError ? Texts().MergeFillFormatError
                                                               : prepared.error,
                       "", MessageKind::Warning);
    return;
  }
  // Overlapping ranges ask first; any answer other than No or Cancel goes on to write.
  if (!prepared.job->overwriting.empty()) {
    const MessageAnswer answer =
        panel_.ShowMessage(Texts().MergeOverlapWarning, "", MessageKind::Question);
    if (answer == MessageAnswer::No || answer == MessageAnswer::Cancel) return;
  }
  const MergeWriteResult result = WriteMerge(*prepared.job, *output);
  if (!result) {
    panel_.ShowMessage(result.error, "", MessageKind::Error);
    return;
  }
  panel_.ShowMessage(Texts().MergeDone, "", MessageKind::Information);
  // The output path is reported only after a successful write and its message.
  emit merged(QString::fromStdString(PathText(*output)));
}

}  // namespace tessary
