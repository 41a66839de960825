// Programmer arrival, identification and removal.
#include "app/device_connection.h"

#include <algorithm>

#include "app/chip_handlers.h"
#include "device/identity_queries.h"

namespace tessary {
namespace {

// The log line naming why a programmer on the bus could not be opened, in
// the operator's language.
const std::string& OpenFailureText(const Dev_Language_Struct& texts, UsbOpenResult reason) {
  switch (reason) {
    case UsbOpenResult::AccessDenied:
      return texts.LogUsbAccessDenied;
    case UsbOpenResult::Busy:
      return texts.LogUsbBusy;
    case UsbOpenResult::Disconnected:
      return texts.LogUsbDisconnected;
    case UsbOpenResult::NoUsableEndpoints:
      return texts.LogUsbNoEndpoints;
    case UsbOpenResult::UsbUnavailable:
      return texts.LogUsbUnavailable;
    case UsbOpenResult::Opened:
    case UsbOpenResult::NotFound:  // never logged: no programmer is silent
    case UsbOpenResult::UsbError:
      return texts.LogUsbError;
  }
  return texts.LogUsbError;
}

void SetTimerScan(AppContext& ctx, bool enabled) {
  ctx.Window.TimerScanEnabled = enabled;
  ctx.panel.MainWindowStateChanged();
}

// A programmer that does not answer is asked again after 5 s, then after
// twice as long each time, at most once a minute.
constexpr std::uint32_t kFirstRetryMs = 5000;
constexpr std::uint32_t kLongestRetryMs = 60000;

// The programmer opened but did not answer the firmware query: named once,
// in red, and left alone for a while so the window is not held in a wait
// for its answer at every tick of the scan.
void BackOffFromSilentProgrammer(AppContext& ctx) {
  ProgrammerScanState& scan = ctx.Scan;
  if (!scan.NoAnswerReported) {
    ctx.log.LogStamped(ctx.Texts.LogProgrammerNoAnswer, LogColour::Error);
    scan.NoAnswerReported = true;
  }
  scan.RetryDelayMs =
      scan.RetryDelayMs == 0 ? kFirstRetryMs : std::min(2 * scan.RetryDelayMs, kLongestRetryMs);
  scan.NextTryMs = ctx.clock.TickCountMs() + scan.RetryDelayMs;
}

bool BackingOff(const AppContext& ctx) {
  const ProgrammerScanState& scan = ctx.Scan;
  if (scan.RetryDelayMs == 0) return false;
  // Tick counts wrap; the difference tells which comes first.
  return static_cast<std::int32_t>(ctx.clock.TickCountMs() - scan.NextTryMs) < 0;
}

}  // namespace

void ScanForProgrammer(AppContext& ctx) {
  if (ctx.link.LinkOpen()) return;
  // The scan goes on; only the question waits.
  if (BackingOff(ctx)) return;
  SetTimerScan(ctx, false);
  const UsbOpenResult before = ctx.link.LastOpenResult();
  if (!ctx.link.UsbOpenDevice(kProgrammerVendorId, kProgrammerProductId)) {
    // No programmer: silent, and only an arrival notice scans again. One that
    // is there but cannot be opened (no access, in use) is named once, and
    // the scan goes on, so fixing the cause is enough.
    const UsbOpenResult reason = ctx.link.LastOpenResult();
    if (reason == UsbOpenResult::NotFound) return;
    if (reason != before) ctx.log.LogStamped(OpenFailureText(ctx.Texts, reason), LogColour::Error);
    SetTimerScan(ctx, true);
    return;
  }
  // Linked before the first query, so a notice handled while it waits finds
  // the link taken and returns at once.
  ctx.link.MarkLinked();
  IdentifyProgrammer(ctx);
}

bool IdentifyProgrammer(AppContext& ctx) {
  Dev_Inf_Struct& info = ctx.DeviceInfo;
  if (!ReadFirmwareVersion(ctx.link, info)) {
    // Unplugged while it was asked: the removal has said offline already.
    const bool removed = !ctx.link.LinkOpen();
    ctx.link.UsbCloseDevice();
    if (!removed) BackOffFromSilentProgrammer(ctx);
    SetTimerScan(ctx, true);
    return false;
  }
  ctx.Scan = {};
  ReadIdentityTexts(ctx.link, info);
  // A removal handled while the texts were asked for has closed the link and
  // shown the programmer offline; what the queries fell back to is nobody's
  // identity.
  if (!ctx.link.LinkOpen()) {
    SetTimerScan(ctx, true);
    return false;
  }
  ctx.SetStatusPanel(1, ctx.Texts.DevConVersion + info.FirmVer);
  const bool boot_loader = RunsBootLoader(info);
  ctx.SetStatusPanel(0, (boot_loader ? ctx.Texts.DevConStaBootLoader : ctx.Texts.DevConStaOnline) +
                            ": " + info.DevName);

  MainWindowState& window = ctx.Window;
  if (HasOneSocket(info)) {
    // Only the programmer's own display uses it; nothing to recover.
    static_cast<void>(SendProgrammerLanguage(ctx.link, info.Language));
    window.PrjOfflineMenuEnabled = true;
    window.PrjOfflineMenuVisible = true;
    window.SocketTypeIndex = 0;
    window.SocketTypeEnabled = false;
  } else {
    window.PrjOfflineMenuEnabled = false;
    window.PrjOfflineMenuVisible = false;
    window.SocketTypeEnabled = true;
  }
  ctx.panel.MainWindowStateChanged();

  ctx.log.LogStamped(ctx.Texts.DevConLogDevice + info.DevName + "," + ctx.Texts.DevConLogSN +
                         info.DevSN,
                     LogColour::Highlight);
  if (boot_loader) {
    // It answers nothing but the update commands until its firmware is
    // renewed.
    ctx.log.LogStamped(ctx.Texts.LogBootLoaderWaiting, LogColour::Highlight);
    return true;
  }

  info.DefaultMode = "Velor";
  if (ctx.Database.IsOpen()) {
    try {
      LoadChipTypes(ctx);
      // As if the operator had pressed the detection button.
      // Detection reports its outcome in the log itself.
      static_cast<void>(sbChipDetectClick(ctx));
    } catch (const DatabaseError& e) {
      ctx.log.LogStamped(e.what(), LogColour::Error);
    }
  }
  return true;
}

void OnProgrammerRemoved(AppContext& ctx) {
  // Whatever comes next is a fresh programmer, or one plugged in again: it
  // is asked at once, and named again if it does not answer.
  ctx.Scan = {};
  if (!ctx.link.HasDevice()) return;
  ctx.link.UsbCloseDevice();
  ctx.SetStatusPanel(0, ctx.Texts.DevConStaOffline);
  ctx.SetStatusPanel(1, "");
  ctx.log.ReportDeviceOffline(ctx.Texts.DevConStaOffline);
}

}  // namespace tessary
