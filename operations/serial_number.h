// Serial numbers per chip: each chip of a production run gets the next value
// written into its own copy of the data, at a chip address, 1, 2 or 4 bytes
// wide in either byte order. The rule lives in the SnEn, SnLen, SnEndian,
// SnAddr and SnValue fields of the chip record (SnValue: the next value).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "catalogue/chip_record.h"

namespace tessary {

// Whether the chip record's serial rule can be carried out on this data.
enum class SerialPlacement : std::uint8_t {
  Off,  // SnEn is not 1: no serial number
  Fits,
  BadWidth,     // SnLen is not 1, 2 or 4
  TooWide,      // SnValue needs more bytes than SnLen
  OutsideData,  // some byte lies before RamStartAddr or past the data's end
  OutsideChip,  // some byte lies at or past ChipSize
};

// Judges the rule against `data_length` bytes of data placed at
// RamStartAddr: every serial byte must fall on the data and on the chip.
[[nodiscard]] SerialPlacement PlaceSerial(const Prj_Info_Struct& chip, std::uint32_t data_length);

// The SnLen bytes of `value` in the order SnEndian says (0 big, 1 little).
[[nodiscard]] std::array<std::uint8_t, 4> SerialBytes(std::uint32_t value, std::uint8_t width,
                                                      std::uint8_t endian);

// Writes the serial bytes of `value` into `data` (the data as it goes to the
// chip from RamStartAddr). Only to be called after PlaceSerial gave Fits.
void PutSerial(const Prj_Info_Struct& chip, std::uint32_t value, std::span<std::uint8_t> data);

// The serial rule as text for the record and the log: SnLen * 2 upper-case
// hexadecimal digits of the value.
[[nodiscard]] std::string SerialText(std::uint32_t value, std::uint8_t width);

}  // namespace tessary
