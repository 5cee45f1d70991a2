/*
 * Models a LIN bus on top of Medium. It checks frames before sending and turns the start time that
 * Medium gives into full frame timing derived from the baud rate, both for the sender's return
 * value and for every listener.
 */
#include "qor_emulator/lin/lin_bus.hpp"

#include <stdexcept>
#include <utility>

namespace qor::emulator {
namespace {

constexpr uint8_t kLastFrameId = 63;
constexpr uint32_t kBreakBits = 14;  // 13 dominant bits and the delimiter
constexpr uint32_t kByteBits = 10;   // start bit, eight data bits, stop bit

}  // namespace

// Integer division: 19200 baud gives 52083 ns per bit.
LinBus::LinBus(uint32_t baudRate) : Medium("LIN bus", Topology::kBus), bitNs_(1'000'000'000u / baudRate) {}

void LinBus::listen(const Device& device, uint8_t interfaceNumber, Listener listener) {
  Medium::Listener timed;
  // An empty listener stays empty instead of being wrapped.
  if (listener) {
    timed = [this, listener = std::move(listener)](const LinFrame& frame, uint64_t startNs) {
      listener(frame, timingOf(frame, startNs));
    };
  }
  Medium::listen(device, interfaceNumber, std::move(timed));
}

LinTiming LinBus::transmit(const Device& device, uint8_t interfaceNumber, const LinFrame& frame) {
  if (frame.data.size() > kLinMaxDataBytes || frame.frameId > kLastFrameId) {
    throw std::invalid_argument("no LIN frame");
  }
  return timingOf(frame, Medium::transmit(device, interfaceNumber, frame));
}

LinTiming LinBus::timingOf(const LinFrame& frame, uint64_t startNs) const {
  LinTiming timing;
  timing.startNs = startNs;
  timing.breakNs = kBreakBits * bitNs_;
  timing.syncNs = kByteBits * bitNs_;
  timing.identifierNs = kByteBits * bitNs_;
  timing.byteNs = kByteBits * bitNs_;
  const uint32_t headerNs = timing.breakNs + timing.syncNs + timing.identifierNs;
  // The loop runs once more than the data length, so the last entry is the checksum byte. At 19200
  // baud with 2 data bytes, the header is 1770822 ns and the byte ends are 2291652, 2812482 and
  // 3333312 ns, measured from the frame start.
  for (size_t byte = 0; byte <= frame.data.size(); ++byte) {
    timing.byteEndNs.push_back(headerNs + static_cast<uint32_t>(byte + 1) * timing.byteNs);
  }
  return timing;
}

}  // namespace qor::emulator
