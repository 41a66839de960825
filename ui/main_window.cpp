// The main window: composition, wiring, rendering of the core's state and
// language, start-up and closing. The slots live beside it by concern:
// main_window_menu_slots.cpp, main_window_operations.cpp,
// main_window_device_events.cpp and main_window_drop.cpp.
#include "ui/main_window.h"
#include "ui/main_window_internal.h"

#include "app/about.h"
#include "app/buffer_handlers.h"
#include "app/chip_handlers.h"
#include "app/language.h"
#include "app/operation_handlers.h"
#include "app/safeguards.h"
#include "app/settings.h"
#include "buffer/file_commands.h"
#include "app/device_connection.h"
#include "app/hardware_info.h"
#include "app/programmer_options.h"
#include "ui/about_dialog.h"
#include "ui/auto_options_window.h"
#include "ui/chip_search_window.h"
#include "ui/chip_selection_frame.h"
#include "ui/error_box.h"
#include "ui/file_edit_dialog.h"
#include "ui/file_merge_window.h"
#include "ui/hardware_info_dialog.h"
#include "ui/hex_view_pane.h"
#include "ui/main_window_menus.h"
#include "ui/project_window.h"
#include "ui/qt_operator_panel.h"
#include "ui/user_chip_window.h"
#include "ui/update_window.h"
#include "app/firmware_update_handlers.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QPushButton>
#include <QButtonGroup>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QGuiApplication>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

