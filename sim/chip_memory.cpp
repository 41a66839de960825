// Chunked cell array of a simulated chip.
#include "sim/chip_memory.h"

#include <algorithm>
#include <cstring>

namespace tessary::sim {

ChipMemory::ChipMemory(std::uint32_t capacity)
    : capacity_(capacity),
      chunks_((static_cast<std::size_t>(capacity) + kChunkSize - 1) / kChunkSize) {}

void ChipMemory::Read(std::uint32_t address, std::span<std::uint8_t> out) const {
  const std::size_t inside =
      address >= capacity_ ? 0 : std::min<std::size_t>(out.size(), std::size_t{capacity_} - address);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(inside), out.end(), 0xFF);
  std::size_t at = address;
  for (std::size_t done = 0; done < inside;) {
    const std::size_t run = std::min<std::size_t>(inside - done, kChunkSize - at % kChunkSize);
    const Chunk& chunk = chunks_[at / kChunkSize];
    if (chunk) {
      std::memcpy(out.data() + done, chunk.get() + at % kChunkSize, run);
    } else {
      std::memset(out.data() + done, 0xFF, run);
    }
    done += run;
    at += run;
  }
}

std::uint8_t* ChipMemory::ChunkFor(std::uint32_t address) {
  Chunk& chunk = chunks_[address / kChunkSize];
  if (!chunk) {
    chunk = std::make_unique<std::uint8_t[]>(kChunkSize);
    std::memset(chunk.get(), 0xFF, kChunkSize);
  }
  return chunk.get();
}

template <typename Combine>
void ChipMemory::Store(std::uint32_t address, std::span<const std::uint8_t> data, Combine combine) {
  if (address >= capacity_) return;
  const std::size_t inside = std::min<std::size_t>(data.size(), std::size_t{capacity_} - address);
  // A run per chunk, so a block costs one chunk lookup rather than one per
  // byte, and the inner loop is a plain loop over two arrays.
  std::size_t at = address;
  for (std::size_t done = 0; done < inside;) {
    const std::size_t run = std::min<std::size_t>(inside - done, kChunkSize - at % kChunkSize);
    combine(ChunkFor(static_cast<std::uint32_t>(at)) + at % kChunkSize, data.data() + done, run);
    done += run;
    at += run;
  }
}

void ChipMemory::Program(std::uint32_t address, std::span<const std::uint8_t> data) {
  Store(address, data, [](std::uint8_t* cells, const std::uint8_t* bits, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) cells[i] = static_cast<std::uint8_t>(cells[i] & bits[i]);
  });
}

void ChipMemory::Load(std::uint32_t address, std::span<const std::uint8_t> data) {
  Store(address, data, [](std::uint8_t* cells, const std::uint8_t* values, std::size_t n) {
    std::memcpy(cells, values, n);
  });
}

std::uint64_t ChipMemory::LoadFile(std::FILE* file) {
  // Straight into the chunks: an image as large as the chip is read once,
  // with no copy of it beside the cells.
  std::uint64_t loaded = 0;
  for (std::size_t index = 0; index < chunks_.size(); ++index) {
    const std::size_t run =
        std::min<std::size_t>(kChunkSize, std::size_t{capacity_} - index * kChunkSize);
    Chunk chunk = std::make_unique<std::uint8_t[]>(kChunkSize);
    const std::size_t got = std::fread(chunk.get(), 1, run, file);
    if (got == 0) break;
    std::memset(chunk.get() + got, 0xFF, kChunkSize - got);
    chunks_[index] = std::move(chunk);
    loaded += got;
    if (got < run) break;
  }
  return loaded;
}

void ChipMemory::Erase(std::uint32_t address, std::uint32_t length) {
  const std::uint64_t end =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(address) + length, capacity_);
  for (std::uint64_t at = address; at < end;) {
    const std::size_t index = static_cast<std::size_t>(at / kChunkSize);
    const std::uint64_t chunk_end =
        std::min<std::uint64_t>((index + 1) * std::uint64_t{kChunkSize}, end);
    if (chunks_[index]) {
      if (at % kChunkSize == 0 && chunk_end - at == kChunkSize) {
        chunks_[index].reset();
      } else {
        std::memset(chunks_[index].get() + at % kChunkSize, 0xFF,
                    static_cast<std::size_t>(chunk_end - at));
      }
    }
    at = chunk_end;
  }
}

void ChipMemory::EraseAll() {
  for (Chunk& chunk : chunks_) chunk.reset();
}

std::vector<std::uint8_t> ChipMemory::Snapshot() const {
  std::vector<std::uint8_t> contents(capacity_);
  Read(0, contents);
  return contents;
}

}  // namespace tessary::sim
