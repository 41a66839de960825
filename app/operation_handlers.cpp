// Programming operations, auto sequence and mass production handlers.
#include "app/operation_handlers.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/buffer_handlers.h"
#include "app/programmer_options.h"
#include "app/settings.h"
#include "catalogue/chip_detection.h"
#include "operations/chip_commands.h"
#include "operations/data_range.h"
#include "operations/production_record.h"
#include "operations/programming.h"
#include "operations/record_database.h"
#include "operations/serial_number.h"

namespace tessary {
namespace {

constexpr int kMassIdleTicksLimit = 300;  // 30 s of 100 ms ticks

// Marks an operation running for as long as it lives; the window disables
// the other operations meanwhile. A stop pressed while nothing ran is
// dropped: it was meant for an operation that is over.
class OperationScope {
 public:
  explicit OperationScope(AppContext& ctx) : ctx_(ctx) {
    ctx_.CurrentPrj.StopRequest = 0;
    // Only a chip taken out from now on concerns this operation.
    ctx_.CurrentPrj.ChipRemoved1 = 0;
    ctx_.CurrentPrj.ChipRemoved2 = 0;
    ctx_.Window.OperationRunning = true;
    ctx_.panel.MainWindowStateChanged();
  }
  ~OperationScope() {
    ctx_.Window.OperationRunning = false;
    ctx_.panel.MainWindowStateChanged();
  }
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;

