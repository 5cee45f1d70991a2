// A signal block: the firmware's id of it, its signals, and, when configured, the ring that its poller fills.
// Samples go into the ring with their length before them, so reading never depends on the host's idea of a sample's
// size and the ring's free space is exact across every wrap.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "periodic_worker.hpp"
#include "qor_kit/byte_ring.hpp"
#include "qor_kit/call.hpp"

namespace qor::cyclor {

struct BlockSignal {
  uint32_t flags;  // bit 0 internal value, bit 1 time stamp, bit 2 dynamic length
  uint16_t signalId;
};

// The ring of a polled block: samples as {u32 length, bytes}.
class SampleRing {
 public:
  explicit SampleRing(size_t capacity) : ring_(capacity) {}

  // Keeps the sample, or counts it dropped when it does not fit.
  void push(std::span<const uint8_t> sample);
  // Takes the oldest sample into out (emptied when none waits); dropped: whether samples were lost since the last
  // take (cleared by it); more: whether samples remain.
  void take(std::vector<uint8_t>& out, bool& dropped, bool& more);

  size_t freeBytes();
  size_t samples();

 private:
  std::mutex mutex_;
  kit::ByteRing ring_;
  size_t samples_ = 0;
  bool dropped_ = false;
};

// Converts one sample of the block's signals (a stream from the firmware) into out; *consumed: the stream bytes it
// took. A stream shorter than its signals need, or a length prefix beyond it or beyond a value's room, is refused.
uint32_t convertSample(const kit::Call& call, std::span<const BlockSignal> signals, std::span<const uint8_t> stream,
                       uint8_t* out, size_t* consumed);

}  // namespace qor::cyclor

struct Qor_Cyclor_SignalBlock {
  uint32_t port = 0;
  uint32_t firmwareId = 0;
  std::vector<qor::cyclor::BlockSignal> signals;
  uint32_t pollingPeriodMs = 0;
  std::unique_ptr<qor::cyclor::SampleRing> ring;
  qor::cyclor::PeriodicWorker poller;
};
