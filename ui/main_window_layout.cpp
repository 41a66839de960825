// Construction of the main window's widgets.
#include "ui/main_window_layout.h"

#include "ui/chip_selection_frame.h"
#include "ui/hex_view_pane.h"

#include <algorithm>

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessary {
namespace {

// The left panel keeps this exact width (setFixedWidth); the right panel takes all the remaining
// width.
constexpr int kLeftPanelWidth = 232;
// One design width per status panel, in panel order; index 3 is the checksum panel, which
// BuildStatusBar may widen to fit kCheckSumSample.
constexpr std::array<int, 4> kStatusPanelWidths = {150, 300, 200, 50};
// The checksum panel is never narrower than its widest text.
// The longest of the checksum panel's forms (after File > Open).
constexpr char kCheckSumSample[] = "CheckSum:0xFFFFFFFFH";

// The fonts of the design come first in each list, then the CJK fonts a
// Linux desktop has.
QFont FontOf(const QStringList& families, int pixel_size, bool bold) {
  // Qt uses the first installed family in the list, so the later families are used only when the
  // earlier ones are missing.
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  return font;
}

QFont LogFont() {
  return FontOf({"SimSun", "宋体", "WenQuanYi Micro Hei", "Noto Sans CJK SC"}, 13, false);
}

// The member field points at a MainWindowWidgets field, so the build loop can store each new
// button where the rest of the window finds it. group_ends puts a vertical rule after that button.
struct ToolButtonDesign {
  QToolButton* MainWindowWidgets::*member;
  const char* name;
  const char* caption;
  const char* picture;  // in Icon/
  bool group_ends;
};

// The toolbar shows the buttons in this order from left to right; the rules after Fill and Stop
// split them into file, chip-operation and device groups.
const ToolButtonDesign kToolButtons[] = {
    {&MainWindowWidgets::sbOpenFile, "sbOpenFile", "打开", "Open", false},
    {&MainWindowWidgets::sbSaveFile, "sbSaveFile", "保存", "Save", false},
    {&MainWindowWidgets::sbBufferFill, "sbBufferFill", "填充", "Fill", true},
    {&MainWindowWidgets::sbAuto, "sbAuto", "自动", "Auto", false},
    {&MainWindowWidgets::sbBlankCheck, "sbBlankCheck", "查空", "BlankCheck", false},
    {&MainWindowWidgets::sbErase, "sbErase", "擦除", "Erase", false},
    {&MainWindowWidgets::sbWrite, "sbWrite", "写入", "Write", false},
    {&MainWindowWidgets::sbRead, "sbRead", "读出", "Read", false},
    {&MainWindowWidgets::sbVerify, "sbVerify", "校验", "Verify", false},
    {&MainWindowWidgets::sbMess, "sbMess", "批量", "Mass", false},
    {&MainWindowWidgets::sbStop, "sbStop", "停止", "Stop", true},
    {&MainWindowWidgets::sbDevInfo, "sbDevInfo", "设备", "DevInfo", false},
    {&MainWindowWidgets::sbAbout, "sbAbout", "关于", "About", false},
};

QFrame* VerticalRule() {
  auto* rule = new QFrame;
  rule->setFrameShape(QFrame::VLine);
  rule->setFrameShadow(QFrame::Sunken);
  return rule;
}

void BuildToolPanel(MainWindowWidgets& w) {
  w.Panel1 = new QFrame;
  w.Panel1->setObjectName("Panel1");
  w.Panel1->setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(w.Panel1);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(2);
  for (const ToolButtonDesign& design : kToolButtons) {
    auto* button = new QToolButton;
    button->setObjectName(design.name);
    button->setText(QString::fromUtf8(design.caption));
    // The icon comes from the Qt resource ":/Icon/<picture>.xpm"; for example "Open" loads
    // ":/Icon/Open.xpm".
    button->setIcon(QIcon(QStringLiteral(":/Icon/%1.xpm").arg(design.picture)));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumWidth(48);
    row->addWidget(button);
    // This pointer-to-member assignment fills the field named in the table, for example
    // w.sbOpenFile for the first row.
    w.*design.member = button;
    if (design.group_ends) row->addWidget(VerticalRule());
  }
  // The stretch takes up the spare width, so the buttons stay packed at the left edge when the
  // window is widened.
  row->addStretch(1);
}

QLabel* SocketPicture(const char* name, const char* picture, bool visible) {
  auto* label = new QLabel;
  label->setObjectName(name);
  label->setPixmap(QPixmap(QStringLiteral(":/Icon/%1.xpm").arg(picture)));
  label->setAlignment(Qt::AlignCenter);
  label->setVisible(visible);
  return label;
}

void BuildLeftPanel(MainWindowWidgets& w, AppContext& ctx) {
  w.PanelMainLeftInfo = new QWidget;
  w.PanelMainLeftInfo->setObjectName("PanelMainLeftInfo");
  w.PanelMainLeftInfo->setFixedWidth(kLeftPanelWidth);
  auto* column = new QVBoxLayout(w.PanelMainLeftInfo);
  column->setContentsMargins(0, 0, 0, 0);

  w.frameChipInfoMain = new ChipSelectionFrame(ctx);
  // Stretch 1 gives the chip selection frame all the spare height; the socket group and the
  // pictures keep their natural heights.
  column->addWidget(w.frameChipInfoMain, 1);

  w.rgbSocketType = new QGroupBox(QString::fromUtf8("烧录模式"));
  w.rgbSocketType->setObjectName("rgbSocketType");
  w.rgbSocketTypeItems = new QButtonGroup(w.rgbSocketType);
  w.rgbSocketTypeItems->setObjectName("rgbSocketTypeItems");
  // One item per row: a translated item ("Dual socket (CH1+CH2)") needs the
  // panel's whole width.
  auto* items = new QVBoxLayout(w.rgbSocketType);
  const char* captions[] = {"普通模式", "一拖二模式"};
  for (int id = 0; id < 2; ++id) {
    auto* item = new QRadioButton(QString::fromUtf8(captions[id]));
    // The ids 0 and 1 are the button group's ids, so the checked id can be read straight from the
    // group.
    w.rgbSocketTypeItems->addButton(item, id);
    items->addWidget(item);
  }
  // Id 0 is checked at start, so the group always has a checked item.
  w.rgbSocketTypeItems->button(0)->setChecked(true);
  column->addWidget(w.rgbSocketType);

  // Four socket pictures stack in the column, but only the CH1 picture is visible at start; the
  // others stay hidden until something shows them.
  w.imgSocketPinout = SocketPicture("imgSocketPinout", "SocketCH1", true);
  w.imgSocketPinout1 = SocketPicture("imgSocketPinout1", "SocketEmpty", false);
  w.imgSocketPinout10 = SocketPicture("imgSocketPinout10", "SocketCH2", false);
  w.imgSocketPinout20 = SocketPicture("imgSocketPinout20", "SocketBoth", false);
  for (QLabel* picture :
       {w.imgSocketPinout, w.imgSocketPinout1, w.imgSocketPinout10, w.imgSocketPinout20}) {
    column->addWidget(picture);
  }
}

// One row of the grid: the channel label and its bar. The grid keeps both
// bars lined up although the captions differ in length.
void BuildProgressRow(QGridLayout& grid, int row, QLabel*& label, const char* label_name,
                      const char* caption, QProgressBar*& bar, const char* bar_name) {
  label = new QLabel(QString::fromUtf8(caption));
  label->setObjectName(label_name);
  bar = new QProgressBar;
  bar->setObjectName(bar_name);
  // The bars run from 0 to 100 and start empty, with no percentage text drawn.
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  bar->setFixedHeight(16);
  // Mass production shows one socket's bar at a time; a hidden row keeps
  // its room, so switching sockets never makes the window grow or jump.
  for (QWidget* widget : {static_cast<QWidget*>(label), static_cast<QWidget*>(bar)}) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
  }
  grid.addWidget(label, row, 0);
  grid.addWidget(bar, row, 1);
}

void BuildRightPanel(MainWindowWidgets& w, AppContext& ctx) {
  w.PanelEditMain = new QWidget;
  w.PanelEditMain->setObjectName("PanelEditMain");
  auto* column = new QVBoxLayout(w.PanelEditMain);
  column->setContentsMargins(0, 0, 0, 0);
  auto* view = new QFrame;
  view->setFrameShape(QFrame::StyledPanel);
  auto* inside = new QVBoxLayout(view);
  inside->setContentsMargins(0, 0, 0, 0);
  w.hexView = new HexViewPane(ctx.Hex);
  inside->addWidget(w.hexView);
  // These labels are created inside HexViewPane and found here by object name. The hex view's
  // panes and scroll bar come from its accessors.
  w.RichEdit5 = w.hexView->findChild<QLabel*>("RichEdit5");
  w.RichEdit2 = w.hexView->findChild<QLabel*>("RichEdit2");
  w.RichEdit3 = w.hexView->findChild<QLabel*>("RichEdit3");
  w.reDownFileAddr = w.hexView->AddrPane();
  w.reDownFile = w.hexView->HexPane();
  w.reDownFileAscii = w.hexView->AsciiPane();
  w.sbDownFile = w.hexView->ScrollBar();
  // Stretch 3 against the log's 2 gives the hex view three fifths of the spare height and the log
  // two fifths.
  column->addWidget(view, 3);

  w.PanelEditNote = new QFrame;
  w.PanelEditNote->setObjectName("PanelEditNote");
  w.PanelEditNote->setFrameShape(QFrame::StyledPanel);
  auto* note = new QVBoxLayout(w.PanelEditNote);
  note->setContentsMargins(1, 1, 1, 1);
  w.memLog = new QTextEdit;
  w.memLog->setObjectName("memLog");
  w.memLog->setReadOnly(true);
  w.memLog->setAcceptRichText(true);
  w.memLog->setAcceptDrops(false);
  w.memLog->setFrameShape(QFrame::NoFrame);
  // The scroll bar is always shown, so the log's text width does not change when the log grows
  // long enough to scroll.
  w.memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  w.memLog->setFocusPolicy(Qt::StrongFocus);
  w.memLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  w.memLog->setFont(LogFont());
  note->addWidget(w.memLog);
  column->addWidget(w.PanelEditNote, 2);

  auto* bars = new QGridLayout;
  // Column 1 takes all the spare width, so both bars start at the same x and fill the row, while
  // the labels keep their natural width.
  bars->setColumnStretch(1, 1);
  BuildProgressRow(*bars, 0, w.labelCh1, "labelCh1", "CH1:     ", w.pbDLChip1, "pbDLChip1");
  BuildProgressRow(*bars, 1, w.labelCh2, "labelCh2", "CH2:   ", w.pbDLChip2, "pbDLChip2");
  column->addLayout(bars);
  // ColourFromRef(0x0000FF) has red 255, green 0 and blue 0, so the CH1 bar is drawn red. The CH2
  // bar keeps the palette's default highlight colour.
  SetBarColour(*w.pbDLChip1, ColourFromRef(0x0000FF));
}

void BuildStatusBar(QMainWindow& window, MainWindowWidgets& w) {
  QStatusBar* bar = window.statusBar();
  bar->setObjectName("StatusBar");
  bar->setSizeGripEnabled(false);
  // Each panel is a sunken QLabel named StatusPanel0, StatusPanel1 and so on, and is stored back
  // into StatusPanels at the same index.
  for (std::size_t i = 0; i < w.StatusPanels.size(); ++i) {
    auto* panel = new QLabel;
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    bar->addWidget(panel);
    // At least the design's width, and as wide as the text it shows, so a
    // longer text (a translation, the checksum) is never cut.
    int width = kStatusPanelWidths[i];
    if (i == 3) {
      const int sample = panel->fontMetrics().horizontalAdvance(QLatin1String(kCheckSumSample));
      // For example, with a sample advance of 140 pixels, a frame width of 1 and a margin of 0,
      // the width is max(50, 140 + 2 + 0 + 8) = 150.
      width = std::max(width, sample + 2 * panel->frameWidth() + panel->margin() + 8);
    }
    panel->setMinimumWidth(width);
    w.StatusPanels[i] = panel;
  }
  w.stResult = new QLabel;
  w.stResult->setObjectName("stResult");
  // Stretch 1 lets stResult take the status bar's spare width. The Clear button is a permanent
  // widget, so it stays at the right end.
  bar->addWidget(w.stResult, 1);
  w.btnClearDownTimes = new QPushButton("Clear");
  w.btnClearDownTimes->setObjectName("btnClearDownTimes");
  bar->addPermanentWidget(w.btnClearDownTimes);
}

}  // namespace

