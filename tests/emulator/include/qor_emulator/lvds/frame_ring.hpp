// Where a grabber's firmware puts its frames by device-to-host DMA: a ring of equal host buffers, the write position
// (the buffer it fills next) that the firmware moves on, and the write limit (the buffer it must not fill) that the
// host sets. A PCIe card's pinned buffers and the stand-in core's buffers are such rings.
#pragma once

#include <cstdint>
#include <span>

namespace qor::emulator {

class FrameRing {
 public:
  virtual ~FrameRing() = default;
  // 0 while no ring is configured.
  virtual uint32_t bufferCount() const = 0;
  virtual uint32_t bufferSize() const = 0;
  // Writes into buffer index at offset; false when that lies outside the buffer or no ring is configured.
  virtual bool write(uint32_t index, uint32_t offset, std::span<const uint8_t> bytes) = 0;
  virtual uint32_t writePosition() const = 0;
  virtual void setWritePosition(uint32_t index) = 0;
  virtual uint32_t writeLimit() const = 0;
};

}  // namespace qor::emulator