// The pictures are compiled into the static UI library; naming their
// initialiser here keeps the linker from dropping them.
static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace tessary {
namespace {

// The design size of the client area. The constructor adds the menu bar's height to the height, so
// the area below the menu keeps these dimensions.
constexpr int kClientWidth = 879;
constexpr int kClientHeight = 665;
// Interval of TimerScan. Each tick runs the programmer scan and then tries the held start file.
constexpr int kScanIntervalMs = 1000;
// Interval of timMass. RenderWindowState starts and stops it from the core's TimMassEnabled flag.
constexpr int kMassIntervalMs = 100;
// The chip-check tick uses the core's mass socket poll period, cast once to the int that
// QTimer::setInterval takes.
constexpr int kMassChipCheckIntervalMs = static_cast<int>(tessary::kMassSocketPollMs);
// How often the link's queued arrival and removal notices are serviced. This timer is started in
// the constructor, and RenderWindowState does not start or stop it.
constexpr int kDeviceEventsIntervalMs = 100;

// Pipe-separated pairs of description and pattern, turned into Qt name filters by
// NameFiltersFromPipeList for both odBin and sdMain.
constexpr std::string_view kDialogFilter = "Bin File|*.bin|用过的文件|*.usd|ALL|*.*";

// The desktop's own dialogs.
std::optional<std::filesystem::path> DesktopFileDialog(QWidget* parent,
                                                       const FileDialogRequest& request) {
  // Qt's file dialogs take one filter string with entries separated by ";;", so the list is joined
  // here.
  const QString filter = request.name_filters.join(QStringLiteral(";;"));
  const QString chosen =
      request.kind == FileDialogRequest::Kind::Open
          ? QFileDialog::getOpenFileName(parent, request.title, request.start, filter)
          : QFileDialog::getSaveFileName(parent, request.title, request.start, filter);
  // Qt returns an empty name when the dialog is cancelled. Returning nothing lets callers tell a
  // cancel from a chosen path.
  if (chosen.isEmpty()) return std::nullopt;
  return ToPath(chosen);
}

// Starts or stops `timer`; restarting a running one would push its next
// tick back.
void SetTimerRunning(QTimer& timer, bool running) {
  // Stopping an idle timer changes nothing, so only the start branch needs the isActive check.
  if (!running) {
    timer.stop();
  } else if (!timer.isActive()) {
    timer.start();
  }
}


// The timer is owned by `owner`, so Qt deletes it with the window. Its object name lets findChild
// reach it. It is returned stopped; the caller or RenderWindowState decides when it runs.
QTimer* MakeTimer(QObject* owner, const char* name, int interval_ms) {
  auto* timer = new QTimer(owner);
  timer->setObjectName(name);
  timer->setInterval(interval_ms);
  return timer;
}

}  // namespace

// Turns one folder into ProgramPaths through PortablePaths and hands everything else to the main
// constructor.
MainWindow::MainWindow(AppContext& ctx, QtOperatorPanel& panel,
                       const std::filesystem::path& program_folder, QWidget* parent)
    : MainWindow(ctx, panel, PortablePaths(program_folder), parent) {}

// The order matters. The menus are built before the widgets and before WireEvents, because
// ConnectMenu and RenderWindowState look items up by object name and use what they find without a
// null check.
MainWindow::MainWindow(AppContext& ctx, QtOperatorPanel& panel, ProgramPaths paths, QWidget* parent)
    : QMainWindow(parent), ctx_(ctx), panel_(panel), paths_(std::move(paths)) {
  // Runs before any widget is built, so the compiled-in pictures are registered by the time the
  // widgets need them.
  InitResources();
  setObjectName("frmMain");
  setFont(MainWindowFont());

  menuBar()->setObjectName("MainMenu");
  BuildMainMenus(*menuBar());
  widgets_ = BuildMainWindowWidgets(*this, ctx_);
  // The menu bar's size hint is added to the height so the client area stays kClientHeight tall.
  // For example, a 22-pixel menu bar gives a window 665 + 22 = 687 pixels high.
  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  // Lets dragEnterEvent and dropEvent receive files dragged onto the window.
  setAcceptDrops(true);

  // odBin starts in the relative directory "..//", and StartUp overwrites its directory and file
  // name from the saved window state. sdMain starts with filters only.
  odBin_ = {NameFiltersFromPipeList(kDialogFilter), QStringLiteral("..//"), {}};
  sdMain_ = {NameFiltersFromPipeList(kDialogFilter), {}, {}};

  // Every dialog goes through choose_file_, which SetFileChooser can replace. The default parents
  // the dialog on the request's owner when one is given, and on this window otherwise.
  choose_file_ = [this](const FileDialogRequest& request) {
    return DesktopFileDialog(request.owner != nullptr ? request.owner : this, request);
  };

  // The other windows, made once and only shown and hidden from here on.
  frmFileEdit_ = new TfrmFileEdit(ctx_, this);
  // Each window has this window as its Qt parent, so they are deleted with it. Later code reaches
  // them through the accessors.
  frmAbout_ = new AboutDialog(this);
  frmHardInfo_ = new HardwareInfoDialog(this);
  frmFileCombin_ = new TfrmFileCombin(panel_, this);
  // The merge window reads the texts of the language each time it opens.
  frmFileCombin_->SetLanguageTexts(&ctx_.Texts);
  frmChipFind_ = new ChipSearchWindow(ctx_, this);
  frmUserImportChip_ = new TfrmUserImportChip(ctx_, this);
  frmAutoSel_ = new AutoOptionsWindow(ctx_, this);
  frmUpdate_ = new TfrmUpdate(ctx_, this);

  // WireEvents connects the signals of the windows made above and hands them choosers, so every
  // one of them must exist first. frmProject_ is made inside WireEvents.
  WireEvents();

  // TimerScan, timMass and timMassChipCheck are created stopped. The RenderWindowState call at the
  // end of the constructor starts each one whose enabled flag is set in the core's state.
  TimerScan = MakeTimer(this, "TimerScan", kScanIntervalMs);
  connect(TimerScan, &QTimer::timeout, this, &MainWindow::TimerForMassProduct);
  // Both belong to mass production; its state starts and stops them.
  timMass = MakeTimer(this, "timMass", kMassIntervalMs);
  connect(timMass, &QTimer::timeout, this, &MainWindow::timMassTimer);
  timMassChipCheck = MakeTimer(this, "timMassChipCheck", kMassChipCheckIntervalMs);
  connect(timMassChipCheck, &QTimer::timeout, this, &MainWindow::timMassChipCheckTimer);

  device_events_ = MakeTimer(this, "timDeviceEvents", kDeviceEventsIntervalMs);
  connect(device_events_, &QTimer::timeout, this, &MainWindow::ServiceDeviceEvents);
  // The handler calls back into this window. The destructor clears it before the window is
  // destroyed.
  ctx_.link.usb().SetPresenceHandler([this](PresenceEvent event) { OnPresence(event); });
  // Started at once, unlike the scan and mass timers. Each tick calls ServiceDeviceEvents, which
  // delivers notices through OnPresence.
  device_events_->start();

  // The panel is detached again in the destructor.
  panel_.Attach(this);
  // The first render of the core's state. The language captions are applied only later, in
  // StartUp.
  RenderWindowState();
}

// Undoes the two hook-ups made in the constructor, so neither the link nor the panel keeps a
// pointer to this window after it is gone.
MainWindow::~MainWindow() {
  ctx_.link.usb().SetPresenceHandler(nullptr);
  panel_.Attach(nullptr);
}

// findChild searches every descendant of the menu bar, so actions inside sub-menus are found too.
// It returns nullptr for an unknown name.
QAction* MainWindow::menuItem(const QString& name) const {
  return menuBar()->findChild<QAction*>(name);
}

// Each menu item and its tool button are connected to the same slot, so both routes run the same
// handler.
void MainWindow::WireEvents() {
  const MainWindowWidgets& w = widgets_;
  ConnectMenu("MenuAuto", &MainWindow::sbAutoClick);
  ConnectMenu("MenuBlankCheck", &MainWindow::sbBlankCheckClick);
  ConnectMenu("MenuErase", &MainWindow::sbEraseClick);
  ConnectMenu("MenuWrite", &MainWindow::sbWriteClick);
  ConnectMenu("MenuRead", &MainWindow::sbReadClick);
  ConnectMenu("MenuVerify", &MainWindow::sbVerifyClick);
  ConnectMenu("MenuMess", &MainWindow::sbMessClick);
  ConnectMenu("MenuAutoSel", &MainWindow::MenuAutoSelClick);
  ConnectMenu("MenuStop", &MainWindow::sbStopClick);
  ConnectMenu("MenuBackupFirst", &MainWindow::MenuBackupFirstClick);
  connect(w.sbAuto, &QToolButton::clicked, this, &MainWindow::sbAutoClick);
  connect(w.sbBlankCheck, &QToolButton::clicked, this, &MainWindow::sbBlankCheckClick);
  connect(w.sbErase, &QToolButton::clicked, this, &MainWindow::sbEraseClick);
  connect(w.sbWrite, &QToolButton::clicked, this, &MainWindow::sbWriteClick);
  connect(w.sbRead, &QToolButton::clicked, this, &MainWindow::sbReadClick);
  connect(w.sbVerify, &QToolButton::clicked, this, &MainWindow::sbVerifyClick);
  connect(w.sbMess, &QToolButton::clicked, this, &MainWindow::sbMessClick);
  connect(w.sbStop, &QToolButton::clicked, this, &MainWindow::sbStopClick);
  connect(w.btnClearDownTimes, &QPushButton::clicked, this, &MainWindow::btnClearDownTimesClick);
  ConnectMenu("Menu_File_Open", &MainWindow::sbOpenFileClick);
  // Save and Save As both go to the Save As handler.
  ConnectMenu("Menu_File_Save", &MainWindow::Menu_File_SaveAsClick);
  ConnectMenu("Menu_File_SaveAs", &MainWindow::Menu_File_SaveAsClick);
  ConnectMenu("Menu_File_MenuMerge", &MainWindow::Menu_File_MenuMergeClick);
  ConnectMenu("Menu_File_Exit", &MainWindow::Menu_File_ExitClick);
  ConnectMenu("MenuBufferFill", &MainWindow::MenuBufferFillClick);
  ConnectMenu("MenuBufferFind", &MainWindow::MenuBufferFindClick);
  ConnectMenu("MenuBufferFindNext", &MainWindow::MenuBufferFindNextClick);
  ConnectMenu("MenuBufferGoto", &MainWindow::MenuBufferGotoClick);
  ConnectMenu("MenuHardInfo", &MainWindow::MenuHardInfoClick);
  ConnectMenu("MenuFirmUpdate", &MainWindow::MenuFirmUpdateClick);
  // The manual package choice uses odBin, started in the package folder.
  frmUpdate_->SetPackageChooser([this](const PackageDialogRequest& request) {
    // Owned by the update window, which stays on top: a dialog of the main
    // window would open behind it.
    return ChooseFile({FileDialogRequest::Kind::Open, QString::fromStdString(request.title),
                       NameFiltersFromPipeList(request.filter),
                       FromPath(request.folder / request.file_name), frmUpdate_});
  });
  // Once a firmware update finishes, the whole window state is shown again.
  connect(frmUpdate_, &TfrmUpdate::updateFinished, this, &MainWindow::RenderWindowState);
  ConnectMenu("mmChipDetectAuto", &MainWindow::mmChipDetectAutoClick);
  ConnectMenu("mmManuf", &MainWindow::mmManufClick);
  // Each SPI clock action captures its own item's code by value, so the single SpiClockItemClick
  // slot learns which clock was chosen.
  for (const SpiClockItem& item : kSpiClockItems) {
    QAction* action = menuItem(FromCore(item.name));
    connect(action, &QAction::triggered, this,
            [this, code = item.code] { SpiClockItemClick(code); });
  }
  // This handler runs each time the speed sub-menu is about to open, not when one of its items is
  // chosen.
  connect(menuBar()->findChild<QMenu*>("mnProgChangeSPISpeed"), &QMenu::aboutToShow, this,
          &MainWindow::mnProgChangeSPISpeedClick);
  ConnectMenu("mnDMAEnable", &MainWindow::mnDMAEnableClick);
  ConnectMenu("mnDMADisable", &MainWindow::mnDMADisableClick);
  ConnectMenu("mmBlockInit", &MainWindow::mmBlockInitClick);
  ConnectMenu("mmIgnoreInvalidBlocks", &MainWindow::mmIgnoreInvalidBlocksClick);
  ConnectMenu("MenuAddChip", &MainWindow::MenuAddChipClick);
  ConnectMenu("Menu_Settings_Lang_CN", &MainWindow::Menu_Settings_Lang_CNClick);
  ConnectMenu("Menu_Settings_Lang_TC", &MainWindow::Menu_Settings_Lang_TCClick);
  ConnectMenu("Menu_Settings_Lang_EN", &MainWindow::Menu_Settings_Lang_ENClick);
  ConnectMenu("Menu_About", &MainWindow::Menu_AboutClick);

  connect(w.sbOpenFile, &QToolButton::clicked, this, &MainWindow::sbOpenFileClick);
  connect(w.sbSaveFile, &QToolButton::clicked, this, &MainWindow::Menu_File_SaveAsClick);
  connect(w.sbBufferFill, &QToolButton::clicked, this, &MainWindow::MenuBufferFillClick);
  connect(w.sbDevInfo, &QToolButton::clicked, this, &MainWindow::sbDevInfoClick);
  connect(w.sbAbout, &QToolButton::clicked, this, &MainWindow::Menu_AboutClick);
  connect(w.frameChipInfoMain, &ChipSelectionFrame::sbChipDetectClick, this,
          &MainWindow::sbChipDetectClick);
  connect(w.frameChipInfoMain, &ChipSelectionFrame::sbChipFindClick, this,
          &MainWindow::sbChipFindClick);
  // A chip picked in the search window is shown at once.
  connect(frmChipFind_, &ChipSearchWindow::chipPicked, this, &MainWindow::RenderWindowState);
  // The button id is the socket index. It is written into the core's state before
  // rgbSocketTypeClick runs, so that handler sees the new choice.
  connect(w.rgbSocketTypeItems, &QButtonGroup::idClicked, this, [this](int id) {
    ctx_.Window.SocketTypeIndex = id;
    rgbSocketTypeClick();
  });
  // Clearing the log is a choice in its menu, asked once more, not a
  // double click that a slip can make.
  w.memLog->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu belongs to the log widget. Its two actions start with empty texts, and RenderLogMenu
  // fills them in before each popup.
  logMenu_ = new QMenu(w.memLog);
  logMenu_->setObjectName("memLogMenu");
  QAction* clear = logMenu_->addAction(QString());
  clear->setObjectName("memLogClear");
  QAction* save = logMenu_->addAction(QString());
  save->setObjectName("memLogSave");
  connect(clear, &QAction::triggered, this, &MainWindow::memLogClearClick);
  connect(save, &QAction::triggered, this, &MainWindow::memLogSaveClick);
  // The requested point is in the text edit's viewport coordinates. Mapping through the viewport
  // gives the global screen position that popup expects.
  connect(w.memLog, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    RenderLogMenu();
    logMenu_->popup(widgets_.memLog->viewport()->mapToGlobal(at));
  });

  // A typed byte changes the sum and makes the buffer "modified": the
  // title says so at once.
  connect(w.hexView, &HexViewPane::checkSumTextChanged, this, [this](const QString& text) {
    // Status panel 3 shows the hex view's checksum text.
    ctx_.SetStatusPanel(3, text.toStdString());
    RenderTitle();
  });
  // Lets the edit dialog ask for a byte range to be selected in the hex pane.
  connect(frmFileEdit_, &TfrmFileEdit::hexSelectionRequested, this,
          [this](quint32 start, quint32 length) { SelectHexRange(start, length); });

  // The merge window picks its files with the main window's odBin and sdMain.
  const auto chooser = [this](FileDialogRequest::Kind kind) {
    return [this, kind](const QString& title, std::string_view filter) {
      return ChooseFile(
          {kind, title, NameFiltersFromPipeList(filter),
           kind == FileDialogRequest::Kind::Open ? odBin_.file_name : sdMain_.file_name});
    };
  };
  frmFileCombin_->setOpenFileChooser(chooser(FileDialogRequest::Kind::Open));
  frmFileCombin_->setSaveFileChooser(chooser(FileDialogRequest::Kind::Save));

  // The offline project window borrows the chip frame and odBin.
  frmProject_ = new TfrmProject(ctx_, *w.frameChipInfoMain, *w.PanelMainLeftInfo, this);
  // The project window's data file dialog has its own filter list. It starts at odBin's current
  // file name and has no owner, so it is parented on this window.
  frmProject_->setDataFileChooser([this] {
    return ChooseFile({FileDialogRequest::Kind::Open, {},
                       NameFiltersFromPipeList("Bin File|*.bin|CAM File|*.cam|ALL|*.*"), odBin_.file_name});
  });
  ConnectMenu("MenuPrjOffline", &MainWindow::MenuPrjOfflineClick);
}

