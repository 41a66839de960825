// The firmware update window's handlers and the update procedure.
#include "app/firmware_update_handlers.h"

#include <cstdio>

#include "app/app_context.h"
#include "app/operation_handlers.h"
#include "base/language_files.h"
#include "base/profile_file.h"
#include "firmware/firmware_update.h"

namespace tessary {
namespace {

// The language-file section that every text of the update window and procedure is read from.
constexpr std::string_view kSection = "FirmUpdate";
// A FirmVer beginning with this marks a programmer running its boot loader; it picks the manual
// package choice and tells AwaitProgrammer which firmware came back.
constexpr std::string_view kBootPrefix = "BOOT";
// Hand-chosen file names longer than this many characters are cut to it before they are logged.
constexpr std::size_t kDisplayNameLimit = 64;

// Waits around the restarts, in 10 us ticks, and the polls that follow them.
constexpr std::uint32_t kBootStartWaitTicks = 500000;   // 5 s
constexpr std::uint32_t kRestartWaitTicks = 50000;      // 500 ms
constexpr std::uint32_t kPollTicks = 10000;             // 100 ms
// Each wait below is followed by up to 100 polls of 100 ms, so the boot-loader wait lasts at most
// 5 s + 10 s = 15 s, and the restart wait 0.5 s + 10 s = 10.5 s.
constexpr int kPolls = 100;
constexpr std::uint32_t kCloseWaitTicks = 200000;       // 2 s

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of throwing.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The messages of the failure paths, in the current language.
struct UpdateTexts {
  std::string VersionUnreadable, RunningVersionUnknown, PackageUnreadable, PackageTooShort,
      PackageUnknownFormat, PackageDirectoryCut, PackageNoImage, PackageImageEmpty,
      PackageImageOutside, BlockUnanswered, LinkLost, CheckRejected, CheckUnanswered, NotBack,
      RetryAdvice;
  // The log lines and status-bar texts of the ordinary course.
  std::string NoPackages, NoneNewer, FormatBad, DemoRefused, FileLabel, Preparing, BootStarting,
      BootEntered, Downloading, Written, WaitingRestart, AppEntered, Finished, PanelFailed,
      PanelLinkTitle, PanelNotLinked, PanelCheckTitle, PanelCheckError, PanelDownloadTitle,
      PanelDownloaded;
};

// Opens the language file of the device's current language once per update; each field is read
// from kSection under a key spelled like the field.
UpdateTexts ReadUpdateTexts(const AppContext& ctx) {
  const ProfileFile language(LanguageFilePath(ctx.Paths.DataFolder(), ctx.DeviceInfo.Language));
  const auto text = [&](std::string_view key) { return ReadMessageText(language, kSection, key); };
  UpdateTexts t;
  t.VersionUnreadable = text("VersionUnreadable");
  t.RunningVersionUnknown = text("RunningVersionUnknown");
  t.PackageUnreadable = text("PackageUnreadable");
  t.PackageTooShort = text("PackageTooShort");
  t.PackageUnknownFormat = text("PackageUnknownFormat");
  t.PackageDirectoryCut = text("PackageDirectoryCut");
  t.PackageNoImage = text("PackageNoImage");
  t.PackageImageEmpty = text("PackageImageEmpty");
  t.PackageImageOutside = text("PackageImageOutside");
  t.BlockUnanswered = text("BlockUnanswered");
  t.LinkLost = text("LinkLost");
  t.CheckRejected = text("CheckRejected");
  t.CheckUnanswered = text("CheckUnanswered");
  t.NotBack = text("NotBack");
  t.RetryAdvice = text("RetryAdvice");
  t.NoPackages = text("NoPackages");
  t.NoneNewer = text("NoneNewer");
  t.FormatBad = text("FormatBad");
  t.DemoRefused = text("DemoRefused");
  t.FileLabel = text("FileLabel");
  t.Preparing = text("Preparing");
  t.BootStarting = text("BootStarting");
  t.BootEntered = text("BootEntered");
  t.Downloading = text("Downloading");
  t.Written = text("Written");
  t.WaitingRestart = text("WaitingRestart");
  t.AppEntered = text("AppEntered");
  t.Finished = text("Finished");
  t.PanelFailed = text("PanelFailed");
  t.PanelLinkTitle = text("PanelLinkTitle");
  t.PanelNotLinked = text("PanelNotLinked");
  t.PanelCheckTitle = text("PanelCheckTitle");
  t.PanelCheckError = text("PanelCheckError");
  t.PanelDownloadTitle = text("PanelDownloadTitle");
  t.PanelDownloaded = text("PanelDownloaded");
  return t;
}

// The returned view points into t's strings, so t must outlive it; LoadImage copies it into a
// std::string at once.
std::string_view ProblemText(const UpdateTexts& t, PackageProblem problem) {
  switch (problem) {
    case PackageProblem::None: return {};
    case PackageProblem::TooShort: return t.PackageTooShort;
    case PackageProblem::UnknownFormat: return t.PackageUnknownFormat;
    case PackageProblem::DirectoryCut: return t.PackageDirectoryCut;
    case PackageProblem::NoImage: return t.PackageNoImage;
    case PackageProblem::ImageEmpty: return t.PackageImageEmpty;
    case PackageProblem::ImageOutsideFile: return t.PackageImageOutside;
  }
  // Reached only by a value outside the enumerators listed above; it gives an empty text.
  return {};
}

// Progress of the transfer on the window's bar and the main status bar.
class TransferProgress final : public ImageTransferEvents {
 public:
  // failed_ is the status-bar text shown whenever a block has to be sent again.
  TransferProgress(AppContext& ctx, std::string failed) : ctx_(ctx), failed_(std::move(failed)) {}
  void BlockSent(std::uint32_t position, std::uint32_t maximum) override {
    ctx_.panel.SetProgressMaximum(ProgressBar::Firmware, maximum);
    ctx_.panel.SetProgressPosition(ProgressBar::Firmware, position);
    // A zero maximum counts as complete instead of dividing by zero, and the product is taken in
    // 64 bits so position*100 cannot overflow: 300 of 1200 shows "300/1200=>25%".
    const std::uint64_t percent = maximum == 0 ? 100 : std::uint64_t{position} * 100 / maximum;
    ctx_.SetStatusPanel(1, std::to_string(position) + "/" + std::to_string(maximum) + "=>" +
                               std::to_string(percent) + "%");
  }
  // The position and attempt count are not shown; panel 1 only says that a block failed.
  void BlockResent(std::uint32_t, int) override { ctx_.SetStatusPanel(1, failed_); }

