// Erase, write, verify, blank check and read bodies over the chip command set.
#include "operations/programming.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "buffer/data_buffer.h"
#include "operations/chip_commands.h"
#include "operations/data_range.h"

namespace tessary {
namespace {

constexpr std::uint32_t kLargeReadBlock = 4096;
constexpr int kVerifyRereads = 5;
// Short blocks in a row after which a read gives up: the programmer is not
// delivering, and each short block costs the IN pipe's timeout.
constexpr int kShortBlocksInARow = 3;
// 2 s between two erase status polls, in 10 us ticks.
constexpr std::uint32_t kErasePollTicks = 200000;

// The slow serial EEPROMs need a pause after each read block.
bool PausesAfterReadBlock(ChipTypeId type) {
  return type == ChipTypeId::Eeprom25 || type == ChipTypeId::Eeprom93 ||
         type == ChipTypeId::Eeprom95;
}

// Reads one block of the chip at `address` into `into`. True when it came
// whole.
bool ReadChipBlock(const ChipJob& job, std::uint8_t channel, std::uint32_t address,
                   std::uint32_t total, std::span<std::uint8_t> into, bool short_wait) {
  if (StartBulkRead(job.link, channel, job.chip.ChipType, address, total,
                    static_cast<std::uint16_t>(into.size())) != LinkStatus::Ok) {
    return false;
  }
  if (short_wait) {
    job.link.WaitMicroseconds(1);
  } else {
    job.link.WaitTicks(2);
  }
  return ReadBulkBlock(job.link, into);
}

OperationResult CommandErase(const ChipJob& job, std::uint8_t channel, ChannelProgress& progress) {
  Prj_Info_Struct& chip = job.chip;
  DeviceLink& link = job.link;
  // The first answer only acknowledges the request.
  static_cast<void>(ChipEraseCommand(link, channel, chip.ChipType, kEraseStart));
  link.WaitTicks(10000);
  if (ChipEraseCommand(link, channel, chip.ChipType, kEraseGo) == EraseReply::NoReply) {
    // Once more; the status polls below tell whether the erase runs.
    static_cast<void>(ChipEraseCommand(link, channel, chip.ChipType, kEraseGo));
  }
  // While the sockets are watched, the wait between two status polls is the
  // watch interval, and each poll also asks the sockets: a chip taken out
  // during the erase must not have its run finish on the chip put in after
  // it. The erase gets the same time in all.
  std::uint32_t wait_ticks = kErasePollTicks;
  int polls = kErasePolls;
  if (chip.SocketWatchMs > 0 && chip.SocketWatchMs * 100u < kErasePollTicks) {
    wait_ticks = chip.SocketWatchMs * 100u;
    polls = static_cast<int>(std::uint64_t{kErasePolls} * kErasePollTicks / wait_ticks);
  }
  for (int poll = 0; poll < polls; ++poll) {
    if (chip.StopRequest == 1) {
      chip.StopRequest = 2;
      job.log.LogStamped(job.texts.LogEraseFinishesFirst, LogColour::Error);
    }
    link.WaitTicks(wait_ticks);
    if (chip.ChipType == ChipTypeId::Eeprom45) link.WaitTicks(30000);
    if (!link.LinkOpen()) return OperationResult::Failed;
    if (!ChipStaysInSocket(job, channel)) {
      if (chip.StopRequest == 2) chip.StopRequest = 0;
      return OperationResult::Failed;
    }
    if (ChipEraseCommand(link, channel, chip.ChipType, kErasePoll) == EraseReply::Finished) {
      progress.Complete();
      if (chip.StopRequest != 0) {
        chip.StopRequest = 0;
        return OperationResult::Stopped;
      }
      return OperationResult::Ok;
    }
    progress.Advance(1);
  }
  // The erase did not finish in time. A stop noted meanwhile has nothing
  // left to wait for: the operator asked for the end, and gets it.
  job.log.LogStamped(std::string(channel == kChannelCh2 ? "CH2 " : "CH1 ") +
                         job.texts.LogEraseTimedOut,
                     LogColour::Error);
  if (chip.StopRequest == 2) {
    chip.StopRequest = 0;
    return OperationResult::Stopped;
  }
  return OperationResult::Failed;
}

// A DataFlash is read in whole pages: `pages` of them, or as many as fit
// into one 4096-byte read (1056-byte pages: three, not six).
std::uint32_t WholePagesUpTo(const Prj_Info_Struct& chip, std::uint32_t pages) {
  if (chip.PageSize == 0) return 0;
  const std::uint32_t fitting = kLargeReadBlock / chip.PageSize;
  return std::min(pages, fitting) * chip.PageSize;
}


}  // namespace

std::uint32_t ReadBlockLength(const Prj_Info_Struct& chip) {
  switch (chip.ChipType) {
    case ChipTypeId::Eeprom45:
      return WholePagesUpTo(chip, 6);
    case ChipTypeId::Eeprom25:
    case ChipTypeId::Eeprom93:
    case ChipTypeId::Eeprom95:
      return 512;
    case ChipTypeId::Other:
    case ChipTypeId::Flash25:
    case ChipTypeId::Eeprom24:
    case ChipTypeId::SwdArm:
    case ChipTypeId::NandFlash:
      return kLargeReadBlock;
  }
  return kLargeReadBlock;
}

std::uint32_t VerifyBlockLength(const Prj_Info_Struct& chip) {
  switch (chip.ChipType) {
    case ChipTypeId::Eeprom45:
      return WholePagesUpTo(chip, 3);
    case ChipTypeId::Eeprom93:
    case ChipTypeId::Eeprom24:
      return 256;
    case ChipTypeId::Other:
    case ChipTypeId::Flash25:
    case ChipTypeId::Eeprom25:
    case ChipTypeId::Eeprom95:
    case ChipTypeId::SwdArm:
    case ChipTypeId::NandFlash:
      return kLargeReadBlock;
  }
  return kLargeReadBlock;
}

std::uint32_t BlankCheckBlockLength(const Prj_Info_Struct& chip) {
  if (chip.ChipType == ChipTypeId::Eeprom45) return WholePagesUpTo(chip, 3);
  if (chip.ChipType == ChipTypeId::Eeprom93) return 256;
  return kLargeReadBlock;
}

OperationResult EraseChip(const ChipJob& job, std::uint8_t channel) {
  if (channel == kChannelBoth) {
    job.log.LogStamped("CH1 " + job.texts.LogChipErase, LogColour::Highlight);
    job.log.LogStamped("CH2 " + job.texts.LogChipErase, LogColour::Highlight);
  } else {
    job.log.LogStamped(std::string(channel == kChannelCh2 ? "CH2 " : "CH1 ") +
                           job.texts.LogChipErase,
                       LogColour::Highlight);
  }
  ChannelProgress bars(job.panel, kChannelBoth, 100);
  bars.SetColour(LogColour::Success);

  const ChipTypeId type = job.chip.ChipType;
  if (type == ChipTypeId::NandFlash || IsByteEeprom(type)) {
    const OperationResult result = type == ChipTypeId::NandFlash ? EraseNandBlocks(job, channel)
                                                                  : FillEraseChip(job, channel);
    ChannelProgress done(job.panel, channel, 1);
    if (result == OperationResult::Ok) done.Complete();
    return result;
  }
  ChannelProgress progress(job.panel, channel, 100);
  return CommandErase(job, channel, progress);
}

OperationResult WriteChip(const ChipJob& job, std::uint8_t channel) {
  if (SendStatusIndication(job.link, kStatusStart) == CommandStatus::LinkClosed) {
    return OperationResult::Failed;
  }
  const OperationResult result = WriteChipData(job, channel);
  // The indication only drives the programmer's lamps; the result stands.
  static_cast<void>(SendStatusIndication(
      job.link, result == OperationResult::Ok ? kStatusSuccess : kStatusFailure));
  return result;
}

VerifyOutcome VerifyChannel(const ChipJob& job, std::uint8_t channel) {
  Prj_Info_Struct& chip = job.chip;
  // Exactly what a write of this buffer sends: DataLen bytes, then 0xFF up
  // to a whole page.
  const std::uint64_t total = WrittenLength(chip, job.buffer.DataLen);
  ChannelProgress progress(job.panel, channel, static_cast<std::int64_t>(total));
  progress.SetColour(LogColour::Success);

  const std::uint32_t block = VerifyBlockLength(chip);
  if (block == 0) return {OperationResult::Failed, std::nullopt, std::nullopt};
  std::vector<std::uint8_t> read(block);
  std::vector<std::uint8_t> expected(block);
  std::uint64_t address = chip.RamStartAddr;  // chip address
  std::uint64_t offset = 0;                   // buffer offset
  int mismatches = 0;
  while (offset < total) {
    if (StopHonoured(chip)) return {OperationResult::Stopped, std::nullopt, std::nullopt};
    if (!ChipStaysInSocket(job, channel)) {
      // Its chip was not read to the end: nothing is known to differ.
      progress.MarkFailed();
      return {OperationResult::Failed, std::nullopt, std::nullopt, true};
    }
    if (job.SkipsBlockAt(address)) {
      address += chip.BlockSize;
      continue;
    }
    if (address >= chip.ChipSize) {
      // The data does not fit into the chip's good blocks.
      progress.MarkFailed();
      return {OperationResult::Failed, static_cast<std::uint32_t>(address - chip.RamStartAddr),
              std::nullopt};
    }
    std::uint64_t length = std::min<std::uint64_t>(block, total - offset);
    length = std::min<std::uint64_t>(length, chip.ChipSize - address);
    const std::uint32_t count =
        WithinBlock(job, address, static_cast<std::uint32_t>(length));
    const std::span<std::uint8_t> into = std::span(read).first(count);
    const bool whole = ReadChipBlock(job, channel, static_cast<std::uint32_t>(address),
                                     static_cast<std::uint32_t>(total), into, false);
    if (!job.link.LinkOpen()) {
      progress.MarkFailed();
      return {OperationResult::Failed, std::nullopt, std::nullopt};
    }
    CopyWrittenBytes(job.buffer, offset, count, expected.data());
    const auto differs = std::mismatch(into.begin(), into.end(), expected.begin());
    if (whole && differs.first == into.end()) {
      mismatches = 0;
      address += count;
      offset += count;
      progress.MoveTo(static_cast<std::int64_t>(offset));
      continue;
    }
    if (++mismatches <= kVerifyRereads) continue;
    const auto block_offset = static_cast<std::uint32_t>(address - chip.RamStartAddr);
    if (!whole) {
      progress.MarkFailed();
      return {OperationResult::Failed, block_offset, std::nullopt, true};
    }
    const auto differing = static_cast<std::uint32_t>(
        whole ? address + static_cast<std::uint64_t>(differs.first - into.begin()) : address);
    // Nobody is at the computer in mass production: the log line and the
    // record row say it, and the other socket goes on.
    if (!job.unattended) {
      job.panel.ShowVerifyMismatch(
          VerifyMismatchText(job.texts, channel, differing, *differs.first, *differs.second),
          Hex8(block_offset), job.texts.MainSoftWareInfo);
    }
    progress.MarkFailed();
    return {OperationResult::Failed, block_offset, differing};
  }
  return {OperationResult::Ok, std::nullopt, std::nullopt};
}

std::string VerifyMismatchText(const Dev_Language_Struct& texts, std::uint8_t channel,
                               std::uint32_t address, std::uint8_t chip_value,
                               std::uint8_t buffer_value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto hex2 = [](std::uint8_t value) {
    return std::string{kDigits[value >> 4], kDigits[value & 0xF]};
  };
  return std::string(ChannelName(channel)) + texts.VerifyBoxFirstDiff + Hex8(address) +
         texts.VerifyBoxChipValue + hex2(chip_value) + texts.VerifyBoxBufferValue +
         hex2(buffer_value);
}

BlankCheckOutcome BlankCheckChannel(const ChipJob& job, std::uint8_t channel) {
  Prj_Info_Struct& chip = job.chip;
  // The whole chip: data anywhere on it means it is not blank, whatever file
  // the buffer holds. NAND bad blocks that are skipped are not examined.
  ChannelProgress progress(job.panel, channel, chip.ChipSize);
  const std::uint32_t block = BlankCheckBlockLength(chip);
  if (block == 0) return {OperationResult::Failed, std::nullopt};
  std::vector<std::uint8_t> read(block);
  for (std::uint64_t a = 0; a < chip.ChipSize;) {
    if (StopHonoured(chip)) return {OperationResult::Stopped, std::nullopt};
    if (!ChipStaysInSocket(job, channel)) {
      progress.MarkFailed();
      return {OperationResult::Failed, std::nullopt};
    }
    if (job.SkipsBlockAt(a)) {
      a += chip.BlockSize;
      continue;
    }
    const std::uint32_t count = WithinBlock(
        job, a, static_cast<std::uint32_t>(std::min<std::uint64_t>(block, chip.ChipSize - a)));
    const std::span<std::uint8_t> into = std::span(read).first(count);
    const bool whole =
        ReadChipBlock(job, channel, static_cast<std::uint32_t>(a), chip.ChipSize, into, true);
    if (!whole) {
      progress.MarkFailed();
      return {OperationResult::Failed, std::nullopt};
    }
    const auto dirty = std::find_if(into.begin(), into.end(),
                                    [](std::uint8_t byte) { return byte != kErasedByte; });
    if (dirty != into.end()) {
      progress.MarkFailed();
      return {OperationResult::Failed,
              static_cast<std::uint32_t>(a + static_cast<std::uint64_t>(dirty - into.begin()))};
    }
    a += count;
    progress.MoveTo(static_cast<std::int64_t>(a));
  }
  return {OperationResult::Ok, std::nullopt};
}

OperationResult ReadChip(const ChipJob& job, std::uint8_t channel) {
  Prj_Info_Struct& chip = job.chip;
  Ram_File_Info_Struct& ram = job.buffer;
  // An unusable block length is found before the buffer is given up.
  const std::uint32_t first_block = ReadBlockLength(chip);
  if (first_block == 0 || first_block > kFrameBufferSize) return OperationResult::Failed;

  ChannelProgress progress(job.panel, kChannelBoth, chip.ChipSize);
  progress.SetColour(LogColour::Success);
  ram.Data.assign(chip.ChipSize, kErasedByte);
  ram.DataLen = chip.ChipSize;
  ram.HoldsFile = false;
  ram.Source = BufferSource::Chip;
  ram.SourceName = chip.ChipName;
  ram.Modified = false;

  bool complete = true;
  int short_in_a_row = 0;
  std::uint64_t a = 0;
  std::uint64_t o = 0;
  ChannelProgress bars(job.panel, channel, chip.ChipSize);
  while (a < chip.ChipSize) {
    if (StopHonoured(chip)) {
      job.link.FlushInPipe();
      return OperationResult::Stopped;
    }
    if (job.SkipsBlockAt(a)) {
      a += chip.BlockSize;
      continue;
    }
    const std::uint32_t block = WithinBlock(
        job, a, static_cast<std::uint32_t>(std::min<std::uint64_t>(first_block, chip.ChipSize - a)));
    const std::span<std::uint8_t> into =
        std::span(ram.Data).subspan(static_cast<std::size_t>(o), block);
    if (ReadChipBlock(job, channel, static_cast<std::uint32_t>(a), ram.DataLen, into, true)) {
      short_in_a_row = 0;
    } else {
      complete = false;
      bars.MarkFailed();
      if (++short_in_a_row >= kShortBlocksInARow) break;
    }
    if (!job.link.LinkOpen()) break;
    a += block;
    o += block;
    bars.MoveTo(static_cast<std::int64_t>(a));
    if (PausesAfterReadBlock(chip.ChipType)) job.link.WaitTicks(500);
  }
  job.link.FlushInPipe();
  return complete && a >= chip.ChipSize ? OperationResult::Ok : OperationResult::Failed;
}

}  // namespace tessary
