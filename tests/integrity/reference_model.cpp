// The reference model's rules, each a few lines of plain arithmetic over the
// chip's cells; nothing here calls the program.
#include "integrity/reference_model.h"

#include <algorithm>

namespace tessary::integrity {

// Only a NAND chip with a nonzero block size has bad blocks. The block index is the address
// divided by `erase_block`: with B = 0x20000, address 0x41000 lies in block 2.
bool ChipModel::IsBad(std::uint64_t address) const {
  if (cells != Cells::Nand || erase_block == 0) return false;
  return bad_blocks.count(static_cast<std::uint32_t>(address / erase_block)) != 0;
}

std::uint8_t ChipModel::Observed(std::uint32_t address) const {
  std::uint8_t value = contents[address];
  if (const auto bit = stuck.find(address); bit != stuck.end()) {
    // The `mask` bits are cleared, then set when `level` is true. For example, cell 0x5A with mask
    // 0x0F reads 0x5F at level true and 0x50 at level false.
    value = static_cast<std::uint8_t>((value & ~bit->second.mask) |
                                      (bit->second.level ? bit->second.mask : 0));
  }
  return value;
}

Bytes ChipModel::ObservedImage() const {
  Bytes image = contents;
  // Only the stuck addresses can differ from `contents`, so the copy is patched just at those
  // keys.
  for (const auto& [address, bit] : stuck) image[address] = Observed(address);
  return image;
}

std::optional<std::uint64_t> LoadedLength(std::uint64_t file_length, std::uint32_t start,
                                          std::uint32_t capacity) {
  // With a 0x1000-byte chip, a 4096-byte file at start 0x0F00 leaves 256 bytes, and start 0x1000
  // leaves nothing.
  if (start >= capacity) return std::nullopt;
  return std::min<std::uint64_t>(file_length, capacity - start);
}

Refusal RefusedBeforeSending(const ChipModel& chip, std::uint32_t start, std::uint64_t length) {
  if (length == 0) return Refusal::Empty;
  // `start` is widened to 64 bits by the addition with `length`, so the sum cannot wrap.
  if (start + length > chip.capacity) return Refusal::BeyondChip;
  // With 2048-byte pages, a start of 0x1000 passes and 0x1100 is refused. Flash and EEPROM starts
  // are never checked here.
  if (chip.cells == Cells::Nand && chip.page != 0 && start % chip.page != 0)
    return Refusal::OffPage;
  return Refusal::None;
}

std::uint64_t WrittenLength(std::uint64_t length, std::uint32_t page, std::uint32_t start,
                            std::uint32_t capacity) {
  // For length 300, page 256, start 0x300 and capacity 0x400, padded is 512 and room is 256, so W
  // is 256.
  const std::uint64_t padded = page == 0 ? length : (length + page - 1) / page * page;
  const std::uint64_t room = start < capacity ? capacity - start : 0;
  return std::min(padded, room);
}

Bytes SourceBytes(std::span<const std::uint8_t> data, std::uint32_t page, std::uint32_t start,
                  std::uint32_t capacity) {
  Bytes source(data.begin(), data.end());
  // The max keeps data longer than W whole. The 0xFF bytes only ever extend the data, never cut
  // it.
  source.resize(
      std::max<std::uint64_t>(data.size(), WrittenLength(data.size(), page, start, capacity)),
      0xFF);
  return source;
}

bool IdPasses(std::uint32_t answered, std::uint32_t catalogue, bool series24) {
  if (series24) return (answered >> 24) == 0x24;
  return (answered & 0xFFFFFF) == (catalogue & 0xFFFFFF);
}

std::optional<Placement> Place(const ChipModel& chip, std::uint32_t start, std::uint64_t length,
                               bool skip_bad) {
  Placement where;
  // Without skipping, the data maps straight onto start + i as one run, or no run for zero length.
  const bool skipping = skip_bad && chip.cells == Cells::Nand && chip.erase_block != 0;
  if (!skipping) {
    if (start + length > chip.capacity) return std::nullopt;
    if (length > 0) where.push_back({start, 0, static_cast<std::uint32_t>(length)});
    return where;
  }
  std::uint64_t address = start;
  std::uint64_t offset = 0;
  while (offset < length) {
    while (address < chip.capacity && chip.IsBad(address)) address += chip.erase_block;
    if (address >= chip.capacity) return std::nullopt;
    const std::uint64_t block_end = (address / chip.erase_block + 1) * chip.erase_block;
    // Each piece ends at its block's end, so every block is checked for badness. With B = 0x20000
    // and block 1 bad, 0x2000 bytes at 0x1F000 become 0x1000 at 0x1F000 (offset 0) and 0x1000 at
    // 0x40000 (offset 0x1000).
    const std::uint64_t n = std::min(length - offset, block_end - address);
    // This applies when the chip's last block is shorter than B.
    if (address + n > chip.capacity) return std::nullopt;
    // Adjacent pieces merge, so a stretch with no bad block stays one run.
    if (!where.empty() && where.back().address + where.back().length == address) {
      where.back().length += static_cast<std::uint32_t>(n);
    } else {
      where.push_back({static_cast<std::uint32_t>(address), static_cast<std::uint32_t>(offset),
                       static_cast<std::uint32_t>(n)});
    }
    address += n;
    offset += n;
  }
  return where;
}

void Program(ChipModel& chip, const Placement& where, std::span<const std::uint8_t> source) {
  if (chip.write_protected) return;
  for (const Run& run : where) {
    for (std::uint32_t i = 0; i < run.length; ++i) {
      const std::uint32_t address = run.address + i;
      // A placement made without skipping can still cross bad blocks.
      if (chip.IsBad(address)) continue;  // a bad block takes nothing
      std::uint8_t& cell = chip.contents[address];
      const std::uint8_t data = source[run.offset + i];
      // Flash and NAND can only clear bits: a cell holding 0xF0 given 0x3C becomes 0x30, not 0x3C.
      cell = chip.cells == Cells::Eeprom ? data : static_cast<std::uint8_t>(cell & data);
    }
  }
}

bool Matches(const ChipModel& chip, const Placement& where, std::span<const std::uint8_t> source) {
  for (const Run& run : where) {
    for (std::uint32_t i = 0; i < run.length; ++i) {
      // Stuck bits make a read differ from the data even where the cell was programmed. An empty
      // placement always matches.
      if (chip.Observed(run.address + i) != source[run.offset + i]) return false;
    }
  }
  return true;
}

Bytes ReadImage(const ChipModel& chip, bool skip_bad) {
  if (!skip_bad || chip.cells != Cells::Nand || chip.erase_block == 0) return chip.ObservedImage();
  Bytes image;
  image.reserve(chip.capacity);
  // With four blocks and block 1 bad, the image is blocks 0, 2 and 3 back to back, then one block
  // of 0xFF from the resize.
  for (std::uint64_t block = 0; block * chip.erase_block < chip.capacity; ++block) {
    const std::uint64_t from = block * chip.erase_block;
    if (chip.IsBad(from)) continue;
    const std::uint64_t to = std::min<std::uint64_t>(from + chip.erase_block, chip.capacity);
    const std::size_t at = image.size();
    image.insert(image.end(), chip.contents.begin() + static_cast<std::ptrdiff_t>(from),
                 chip.contents.begin() + static_cast<std::ptrdiff_t>(to));
    // The stuck bits of the block `[from, to)` are applied at their place in the packed image, not
    // at their chip address.
    for (auto bit = chip.stuck.lower_bound(static_cast<std::uint32_t>(from));
         bit != chip.stuck.end() && bit->first < to; ++bit)
      image[at + (bit->first - from)] = chip.Observed(bit->first);
  }
  image.resize(chip.capacity, 0xFF);
  return image;
}

bool IsBlank(const ChipModel& chip, bool skip_bad) {
  const bool skipping = skip_bad && chip.cells == Cells::Nand;
  for (std::uint32_t address = 0; address < chip.capacity; ++address) {
    // Without skipping, a bad block still counts, so any non-0xFF byte in it fails the check.
    if (skipping && chip.IsBad(address)) continue;
    if (chip.Observed(address) != 0xFF) return false;
  }
  return true;
}

void Erase(ChipModel& chip) {
  if (chip.write_protected) return;
  for (std::uint32_t address = 0; address < chip.capacity; ++address) {
    // Stuck bits are not cleared, so a bit stuck at 0 keeps an erased chip from reading blank.
    if (!chip.IsBad(address)) chip.contents[address] = 0xFF;
  }
}

std::uint32_t ByteSum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  // 256 bytes of 0xFF sum to 0xFF00.
  for (const std::uint8_t byte : bytes) sum += byte;
  return sum;
}

}  // namespace tessary::integrity
