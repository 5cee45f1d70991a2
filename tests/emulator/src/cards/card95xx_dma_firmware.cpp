/*
 * Emulates a card's DMA command handler. The constructor hooks answer to QOR_PCIE_DMA_COMMAND
 * frames, and answer records each frame's parameters before replying with an empty response, or
 * with a negative acknowledge when fail has armed a code for the frame's selector and
 * sub-function. Tests read the record back with commandCount and commandsFrom, and one mutex
 * guards both the record and the failure table.
 */
#include "qor_emulator/cards/card95xx_dma_firmware.hpp"

#include <cstring>

#include "qor_pcie_dma.h"

namespace qor::emulator {
namespace {

// The selector is read from the first four parameter bytes and the sub-function from the fifth.
// Shorter parameters are still recorded but are never refused.
constexpr size_t kControlBytes = 6;

}  // namespace

Card95xxDmaFirmware::Card95xxDmaFirmware(Device& device) {
  device.onCommand(QOR_PCIE_DMA_COMMAND, [this](const ReceivedFrame& frame) { return answer(frame); });
}

// Returns an empty list when first is at or past the end, so a caller can pass its last
// commandCount to fetch only the newer commands.
std::vector<Bytes> Card95xxDmaFirmware::commandsFrom(size_t first) const {
  std::lock_guard lock(mutex_);
  if (first >= commands_.size()) return {};
  return {commands_.begin() + static_cast<std::ptrdiff_t>(first), commands_.end()};
}

size_t Card95xxDmaFirmware::commandCount() const {
  std::lock_guard lock(mutex_);
  return commands_.size();
}

void Card95xxDmaFirmware::fail(uint32_t selector, uint8_t subFunction, uint32_t code) {
  std::lock_guard lock(mutex_);
  // A code of zero disarms the pair instead of storing it.
  if (code == 0) {
    failures_.erase({selector, subFunction});
  } else {
    failures_[{selector, subFunction}] = code;
  }
}

Reply Card95xxDmaFirmware::answer(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  std::lock_guard lock(mutex_);
  commands_.emplace_back(parameters.begin(), parameters.end());
  if (parameters.size() >= kControlBytes) {
    uint32_t selector = 0;
    // The selector is copied in host byte order.
    std::memcpy(&selector, parameters.data(), sizeof selector);
    const auto failure = failures_.find({selector, parameters[4]});
    if (failure != failures_.end()) return Reply(frame.negativeAcknowledge(failure->second, "DMA command refused"));
  }
  return Reply(frame.response({}, kControlBytes));
}

}  // namespace qor::emulator
