// The byte pattern that committed fixtures are made from: the shell scripts
// that make them (tests/fixtures/formats/make_fixtures.sh,
// tests/usb_emulation/record_conversations.sh) compute the same LCG, so a
// test can name a fixture's bytes by size and seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessary::testing {

inline std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = seed;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return bytes;
}

}  // namespace tessary::testing