QFont MainWindowFont() {
  // The main window's font: 12 pixels, not bold, with the same fallback idea as LogFont.
  return FontOf({"Microsoft YaHei", "微软雅黑", "WenQuanYi Micro Hei", "Noto Sans CJK SC"}, 12,
                false);
}

// The tool panel goes on top and the body row below it. The body row holds the fixed-width left
// panel and the stretching right panel. The status bar is built after the central widget is set.
// The returned struct holds pointers to widgets that now belong to the window.
MainWindowWidgets BuildMainWindowWidgets(QMainWindow& window, AppContext& ctx) {
  MainWindowWidgets w;
  auto* central = new QWidget;
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(5, 0, 5, 0);
  column->setSpacing(4);

  BuildToolPanel(w);
  column->addWidget(w.Panel1);

  auto* body = new QHBoxLayout;
  BuildLeftPanel(w, ctx);
  BuildRightPanel(w, ctx);
  body->addWidget(w.PanelMainLeftInfo);
  body->addWidget(w.PanelEditMain, 1);
  column->addLayout(body, 1);

  window.setCentralWidget(central);
  BuildStatusBar(window, w);
  return w;
}

QColor ColourFromRef(std::uint32_t colour_ref) {
  // The low byte is red, the next byte green and the third byte blue; the top byte is ignored. For
  // example, 0xFF8000 gives red 0x00, green 0x80 and blue 0xFF.
  return QColor(static_cast<int>(colour_ref & 0xFF), static_cast<int>((colour_ref >> 8) & 0xFF),
                static_cast<int>((colour_ref >> 16) & 0xFF));
}

void SetBarColour(QProgressBar& bar, const QColor& colour) {
  QPalette palette = bar.palette();
  // Only the palette's Highlight role changes; every other colour of the bar is kept.
  palette.setColor(QPalette::Highlight, colour);
  bar.setPalette(palette);
}

QStringList NameFiltersFromPipeList(std::string_view filter) {
  // The input alternates description and pattern around "|". A pattern's ";" separators become
  // spaces.
  const QStringList parts = QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size()))
                                .split(QLatin1Char('|'));
  QStringList filters;
  // For example, "Bin|*.bin;*.hex|All|*" gives "Bin (*.bin *.hex)" and "All (*)". A final
  // description without a pattern is dropped. An empty string splits into a single part and yields
  // no filters.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    filters << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
  }
  return filters;
}

}  // namespace tessary
