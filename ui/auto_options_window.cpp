// The auto options window.
#include "ui/auto_options_window.h"

#include "app/app_context.h"
#include "app/auto_options.h"

#include <QCheckBox>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <array>

namespace tessary {
namespace {

QString FromCore(const std::string& text) { return QString::fromStdString(text); }

// Room the desktop's title bar takes beside the title: icon, close,
// minimise and maximise buttons.
constexpr int kTitleBarButtons = 160;

}  // namespace

AutoOptionsWindow::AutoOptionsWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
  setObjectName("frmAutoSel");
  auto* column = new QVBoxLayout(this);
  // Creates a check box owned by the dialog, names it, stacks it in the column and stores it
  // through the reference, so each member pointer is set before the options table below reads it.
  const auto box = [this, column](const char* name, QCheckBox*& member) {
    member = new QCheckBox(this);
    member->setObjectName(name);
    column->addWidget(member);
  };
  box("chkAutoSelIdCheck", chkAutoSelIdCheck_);
  box("chkAutoSelErase", chkAutoSelErase_);
  box("chkAutoSelWrite", chkAutoSelWrite_);
  box("chkAutoSelVerify", chkAutoSelVerify_);
  box("chbBlockInit", chbBlockInit_);
  column->addStretch(1);

  // The four option boxes are paired with the AutoOption each one sets; the block-init box is
  // wired on its own because it sets skip-bad-blocks instead.
  const std::array<std::pair<QCheckBox*, AutoOption>, 4> options = {{
      {chkAutoSelIdCheck_, AutoOption::IdCheck},
      {chkAutoSelErase_, AutoOption::Erase},
      {chkAutoSelWrite_, AutoOption::Write},
      {chkAutoSelVerify_, AutoOption::Verify},
  }};
  for (const auto& [check, option] : options) {
    // The init-capture copies the option into each lambda, so each box keeps its own option after
    // the loop ends.
    connect(check, &QCheckBox::toggled, this, [this, option = option](bool on) {
      // Render's setChecked emits toggled too; without this guard a re-render would write the
      // shown state back into the context as if the operator had clicked.
      if (!rendering_) SetAutoOption(ctx_, option, on);
    });
  }
  connect(chbBlockInit_, &QCheckBox::toggled, this, [this](bool on) {
    if (!rendering_) SetSkipBadBlocks(ctx_, on);
  });
  Render();
}

// Rendered again before showing so the boxes match the context of the moment, then resized because
// new captions can change the needed width.
void AutoOptionsWindow::ShowOptions() {
  Render();
  adjustSize();
  show();
  raise();
  activateWindow();
}

void AutoOptionsWindow::Render() {
  // Sets rendering_ for this scope only and restores its earlier value on any exit.
  const QScopedValueRollback rendering(rendering_, true);
  const AutoOptionsView view = AutoOptionsViewOf(ctx_);
  setWindowTitle(FromCore(view.title));
  // A window as narrow as its check boxes leaves the title bar no room for
  // the title beside its buttons.
  setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + kTitleBarButtons);
  // view.captions[i] and view.checked[i] are read in this order, so it must stay the order in
  // which the view fills them.
  const std::array<QCheckBox*, 4> boxes = {chkAutoSelIdCheck_, chkAutoSelErase_,
                                           chkAutoSelWrite_, chkAutoSelVerify_};
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    boxes[i]->setText(FromCore(view.captions[i]));
    boxes[i]->setChecked(view.checked[i]);
  }
  chbBlockInit_->setText(FromCore(view.block_init_caption));
  chbBlockInit_->setChecked(view.block_init_checked);
  chbBlockInit_->setVisible(view.block_init_visible);
}

}  // namespace tessary
