// Placing a serial number into a chip's copy of the data.
#include "operations/serial_number.h"

#include <cstdio>
#include <string>

namespace tessary {

SerialPlacement PlaceSerial(const Prj_Info_Struct& chip, std::uint32_t data_length) {
  if (chip.SnEn != 1) return SerialPlacement::Off;
  if (chip.SnLen != 1 && chip.SnLen != 2 && chip.SnLen != 4) return SerialPlacement::BadWidth;
  if (chip.SnLen < 4 && chip.SnValue >> (8 * chip.SnLen) != 0) return SerialPlacement::TooWide;
  // 64-bit sums: an address near 4 GiB must not wrap round into the data.
  const std::uint64_t first = chip.SnAddr;
  const std::uint64_t end = first + chip.SnLen;
  if (end > chip.ChipSize) return SerialPlacement::OutsideChip;
  if (first < chip.RamStartAddr || end > std::uint64_t{chip.RamStartAddr} + data_length) {
    return SerialPlacement::OutsideData;
  }
  return SerialPlacement::Fits;
}

std::array<std::uint8_t, 4> SerialBytes(std::uint32_t value, std::uint8_t width,
                                        std::uint8_t endian) {
  std::array<std::uint8_t, 4> bytes{};
  for (std::uint8_t i = 0; i < width && i < 4; ++i) {
    // Byte i from the low end of the value.
    const auto byte = static_cast<std::uint8_t>(value >> (8 * i));
    bytes[endian == 1 ? i : width - 1 - i] = byte;
  }
  return bytes;
}

void PutSerial(const Prj_Info_Struct& chip, std::uint32_t value, std::span<std::uint8_t> data) {
  const std::array<std::uint8_t, 4> bytes = SerialBytes(value, chip.SnLen, chip.SnEndian);
  const std::size_t offset = chip.SnAddr - chip.RamStartAddr;
  for (std::size_t i = 0; i < chip.SnLen && offset + i < data.size(); ++i) {
    data[offset + i] = bytes[i];
  }
}

std::string SerialText(std::uint32_t value, std::uint8_t width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", 2 * static_cast<int>(width), value);
  return text;
}

}  // namespace tessary