 private:
  AppContext& ctx_;
};

// The status indications only drive the programmer's lamps and buzzer;
// a lost one changes nothing about the chip.
void Indicate(AppContext& ctx, std::uint16_t code) {
  static_cast<void>(SendStatusIndication(ctx.link, code));
}

bool RefusedWhileBusy(AppContext& ctx) {
  if (!ctx.Window.OperationRunning) return false;
  ctx.log.LogStamped(ctx.Texts.LogOperationRunning, LogColour::Error);
  return true;
}

// No chip operation without a programmer, nor with one waiting in its boot
// loader: that one answers none of the chip commands, so every question
// would only time out and pass for a missing chip.
bool OfflineReported(AppContext& ctx) {
  if (!ctx.link.LinkOpen()) {
    ctx.log.ReportDeviceOffline(ctx.Texts.DevConStaOffline);
    return true;
  }
  if (RunsBootLoader(ctx.DeviceInfo)) {
    ctx.log.LogStamped(ctx.Texts.LogBootLoaderWaiting, LogColour::Error);
    return true;
  }
  return false;
}

// A programmer lost in the middle shows as the offline line.
OperationResult Finished(AppContext& ctx, OperationResult result) {
  if (!ctx.link.LinkOpen()) {
    ctx.log.ReportDeviceOffline(ctx.Texts.DevConStaOffline);
    return OperationResult::Failed;
  }
  return result;
}

bool SkipsBadBlocks(const AppContext& ctx) {
  return ctx.CurrentPrj.ChipType == ChipTypeId::NandFlash && ctx.Window.IgnoreInvalidBlocks;
}

// Gives each socket of `selector` the bad-block table of its chip before an
// operation that skips bad blocks: scanned anew when `anew` (the chip may
// have been replaced since the last scan), otherwise only where the socket
// has no table of this chip. False, with a red line, when a scan failed: a
// skip without a table would put data into bad blocks.
bool PrepareBadBlocks(AppContext& ctx, std::uint8_t selector, bool anew) {
  if (!SkipsBadBlocks(ctx)) return true;
  for (const std::uint8_t channel : SocketsOfSelector(selector)) {
    const BadBlockTable& table = ctx.BadBlocks[channel == kChannelCh2 ? 1 : 0];
    if (!anew && table.Describes(ctx.CurrentPrj.ChipName)) continue;
    if (!ScanSocketBadBlocks(ctx, channel)) return false;
  }
  return true;
}

// The channels a write, erase or blank check runs its body on: the
// selector, or CH1 then CH2 when the two sockets' bad blocks differ, since
// one data stream cannot step over two different sets of blocks.
std::vector<std::uint8_t> BodyRuns(AppContext& ctx, std::uint8_t selector) {
  if (selector == kChannelBoth && SkipsBadBlocks(ctx) &&
      !ctx.BadBlocks[0].SameBlocksAs(ctx.BadBlocks[1])) {
    ctx.log.LogStamped(ctx.Texts.LogSocketsOneByOne, LogColour::Highlight);
    return {kChannelCh1, kChannelCh2};
  }
  return {selector};
}

// Whether the buffer can go to the chip of `channel` from the start
// address; the reason in red when not. Before the bad-block scan the room
// in good blocks is not known yet and not judged.
bool DataPlaced(AppContext& ctx, std::uint8_t channel, bool bad_blocks_known) {
  const Prj_Info_Struct& chip = ctx.CurrentPrj;
  switch (PlaceData(ctx.Job(channel))) {
    case DataPlacement::Fits:
      return true;
    case DataPlacement::Empty:
      ctx.log.LogStamped(ctx.Texts.LogNoDataToWrite, LogColour::Error);
      return false;
    case DataPlacement::BeyondChip:
      ctx.log.LogStamped(ctx.Texts.LogDataBeyondChip + " 0x" + Hex8(chip.RamStartAddr) + " + " +
                             std::to_string(ctx.RamFile.DataLen) + " > " +
                             std::to_string(chip.ChipSize),
                         LogColour::Error);
      return false;
    case DataPlacement::NandStartNotOnPage:
      ctx.log.LogStamped(ctx.Texts.LogNandStartNotPage + " 0x" + Hex8(chip.RamStartAddr),
                         LogColour::Error);
      return false;
    case DataPlacement::NoRoomInGoodBlocks:
      if (!bad_blocks_known) return true;
      ctx.log.LogStamped(std::string(ChannelName(channel)) + ctx.Texts.LogNoRoomForData,
                         LogColour::Error);
      return false;
  }
  return false;
}

std::string Seconds(AppContext& ctx, std::uint32_t since) {
  return FormatDurationSeconds(ctx.clock.TickCountMs() - since) + ctx.Texts.LogOperatTime;
}

std::string ChannelNumber(std::uint8_t selector) {
  return "CH" + std::to_string(static_cast<int>(selector) + 1) + " ";
}

// Verifies one channel and writes its timed result line.
OperationResult VerifyAndReport(AppContext& ctx, std::uint8_t channel, std::string_view label) {
  const std::uint32_t started = ctx.clock.TickCountMs();
  const VerifyOutcome outcome = VerifyChannel(ctx.Job(channel), channel);
  const bool ok = outcome.result == OperationResult::Ok;
  Indicate(ctx, ok ? kStatusSuccess : kStatusFailure);
  std::string text;
  switch (outcome.result) {
    case OperationResult::Ok:
      text = ctx.Texts.LogChipVerifySuccess + Seconds(ctx, started);
      break;
    case OperationResult::Stopped:
      text = ctx.Texts.LogOperationStopped;
      break;
    case OperationResult::Failed:
      // A chip that could not be read is not called different.
      text = outcome.read_short ? ctx.Texts.LogChipReadError : ctx.Texts.LogChipVerifyError;
      if (outcome.differing_address) text += " 0x" + Hex8(*outcome.differing_address);
      if (outcome.read_short && outcome.mismatch_offset) {
        text += " 0x" + Hex8(ctx.CurrentPrj.RamStartAddr + *outcome.mismatch_offset);
      }
      text += " " + Seconds(ctx, started);
      break;
  }
  ctx.log.LogStamped(std::string(label) + text, ok ? LogColour::Success : LogColour::Error);
  return outcome.result;
}

// Runs `body` on each channel of BodyRuns until one does not succeed.
template <typename Body>
OperationResult RunOnChannels(const std::vector<std::uint8_t>& runs, Body&& body) {
  OperationResult result = OperationResult::Ok;
  for (const std::uint8_t channel : runs) {
    result = body(channel);
    if (result != OperationResult::Ok) break;
  }
  return result;
}

}  // namespace

OperationResult RunErase(AppContext& ctx) {
  if (RefusedWhileBusy(ctx)) return OperationResult::Failed;
  OperationScope running(ctx);
  if (OfflineReported(ctx)) return OperationResult::Failed;
  if (!ctx.CurrentPrj.ChipSelected()) {
    ctx.log.LogStamped(ctx.Texts.LogChipEraseChipErr, LogColour::Error);
    return OperationResult::Failed;
  }
  if (!CheckSockets(ctx)) return OperationResult::Failed;
  const std::uint32_t started = ctx.clock.TickCountMs();
  Indicate(ctx, kStatusStart);
  const std::uint8_t selector = ctx.CurrentPrj.ChannelSelector;
  OperationResult result = OperationResult::Failed;
  if (PrepareBadBlocks(ctx, selector, true)) {
    result = RunOnChannels(BodyRuns(ctx, selector), [&ctx](std::uint8_t channel) {
      return EraseChip(ctx.Job(channel), channel);
    });
  }
  const bool ok = result == OperationResult::Ok;
  if (!ok) Indicate(ctx, kStatusFailure);
  std::string text;
  switch (result) {
    case OperationResult::Ok:
      text = ctx.Texts.LogChipEraseSuccess + Seconds(ctx, started);
      break;
    case OperationResult::Stopped:
      text = ctx.Texts.LogOperationStopped;
      break;
    case OperationResult::Failed:
      // A chip is selected by now: the reason is in the lines above.
      text = ctx.Texts.LogChipEraseFailed + Seconds(ctx, started);
      break;
  }
  ctx.log.LogStamped(std::string(ChannelName(selector)) + text,
                     ok ? LogColour::Success : LogColour::Error);
  Indicate(ctx, kStatusDone);
  if (ok) Indicate(ctx, kStatusSuccess);
  return Finished(ctx, result);
}

OperationResult RunWrite(AppContext& ctx) {
  if (RefusedWhileBusy(ctx)) return OperationResult::Failed;
  OperationScope running(ctx);
  if (OfflineReported(ctx)) return OperationResult::Failed;
  if (!ctx.CurrentPrj.ChipSelected()) {
    ctx.log.LogStamped(ctx.Texts.LogChipWriteChipErr, LogColour::Error);
    return OperationResult::Failed;
  }
  // Refused before anything is sent: no data, or data the chip cannot hold
  // from the start address.
  if (!DataPlaced(ctx, kChannelCh1, false)) return OperationResult::Failed;
  if (!CheckSockets(ctx)) return OperationResult::Failed;
  const std::uint8_t selector = ctx.CurrentPrj.ChannelSelector;
  OperationResult result = OperationResult::Failed;
  if (PrepareBadBlocks(ctx, selector, true)) {
    const std::vector<std::uint8_t> runs = BodyRuns(ctx, selector);
    bool placed = true;
    for (const std::uint8_t channel : runs) placed = placed && DataPlaced(ctx, channel, true);
    if (placed) {
      result = RunOnChannels(runs, [&ctx](std::uint8_t channel) {
        return WriteChip(ctx.Job(channel), channel);
      });
    }
  }
  Indicate(ctx, kStatusDone);
  if (result == OperationResult::Stopped) {
    ctx.log.LogStamped(std::string(ChannelName(selector)) + ctx.Texts.LogOperationStopped,
                       LogColour::Error);
  } else if (result == OperationResult::Failed && ctx.link.LinkOpen()) {
    ctx.log.LogStamped(std::string(ChannelName(selector)) + ctx.Texts.LogChipWriteCommError,
                       LogColour::Error);
  }
  ctx.log.LogStamped(ctx.Texts.LogVerifyReminder, LogColour::Highlight);
  return Finished(ctx, result);
}

OperationResult RunRead(AppContext& ctx) {
  if (RefusedWhileBusy(ctx)) return OperationResult::Failed;
  OperationScope running(ctx);
  if (OfflineReported(ctx)) return OperationResult::Failed;
  if (!CheckSockets(ctx)) return OperationResult::Failed;
  if (!ctx.CurrentPrj.ChipSelected()) return OperationResult::Failed;
  // The buffer holds one chip: in dual mode the read takes CH1's, rather
  // than a mix of both chips.
  const std::uint8_t selector =
      ctx.CurrentPrj.ChannelSelector == kChannelBoth ? kChannelCh1 : ctx.CurrentPrj.ChannelSelector;
  ctx.log.LogStamped(std::string(ChannelName(selector)) + ctx.Texts.LogChipReadChip,
                     LogColour::Highlight);
  Indicate(ctx, kStatusStart);
  const std::uint32_t started = ctx.clock.TickCountMs();
  OperationResult result = OperationResult::Failed;
  if (PrepareBadBlocks(ctx, selector, true)) {
    result = ReadChip(ctx.Job(selector), selector);
    // The buffer holds the chip from address 0 now.
    ctx.CurrentPrj.RamStartAddr = 0;
    ShowStartAddress(ctx);
    // The buffer was re-created: the view starts again at its top.
    ctx.Hex.BufferChanged();
    ctx.Hex.SetScrollMaximum(ctx.RamFile.DataLen);
    ctx.Hex.ShowRow(0);
    // The sum of what the buffer holds now, not of what it held before.
    ctx.Hex.SetCheckSumText(CheckSumPanelText(ByteSum(0, ctx.RamFile.Data)));
    ctx.SetStatusPanel(3, ctx.Hex.CheckSumText());
  }
  const bool ok = result == OperationResult::Ok && ctx.link.LinkOpen();
  const std::string text = ok ? ctx.Texts.LogChipReadSuccess + Seconds(ctx, started)
                              : (result == OperationResult::Stopped ? ctx.Texts.LogOperationStopped
                                                                     : ctx.Texts.LogChipReadError);
  ctx.log.LogStamped(std::string(ChannelName(selector)) + text,
                     ok ? LogColour::Success : LogColour::Error);
  Indicate(ctx, kStatusDone);
  Indicate(ctx, ok ? kStatusSuccess : kStatusFailure);
  if (result == OperationResult::Stopped) return Finished(ctx, result);
  return Finished(ctx, ok ? OperationResult::Ok : OperationResult::Failed);
}

OperationResult RunVerify(AppContext& ctx) {
  if (RefusedWhileBusy(ctx)) return OperationResult::Failed;
  OperationScope running(ctx);
  if (OfflineReported(ctx)) return OperationResult::Failed;
  ctx.log.LogStamped(ctx.Texts.LogChipVerifyChip, LogColour::Highlight);
  if (!CheckSockets(ctx)) return OperationResult::Failed;
  if (!ctx.CurrentPrj.ChipSelected()) return OperationResult::Failed;
  // Nothing to compare is not a match.
  if (!DataPlaced(ctx, kChannelCh1, false)) return OperationResult::Failed;
  const std::uint8_t selector = ctx.CurrentPrj.ChannelSelector;
  if (!PrepareBadBlocks(ctx, selector, false)) return Finished(ctx, OperationResult::Failed);
  Indicate(ctx, kStatusStart);
  if (selector != kChannelBoth) {
    const OperationResult result = VerifyAndReport(ctx, selector, ChannelNumber(selector));
    Indicate(ctx, result == OperationResult::Ok ? kStatusDone : kStatusVerifyFailed);
    return Finished(ctx, result);
  }
  // Each socket is compared on its own, with its own bad blocks.
  const OperationResult first = VerifyAndReport(ctx, kChannelCh1, "CH1  ");
  Indicate(ctx, kStatusDone);
  Indicate(ctx, kStatusStart);
  const OperationResult second = VerifyAndReport(ctx, kChannelCh2, "CH2  ");
  return Finished(ctx, first == OperationResult::Ok ? second : first);
}

OperationResult RunBlankCheck(AppContext& ctx) {
  if (RefusedWhileBusy(ctx)) return OperationResult::Failed;
  OperationScope running(ctx);
  if (OfflineReported(ctx)) return OperationResult::Failed;
  if (!ctx.CurrentPrj.ChipSelected()) return OperationResult::Failed;
  if (!CheckSockets(ctx)) return OperationResult::Failed;
  const std::uint8_t selector = ctx.CurrentPrj.ChannelSelector;
  Indicate(ctx, kStatusStart);
  // The range examined: the whole chip.
  const std::string range =
      " 0x" + Hex8(0) + "-0x" + Hex8(ctx.CurrentPrj.ChipSize == 0 ? 0 : ctx.CurrentPrj.ChipSize - 1);
  ctx.log.LogStamped(ChannelNumber(selector) + ctx.Texts.LogChipBankCheck + range,
                     LogColour::Highlight);
  const std::uint32_t started = ctx.clock.TickCountMs();
  ChannelProgress bars(ctx.panel, kChannelBoth, ctx.CurrentPrj.ChipSize);
  bars.SetColour(LogColour::Success);
  BlankCheckOutcome outcome{OperationResult::Failed, std::nullopt};
  if (PrepareBadBlocks(ctx, selector, false)) {
    for (const std::uint8_t channel : BodyRuns(ctx, selector)) {
      outcome = BlankCheckChannel(ctx.Job(channel), channel);
      if (outcome.result != OperationResult::Ok) break;
    }
  }
  const bool ok = outcome.result == OperationResult::Ok;
  std::string text;
  switch (outcome.result) {
    case OperationResult::Ok:
      text = ctx.Texts.LogChipBankTrue;
      break;
    case OperationResult::Stopped:
      text = ctx.Texts.LogOperationStopped;
      break;
    case OperationResult::Failed:
      // Data found, or the chip could not be read whole.
      text = outcome.first_not_blank
                 ? ctx.Texts.LogChipBankFalse + " 0x" + Hex8(*outcome.first_not_blank)
                 : ctx.Texts.LogChipReadError;
      break;
  }
  ctx.log.LogStamped(ChannelNumber(selector) + text + Seconds(ctx, started),
                     ok ? LogColour::Success : LogColour::Error);
  Indicate(ctx, ok ? kStatusSuccess : kStatusFailure);
  return Finished(ctx, outcome.result);
}

void RequestStop(AppContext& ctx) { ctx.CurrentPrj.StopRequest = 1; }

void ShowRunCounters(AppContext& ctx) {
  ctx.Window.ResultText = RunCounterText(ctx.DeviceInfo.SucCount, ctx.DeviceInfo.FalCount);
  // The serial number the next good chip gets, while serial numbers are on.
  const Prj_Info_Struct& chip = ctx.CurrentPrj;
  if (chip.SnEn == 1) ctx.Window.ResultText += "  SN:" + SerialText(chip.SnValue, chip.SnLen);
  ctx.panel.MainWindowStateChanged();
}

void ClearRunCounters(AppContext& ctx) {
  ctx.DeviceInfo.SucCount = 0;
  ctx.DeviceInfo.FalCount = 0;
  ShowRunCounters(ctx);
}

namespace {

struct AutoRun {
  AppContext& ctx;
  std::uint32_t started;
  std::uint8_t selector;
  std::string steps;
  std::string result;  // per socket in dual mode ("good/bad"); empty: from the counts