 private:
  AppContext& ctx_;
  std::string failed_;
};

// Polls after a restart until the device connection has the programmer
// back in the wanted firmware. The waits pump events but leave the link
// free, so the arrival handling can open and identify the programmer.
bool AwaitProgrammer(AppContext& ctx, std::uint32_t first_wait_ticks, bool in_boot_loader) {
  // Pumps events for the first wait, then returns true at the first poll where the link is open
  // and the BOOT prefix's presence equals in_boot_loader; false once all polls pass without that.
  ctx.waiter.WaitTicks(first_wait_ticks);
  for (int poll = 0; poll < kPolls; ++poll) {
    ctx.waiter.WaitTicks(kPollTicks);
    if (ctx.link.LinkOpen() && StartsWith(ctx.DeviceInfo.FirmVer, kBootPrefix) == in_boot_loader)
      return true;
  }
  return false;
}

struct ChosenPackage {
  std::filesystem::path path;
  std::string display_name;
};

// Gives nullopt when the request has no chooser or the dialog is cancelled; the dialog opens in
// the first folder FirmwarePackageFolders lists.
std::optional<ChosenPackage> ChooseByHand(AppContext& ctx, const FirmwareUpdateRequest& request) {
  if (!request.choose_package) return std::nullopt;
  PackageDialogRequest dialog;
  const ProfileFile language(LanguageFilePath(ctx.Paths.DataFolder(), ctx.DeviceInfo.Language));
  dialog.title = ReadMessageText(language, kSection, "ManualTitle");
  dialog.folder = FirmwarePackageFolders(ctx).front();
  const std::optional<std::filesystem::path> path = request.choose_package(dialog);
  if (!path) return std::nullopt;
  std::string name(PackageFileName(path->string()));
  if (name.size() > kDisplayNameLimit) name.resize(kDisplayNameLimit);
  return ChosenPackage{*path, name};
}

std::optional<ChosenPackage> ChooseAutomatically(AppContext& ctx, const UpdateTexts& t,
                                                 const FirmwareUpdateRequest& request) {
  // ChoosePackage weighs the folders' packages against the device's model and running version, and
  // is told whether the USB link is simulated.
  const std::vector<std::filesystem::path> folders = FirmwarePackageFolders(ctx);
  const AutomaticChoice choice =
      ChoosePackage(folders, ctx.DeviceInfo.DevName, ctx.DeviceInfo.FirmVer,
                    ctx.link.usb().IsSimulated());
  request.log("IAP File List:");
  // Packages for other models stay out of the list; one whose version could not be read is logged
  // with that remark beside its name.
  for (const ListedPackage& package : choice.listed) {
    if (!package.suits_model) continue;
    request.log(package.version ? package.file_name : package.file_name + " " + t.VersionUnreadable);
  }
  switch (choice.outcome) {
    case AutomaticChoiceOutcome::Chosen: {
      // chosen indexes into listed; at() throws rather than read past its end.
      const ListedPackage& chosen = choice.listed.at(*choice.chosen);
      return ChosenPackage{chosen.path, chosen.file_name};
    }
    case AutomaticChoiceOutcome::NoPackages:
      request.log(t.NoPackages);
      return std::nullopt;
    case AutomaticChoiceOutcome::NoneNewer:
      request.log(t.NoneNewer);
      return std::nullopt;
    case AutomaticChoiceOutcome::RunningVersionUnknown:
      request.log(t.RunningVersionUnknown);
      return std::nullopt;
  }
  // Reached only by an outcome value not listed above; nothing is chosen.
  return std::nullopt;
}

// Reads and checks the whole package; the image, or nullopt after the log
// lines saying why not.
std::optional<std::vector<std::uint8_t>> LoadImage(const ChosenPackage& package,
                                                   const UpdateTexts& t,
                                                   const FirmwareUpdateRequest& request,
                                                   bool demo_allowed) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  // Order of checks: readable file, valid package format, then the demo refusal; the first failure
  // logs its reason and stops.
  if (!ReadPackageFile(package.path, bytes, error)) {
    request.log(t.PackageUnreadable + " " + error);
    return std::nullopt;
  }
  const PackageCheck check = CheckFirmwarePackage(bytes);
  if (!check.ok()) {
    request.log(t.FormatBad);
    request.log(std::string(ProblemText(t, check.problem)));
    return std::nullopt;
  }
  // Made-up firmware flashed into real hardware could leave it unusable.
  if (!demo_allowed && IsDemoPackage(bytes)) {
    request.log(t.DemoRefused + package.display_name);
    return std::nullopt;
  }
  // The image is copied out of the package at the offset and length the check reported.
  const auto first = bytes.begin() + check.image.offset;
  return std::vector<std::uint8_t>(first, first + check.image.length);
}

// Milliseconds as seconds with two decimals: 1500 gives "1.50".
std::string Seconds(std::uint32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ms / 1000.0);
  return text;
}

