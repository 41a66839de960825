// Entry points of the selection frame, the detection and the chip search.
#include "app/chip_handlers.h"

#include "app/buffer_handlers.h"
#include "app/operation_handlers.h"

#include "catalogue/chip_parameters.h"
#include "catalogue/chip_search.h"
#include "operations/chip_commands.h"
#include "app/programmer_options.h"

namespace tessary {
namespace {

// EEPROM types without an identification code that must be set up again
// in full (the chip-name handler) when the programmer does not answer.
bool ReappliedAfterSilence(ChipTypeId type) {
  return type == ChipTypeId::Eeprom95 || type == ChipTypeId::Eeprom93 ||
         type == ChipTypeId::Eeprom25;
}

// The name box back on `name`: the pick that led here had already moved it.
void ShowChipName(ComboBoxState& names, const std::string& name) {
  for (std::size_t i = 0; i < names.items.size(); ++i) {
    if (names.items[i] == name) {
      names.Select(static_cast<int>(i));
      return;
    }
  }
  names.index = -1;
  names.text = name;
}

void RunChipNameQuietly(AppContext& ctx) {
  ctx.ChipFrame.ChipNameTag = 2;
  cmbDownChipNameChange(ctx);
}

}  // namespace

ChipFrameParts ChipFramePartsOf(AppContext& ctx) {
  return {ctx.Database, ctx.ChipFrame, ctx.CurrentPrj, ctx.log, ctx.Texts, ctx.panel};
}

void cmbChipTypeChange(AppContext& ctx) {
  const ChipFrameParts parts = ChipFramePartsOf(ctx);
  ChooseChipType(parts);
  // A 93 EEPROM, and any chip on a one-socket Skar, is programmed alone.
  const bool one_socket = ctx.link.LinkOpen() && HasOneSocket(ctx.DeviceInfo);
  if (ctx.ChipFrame.cmbChipType.text == kType93Eeprom || one_socket) {
    ctx.Window.SocketTypeIndex = 0;
    ctx.Window.SocketTypeEnabled = false;
  } else {
    ctx.Window.SocketTypeEnabled = true;
  }
  ctx.panel.MainWindowStateChanged();
  cmbDownChipManufChange(ctx);
}

void cmbDownChipManufChange(AppContext& ctx) {
  const ChipFrameParts parts = ChipFramePartsOf(ctx);
  ChooseManufacturer(parts);
  ctx.panel.MainWindowStateChanged();
  cmbDownChipNameChange(ctx);
}

void cmbDownChipNameChange(AppContext& ctx) {
  const Prj_Info_Struct chip_before = ctx.CurrentPrj;
  const ChipFrameState frame_before = ctx.ChipFrame;
  const ChipFrameParts parts = ChipFramePartsOf(ctx);
  const ChipNameOutcome outcome = ChooseChipName(parts);
  if (outcome == ChipNameOutcome::NotInCatalogue) {
    ctx.panel.MainWindowStateChanged();
    return;
  }
  ctx.Window.Pinout = SocketPinout::Standard;
  if (outcome == ChipNameOutcome::NewChip) {
    if (!BufferWorthKeeping(ctx.RamFile) || !ctx.ChipFrame.HostedInMainWindow) {
      ResetBufferForChip(ctx);
    } else if (!KeepBufferForChip(ctx)) {
      // The operator kept the data: the old chip stays, on the wire too.
      RestoreChipFields(ctx.CurrentPrj, chip_before);
      ctx.ChipFrame = frame_before;
      ctx.ChipFrame.ChipNameTag = 0;
      ShowChipName(ctx.ChipFrame.cmbDownChipName, chip_before.ChipName);
      ctx.log.LogStamped(ctx.Texts.LogChipKept + ctx.CurrentPrj.ChipName, LogColour::Note);
      ctx.panel.MainWindowStateChanged();
      return;
    }
  }
  ctx.panel.MainWindowStateChanged();
  // Without a programmer there is nothing to set up yet: detection sends the
  // parameters again once one is found.
  static_cast<void>(SendChipParameters(ctx.link, ctx.CurrentPrj));
}

bool BufferWorthKeeping(const Ram_File_Info_Struct& ram) {
  switch (ram.Source) {
    case BufferSource::File:
    case BufferSource::Chip:
      return true;
    case BufferSource::Blank:
      return ram.Modified;
  }
  return true;
}

bool KeepBufferForChip(AppContext& ctx) {
  Ram_File_Info_Struct& ram = ctx.RamFile;
  const std::uint32_t size = ctx.CurrentPrj.ChipSize;
  if (ContentEnd(ram) > size) {
    const std::string question = ctx.Texts.AskCutBuffer + "\n" + ctx.Texts.AskChip +
                                 ctx.CurrentPrj.ChipName + "\n" + BufferDescription(ctx);
    if (ctx.panel.ShowMessage(question, ctx.Texts.AskTitle, MessageKind::Question) !=
        MessageAnswer::Yes) {
      return false;
    }
  }
  const bool cut = ram.Data.size() > size;
  const BufferResetOutcome outcome = ResizeBufferAndView(ctx.Hex, size);
  if (outcome.status != BufferStatus::Ok) {
    ctx.log.LogStamped(std::string(DescribeBufferStatus(outcome.status)), LogColour::Error);
    return true;
  }
  if (cut) ctx.log.LogStamped(ctx.Texts.LogBufferCut + std::to_string(size), LogColour::Note);
  ctx.SetStatusPanel(3, ctx.Hex.CheckSumText());
  // The run counters count chips of one kind.
  ctx.DeviceInfo.SucCount = 0;
  ctx.DeviceInfo.FalCount = 0;
  ctx.Window.ResultText = RunCounterText(0, 0);
  ctx.panel.MainWindowStateChanged();
  return true;
}

std::string BufferDescription(const AppContext& ctx) {
  const Ram_File_Info_Struct& ram = ctx.RamFile;
  std::string text;
  switch (ram.Source) {
    case BufferSource::Blank:
      text = ctx.Texts.BufferBlank;
      break;
    case BufferSource::File:
      text = ram.SourceName;
      break;
    case BufferSource::Chip:
      text = ctx.Texts.BufferFromChip + ram.SourceName;
      break;
  }
  if (ram.Modified) text += ctx.Texts.BufferModified;
  return text;
}

void RestoreChipFields(Prj_Info_Struct& chip, const Prj_Info_Struct& from) {
  chip.ChipName = from.ChipName;
  chip.ChipType = from.ChipType;
  chip.ChipSize = from.ChipSize;
  chip.EraseTime = from.EraseTime;
  chip.BlockSize = from.BlockSize;
  chip.PageSize = from.PageSize;
  chip.OTPSize = from.OTPSize;
  chip.ChipVolt = from.ChipVolt;
  chip.ChipPara = from.ChipPara;
  chip.ChipPara1 = from.ChipPara1;
}

void ResetBufferForChip(AppContext& ctx) {
  if (!ctx.ChipFrame.HostedInMainWindow) return;
  const BufferResetOutcome outcome = ResetBufferAndView(ctx.Hex, ctx.CurrentPrj.ChipSize);
  if (outcome.status != BufferStatus::Ok) {
    ctx.log.LogStamped(std::string(DescribeBufferStatus(outcome.status)), LogColour::Error);
    return;
  }
  ctx.SetStatusPanel(3, ctx.Hex.CheckSumText());
  // A fresh buffer starts at chip address 0; a start address kept from an
  // earlier import (or an earlier session) would shift the next write.
  ctx.CurrentPrj.RamStartAddr = 0;
  ShowStartAddress(ctx);
  // The counters start again; the next serial number, when on, stays shown.
  ClearRunCounters(ctx);
}

void LoadChipTypes(AppContext& ctx) {
  LoadChipTypes(ctx.Database, ctx.ChipFrame.cmbChipType, ctx.ChipTypeAvailability);
  ctx.panel.MainWindowStateChanged();
}

DetectionOutcome sbChipDetectClick(AppContext& ctx) {
  if (!ctx.link.LinkOpen()) {
    ctx.log.ReportDeviceOffline(ctx.Texts.DevConStaOffline);
    return DetectionOutcome::Offline;
  }
  if (RunsBootLoader(ctx.DeviceInfo)) {
    // The boot loader answers no chip ID: asking would only time out.
    ctx.log.LogStamped(ctx.Texts.LogBootLoaderWaiting, LogColour::Error);
    return DetectionOutcome::NoAnswer;
  }

  ChipIdReply reply;
  if (ReadChipId(ctx.link, reply) != CommandStatus::Ok) {
    // Leave the programmer set up for the chip that stays selected.
    if (ReappliedAfterSilence(ctx.CurrentPrj.ChipType)) {
      RunChipNameQuietly(ctx);
    } else {
      // The programmer just failed to answer; the red line below says so.
      static_cast<void>(SendChipParameters(ctx.link, ctx.CurrentPrj));
    }
    ctx.log.LogStamped(ctx.Texts.LogChipDetectError, LogColour::Error);
    ctx.panel.MainWindowStateChanged();
    return DetectionOutcome::NoAnswer;
  }

  if (ctx.ChipFrame.HostedInMainWindow) rgbSocketTypeClick(ctx);
  const ChipFrameParts parts = ChipFramePartsOf(ctx);
  const DetectionOutcome outcome =
      MatchChipCode(parts, ctx.ChipSearch, reply.id, ctx.ChipDetectAutoSelect);
  if (outcome == DetectionOutcome::Series24 || outcome == DetectionOutcome::Identified) {
    cmbDownChipNameChange(ctx);
    LogDetectedChip(parts, outcome);
  }
  ctx.panel.MainWindowStateChanged();
  return outcome;
}

void mmChipDetectAutoClick(AppContext& ctx) {
  ctx.ChipDetectAutoSelect = !ctx.ChipDetectAutoSelect;
  ctx.panel.MainWindowStateChanged();
}

void mmManufClick(AppContext& ctx) {
  // mmManuf flips; the flag follows mmChipDetectAuto, its opposite.
  const bool manual_ticked = ctx.ChipDetectAutoSelect;
  ctx.ChipDetectAutoSelect = !manual_ticked;
  ctx.panel.MainWindowStateChanged();
}

void sbChipFindClick(AppContext& ctx) {
  ShowChipFindOverQuery(ctx.Database, ctx.ChipSearch, ctx.panel);
}

void lbeChipFindContentKeyUp(AppContext& ctx) {
  SearchChips(ctx.Database, ctx.ChipSearch, ctx.ChipTypeAvailability, ctx.panel);
}

void ChipFindButton3Click(AppContext& ctx) {
  const SearchPick pick = PickSearchRow(ctx.Database, ctx.ChipSearch, ctx.ChipFrame);
  if (pick == SearchPick::Nothing) return;
  if (pick == SearchPick::ChipInFrame) cmbDownChipNameChange(ctx);
  ctx.panel.MainWindowStateChanged();
}

void ChipFindButton4Click(AppContext& ctx) {
  ctx.ChipSearch.Visible = false;
  ctx.panel.MainWindowStateChanged();
}

}  // namespace tessary