// All dialog requests come through here. A chooser set by SetFileChooser therefore covers the
// menus, the merge, project and update windows alike.
std::optional<std::filesystem::path> MainWindow::ChooseFile(const FileDialogRequest& request) {
  return choose_file_(request);
}

// Q_ASSERT stops a debug build when the object name is not found among the menus. In a release
// build it compiles to nothing.
void MainWindow::ConnectMenu(const char* name, void (MainWindow::*handler)()) {
  QAction* item = menuItem(QString::fromLatin1(name));
  Q_ASSERT(item != nullptr);
  connect(item, &QAction::triggered, this, handler);
}

// The paths are stored in the context before RunStartUp runs. On failure the function returns
// before started_up_ is set, so FormClose later saves nothing.
StartUpOutcome MainWindow::StartUp() {
  ctx_.Paths = paths_;
  StartUpOutcome outcome = RunStartUp(ctx_);
  if (!outcome.ok) return outcome;
  started_up_ = true;

  // The open dialog resumes at the folder and file kept in the window state from the last session.
  odBin_.directory = QString::fromStdString(ctx_.Window.OpenDialogFolder);
  odBin_.file_name = QString::fromStdString(ctx_.Window.OpenDialogFile);
  // TfrmAbout's own creation step: its partner slots, read once.
  RunGuarded(this, [this] { frmAbout_->ShowPartners(LoadAboutPartners(ctx_.Database)); });

  // The state is rendered first, then the language captions over the design captions, then the
  // saved placement.
  RenderWindowState();
  RenderLanguage();
  PlaceAsLastTime();
  return outcome;
}