  std::string Since() const {
    return ctx.Texts.LogOperatTimeTitle +
           FormatDurationSeconds(ctx.clock.TickCountMs() - started) + ctx.Texts.LogOperatTime;
  }
  int Chips() const { return selector == kChannelBoth ? 2 : 1; }

  // A failed ID check, scan, erase or write ends the run: every chip in it
  // counts as bad.
  AutoOutcome Failed() {
    ctx.log.LogStamped(ctx.Texts.LogStaError + Since(), LogColour::Error);
    ctx.DeviceInfo.FalCount += Chips();
    return {true, 0, Chips()};
  }
};

// The bench column: the name set in the settings, else the host name.
std::string BenchName(const AppContext& ctx) {
  if (!ctx.Bench.empty()) return ctx.Bench;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

// A connection URI as the log shows it: without the password.
std::string WithoutPassword(const std::string& url) {
  const std::size_t from = url.find("://");
  if (from == std::string::npos) return url;
  const std::size_t at = url.find('@', from + 3);
  const std::size_t slash = url.find('/', from + 3);
  if (at == std::string::npos || (slash != std::string::npos && slash < at)) return url;
  const std::size_t colon = url.find(':', from + 3);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

// The row goes to the record server, or waits in the spool file until one
// gets through. One line when the server is first missed, one when the
// rows that waited have gone. False only when the row is neither on the
// server nor in the spool.
bool RecordRunInDatabase(AppContext& ctx, const ProductionRow& row) {
  const std::string url = ctx.RecordFile.string();
  const std::filesystem::path spool = ctx.Paths.RecordsFolder() / kRecordSpoolName;
  const DatabaseRowOutcome outcome = RecordRowInDatabase(url, spool, NewRowId(), row);
  if (!outcome.kept) {
    ctx.RecordError = WithoutPassword(url) + ": " + outcome.error;
    ctx.log.LogStamped(ctx.Texts.LogRecordNotWritten + spool.string() + " (" + outcome.error + ")",
                       LogColour::Error);
    return false;
  }
  ctx.RecordError.clear();
  if (!outcome.sent && outcome.spooled_before == 0) {
    ctx.log.LogStamped(ctx.Texts.LogRecordServerUnreachable + spool.string() + " (" +
                           WithoutPassword(url) + ": " + outcome.error + ")",
                       LogColour::Error);
  } else if (outcome.sent && outcome.spooled_before > 0) {
    ctx.log.LogStamped(ctx.Texts.LogRecordSpoolSent + std::to_string(outcome.spooled_before + 1),
                       LogColour::Success);
  }
  return true;
}

// The row names the data the run sent: the file while the buffer still
// holds it as loaded, else "buffer", followed by "@0x" and the chip address
// it went to when that is not 0; the byte sum is always taken over what was
// sent. False when the row could not be written (ctx.RecordError says why).
bool RecordRun(AppContext& ctx, const AutoRun& run, const AutoOutcome& outcome) {
  ProductionRow row;
  row.when = ctx.clock.LocalTime();
  std::string socket(ChannelName(run.selector));
  socket.pop_back();
  row.socket = socket;
  row.chip_name = ctx.CurrentPrj.ChipName;
  row.chip_id = ctx.CurrentPrj.ChipID;
  row.data_file = ctx.RamFile.HoldsFile ? ctx.RamFile.FileName : std::string(kBufferDataName);
  if (ctx.CurrentPrj.RamStartAddr != 0) row.data_file += "@0x" + Hex8(ctx.CurrentPrj.RamStartAddr);
  row.byte_sum = WrittenByteSum(ctx.RunData != nullptr ? *ctx.RunData : ctx.RamFile);
  row.steps = run.steps;
  row.result = run.result.empty() ? (outcome.bad == 0 ? "good" : "bad") : run.result;
  row.seconds = (ctx.clock.TickCountMs() - run.started) / 1000.0;
  row.programmer = ctx.DeviceInfo.DevSN;
  if (ctx.RunData != nullptr) {
    row.serial = SerialText(ctx.CurrentPrj.SnValue, ctx.CurrentPrj.SnLen);
  }
  row.bench = BenchName(ctx);
  if (IsDatabaseRecord(ctx.RecordFile.string())) return RecordRunInDatabase(ctx, row);
  const std::filesystem::path file = ctx.RecordFile.empty()
                                         ? DailyRecordFile(ctx.Paths.RecordsFolder(), row.when)
                                         : ctx.RecordFile;
  std::string reason;
  if (AppendProductionRow(file, row, reason)) {
    ctx.RecordError.clear();
    return true;
  }
  ctx.RecordError = file.string() + ": " + reason;
  ctx.log.LogStamped(ctx.Texts.LogRecordNotWritten + file.string() + " (" + reason + ")",
                     LogColour::Error);
  return false;
}

// The ID check step: the chip in the socket must carry the chosen chip's
// ID. A 24-series EEPROM has none; the programmer's 24-series code stands
// for it.
bool ChipIdMatches(AppContext& ctx) {
  ChipIdReply reply;
  if (ReadChipId(ctx.link, reply) != CommandStatus::Ok) {
    ctx.log.LogStamped(ctx.Texts.LogChipIdUnread, LogColour::Error);
    return false;
  }
  const Prj_Info_Struct& chip = ctx.CurrentPrj;
  const bool matches = chip.ChipType == ChipTypeId::Eeprom24
                           ? Is24SeriesCode(reply.id)
                           : ChipIdDigits(reply.id) == ChipIdDigits(chip.ChipID);
  if (matches) return true;
  ctx.log.LogStamped(ctx.Texts.LogChipIdMismatch + ChipIdDigits(reply.id) +
                         ctx.Texts.LogChipIdExpected + ChipIdDigits(chip.ChipID),
                     LogColour::Error);
  return false;
}

// Gives the run's chip a copy of the data with the next serial number in
// it, when serial numbers are on. False, with a red line and nothing sent
// to the chip, when the rule cannot be carried out: a serial number
// outside the data or the chip, a bad width or a value too wide for it, or
// two sockets at once (one data stream cannot carry two numbers).
bool NumberedData(AppContext& ctx, std::optional<Ram_File_Info_Struct>& numbered) {
  const Prj_Info_Struct& chip = ctx.CurrentPrj;
  const std::string where = "0x" + Hex8(chip.SnAddr) + " + " + std::to_string(chip.SnLen);
  switch (PlaceSerial(chip, ctx.RamFile.DataLen)) {
    case SerialPlacement::Off:
      return true;
    case SerialPlacement::Fits:
      break;
    case SerialPlacement::BadWidth:
      ctx.log.LogStamped(ctx.Texts.LogSerialBadWidth + std::to_string(chip.SnLen),
                         LogColour::Error);
      return false;
    case SerialPlacement::TooWide:
      ctx.log.LogStamped(ctx.Texts.LogSerialTooWide + "0x" + Hex8(chip.SnValue) + " / " +
                             std::to_string(chip.SnLen),
                         LogColour::Error);
      return false;
    case SerialPlacement::OutsideData:
      ctx.log.LogStamped(ctx.Texts.LogSerialOutsideData + where, LogColour::Error);
      return false;
    case SerialPlacement::OutsideChip:
      ctx.log.LogStamped(ctx.Texts.LogSerialOutsideChip + where, LogColour::Error);
      return false;
  }
  if (chip.ChannelSelector == kChannelBoth) {
    ctx.log.LogStamped(ctx.Texts.LogSerialOneSocket, LogColour::Error);
    return false;
  }
  numbered = ctx.RamFile;
  PutSerial(chip, chip.SnValue, numbered->Data);
  ctx.log.LogStamped(std::string(ChannelName(chip.ChannelSelector)) + ctx.Texts.LogSerialWritten +
                         SerialText(chip.SnValue, chip.SnLen),
                     LogColour::Highlight);
  return true;
}

// A serial number is used up only by a good chip; the next value goes to
// the settings at once, so no later run gives it out again.
void AdvanceSerial(AppContext& ctx, const AutoOutcome& outcome) {
  if (outcome.good == 0 || outcome.bad != 0) return;
  ++ctx.CurrentPrj.SnValue;
  if (!SaveSerialSettings(ctx)) {
    ctx.log.LogStamped(ctx.Texts.LogSerialNotKept + ctx.Paths.SettingsFile().string(),
                       LogColour::Error);
  }
}

AutoOutcome AutoSteps(AppContext& ctx, AutoRun& run) {
  Prj_Info_Struct& chip = ctx.CurrentPrj;
  const std::string channel(ChannelName(run.selector));
  // The ID check comes before anything is changed on the chip.
  if (chip.OprIdCheck == 1 && !ChipIdMatches(ctx)) return run.Failed();
  if (!PrepareBadBlocks(ctx, run.selector, true)) return run.Failed();
  const std::vector<std::uint8_t> runs = BodyRuns(ctx, run.selector);
  if (chip.OprWrite == 1) {
    for (const std::uint8_t socket : runs) {
      if (!DataPlaced(ctx, socket, true)) return run.Failed();
    }
  }
  OperationResult last = OperationResult::Ok;
  if (chip.OprErase == 1) {
    Indicate(ctx, kStatusStart);
    const std::uint32_t step = ctx.clock.TickCountMs();
    last = RunOnChannels(runs, [&ctx](std::uint8_t socket) {
      return EraseChip(ctx.Job(socket), socket);
    });
    const bool ok = last == OperationResult::Ok;
    Indicate(ctx, ok ? kStatusSuccess : kStatusFailure);
    const std::string& text = ok ? ctx.Texts.LogChipEraseSuccess
                                 : (last == OperationResult::Stopped ? ctx.Texts.LogOperationStopped
                                                                     : ctx.Texts.LogChipEraseChipErr);
    ctx.log.LogStamped(channel + text + Seconds(ctx, step),
                       ok ? LogColour::Success : LogColour::Error);
    if (!ok) return run.Failed();
  }
  if (chip.OprWrite == 1) {
    ctx.log.LogStamped(channel + ctx.Texts.LogChipWrite, LogColour::Highlight);
    last = RunOnChannels(runs, [&ctx](std::uint8_t socket) {
      return WriteChip(ctx.Job(socket), socket);
    });
    if (last == OperationResult::Stopped) {
      ctx.log.LogStamped(channel + ctx.Texts.LogOperationStopped, LogColour::Error);
    }
    if (last != OperationResult::Ok) return run.Failed();
  }
  if (chip.OprVerify == 1) {
    ctx.log.LogStamped(ctx.Texts.LogChipVerifyChip, LogColour::Highlight);
    Indicate(ctx, kStatusStart);
    if (run.selector == kChannelBoth) {
      const bool ok1 = VerifyAndReport(ctx, kChannelCh1, "CH1  ") == OperationResult::Ok;
      const bool ok2 = VerifyAndReport(ctx, kChannelCh2, "CH2  ") == OperationResult::Ok;
      const AutoOutcome outcome{true, ok1 + ok2, !ok1 + !ok2};
      ctx.DeviceInfo.SucCount += outcome.good;
      ctx.DeviceInfo.FalCount += outcome.bad;
      const auto verdict = [&](bool ok) { return ok ? ctx.Texts.LogStaSuccess : ctx.Texts.LogStaError; };
      const bool both = ok1 && ok2;
      ctx.log.LogStamped("CH1 " + verdict(ok1) + "CH2 " + verdict(ok2) + run.Since(),
                         both ? LogColour::Success : LogColour::Error);
      if (both) {
        Indicate(ctx, kStatusSuccess);
        Indicate(ctx, kStatusDone);
      } else {
        Indicate(ctx, kStatusVerifyFailed);
        Indicate(ctx, kStatusFailure);
      }
      run.result = std::string(ok1 ? "good" : "bad") + "/" + (ok2 ? "good" : "bad");
      return outcome;
    }
    last = VerifyAndReport(ctx, run.selector, ChannelNumber(run.selector));
  }
  const bool ok = last == OperationResult::Ok;
  ctx.log.LogStamped(ChannelNumber(run.selector) +
                         (ok ? ctx.Texts.LogStaSuccess : ctx.Texts.LogStaError) + run.Since(),
                     ok ? LogColour::Success : LogColour::Error);
  Indicate(ctx, ok ? kStatusDone : kStatusVerifyFailed);
  // Every chip of the run counts: two for a dual-socket run.
  if (ok) {
    ctx.DeviceInfo.SucCount += run.Chips();
    return {true, run.Chips(), 0};
  }
  ctx.DeviceInfo.FalCount += run.Chips();
  return {true, 0, run.Chips()};
}

}  // namespace

AutoOutcome RunAutoSequence(AppContext& ctx) {
  if (RefusedWhileBusy(ctx)) return {};
  ctx.Window.AutoButtonEnabled = false;
  ctx.panel.MainWindowStateChanged();
  struct Reenable {
    AppContext& ctx;
    ~Reenable() {
      ctx.Window.AutoButtonEnabled = true;
      ctx.panel.MainWindowStateChanged();
    }
  } reenable{ctx};
  OperationScope running(ctx);

  if (OfflineReported(ctx)) return {};
  if (!ctx.CurrentPrj.ChipSelected()) {
    ctx.log.LogStamped(ctx.Texts.LogChipEraseChipErr, LogColour::Error);
    return {};
  }
  const Prj_Info_Struct& chip = ctx.CurrentPrj;
  // Writing or comparing nothing, or data the chip cannot hold, is refused
  // before anything is sent.
  if ((chip.OprWrite == 1 || chip.OprVerify == 1) && !DataPlaced(ctx, kChannelCh1, false)) {
    return {};
  }
  Indicate(ctx, kStatusAutoStart);
  // In mass production the step has chosen the socket already.
  if (!ctx.Window.MassRunning && !CheckSockets(ctx)) return {};
  // The chip's own copy of the data, with its serial number.
  std::optional<Ram_File_Info_Struct> numbered;
  if (!NumberedData(ctx, numbered)) return {};
  struct RunDataScope {
    AppContext& ctx;
    ~RunDataScope() { ctx.RunData = nullptr; }
  } run_data{ctx};
  if (numbered) ctx.RunData = &*numbered;
  AutoRun run{ctx, ctx.clock.TickCountMs(), chip.ChannelSelector, {}, {}};
  for (const auto& [on, name] :
       {std::pair{chip.OprIdCheck, "id"}, std::pair{chip.OprErase, "erase"},
        std::pair{chip.OprWrite, "write"}, std::pair{chip.OprVerify, "verify"}}) {
    if (on != 1) continue;
    run.steps += (run.steps.empty() ? "" : "+") + std::string(name);
  }
  AutoOutcome outcome = AutoSteps(ctx, run);
  // A step can fail on a chip taken out before its next poll came (a block
  // refused, an empty socket read back): the operator is told that reason.
  // A chip seen gone during the steps was told already.
  if (outcome.bad > 0 && ctx.CurrentPrj.SocketWatchMs > 0 &&
      !ChipTakenOut(ctx.CurrentPrj, run.selector) && ctx.link.LinkOpen()) {
    PollSockets(ctx.link, ctx.CurrentPrj);
    if (ChipTakenOut(ctx.CurrentPrj, run.selector)) {
      ctx.log.LogStamped(std::string(ChannelName(run.selector)) + ctx.Texts.LogChipTakenOut,
                         LogColour::Error);
    }
  }
  if (!ctx.link.LinkOpen()) {
    // A run the programmer left half-way is never a good chip.
    ctx.DeviceInfo.SucCount -= outcome.good;
    ctx.DeviceInfo.FalCount += outcome.good;
    outcome.bad += outcome.good;
    outcome.good = 0;
    if (!run.result.empty()) run.result = "bad/bad";
    ctx.log.ReportDeviceOffline(ctx.Texts.DevConStaOffline);
  }
  outcome.recorded = RecordRun(ctx, run, outcome);
  if (numbered) AdvanceSerial(ctx, outcome);
  ShowRunCounters(ctx);
  return outcome;
}

// --- mass production ---------------------------------------------------------

namespace {

void SetMassTimers(AppContext& ctx, bool enabled) {
  ctx.Window.TimMassEnabled = enabled;
  ctx.Window.TimMassChipCheckEnabled = enabled;
}

void StartMassProduction(AppContext& ctx) {
  Prj_Info_Struct& chip = ctx.CurrentPrj;
  ctx.Window.MassRunning = true;
  chip.StopRequest = 0;
  chip.SocketPollDue = 1;
  chip.SocketState1 = kSocketEmpty;
  chip.SocketState2 = kSocketEmpty;
  ctx.Window.ProgramControlsLocked = true;
  ctx.log.LogStamped(ctx.Texts.LogChipMassStart, LogColour::Highlight);
  ctx.Window.MassIdleTicks = 0;
  SetMassTimers(ctx, true);
  ctx.panel.MainWindowStateChanged();
}

// Programs the chip just put into `socket` (0 CH1, 1 CH2).
void ServeSocket(AppContext& ctx, int socket) {
  Prj_Info_Struct& chip = ctx.CurrentPrj;
  ctx.Window.SocketTypeIndex = kSocketModeSingle;
  chip.ChannelSelector = socket == 0 ? kChannelCh1 : kChannelCh2;
  ctx.Window.Pinout = socket == 0 ? SocketPinout::Standard : SocketPinout::Pinout10;
  ctx.panel.SetProgressVisible(ProgressBar::Chip1, socket == 0);
  ctx.panel.SetProgressVisible(ProgressBar::Chip2, socket == 1);
  ctx.panel.MainWindowStateChanged();
  // This chip is being served; a chip put in after it is noted anew by the
  // polls during its run (after one taken out) and served next.
  (socket == 0 ? chip.ChipInserted1 : chip.ChipInserted2) = 0;
  ctx.waiter.WaitTicks(100000);  // the chip settles in its socket
  if (!ctx.Window.MassRunning || !ctx.link.LinkOpen()) return;
  // The loops poll the sockets themselves while the chip is programmed,
  // the first time at once.
  chip.SocketWatchMs = kMassSocketPollMs;
  chip.SocketWatchLastUs = 0;
  // Counted and logged by the sequence. A chip the record cannot name is
  // not traceable: the line stops rather than program more of them.
  const AutoOutcome outcome = RunAutoSequence(ctx);
  chip.SocketWatchMs = 0;
  if (outcome.ran && !outcome.recorded && ctx.Window.MassRunning) StopMassProduction(ctx, false);
  ctx.Window.MassIdleTicks = 0;
}

}  // namespace

void StopMassProduction(AppContext& ctx, bool idle_timeout) {
  ctx.Window.MassRunning = false;
  if (!idle_timeout) ctx.CurrentPrj.StopRequest = 1;
  ctx.Window.MassIdleTicks = 0;
  SetMassTimers(ctx, false);
  ctx.CurrentPrj.SocketPollDue = 0;
  ctx.Window.ProgramControlsLocked = false;
  ctx.log.LogStamped(idle_timeout ? ctx.Texts.LogChipMassAutoStop : ctx.Texts.LogChipMassStop,
                     LogColour::Highlight);
  ctx.panel.MainWindowStateChanged();
}

void ToggleMassProduction(AppContext& ctx) {
  if (ctx.Window.MassRunning) {
    StopMassProduction(ctx, false);
  } else if (ctx.link.LinkOpen()) {
    StartMassProduction(ctx);
  } else {
    ctx.log.ReportDeviceOffline(ctx.Texts.DevConStaOffline);
  }
}

void MassProductionStep(AppContext& ctx) {
  ctx.Window.TimMassEnabled = false;
  ctx.Window.TimerScanEnabled = false;
  ctx.panel.MainWindowStateChanged();
  if (!ctx.link.LinkOpen()) {
    // Halted: the offline line was logged on removal; the controls stay
    // locked until the operator presses the mass button.
    return;
  }
  Prj_Info_Struct& chip = ctx.CurrentPrj;
  PollSocketsIfDue(ctx.link, chip);
  if (chip.ChipInserted1 != 0) ServeSocket(ctx, 0);
  if (ctx.Window.MassRunning && chip.ChipInserted2 != 0) ServeSocket(ctx, 1);
  ++ctx.Window.MassIdleTicks;
  if (ctx.Window.MassIdleTicks <= kMassIdleTicksLimit) {
    if (ctx.Window.MassRunning) {
      ctx.Window.TimMassEnabled = true;
    } else {
      ctx.Window.TimMassChipCheckEnabled = false;
    }
    ctx.Window.TimerScanEnabled = true;
    ctx.panel.MainWindowStateChanged();
    return;
  }
  StopMassProduction(ctx, true);
}

void MarkSocketPollDue(AppContext& ctx) { ctx.CurrentPrj.SocketPollDue = 1; }

// Each Run… function reports its outcome in the log; the window needs no more.
void sbEraseClick(AppContext& ctx) { static_cast<void>(RunErase(ctx)); }
void sbWriteClick(AppContext& ctx) { static_cast<void>(RunWrite(ctx)); }
void sbReadClick(AppContext& ctx) { static_cast<void>(RunRead(ctx)); }
void sbVerifyClick(AppContext& ctx) { static_cast<void>(RunVerify(ctx)); }
void sbBlankCheckClick(AppContext& ctx) { static_cast<void>(RunBlankCheck(ctx)); }
void sbStopClick(AppContext& ctx) { RequestStop(ctx); }
void sbAutoClick(AppContext& ctx) { static_cast<void>(RunAutoSequence(ctx)); }
void sbMessClick(AppContext& ctx) { ToggleMassProduction(ctx); }
void timMassTimer(AppContext& ctx) { MassProductionStep(ctx); }
void timMassChipCheckTimer(AppContext& ctx) { MarkSocketPollDue(ctx); }
void btnClearDownTimesClick(AppContext& ctx) { ClearRunCounters(ctx); }

}  // namespace tessary
