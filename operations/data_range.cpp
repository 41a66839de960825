// The mapping of buffer data to chip addresses that write and verify share.
#include "operations/data_range.h"

#include <algorithm>
#include <cstring>

namespace tessary {

std::uint64_t WrittenLength(const Prj_Info_Struct& chip, std::uint32_t data_len) {
  std::uint64_t total = data_len;
  // Rounds up to whole pages in 64 bits, so a large data_len cannot wrap. For example, PageSize
  // 256 and data_len 300 give 512. The result is then capped at the room left after RamStartAddr,
  // which is 0 when the start lies at or past the chip's end.
  if (chip.PageSize != 0) total = (total + chip.PageSize - 1) / chip.PageSize * chip.PageSize;
  const std::uint64_t room =
      chip.RamStartAddr < chip.ChipSize ? chip.ChipSize - chip.RamStartAddr : 0;
  return std::min(total, room);
}

void CopyWrittenBytes(const Ram_File_Info_Struct& ram, std::uint64_t offset, std::size_t count,
                      std::uint8_t* out) {
  // Clamping to both DataLen and Data.size() keeps the copy inside the vector; an offset past that
  // end gets only 0xFF fill.
  const std::uint64_t data_end = std::min<std::uint64_t>(ram.DataLen, ram.Data.size());
  std::size_t available = 0;
  if (offset < data_end) {
    available = static_cast<std::size_t>(std::min<std::uint64_t>(count, data_end - offset));
    std::memcpy(out, ram.Data.data() + offset, available);
  }
  std::memset(out + available, kErasedByte, count - available);
}

std::uint32_t WrittenByteSum(const Ram_File_Info_Struct& ram) {
  const std::size_t length = std::min<std::size_t>(ram.DataLen, ram.Data.size());
  // Only the real data is summed, so the page padding sent by CopyWrittenBytes never changes the
  // sum.
  return ByteSum(0, std::span(ram.Data).first(length));
}

DataPlacement PlaceData(const ChipJob& job) {
  const Prj_Info_Struct& chip = job.chip;
  const std::uint32_t data_len = job.buffer.DataLen;
  if (data_len == 0) return DataPlacement::Empty;
  // Widened to 64 bits so that RamStartAddr + DataLen cannot wrap past the check.
  if (std::uint64_t{chip.RamStartAddr} + data_len > chip.ChipSize) {
    return DataPlacement::BeyondChip;
  }
  if (chip.ChipType != ChipTypeId::NandFlash) return DataPlacement::Fits;
  if (chip.PageSize != 0 && chip.RamStartAddr % chip.PageSize != 0) {
    return DataPlacement::NandStartNotOnPage;
  }
  // Walk the blocks as the write does: each good block takes what is left
  // of its part, a bad one is stepped over.
  std::uint64_t remaining = WrittenLength(chip, data_len);
  std::uint64_t address = chip.RamStartAddr;
  while (remaining > 0) {
    if (address >= chip.ChipSize) return DataPlacement::NoRoomInGoodBlocks;
    if (job.SkipsBlockAt(address)) {
      address += chip.BlockSize;
      continue;
    }
    // A zero BlockSize treats the rest of the chip as one block. With BlockSize 0x20000 and
    // address 0x30000, block_end is 0x40000, so at most 0x10000 bytes are taken here.
    const std::uint64_t block_end =
        chip.BlockSize == 0 ? chip.ChipSize : (address / chip.BlockSize + 1) * chip.BlockSize;
    const std::uint64_t taken = std::min(remaining, block_end - address);
    remaining -= taken;
    address += taken;
  }
  return address <= chip.ChipSize ? DataPlacement::Fits : DataPlacement::NoRoomInGoodBlocks;
}

std::uint32_t WithinBlock(const ChipJob& job, std::uint64_t address, std::uint32_t wanted) {
  const Prj_Info_Struct& chip = job.chip;
  if (chip.ChipType != ChipTypeId::NandFlash || chip.BlockSize == 0 || !job.skip_bad_blocks) {
    return wanted;
  }
  // With BlockSize 0x20000 and address 0x1F000, left is 0x1000, so a wanted 0x2000 is cut to
  // 0x1000.
  const std::uint64_t left = chip.BlockSize - address % chip.BlockSize;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, left));
}

}  // namespace tessary
