// The cell array of one simulated memory chip. Erased cells read 0xFF;
// Program can only clear bits (new = old & data), as in flash, and Load
// overwrites (EEPROM cells, start-up images). Storage is allocated in chunks
// on first programming, so a large, mostly erased chip costs little memory
// and a full erase is instant. A chip of kFileBackedFrom bytes or more keeps
// its chunks in a scratch file mapped into memory, whose pages are handed
// back to the kernel every kResidentBudget bytes: the simulator then holds
// at most that much of the chip resident beside the host's own buffer, and
// the kernel may write the rest out instead of keeping it in the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

namespace tessary::sim {

class ChipMemory {
 public:
  explicit ChipMemory(std::uint32_t capacity = 0);

  [[nodiscard]] std::uint32_t capacity() const { return capacity_; }

  // Addresses never wrap: cells at or past the capacity do not exist, so
  // they read 0xFF and data for them is dropped.
  void Read(std::uint32_t address, std::span<std::uint8_t> out) const;
  void Program(std::uint32_t address, std::span<const std::uint8_t> data);

  // Sets `length` cells from `address` (no wrap, clipped at the end) to 0xFF.
  void Erase(std::uint32_t address, std::uint32_t length);
  void EraseAll();

  // Writes cells as they are (not ANDed).
  void Load(std::uint32_t address, std::span<const std::uint8_t> data);
  // For an array fresh from the constructor: cells from address 0 take what
  // `file` holds from its current position, up to the capacity; those past
  // its end stay erased. Returns the count of bytes taken.
  std::uint64_t LoadFile(std::FILE* file);

  // The whole contents, for tests.
  [[nodiscard]] std::vector<std::uint8_t> Snapshot() const;

 private:
  static constexpr std::uint32_t kChunkSize = 64 * 1024;
  static constexpr std::uint32_t kFileBackedFrom = 64u << 20;
  static constexpr std::size_t kResidentBudget = 32u << 20;
  using Chunk = std::unique_ptr<std::uint8_t[]>;

  // The scratch file and its mapping; gone with the memory.
  struct ScratchFile {
    std::FILE* file = nullptr;
    std::uint8_t* base = nullptr;
    std::size_t size = 0;
    ~ScratchFile();
  };

  template <typename Combine>
  void Store(std::uint32_t address, std::span<const std::uint8_t> data, Combine combine);
  std::uint8_t* ChunkFor(std::uint32_t address);
  void Release(std::size_t index);
  // Counts bytes of the scratch file passed through; past the budget the
  // mapping's pages go back to the kernel (their contents stay in the file).
  void Touched(std::size_t bytes) const;

  std::uint32_t capacity_;
  std::vector<std::uint8_t*> cells_;  // per chunk; null: every cell erased
  std::vector<Chunk> heap_;           // the chunks, when there is no scratch file
  std::unique_ptr<ScratchFile> scratch_;
  mutable std::size_t touched_ = 0;
};

}  // namespace tessary::sim
