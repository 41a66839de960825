// The NAND bad-block table: what the programmer's bad-block scan of one
// socket found, marked with the chip it was scanned from, and the rule by
// which writes, verifies, reads and block erases step over bad blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalogue/chip_record.h"

namespace tessary {

// Blocks beyond this index have no flag and count as good.
inline constexpr std::size_t kBadBlockFlagCount = 8192;

struct BadBlockTable {
  std::int32_t BlockCount = 0;
  std::int32_t GoodCount = 0;
  std::array<std::uint8_t, kBadBlockFlagCount> Flags{};  // 1 = bad block, 0 = good
  // The catalogue chip the table was scanned from; empty while the socket's
  // chip has not been scanned (or was taken out since).
  std::string ScannedChip;

  [[nodiscard]] bool HasBadBlocks() const { return BlockCount != GoodCount; }

  [[nodiscard]] bool IsBad(std::uint64_t block) const {
    return block < Flags.size() && Flags[static_cast<std::size_t>(block)] != 0;
  }

  // True when the table describes `chip_name` as scanned in this socket.
  [[nodiscard]] bool Describes(const std::string& chip_name) const {
    return !ScannedChip.empty() && ScannedChip == chip_name;
  }
  void Forget() { ScannedChip.clear(); }

  // Same blocks flagged: one skip serves both.
  [[nodiscard]] bool SameBlocksAs(const BadBlockTable& other) const {
    return BlockCount == other.BlockCount && GoodCount == other.GoodCount && Flags == other.Flags;
  }
};

// One table per socket: CH1 and CH2 hold different chips with different
// bad blocks.
using SocketBadBlockTables = std::array<BadBlockTable, 2>;

// True when the NAND skip applies to the block holding chip `address`: a
// "NAND FLASH" chip, skipping ticked, a table that found bad blocks, and the
// block's flag set. A chip without a block size has nothing to skip.
[[nodiscard]] inline bool IsSkippedBlock(const BadBlockTable& table, bool skip_bad_blocks,
                                         const Prj_Info_Struct& chip, std::uint64_t address) {
  if (!skip_bad_blocks || chip.ChipType != ChipTypeId::NandFlash) {
    return false;
  }
  if (chip.BlockSize == 0 || !table.HasBadBlocks()) return false;
  return table.IsBad(address / chip.BlockSize);
}

}  // namespace tessary
