// The chip selection frame: rendering ctx.ChipFrame and forwarding the
// operator's choices.
#include "ui/chip_selection_frame.h"

#include "app/chip_handlers.h"
#include "ui/error_box.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessary {
namespace {

// The frame's design size; the minimum width is 8 pixels under it.
constexpr int kDesignWidth = 232;
constexpr int kDesignHeight = 404;

QString FromCore(const std::string& text) { return QString::fromStdString(text); }

// An editable box whose typed text is left as typed; it is only acted on through the handlers
// wired in the constructor.
QComboBox* MakeBox(const char* name, const char* placeholder) {
  auto* box = new QComboBox;
  box->setObjectName(QString::fromLatin1(name));
  box->setEditable(true);
  // Typed text is the box's text as it stands: no completion rewriting it
  // under the handler, and no typed text turning into an item.
  box->setCompleter(nullptr);
  box->setInsertPolicy(QComboBox::NoInsert);
  // Set on both the box and its line edit so the hint shows whichever of the two is drawing the
  // empty text.
  box->setPlaceholderText(QString::fromUtf8(placeholder));
  box->lineEdit()->setPlaceholderText(QString::fromUtf8(placeholder));
  box->setMaxVisibleItems(20);
  return box;
}

QLabel* MakeLabel(const char* name, const char* caption) {
  auto* label = new QLabel(QString::fromUtf8(caption));
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

QToolButton* MakeButton(const char* name, const char* caption) {
  auto* button = new QToolButton;
  button->setObjectName(QString::fromLatin1(name));
  button->setText(QString::fromUtf8(caption));
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Expanding horizontally so the detect and find buttons share their grid row.
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

// Shows a box's state without letting the box report it as a change.
void ShowBox(QComboBox& box, const ComboBoxState& state) {
  const QSignalBlocker blocker(&box);
  QStringList items;
  items.reserve(static_cast<qsizetype>(state.items.size()));
  for (const std::string& item : state.items) items << FromCore(item);
  // The items are compared one by one and the box is only rebuilt when they differ, because
  // clear() would also drop the current index and the typed text; ["A","B"] against ["A","B"]
  // keeps the box, ["A","C"] rebuilds it.
  bool same_items = box.count() == items.size();
  for (int i = 0; same_items && i < box.count(); ++i) same_items = box.itemText(i) == items[i];
  if (!same_items) {
    box.clear();
    box.addItems(items);
  }
  // An index of -1 leaves no current item.
  if (box.currentIndex() != state.index) box.setCurrentIndex(state.index);
  // Only when it differs, so the caret stays where the operator is typing.
  const QString text = FromCore(state.text);
  if (box.currentText() != text) box.setEditText(text);
}

// The state of box 0 (chip type), 1 (manufacturer) or 2 (chip name).
ComboBoxState& BoxState(ChipFrameState& frame, int which) {
  switch (which) {
    case 0:
      return frame.cmbChipType;
    case 1:
      return frame.cmbDownChipManuf;
    default:
      return frame.cmbDownChipName;
  }
}

}  // namespace

ChipSelectionFrame::ChipSelectionFrame(AppContext& ctx, QWidget* parent)
    : QFrame(parent), ctx_(ctx) {
  setObjectName("frameChipInfoMain");
  setMinimumWidth(kDesignWidth - 8);
  resize(kDesignWidth, kDesignHeight);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  GroupBox1 = new QGroupBox;
  GroupBox1->setObjectName("GroupBox1");
  outer->addWidget(GroupBox1);
  auto* column = new QVBoxLayout(GroupBox1);
  column->setContentsMargins(4, 4, 4, 4);

  // The captions here are the design defaults; SetCaption replaces them with the language's.
  gbChipInfo = new QGroupBox(QString::fromUtf8("芯片"));
  gbChipInfo->setObjectName("gbChipInfo");
  auto* boxes = new QGridLayout(gbChipInfo);
  lableChipType = MakeLabel("lableChipType", "类型：");
  cmbChipType_ = MakeBox("cmbChipType", "选择芯片型号");
  lableManauf = MakeLabel("lableManauf", "厂商：");
  cmbDownChipManuf_ = MakeBox("cmbDownChipManuf", "选择芯片厂商");
  lableChipName = MakeLabel("lableChipName", "芯片名称：");
  cmbDownChipName_ = MakeBox("cmbDownChipName", "选择芯片型号");
  sbChipDetect_ = MakeButton("sbChipDetect", "检测");
  sbChipFind_ = MakeButton("sbChipFind", "查找");
  // The labels and boxes span both grid columns, and the detect and find buttons share row 6.
  boxes->addWidget(lableChipType, 0, 0, 1, 2);
  boxes->addWidget(cmbChipType_, 1, 0, 1, 2);
  boxes->addWidget(lableManauf, 2, 0, 1, 2);
  boxes->addWidget(cmbDownChipManuf_, 3, 0, 1, 2);
  boxes->addWidget(lableChipName, 4, 0, 1, 2);
  boxes->addWidget(cmbDownChipName_, 5, 0, 1, 2);
  boxes->addWidget(sbChipDetect_, 6, 0);
  boxes->addWidget(sbChipFind_, 6, 1);
  column->addWidget(gbChipInfo);

  gbChipInfoDesc = new QGroupBox(QString::fromUtf8("芯片信息"));
  gbChipInfoDesc->setObjectName("gbChipInfoDesc");
  auto* displays = new QGridLayout(gbChipInfoDesc);
  // The four fields are built first because the loop below takes their addresses to place the
  // label in column 0 and the edit in column 1.
  ledtChipCap = MakeLabelledEdit("ledtChipCap", "容量：");
  ledtPageSize = MakeLabelledEdit("ledtPageSize", "页大小：");
  ledtChipVoltage = MakeLabelledEdit("ledtChipVoltage", "电压：");
  ledtChipOTPSize = MakeLabelledEdit("ledtChipOTPSize", "OTP：");
  int row = 0;
  for (const LabelledEdit* field :
       {&ledtChipCap, &ledtPageSize, &ledtChipVoltage, &ledtChipOTPSize}) {
    displays->addWidget(field->label, row, 0);
    displays->addWidget(field->edit, row, 1);
    ++row;
  }
  labelVoltageNote = new QLabel;
  labelVoltageNote->setObjectName("labelVoltageNote");
  labelVoltageNote->setWordWrap(true);
  // The voltage note is drawn in red through the label's own palette.
  QPalette red = labelVoltageNote->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  labelVoltageNote->setPalette(red);
  displays->addWidget(labelVoltageNote, row, 0, 1, 2);
  // Column 1 takes the spare width, so the edits widen with the frame.
  displays->setColumnStretch(1, 1);
  column->addWidget(gbChipInfoDesc);
  column->addStretch(1);

  const std::pair<QComboBox*, Box> kBoxes[] = {{cmbChipType_, Box::ChipType},
                                               {cmbDownChipManuf_, Box::Manufacturer},
                                               {cmbDownChipName_, Box::ChipName}};
  for (const auto& [combo, box] : kBoxes) {
    // activated comes only from the operator's picks, so ShowBox's setCurrentIndex never reaches
    // BoxPicked.
    connect(combo, &QComboBox::activated, this, [this, box](int index) { BoxPicked(box, index); });
    // textEdited comes only from typing, not from setEditText, so rendering does not look like
    // typing.
    connect(combo->lineEdit(), &QLineEdit::textEdited, this,
            [this, box](const QString& text) { BoxTyped(box, text); });
    // A typed name takes effect on Enter only: on the way to "W25Q64JV" the
    // box passes through "W25Q64", which must not become the chip.
    connect(combo->lineEdit(), &QLineEdit::returnPressed, this,
            [this, box] { BoxEntered(box); });
  }
  connect(sbChipDetect_, &QToolButton::clicked, this, &ChipSelectionFrame::sbChipDetectClick);
  connect(sbChipFind_, &QToolButton::clicked, this, &ChipSelectionFrame::sbChipFindClick);

  Render();
}

ChipSelectionFrame::LabelledEdit ChipSelectionFrame::MakeLabelledEdit(const char* name,
                                                                      const char* caption) {
  LabelledEdit field;
  field.edit = new QLineEdit;
  field.edit->setObjectName(QString::fromLatin1(name));
  // A display, not an input.
  field.edit->setReadOnly(true);
  field.edit->setEnabled(false);
  // The label is named after the edit with "Label" added, so "ledtChipCap" gives
  // "ledtChipCapLabel"; the temporary string lasts for the whole call, which copies it into a
  // QString.
  field.label = MakeLabel((std::string(name) + "Label").c_str(), caption);
  field.label->setBuddy(field.edit);
  return field;
}

// Looks through the four labelled edits; any other edit gives nullptr.
QLabel* ChipSelectionFrame::EditLabel(const QLineEdit* edit) const {
  for (const LabelledEdit* field :
       {&ledtChipCap, &ledtPageSize, &ledtChipVoltage, &ledtChipOTPSize}) {
    if (field->edit == edit) return field->label;
  }
  return nullptr;
}

bool ChipSelectionFrame::SetCaption(const QString& object, const QString& caption) {
  // findChild searches all descendants by object name and takes the first match.
  QWidget* widget = findChild<QWidget*>(object);
  if (widget == nullptr) return false;
  // A box's caption is the hint it shows while empty.
  if (auto* box = qobject_cast<QComboBox*>(widget)) {
    box->setPlaceholderText(caption);
    if (box->lineEdit() != nullptr) box->lineEdit()->setPlaceholderText(caption);
    return true;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    if (QLabel* label = EditLabel(edit)) {
      label->setText(caption);
      return true;
    }
    return false;
  }
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(caption);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(caption);
  } else if (auto* button = qobject_cast<QToolButton*>(widget)) {
    button->setText(caption);
  } else {
    return false;
  }
  return true;
}

void ChipSelectionFrame::Render() {
  // ShowBox blocks the boxes' signals, and this guard also covers what a box reports after the
  // blocker is gone.
  const QScopedValueRollback guard(rendering_, true);
  const ChipFrameState& frame = ctx_.ChipFrame;
  ShowBox(*cmbChipType_, frame.cmbChipType);
  ShowBox(*cmbDownChipManuf_, frame.cmbDownChipManuf);
  ShowBox(*cmbDownChipName_, frame.cmbDownChipName);
  sbChipDetect_->setEnabled(frame.sbChipDetectEnabled);

  ledtChipCap.edit->setText(FromCore(frame.ledtChipCap));
  ledtPageSize.edit->setText(FromCore(frame.ledtPageSize));
  ledtChipVoltage.edit->setText(FromCore(frame.ledtChipVoltage));
  ledtChipOTPSize.edit->setText(FromCore(frame.ledtChipOTPSize));
  // The OTP edit and its label are hidden or shown together, so no caption is left without a
  // value.
  ledtChipOTPSize.edit->setVisible(frame.ChipOtpVisible);
  ledtChipOTPSize.label->setVisible(frame.ChipOtpVisible);
  labelVoltageNote->setText(FromCore(frame.labelVoltageNote));
  labelVoltageNote->setVisible(frame.labelVoltageNoteVisible);
}

void ChipSelectionFrame::BoxPicked(Box box, int index) {
  if (rendering_) return;
  // The picked index is stored in the box's state before the handler runs, so the handler reads
  // the new choice.
  BoxState(ctx_.ChipFrame, static_cast<int>(box)).Select(index);
  RunChangeHandler(box);
}

void ChipSelectionFrame::BoxTyped(Box box, const QString& text) {
  if (rendering_) return;
  // The typed text is kept even when it matches no item; only an exact, case-sensitive match sets
  // the index, so with items {"W25Q64JV"} typing "W25Q64" gives -1 and "W25Q64JV" gives 0.
  ComboBoxState& state = BoxState(ctx_.ChipFrame, static_cast<int>(box));
  state.text = text.toStdString();
  state.index = -1;
  for (std::size_t i = 0; i < state.items.size(); ++i) {
    if (state.items[i] == state.text) {
      state.index = static_cast<int>(i);
      break;
    }
  }
  // A typed name that is an item becomes the box's current item, quietly:
  // otherwise the box itself would report it as picked when the focus
  // leaves, and the chip would change without an Enter.
  if (state.index >= 0) {
    QComboBox* combo = BoxWidget(box);
    const QSignalBlocker blocker(combo);
    // setCurrentIndex rewrites the edit with the item's text and moves the caret, so the caret is
    // saved and put back; the text itself is unchanged because it equals the item.
    const int caret = combo->lineEdit()->cursorPosition();
    combo->setCurrentIndex(state.index);
    combo->lineEdit()->setCursorPosition(caret);
  }
}

QComboBox* ChipSelectionFrame::BoxWidget(Box box) const {
  // Maps each Box to its widget; a value outside the enum falls through to the chip name box, as
  // BoxState does.
  switch (box) {
    case Box::ChipType:
      return cmbChipType_;
    case Box::Manufacturer:
      return cmbDownChipManuf_;
    case Box::ChipName:
      return cmbDownChipName_;
  }
  return cmbDownChipName_;
}

void ChipSelectionFrame::BoxEntered(Box box) {
  // Enter runs the handler on the text and index that BoxTyped has already stored.
  if (rendering_) return;
  RunChangeHandler(box);
}

void ChipSelectionFrame::RunChangeHandler(Box box) {
  RunGuarded(this, [&] {
    // Each box has its own core handler; all of them read the frame state from the context.
    switch (box) {
      case Box::ChipType:
        cmbChipTypeChange(ctx_);
        break;
      case Box::Manufacturer:
        cmbDownChipManufChange(ctx_);
        break;
      case Box::ChipName:
        cmbDownChipNameChange(ctx_);
        break;
    }
  });
  // The handler reports its own changes; a failed one may have stopped
  // before it did.
  Render();
}

}  // namespace tessary
