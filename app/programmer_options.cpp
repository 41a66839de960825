// Socket mode, SPI clock, SPI DMA and NAND options.
#include "app/programmer_options.h"

#include <string>

#include "operations/chip_commands.h"

namespace tessary {
namespace {

constexpr std::string_view kTextNandScanStart = "Nand Flash 坏块信息初始化...";
constexpr std::string_view kTextNandBlockCount = " Nand Flash的总Block数为 ";
constexpr std::string_view kTextNandGoodCount = " 其中，可以正常使用的Block数为 ";

constexpr std::string_view kTextDmaStart = "Start the SPI hardware acceleration";
constexpr std::string_view kTextDmaStop = "Stop the SPI hardware acceleration";

// Sets both bars on every call, so a bar left visible by the previous mode is hidden again.
void ShowBars(AppContext& ctx, bool chip1, bool chip2) {
  ctx.panel.SetProgressVisible(ProgressBar::Chip1, chip1);
  ctx.panel.SetProgressVisible(ProgressBar::Chip2, chip2);
}

}  // namespace

// Sends 1 or 0 to the programmer. Success needs an Ok status and a reply whose non-zero state
// matches the request, so enabling with a reply of 0 counts as an error. The log line is written
// either way. The menu tick changes only on success, so it keeps showing the last state the
// programmer confirmed.
bool SwitchSpiDma(AppContext& ctx, bool enable) {
  std::uint8_t reply = 0;
  const CommandStatus status = SetSpiDma(ctx.link, enable ? 1 : 0, reply);
  const bool confirmed = status == CommandStatus::Ok && (reply != 0) == enable;
  const std::string_view text = enable ? kTextDmaStart : kTextDmaStop;
  ctx.log.LogStamped(std::string(text) + (confirmed ? "." : ": ERROR!"), LogColour::Highlight);
  if (confirmed) {
    ctx.Window.SpiDmaEnableTicked = enable;
    ctx.panel.MainWindowStateChanged();
  }
  return confirmed;
}

CommandStatus EvaluateSocketMode(AppContext& ctx) {
  Prj_Info_Struct& chip = ctx.CurrentPrj;
  SocketReply sockets;
  // An unanswered poll leaves both sockets empty; CheckSockets says why.
  const CommandStatus status = QuerySocketStatus(ctx.link, chip.ChipType, sockets);
  chip.SocketState1 = sockets.ch1;
  chip.SocketState2 = sockets.ch2;

  // A socket seen empty may get another chip: its bad blocks are unknown.
  if (chip.SocketState1 != kSocketChipPresent) ctx.BadBlocks[0].Forget();
  if (chip.SocketState2 != kSocketChipPresent) ctx.BadBlocks[1].Forget();

  MainWindowState& window = ctx.Window;
  // Dual mode takes both sockets whatever the poll found. CheckSockets refuses later when one of
  // them is empty.
  if (window.SocketTypeIndex == kSocketModeDual) {
    ShowBars(ctx, true, true);
    chip.ChannelSelector = kChannelBoth;
    window.Pinout = SocketPinout::Pinout20;
  } else if (chip.SocketState1 != kSocketChipPresent && chip.SocketState2 == kSocketChipPresent) {
    ShowBars(ctx, false, true);
    chip.ChannelSelector = kChannelCh2;
    window.Pinout = SocketPinout::Pinout10;
  } else {
    // A chip in CH1, or no chip anywhere: the callers decide what that means.
    ShowBars(ctx, true, false);
    chip.ChannelSelector = kChannelCh1;
    window.Pinout = SocketPinout::Standard;
  }
  // Called once, after the selector, the bars and the pinout are all set.
  ctx.panel.MainWindowStateChanged();
  return status;
}

// The status is dropped: a click only refreshes the bars and the picture, and writes no log line.
void rgbSocketTypeClick(AppContext& ctx) { static_cast<void>(EvaluateSocketMode(ctx)); }

bool CheckSockets(AppContext& ctx) {
  switch (EvaluateSocketMode(ctx)) {
    case CommandStatus::Ok:
      break;
    case CommandStatus::LinkClosed:
      ctx.log.ReportDeviceOffline(ctx.Texts.DevConStaOffline);
      return false;
    case CommandStatus::NoReply:
    case CommandStatus::BadLength:
    case CommandStatus::Busy:
      // Not knowing the sockets is not the same as empty sockets.
      if (!ctx.link.LinkOpen()) {
        ctx.log.ReportDeviceOffline(ctx.Texts.DevConStaOffline);
      } else {
        ctx.log.LogStamped(ctx.Texts.LogSocketQueryFailed, LogColour::Error);
      }
      return false;
  }
  const Prj_Info_Struct& chip = ctx.CurrentPrj;
  const bool ch1 = chip.SocketState1 == kSocketChipPresent;
  const bool ch2 = chip.SocketState2 == kSocketChipPresent;
  // Reached only after an Ok poll, so an empty socket here really is empty and not unknown.
  if (!ch1 && !ch2) {
    ctx.log.LogStamped(ctx.Texts.LogNoChipInserted, LogColour::Error);
    return false;
  }
  // Happens only in dual mode, because EvaluateSocketMode sets kChannelBoth nowhere else.
  if (chip.ChannelSelector == kChannelBoth && !(ch1 && ch2)) {
    ctx.log.LogStamped(ctx.Texts.LogOneSocketOnly, LogColour::Error);
    return false;
  }
  return true;
}

// Searches by code, not by position. It scans the five items in turn and returns a copy of the
// match.
std::optional<SpiClockItem> SpiClockItemOf(std::uint8_t code) {
  for (const SpiClockItem& item : kSpiClockItems) {
    if (item.code == code) return item;
  }
  return std::nullopt;
}

bool ChangeSpiClock(AppContext& ctx, std::uint8_t code) {
  const std::optional<SpiClockItem> item = SpiClockItemOf(code);
  // The code is checked before anything is sent, so an unknown code never reaches the programmer
  // and leaves no log line.
  if (!item) return false;
  std::uint8_t reply = 0;
  // Success rests on the status alone; unlike SwitchSpiDma, the reply is not compared with the
  // code.
  const bool ok = SetSpiClock(ctx.link, code, reply) == CommandStatus::Ok;
  ctx.log.LogStamped(
      "Change SPI Speed to " + std::string(item->caption) + (ok ? ": Success." : ": ERROR!"),
      LogColour::Highlight);
  if (ok) {
    ctx.Window.SpiClockTicked = code;
    ctx.panel.MainWindowStateChanged();
  }
  return ok;
}

// These codes are the ones in kSpiClockItems, in the same order.
bool N18MHz1Click(AppContext& ctx) { return ChangeSpiClock(ctx, 1); }
bool N9MHz1Click(AppContext& ctx) { return ChangeSpiClock(ctx, 2); }
bool N45MHz1Click(AppContext& ctx) { return ChangeSpiClock(ctx, 3); }
bool N225MHzClick(AppContext& ctx) { return ChangeSpiClock(ctx, 4); }
bool N1125MHz1Click(AppContext& ctx) { return ChangeSpiClock(ctx, 5); }

void ReadSpiClockSetting(AppContext& ctx) {
  // The tick holds 0 while the query runs.
  ctx.Window.SpiClockTicked = 0;
  std::uint8_t reply = 0;
  // Sends kSpiClockQuery through SetSpiClock; the reply carries the current code. For example, a
  // reply of 7 is not among the items, so code 2 is ticked.
  const bool answered = SetSpiClock(ctx.link, kSpiClockQuery, reply) == CommandStatus::Ok;
  ctx.Window.SpiClockTicked =
      answered && SpiClockItemOf(reply).has_value() ? reply : kDefaultSpiClockCode;
  ctx.panel.MainWindowStateChanged();
}

void mnProgChangeSPISpeedClick(AppContext& ctx) { ReadSpiClockSetting(ctx); }

bool mnDMAEnableClick(AppContext& ctx) { return SwitchSpiDma(ctx, true); }
bool mnDMADisableClick(AppContext& ctx) { return SwitchSpiDma(ctx, false); }

// The checks run in this order: offline, not NAND (which also hides the NAND menu), sockets, chip
// chosen. CheckSockets re-runs EvaluateSocketMode, which sets the ChannelSelector the loop reads.
BlockInitOutcome ScanBadBlocks(AppContext& ctx) {
  if (!ctx.link.LinkOpen()) {
    ctx.log.ReportDeviceOffline(ctx.Texts.DevConStaOffline);
    return BlockInitOutcome::Offline;
  }
  const Prj_Info_Struct& chip = ctx.CurrentPrj;
  if (chip.ChipType != ChipTypeId::NandFlash) {
    ctx.Window.NandOptionMenuVisible = false;
    ctx.panel.MainWindowStateChanged();
    return BlockInitOutcome::NotNand;
  }
  if (!CheckSockets(ctx)) return BlockInitOutcome::SocketsNotReady;
  if (!chip.ChipSelected()) return BlockInitOutcome::NoChipSelected;

  bool all_scanned = true;
  for (const std::uint8_t channel : SocketsOfSelector(chip.ChannelSelector)) {
    // The scan call stands left of &&, so every socket is scanned even after an earlier one
    // failed.
    all_scanned = ScanSocketBadBlocks(ctx, channel) && all_scanned;
  }
  return all_scanned ? BlockInitOutcome::Scanned : BlockInitOutcome::ScanFailed;
}

bool ScanSocketBadBlocks(AppContext& ctx, std::uint8_t channel) {
  const std::string socket(ChannelName(channel));
  ctx.log.LogStamped(socket + ctx.Texts.LogNandScanStart, LogColour::Highlight);
  // CH2 uses table 1; every other channel value uses table 0.
  BadBlockTable& table = ctx.BadBlocks[channel == kChannelCh2 ? 1 : 0];
  if (ScanNandBadBlocks(ctx.link, channel, table) != CommandStatus::Ok) {
    // Forgetting the table means a failed scan never leaves an older table behind for this socket.
    table.Forget();
    ctx.log.LogStamped(socket + ctx.Texts.LogBadBlockScanFailed, LogColour::Error);
    return false;
  }
  // Records which chip the table belongs to.
  table.ScannedChip = ctx.CurrentPrj.ChipName;
  // The count text's leading blank would double the one after the socket.
  std::string_view block_count = ctx.Texts.LogNandBlockCount;
  if (!block_count.empty() && block_count.front() == ' ') block_count.remove_prefix(1);
  ctx.log.LogStamped(socket + std::string(block_count) + std::to_string(table.BlockCount) +
                         ctx.Texts.LogNandGoodCount + std::to_string(table.GoodCount),
                     LogColour::Highlight);
  return true;
}

// Any selector other than CH2 or both falls back to CH1.
std::vector<std::uint8_t> SocketsOfSelector(std::uint8_t selector) {
  switch (selector) {
    case kChannelCh2:
      return {kChannelCh2};
    case kChannelBoth:
      return {kChannelCh1, kChannelCh2};
    default:
      return {kChannelCh1};
  }
}

BlockInitOutcome mmBlockInitClick(AppContext& ctx) { return ScanBadBlocks(ctx); }

void ToggleBadBlockSkipping(AppContext& ctx) {
  // Only the window state flips; nothing is sent to the programmer.
  ctx.Window.IgnoreInvalidBlocks = !ctx.Window.IgnoreInvalidBlocks;
  ctx.panel.MainWindowStateChanged();
}

void mmIgnoreInvalidBlocksClick(AppContext& ctx) { ToggleBadBlockSkipping(ctx); }

}  // namespace tessary