void MainWindow::PlaceAsLastTime() {
  // With no saved placement, the size set in the constructor stays.
  if (!ctx_.Preferences.Placement) return;
  const WindowPlacement& place = *ctx_.Preferences.Placement;
  const QRect frame(place.x, place.y, place.width, place.height);
  // A place on a screen that is no longer there would put the window out
  // of reach; the size is still the operator's.
  bool on_a_screen = false;
  // Checks whether any screen's available area meets the saved rectangle. A rectangle at x = 3000
  // that only a detached second monitor covered meets none, so the window takes the saved size but
  // stays where Qt put it.
  for (const QScreen* screen : QGuiApplication::screens()) {
    on_a_screen = on_a_screen || screen->availableGeometry().intersects(frame);
  }
  resize(place.width, place.height);
  if (on_a_screen) move(place.x, place.y);
  // Maximising is added after the normal size and place are set, so leaving the maximised state
  // returns to the saved rectangle.
  if (place.maximised) setWindowState(windowState() | Qt::WindowMaximized);
}

WindowPlacement MainWindow::Placement() const {
  // The size and place the window returns to when it is no longer maximised.
  const QRect normal = isMaximized() ? normalGeometry() : QRect(pos(), size());
  return {normal.x(), normal.y(), normal.width(), normal.height(), isMaximized()};
}

