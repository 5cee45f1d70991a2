// Index arithmetic of a ring of dwords in card memory, as the card and the library share it: the writer advances the
// write index, the reader the read index, both modulo the ring, and equal indices mean empty, so a full ring keeps
// one dword free. The indices given here are taken as already within the ring; where they come from card memory the
// caller checks or masks them first.
#pragma once

#include <cstdint>

namespace qor::cards {

// Dwords a frame of length bytes takes.
constexpr uint32_t frameDwords(uint32_t length) { return (length + 3) / 4; }

struct DwordRing {
  uint32_t dwords;  // the ring's size

  // Dwords written and not yet read.
  constexpr uint32_t waiting(uint32_t read, uint32_t write) const { return (write + dwords - read) % dwords; }
  // Whether a frame of length bytes fits behind the write index with one dword to spare.
  constexpr bool fits(uint32_t read, uint32_t write, uint32_t length) const {
    return frameDwords(length) + 1 <= dwords - waiting(read, write);
  }
  // The index count dwords after index.
  constexpr uint32_t advance(uint32_t index, uint32_t count) const { return (index + count) % dwords; }
};

}  // namespace qor::cards
