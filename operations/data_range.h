// Where the buffer's data goes on the chip. The data always starts at buffer
// offset 0; chip address = RamStartAddr + buffer offset, and on a NAND chip
// with bad-block skipping a bad block is stepped over without using data.
// A write sends, and a verify compares, the buffer's DataLen bytes followed
// by 0xFF up to a whole page: nothing else of the chip is touched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "buffer/data_buffer.h"
#include "catalogue/chip_record.h"
#include "operations/chip_job.h"

namespace tessary {

// How many bytes a write sends: DataLen rounded up to whole pages, never past
// the chip's end counted from the start address.
[[nodiscard]] std::uint64_t WrittenLength(const Prj_Info_Struct& chip, std::uint32_t data_len);

// The bytes sent for buffer offsets [offset, offset + count): the buffer's
// data up to DataLen, 0xFF after it.
void CopyWrittenBytes(const Ram_File_Info_Struct& ram, std::uint64_t offset, std::size_t count,
                      std::uint8_t* out);

// The byte sum of the data a write sends (the buffer's DataLen bytes; the
// page padding is not counted).
[[nodiscard]] std::uint32_t WrittenByteSum(const Ram_File_Info_Struct& ram);

// Whether the buffer's data can go to the chip from the start address.
enum class DataPlacement : std::uint8_t {
  Fits,
  Empty,               // DataLen is 0: nothing to write or compare
  BeyondChip,          // RamStartAddr + DataLen is past the chip's end
  NandStartNotOnPage,  // a NAND start address must be a whole page
  NoRoomInGoodBlocks,  // the good blocks from the start address hold less
};

// Checks the data against the chip, the start address and, for NAND with
// skipping, the job's bad-block table.
[[nodiscard]] DataPlacement PlaceData(const ChipJob& job);

// The bytes from chip `address` that lie in one NAND block, for chips whose
// bad blocks are skipped: a read or compare must not run into the next
// block, which may be bad. Unlimited (`wanted`) otherwise.
[[nodiscard]] std::uint32_t WithinBlock(const ChipJob& job, std::uint64_t address,
                                        std::uint32_t wanted);

}  // namespace tessary