void MainWindow::SetTitleSuffix(const QString& suffix) {
  // A full render redraws the title with the new suffix.
  title_suffix_ = suffix;
  RenderWindowState();
}

// The file is only held here. OpenHeldStartFile opens it on a later scan tick.
void MainWindow::OpenAfterFirstScan(const std::filesystem::path& file) { start_file_ = file; }

void MainWindow::OpenHeldStartFile() {
  // An operation holds the buffer: the next scan tries again.
  if (!start_file_ || OperationBusy()) return;
  // The path is copied and the hold cleared before opening, so the file is tried once and a failed
  // open is not retried on the next scan.
  const std::filesystem::path file = *start_file_;
  start_file_.reset();
  // Discarded: the handler reports its outcome in the log.
  RunOperation([this, &file] { (void)tessary::sbOpenFileClick(ctx_, file); });
  RenderWindowState();
}

void MainWindow::RenderWindowState() {
  const MainWindowState& state = ctx_.Window;
  RenderTitle();
  // The loop is bounded by the core's panel count, so widgets_.StatusPanels must have at least
  // that many labels.
  for (std::size_t i = 0; i < state.StatusPanels.size(); ++i) {
    widgets_.StatusPanels[i]->setText(QString::fromStdString(state.StatusPanels[i]));
  }
  widgets_.stResult->setText(QString::fromStdString(state.ResultText));

  // The menuItem results here are used without null checks, so every name must exist in the menus
  // that BuildMainMenus made.
  QAction* offline = menuItem("MenuPrjOffline");
  offline->setVisible(state.PrjOfflineMenuVisible);
  offline->setEnabled(state.PrjOfflineMenuEnabled);
  menuItem("MenuHelp")->setVisible(state.HelpMenuVisible);
  // mnNandOption is set with the other NAND menus and then set again on the next line with its own
  // flag. It shows only when both flags are true.
  for (const char* name : {"mnNandOption", "mnProgChangeSPISpeed", "SPIDMA1"}) {
    menuItem(name)->setVisible(state.NandMenusVisible);
  }
  // For example, with NandMenusVisible true and NandOptionMenuVisible false, the loop shows the
  // item and this line hides it.
  menuItem("mnNandOption")->setVisible(state.NandMenusVisible && state.NandOptionMenuVisible);
  menuItem("mmIgnoreInvalidBlocks")->setChecked(state.IgnoreInvalidBlocks);
  // Only the item whose code equals SpiClockTicked is ticked. If no code matches, every clock item
  // is unticked.
  for (const SpiClockItem& item : kSpiClockItems) {
    menuItem(FromCore(item.name))->setChecked(item.code == state.SpiClockTicked);
  }
  // One flag ticks exactly one of the pair, the same way auto and manual chip detection are
  // handled below.
  menuItem("mnDMAEnable")->setChecked(state.SpiDmaEnableTicked);
  menuItem("mnDMADisable")->setChecked(!state.SpiDmaEnableTicked);
  menuItem("mmChipDetectAuto")->setChecked(ctx_.ChipDetectAutoSelect);
  menuItem("mmManuf")->setChecked(!ctx_.ChipDetectAutoSelect);

  // button() returns nullptr for an index with no button, such as -1, and the current check then
  // stays.
  if (QAbstractButton* item = widgets_.rgbSocketTypeItems->button(state.SocketTypeIndex)) {
    item->setChecked(true);
  }
  widgets_.rgbSocketType->setEnabled(state.SocketTypeEnabled);
  widgets_.rgbSocketType->setVisible(state.SocketTypeVisible);
  // The old picture goes before the new one comes: both shown for a moment
  // would make the window grow to hold them, and it would stay that big.
  const std::pair<QLabel*, SocketPinout> pictures[] = {
      {widgets_.imgSocketPinout, SocketPinout::Standard},
      {widgets_.imgSocketPinout1, SocketPinout::Pinout1},
      {widgets_.imgSocketPinout10, SocketPinout::Pinout10},
      {widgets_.imgSocketPinout20, SocketPinout::Pinout20}};
  // Two passes: every picture that is not wanted is hidden before the wanted one is shown.
  for (const auto& [picture, pinout] : pictures) {
    if (pinout != state.Pinout) picture->setVisible(false);
  }
  for (const auto& [picture, pinout] : pictures) {
    if (pinout == state.Pinout) picture->setVisible(true);
  }

  widgets_.frameChipInfoMain->Render();
  // The detection and the frame's search button open it through the core;
  // a hidden window has nothing to keep up to date.
  if (ctx_.ChipSearch.Visible || frmChipFind_->isVisible()) frmChipFind_->Render();
  // The options window is redrawn only while it is shown.
  if (frmAutoSel_->isVisible()) frmAutoSel_->Render();

  // odBin follows the core's dialog folder and file on every render, so the next open dialog
  // starts wherever the core last set them.
  odBin_.directory = FromCore(state.OpenDialogFolder);
  odBin_.file_name = FromCore(state.OpenDialogFile);

  // The timers follow the core's flags on every render. A running timer is left alone, so frequent
  // renders do not delay its tick.
  SetTimerRunning(*TimerScan, state.TimerScanEnabled);
  SetTimerRunning(*timMass, state.TimMassEnabled);
  SetTimerRunning(*timMassChipCheck, state.TimMassChipCheckEnabled);
  RenderOperationControls();
}

