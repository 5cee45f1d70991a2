// A 95xx card's DMA channel as a grabber's firmware fills it: the buffers the core pinned for the channel, laid out as
// the channel's geometry command told the firmware (count, size, distance), and the channel's scratch registers 0 (the
// write position, a buffer index) and 1 (the write limit).
#pragma once

#include <cstdint>

#include "qor_emulator/cards/card95xx.hpp"
#include "qor_emulator/cards/card95xx_dma_firmware.hpp"
#include "qor_emulator/lvds/frame_ring.hpp"

namespace qor::emulator {

class CardFrameRing : public FrameRing {
 public:
  // card and firmware must outlive the ring.
  CardFrameRing(Card95xx& card, const Card95xxDmaFirmware& firmware, uint8_t channel)
      : card_(card), firmware_(firmware), channel_(channel) {}

  uint32_t bufferCount() const override { return geometry().count; }
  uint32_t bufferSize() const override { return geometry().size; }
  bool write(uint32_t index, uint32_t offset, std::span<const uint8_t> bytes) override;
  uint32_t writePosition() const override;
  void setWritePosition(uint32_t index) override;
  uint32_t writeLimit() const override;

 private:
  struct Geometry {
    uint32_t count = 0;
    uint32_t size = 0;
    uint32_t distance = 0;
  };
  // The channel's last geometry command; none while the channel has had none.
  Geometry geometry() const;

  Card95xx& card_;
  const Card95xxDmaFirmware& firmware_;
  const uint8_t channel_;
};

}  // namespace qor::emulator