// Reports a failed transfer; the programmer stays in its boot loader.
void ReportTransferFailure(AppContext& ctx, const UpdateTexts& t,
                           const FirmwareUpdateRequest& request, ImageTransfer result) {
  // Finished returns without a line; every failure sets its status-bar texts and specific log
  // line, then ends with the retry advice.
  switch (result) {
    case ImageTransfer::Finished:
      return;
    case ImageTransfer::BlockUnanswered:
      ctx.SetStatusPanel(1, t.PanelFailed);
      request.log(t.BlockUnanswered);
      break;
    case ImageTransfer::LinkLost:
      ctx.SetStatusPanel(0, t.PanelLinkTitle);
      ctx.SetStatusPanel(1, t.PanelNotLinked);
      request.log(t.LinkLost);
      break;
    case ImageTransfer::CheckUnanswered:
    case ImageTransfer::CheckRejected:
      ctx.SetStatusPanel(0, t.PanelCheckTitle);
      ctx.SetStatusPanel(1, t.PanelCheckError);
      request.log(result == ImageTransfer::CheckRejected ? t.CheckRejected : t.CheckUnanswered);
      break;
  }
  request.log(t.RetryAdvice);
}

// Locks the main window's operations while the update runs.
class OperationLock {
 public:
  // The previous flag is saved and restored rather than cleared; UpdateFirmware only builds one
  // when no operation runs, so the flag goes back to false.
  explicit OperationLock(AppContext& ctx) : ctx_(ctx), was_(ctx.Window.OperationRunning) {
    ctx_.Window.OperationRunning = true;
    ctx_.panel.MainWindowStateChanged();
  }
  ~OperationLock() {
    ctx_.Window.OperationRunning = was_;
    ctx_.panel.MainWindowStateChanged();
  }
  // Not copyable, so the flag is restored exactly once.
  OperationLock(const OperationLock&) = delete;
  OperationLock& operator=(const OperationLock&) = delete;

