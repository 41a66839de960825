// Chunked cell array of a simulated chip, on the heap or in a scratch file.
#include "sim/chip_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace tessary::sim {

ChipMemory::ScratchFile::~ScratchFile() {
  if (base != nullptr) ::munmap(base, size);
  if (file != nullptr) std::fclose(file);
}

ChipMemory::ChipMemory(std::uint32_t capacity)
    : capacity_(capacity),
      cells_((static_cast<std::size_t>(capacity) + kChunkSize - 1) / kChunkSize, nullptr) {
  if (capacity >= kFileBackedFrom) {
    // An unnamed file that goes away with the process; where it cannot be
    // made, the chunks go on the heap as for a small chip.
    auto scratch = std::make_unique<ScratchFile>();
    scratch->file = std::tmpfile();
    if (scratch->file != nullptr && ::ftruncate(::fileno(scratch->file), capacity) == 0) {
      void* base =
          ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, ::fileno(scratch->file), 0);
      if (base != MAP_FAILED) {
        scratch->base = static_cast<std::uint8_t*>(base);
        scratch->size = capacity;
        scratch_ = std::move(scratch);
        return;
      }
    }
  }
  heap_.resize(cells_.size());
}

void ChipMemory::Touched(std::size_t bytes) const {
  if (!scratch_) return;
  touched_ += bytes;
  if (touched_ < kResidentBudget) return;
  touched_ = 0;
  // On a shared file mapping this only drops the pages from the process;
  // what they hold stays in the file.
  ::madvise(scratch_->base, scratch_->size, MADV_DONTNEED);
}

void ChipMemory::Read(std::uint32_t address, std::span<std::uint8_t> out) const {
  const std::size_t inside =
      address >= capacity_ ? 0 : std::min<std::size_t>(out.size(), std::size_t{capacity_} - address);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(inside), out.end(), 0xFF);
  std::size_t at = address;
  for (std::size_t done = 0; done < inside;) {
    const std::size_t run = std::min<std::size_t>(inside - done, kChunkSize - at % kChunkSize);
    const std::uint8_t* cells = cells_[at / kChunkSize];
    if (cells != nullptr) {
      std::memcpy(out.data() + done, cells + at % kChunkSize, run);
      Touched(run);
    } else {
      std::memset(out.data() + done, 0xFF, run);
    }
    done += run;
    at += run;
  }
}

std::uint8_t* ChipMemory::ChunkFor(std::uint32_t address) {
  const std::size_t index = address / kChunkSize;
  std::uint8_t*& cells = cells_[index];
  if (cells == nullptr) {
    if (scratch_) {
      cells = scratch_->base + index * kChunkSize;
      const std::size_t length =
          std::min<std::size_t>(kChunkSize, std::size_t{capacity_} - index * kChunkSize);
      std::memset(cells, 0xFF, length);
      Touched(length);
    } else {
      heap_[index] = std::make_unique<std::uint8_t[]>(kChunkSize);
      cells = heap_[index].get();
      std::memset(cells, 0xFF, kChunkSize);
    }
  }
  return cells;
}

void ChipMemory::Release(std::size_t index) {
  cells_[index] = nullptr;
  if (!scratch_) heap_[index].reset();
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
    Touched(run);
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
  for (std::size_t index = 0; index < cells_.size(); ++index) {
    const auto address = static_cast<std::uint32_t>(index * kChunkSize);
    const std::size_t run = std::min<std::size_t>(kChunkSize, std::size_t{capacity_} - address);
    std::uint8_t* cells = ChunkFor(address);
    const std::size_t got = std::fread(cells, 1, run, file);
    Touched(got);
    loaded += got;
    if (got == 0) Release(index);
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
    if (cells_[index] != nullptr) {
      if (at % kChunkSize == 0 && chunk_end - at == kChunkSize) {
        Release(index);
      } else {
        std::memset(cells_[index] + at % kChunkSize, 0xFF,
                    static_cast<std::size_t>(chunk_end - at));
        Touched(static_cast<std::size_t>(chunk_end - at));
      }
    }
    at = chunk_end;
  }
}

void ChipMemory::EraseAll() {
  for (std::size_t index = 0; index < cells_.size(); ++index) Release(index);
  if (scratch_) {
    // The file's pages are no longer wanted: out of the process, and their
    // blocks freed where the file system can (a chunk taken again is filled
    // with 0xFF first, whatever the file then holds).
    ::madvise(scratch_->base, scratch_->size, MADV_DONTNEED);
    static_cast<void>(::fallocate(::fileno(scratch_->file),
                                  FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0,
                                  static_cast<off_t>(scratch_->size)));
    touched_ = 0;
  }
}

std::vector<std::uint8_t> ChipMemory::Snapshot() const {
  std::vector<std::uint8_t> contents(capacity_);
  Read(0, contents);
  return contents;
}

}  // namespace tessary::sim
