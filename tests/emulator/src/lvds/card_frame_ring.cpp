/*
 * Finds one card channel's DMA frame ring by scanning the firmware's recorded commands for that
 * channel's geometry. It then writes frame bytes into the ring through the card, and reads or sets
 * the write position and limit held in the channel's scratch registers. Each write works out the
 * geometry again, so a geometry command sent later applies from the next write.
 */
#include "qor_emulator/lvds/card_frame_ring.hpp"

#include "qor_pcie_dma.h"
#include "qor_shared/byte_reader.hpp"
#include "vortaq_abi.h"

namespace qor::emulator {

namespace {
// A channel command: {u32 selector, u8 sub-function, u8 channel, u16 0}, then the geometry {u32 0, u32 count,
// u32 size, u32 distance}.
constexpr size_t kSubFunction = 4;
constexpr size_t kChannel = 5;
constexpr size_t kCount = 12;
constexpr size_t kSize = 16;
constexpr size_t kDistance = 20;
}  // namespace

// Scans every command from the start, so when several geometry commands name this channel, the
// last one wins. With none, the default-constructed Geometry is returned.
CardFrameRing::Geometry CardFrameRing::geometry() const {
  Geometry found;
  for (const Bytes& command : firmware_.commandsFrom(0)) {
    if (command.size() < kDistance + 4 || command[kSubFunction] != QOR_PCIE_DMA_GEOMETRY ||
        command[kChannel] != channel_ || readU32LE(command, 0).value_or(1) != QOR_PCIE_DMA_SELECT_CHANNEL) {
      continue;
    }
    found = {*readU32LE(command, kCount), *readU32LE(command, kSize), *readU32LE(command, kDistance)};
  }
  return found;
}

bool CardFrameRing::write(uint32_t index, uint32_t offset, std::span<const uint8_t> bytes) {
  const Geometry ring = geometry();
  // Widening to 64 bits keeps offset plus length, and index times distance, from wrapping.
  // Example: distance 4096, index 2 and offset 10 write at DMA offset 8202.
  if (index >= ring.count || uint64_t{offset} + bytes.size() > ring.size) return false;
  return card_.writeDmaAt(channel_, uint64_t{index} * ring.distance + offset, bytes);
}

uint32_t CardFrameRing::writePosition() const { return card_.registerAt(channel_, V2_SCRATCH0); }

void CardFrameRing::setWritePosition(uint32_t index) { card_.setRegister(channel_, V2_SCRATCH0, index); }

uint32_t CardFrameRing::writeLimit() const { return card_.registerAt(channel_, V2_SCRATCH1); }

}  // namespace qor::emulator
