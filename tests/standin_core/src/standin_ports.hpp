// The stand-in core's ports: what a port is, its firmware exchange's matching, its frame filter, its DMA ring and its
// close hooks, each guarded by the port's lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lvds/lvds_frame_collector.hpp"
#include "qor_async.h"
#include "qor_test/standin_core.hpp"

namespace qor::test::standin {

using Bytes = std::vector<uint8_t>;

// The ring of a port's DMA channel: buffers of the rounded size one after the other, and its two registers.
class DmaRing : public emulator::FrameRing {
 public:
  DmaRing(uint32_t count, uint32_t size);
  uint32_t bufferCount() const override { return count_; }
  uint32_t bufferSize() const override { return size_; }
  bool write(uint32_t index, uint32_t offset, std::span<const uint8_t> bytes) override;
  uint32_t writePosition() const override { return position_.load(); }
  void setWritePosition(uint32_t index) override { position_.store(index); }
  uint32_t writeLimit() const override { return limit_.load(); }
  void setWriteLimit(uint32_t index) { limit_.store(index); }
  uint64_t address(uint32_t index) const;
  bool enabled = false;

 private:
  const uint32_t count_;
  const uint32_t size_;
  const uint32_t stride_;
  std::unique_ptr<uint8_t[]> memory_;
  std::atomic<uint32_t> position_{0};
  std::atomic<uint32_t> limit_{0};
};

struct CallbackEntry {
  uint8_t command;
  uint8_t type;
  Bytes control;
  Qor_AsyncCommunication_Release_t release;
  std::unique_ptr<uint8_t[]> userData;
};

struct Answer {
  uint32_t code = 0;
  std::string text;
  Bytes data;
};

struct PortState {
  explicit PortState(const StandinPort& port) : plugged(port) {}

  const StandinPort plugged;  // what the test plugged in for this port
  std::mutex commandMutex;    // one exchange of the port at a time, as the core's command lock
  // Where the device plays its frames for this port, for answers and for frames it sends on its own.
  std::shared_ptr<emulator::FrameSink> sink;

  std::mutex mutex;  // what follows
  std::condition_variable changed;
  uint32_t responseTimeoutMs = plugged.responseTimeoutMs;
  uint8_t lvdsChannel = 0;
  uint32_t lastCode = 0;
  std::string lastText;
  // The exchange in progress: the command, the bytes its response repeats, and its outcome once it came.
  struct Expected {
    uint8_t command;
    Bytes control;
    bool acknowledge;  // an acknowledge ends it (Qor_Command)
  };
  std::optional<Expected> expected;
  std::optional<Answer> answer;
  bool frameFilter = false;
  client::FrameCollector frames;
  std::vector<CallbackEntry> callbacks;
  std::unique_ptr<DmaRing> dma;
};

// The port when it is open.
std::shared_ptr<PortState> find(uint32_t port);
// The application index a port's frames carry.
uint8_t applicationOf(uint32_t port);
// A frame that reached the host from the port's device.
void deliver(uint32_t port, const std::shared_ptr<PortState>& state, std::span<const uint8_t> frame);
// Records the failure for the port (when open) and the process; returns code.
uint32_t record(uint32_t port, uint32_t code, const std::string& text);

}  // namespace qor::test::standin