void MainWindow::RenderTitle() {
  // The core's caption, followed by any suffix set through SetTitleSuffix.
  setWindowTitle(FromCore(WindowCaption(ctx_)) + title_suffix_);
}

void MainWindow::RenderLanguage() {
  const LanguageState& language = ctx_.Language;
  // Nothing applied yet: the design captions stay.
  if (language.captions.captions.empty()) return;
  for (const auto& [object, caption] : language.captions.captions) {
    SetCaption(QString::fromStdString(object), QString::fromStdString(caption));
  }
  // Texts are assigned by position to button ids 0, 1, 2 and so on. The group must hold a button
  // for each index, because the result is used unchecked.
  for (std::size_t i = 0; i < language.captions.socket_items.size(); ++i) {
    widgets_.rgbSocketTypeItems->button(static_cast<int>(i))
        ->setText(QString::fromStdString(language.captions.socket_items[i]));
  }
  if (QAbstractButton* item = widgets_.rgbSocketTypeItems->button(language.socket_item_index)) {
    item->setChecked(true);
  }
  // Of the three language items, the checked one is ticked. The others are unticked only when
  // uncheck_others is set, and otherwise keep their state.
  for (LanguageMenuItem item : {LanguageMenuItem::SimplifiedChinese,
                                LanguageMenuItem::TraditionalChinese, LanguageMenuItem::English}) {
    QAction* action = menuItem(QString::fromLatin1(LanguageMenuObjectName(item).data()));
    if (item == language.checked_item) {
      action->setChecked(true);
    } else if (language.uncheck_others) {
      action->setChecked(false);
    }
  }
}

