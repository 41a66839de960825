// The data buffer: block re-creation, the byte sum and its panel texts.
#include "buffer/data_buffer.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessary {

std::string_view DescribeBufferStatus(BufferStatus status) {
  switch (status) {
    case BufferStatus::Ok:
      return "buffer ready";
    case BufferStatus::TooLarge:
      return "the chip is too large for a buffer in this program";
    case BufferStatus::OutOfMemory:
      return "not enough memory for the chip buffer";
  }
  return "buffer error";
}

BufferStatus RecreateBlock(Ram_File_Info_Struct& ram, std::uint32_t size, std::uint8_t fill) {
  std::vector<std::uint8_t> block;
  if (size > block.max_size()) return BufferStatus::TooLarge;
  // Build the new block before letting go of the old one, so a failed
  // allocation leaves the operator's data where it was.
  try {
    block.assign(size, fill);
  } catch (const std::bad_alloc&) {
    return BufferStatus::OutOfMemory;
  } catch (const std::length_error&) {
    return BufferStatus::TooLarge;
  }
  ram.Data.swap(block);
  ram.DataLen = size;
  ram.HoldsFile = false;
  ram.Source = BufferSource::Blank;
  ram.SourceName.clear();
  ram.Modified = false;
  return BufferStatus::Ok;
}

std::uint32_t ContentEnd(const Ram_File_Info_Struct& ram) {
  const auto last = std::find_if(ram.Data.rbegin(), ram.Data.rend(),
                                 [](std::uint8_t byte) { return byte != kErasedByte; });
  return static_cast<std::uint32_t>(ram.Data.rend() - last);
}

BufferStatus ResizeBlockKeeping(Ram_File_Info_Struct& ram, std::uint32_t size) {
  std::vector<std::uint8_t> block;
  try {
    block.assign(size, kErasedByte);
  } catch (const std::bad_alloc&) {
    return BufferStatus::OutOfMemory;
  } catch (const std::length_error&) {
    return BufferStatus::TooLarge;
  }
  const std::size_t kept = std::min<std::size_t>(size, ram.Data.size());
  std::copy_n(ram.Data.begin(), kept, block.begin());
  ram.Data.swap(block);
  if (ram.DataLen > size) {
    ram.DataLen = size;
    ram.HoldsFile = false;
  }
  if (ram.ViewTop >= size) ram.ViewTop = 0;
  return BufferStatus::Ok;
}

BufferStatus ResetBuffer(Ram_File_Info_Struct& ram, std::uint32_t chip_size) {
  const BufferStatus status = RecreateBlock(ram, chip_size, kErasedByte);
  if (status == BufferStatus::Ok) ram.ViewTop = 0;
  return status;
}

std::uint32_t ByteSum(std::uint32_t initial, std::span<const std::uint8_t> bytes) {
  // Sums of whole files run at memory speed only when 16 bytes are taken at
  // once: the byte loop alone is not vectorised at -O2. The 64-bit partial
  // sums cannot wrap for any span that fits in memory, so the total modulo
  // 2^32 is the byte-by-byte result.
  const std::uint8_t* at = bytes.data();
  std::size_t left = bytes.size();
  std::uint64_t total = initial;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  // psadbw against zero adds eight bytes into each 64-bit half.
  for (; left >= 64; at += 64, left -= 64) {
    const auto* p = reinterpret_cast<const __m128i*>(at);
    const __m128i a = _mm_sad_epu8(_mm_loadu_si128(p), zero);
    const __m128i b = _mm_sad_epu8(_mm_loadu_si128(p + 1), zero);
    const __m128i c = _mm_sad_epu8(_mm_loadu_si128(p + 2), zero);
    const __m128i d = _mm_sad_epu8(_mm_loadu_si128(p + 3), zero);
    sums = _mm_add_epi64(sums, _mm_add_epi64(_mm_add_epi64(a, b), _mm_add_epi64(c, d)));
  }
  for (; left >= 16; at += 16, left -= 16) {
    sums = _mm_add_epi64(sums,
                         _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), zero));
  }
  alignas(16) std::uint64_t halves[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(halves), sums);
  total += halves[0] + halves[1];
#endif
  for (; left != 0; ++at, --left) total += *at;
  return static_cast<std::uint32_t>(total);
}

std::uint32_t ErasedSum(std::uint64_t size) {
  return static_cast<std::uint32_t>(size * std::uint64_t{kErasedByte});
}

std::string Hex8(std::uint32_t value) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(value));
  return std::string(digits, 8);
}

std::string CheckSumPanelText(std::uint32_t sum) { return "CheckSum:" + Hex8(sum) + "H"; }

std::string OpenCheckSumPanelText(std::uint32_t sum) { return "CheckSum:0x" + Hex8(sum) + "H"; }

std::string ImportCheckSumPanelText(std::uint32_t sum) { return "CHECKSUM:0x" + Hex8(sum); }

std::string RunCounterText(std::int32_t succeeded, std::int32_t failed) {
  return "Suc:" + std::to_string(succeeded) + "  Fal:" + std::to_string(failed);
}

}  // namespace tessary
