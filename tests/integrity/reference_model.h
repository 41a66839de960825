// A small reference model of what a chip must hold after each programming
// operation, written from the operator's rules alone (where a file lands,
// which cells change and how, what a read, verify and blank check see), so
// the end-to-end runner can judge the program without asking it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace tessary::integrity {

using Bytes = std::vector<std::uint8_t>;

enum class Cells : std::uint8_t {
  Flash,   // programming clears bits only; erase sets 0xFF
  Eeprom,  // each byte takes the data as it comes
  Nand,    // as flash, in erase blocks some of which are bad
};

// A bit that no longer changes: the bits of `mask` always read as `level`.
struct StuckBit {
  std::uint8_t mask = 0;
  bool level = false;
};

// One chip: its geometry, its faults and its cells as they would be
// without the faults.
struct ChipModel {
  std::uint32_t capacity = 0;     // C
  std::uint32_t page = 0;         // P, 0 = no pages
  std::uint32_t erase_block = 0;  // B for NAND, else 0
  Cells cells = Cells::Flash;
  std::set<std::uint32_t> bad_blocks;
  bool write_protected = false;
  std::map<std::uint32_t, StuckBit> stuck;
  Bytes contents;  // capacity bytes

  [[nodiscard]] bool IsBad(std::uint64_t address) const;
  // What a reading sees at `address`: the cell with its stuck bits.
  [[nodiscard]] std::uint8_t Observed(std::uint32_t address) const;
  [[nodiscard]] Bytes ObservedImage() const;
};

// A stretch of the source that lands on consecutive chip addresses.
struct Run {
  std::uint32_t address = 0;
  std::uint32_t offset = 0;  // index into the source bytes
  std::uint32_t length = 0;
};
using Placement = std::vector<Run>;

// What a window load leaves in the buffer: a file is cut to the room above
// its start address (the chip from 0 for File > Open). Nothing when the
// start address lies at or beyond the chip's end: the import is refused.
[[nodiscard]] std::optional<std::uint64_t> LoadedLength(std::uint64_t file_length,
                                                        std::uint32_t start,
                                                        std::uint32_t capacity);

// Why a write, verify or auto sequence must not send anything for data of
// `length` bytes at `start`, checked before the chip is touched.
enum class Refusal : std::uint8_t {
  None,
  Empty,       // nothing to write or compare
  BeyondChip,  // the data runs past the chip's end
  OffPage,     // a NAND start address must be a whole page
};
[[nodiscard]] Refusal RefusedBeforeSending(const ChipModel& chip, std::uint32_t start,
                                           std::uint64_t length);

// W: the data length rounded up to whole pages, but never past the chip's
// end counted from `start`.
[[nodiscard]] std::uint64_t WrittenLength(std::uint64_t length, std::uint32_t page,
                                          std::uint32_t start, std::uint32_t capacity);

// The bytes a write sends: the data, then 0xFF up to W.
[[nodiscard]] Bytes SourceBytes(std::span<const std::uint8_t> data, std::uint32_t page,
                                std::uint32_t start, std::uint32_t capacity);

// Whether the ID a chip answers passes the ID check for the chosen chip:
// the catalogue's 24-bit ID, or for a 24-series EEPROM (which has no ID of
// its own) any code with the 24-series top byte.
[[nodiscard]] bool IdPasses(std::uint32_t answered, std::uint32_t catalogue, bool series24);

// Where source byte i lands: at start + i, or (NAND with skipping) walking on
// from `start` and jumping a whole block over every bad one. Nothing when
// the source does not fit on the chip.
[[nodiscard]] std::optional<Placement> Place(const ChipModel& chip, std::uint32_t start,
                                             std::uint64_t length, bool skip_bad);

// Programs `source` at `where` as the cells take it (nothing on a
// write-protected chip).
void Program(ChipModel& chip, const Placement& where, std::span<const std::uint8_t> source);

// Compares what a reading sees at `where` with `source`.
[[nodiscard]] bool Matches(const ChipModel& chip, const Placement& where,
                           std::span<const std::uint8_t> source);

// A whole-chip read: every address, or with skipping the good NAND blocks
// back to back followed by 0xFF up to the capacity.
[[nodiscard]] Bytes ReadImage(const ChipModel& chip, bool skip_bad);

// Every byte a blank check examines (all, or the good NAND blocks) is 0xFF.
[[nodiscard]] bool IsBlank(const ChipModel& chip, bool skip_bad);

// Every cell 0xFF, bad NAND blocks (which keep their contents whether
// skipped or refused) and a write-protected chip excepted.
void Erase(ChipModel& chip);

// The additive byte sum, modulo 2^32.
[[nodiscard]] std::uint32_t ByteSum(std::span<const std::uint8_t> bytes);

}  // namespace tessary::integrity