 private:
  AppContext& ctx_;
  bool was_;
};

}  // namespace

// Refuses with the offline report when no programmer is linked; the title and start button fall
// back to built-in captions when the language file lacks them.
std::optional<UpdateWindowView> MenuFirmUpdateClick(AppContext& ctx) {
  if (!ctx.link.LinkOpen()) {
    ctx.log.ReportDeviceOffline(ctx.Texts.DevConStaOffline);
    return std::nullopt;
  }
  const ProfileFile language(LanguageFilePath(ctx.Paths.DataFolder(), ctx.DeviceInfo.Language));
  UpdateWindowView view;
  view.Caption = ReadDialogText(language, kSection, "FirmPageTitle", "固件版本更新");
  view.StartButton = ReadDialogText(language, kSection, "StartButton", "启动更新");
  view.BootReadyCaption = ReadMessageText(language, kSection, "BootReady");
  view.Warning = ReadMessageText(language, kSection, "PowerWarning");
  return view;
}

std::vector<std::filesystem::path> FirmwarePackageFolders(const AppContext& ctx) {
  return ctx.Paths.IapFolders();
}

// The request is copied so a missing log callback can be replaced by one that does nothing; every
// request.log call below then has a target.
FirmwareUpdateResult UpdateFirmware(AppContext& ctx, const FirmwareUpdateRequest& given) {
  FirmwareUpdateRequest request = given;
  if (!request.log) request.log = [](std::string_view) {};
  // A click handled while a chip operation waits would find the link busy.
  if (ctx.Window.OperationRunning || ctx.Window.MassRunning || ctx.link.Waiting()) {
    request.log(ctx.Texts.LogOperationRunning);
    return FirmwareUpdateResult::NotStarted;
  }
  // From here every return restores the operation flag and the main window's state through the
  // lock's destructor.
  const OperationLock lock(ctx);
  const UpdateTexts t = ReadUpdateTexts(ctx);
  if (request.clear_log) request.clear_log();
  // Taken before the package is chosen, so the time logged after the transfer includes loading and
  // the boot-loader restart.
  const std::uint32_t start_ms = ctx.clock.TickCountMs();

  // A programmer already in its boot loader, or one the caller says is ready there, gets a
  // hand-chosen package instead of the automatic choice.
  const bool manual = request.boot_ready || StartsWith(ctx.DeviceInfo.FirmVer, kBootPrefix);
  std::optional<ChosenPackage> package;
  // A named package bypasses both choices; its display name is not cut to kDisplayNameLimit.
  if (request.named_package) {
    package = ChosenPackage{*request.named_package,
                            std::string(PackageFileName(request.named_package->string()))};
  } else {
    package = manual ? ChooseByHand(ctx, request) : ChooseAutomatically(ctx, t, request);
  }
  if (!package) return FirmwareUpdateResult::NotStarted;

  // The whole package is checked before the programmer is asked to restart,
  // so a bad one never leaves a working programmer in its boot loader.
  const std::optional<std::vector<std::uint8_t>> image = LoadImage(*package, t, request, ctx.link.usb().IsSimulated());
  // BadPackage, not NotStarted: a package was chosen but refused, and the programmer was not asked
  // to restart.
  if (!image) return FirmwareUpdateResult::BadPackage;

  request.log(t.FileLabel + package->display_name + t.Preparing);
  // The bar starts empty on a 0..100 scale until the transfer's first BlockSent sets the real
  // maximum.
  ctx.panel.SetProgressMaximum(ProgressBar::Firmware, 100);
  ctx.panel.SetProgressPosition(ProgressBar::Firmware, 0);

  // Neither a refused restart command nor a boot loader that does not appear stops the procedure:
  // each is only shown, and the transfer below reports its own failure.
  if (!request.boot_ready) {
    if (!EnterBootMode(ctx.link)) ctx.SetStatusPanel(1, t.PanelFailed);
    request.log(t.BootStarting);
    if (AwaitProgrammer(ctx, kBootStartWaitTicks, true)) request.log(t.BootEntered);
  }

  request.log(t.FileLabel + package->display_name + t.Downloading);
  // progress must outlive SendFirmwareImage, which reports every block to it.
  TransferProgress progress(ctx, t.PanelFailed);
  const ImageTransfer transfer = SendFirmwareImage(ctx.link, *image, progress);
  if (transfer != ImageTransfer::Finished) {
    ReportTransferFailure(ctx, t, request, transfer);
    // A bar left part-way would pass for an update still going.
    ctx.panel.SetProgressPosition(ProgressBar::Firmware, 0);
    return FirmwareUpdateResult::Failed;
  }
  ctx.panel.SetProgressPosition(ProgressBar::Firmware, static_cast<std::int64_t>(image->size()));
  ctx.SetStatusPanel(0, t.PanelDownloadTitle);
  ctx.SetStatusPanel(1, t.PanelDownloaded);
  // Unsigned subtraction keeps the elapsed time right across a tick-counter wraparound; 83450 ms
  // is logged as "83.45s".
  request.log(t.Written + Seconds(ctx.clock.TickCountMs() - start_ms) + "s");

  request.log(t.WaitingRestart);
  // Waits for the programmer to leave its boot loader for the new firmware, up to 10.5 s.
  if (!AwaitProgrammer(ctx, kRestartWaitTicks, false)) {
    request.log(t.NotBack);
    ctx.panel.SetProgressPosition(ProgressBar::Firmware, 0);
    return FirmwareUpdateResult::NotBack;
  }
  request.log(t.AppEntered);
  request.log(t.Finished);
  // A 2 s pause before the status bar is rewritten with the name and version the device record
  // holds by then.
  ctx.waiter.WaitTicks(kCloseWaitTicks);
  ctx.SetStatusPanel(0, ctx.DeviceInfo.DevName);
  ctx.SetStatusPanel(1, ctx.Texts.DevConVersion + ctx.DeviceInfo.FirmVer);
  return FirmwareUpdateResult::Updated;
}

// The start button runs the whole update with the window's request and returns its result
// unchanged.
FirmwareUpdateResult btnStartIAPClick(AppContext& ctx, const FirmwareUpdateRequest& request) {
  return UpdateFirmware(ctx, request);
}

}  // namespace tessary