// Targets are tried in order: menu action, then the chip frame, then any child widget. The first
// match takes the caption, and a name that matches nothing is ignored.
void MainWindow::SetCaption(const QString& object, const QString& caption) {
  // The mass button's caption follows the state of mass production.
  if (object == QLatin1String("sbMess")) {
    // The sbMess caption from the language is dropped here; RenderOperationControls shows the mass
    // button's caption instead.
    RenderOperationControls();
    return;
  }
  if (QAction* item = menuItem(object)) {
    item->setText(caption);
    return;
  }
  if (widgets_.frameChipInfoMain->SetCaption(object, caption)) return;
  // Only buttons, labels and group boxes take a caption. Any other widget type, or no widget at
  // all, is left unchanged.
  QWidget* widget = findChild<QWidget*>(object);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(caption);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(caption);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(caption);
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A running operation holds the buffer: it is asked to stop and the window
  // closes once it has returned (a chip erase in progress completes first).
  if (ctx_.Window.MassRunning) {
    // Mass production is stopped first. The render then stops its timers if the core has cleared
    // their flags.
    RunGuarded(this, [this] { StopMassProduction(ctx_, false); });
    RenderWindowState();
  }
  // operation_depth_ also counts handlers still on the stack after the core has cleared
  // OperationRunning, for example when the close is asked for from inside an operation.
  if (ctx_.Window.OperationRunning || operation_depth_ > 0) {
    // Marks the close to happen once the outermost operation returns, as RunOperation arranges.
    close_pending_ = true;
    RequestStop(ctx_);
    // Ignoring the event keeps the window open for now.
    event->ignore();
    return;
  }
  close_pending_ = false;
  // Settings are saved before the base class accepts the close.
  FormClose();
  QMainWindow::closeEvent(event);
}

void MainWindow::FormClose() {
  // A window whose start-up never ran holds no settings worth keeping.
  if (!started_up_) return;
  // The settings and then the operator preferences, including the placement just taken, are
  // written to the same profile file.
  ProfileFile settings(paths_.SettingsFile());
  SaveSettings(ctx_, settings);
  ctx_.Preferences.Placement = Placement();
  SaveOperatorPreferences(ctx_.Preferences, settings);
  // Swapping with an empty vector frees the buffer's memory, which clear() would keep. DataLen and
  // ViewTop are zeroed to match, and BufferChanged informs the hex view.
  std::vector<std::uint8_t>().swap(ctx_.RamFile.Data);
  ctx_.RamFile.DataLen = 0;
  ctx_.RamFile.ViewTop = 0;
  ctx_.Hex.BufferChanged();
}


}  // namespace tessary
