// The taps on a port's firmware frames (message 0xF0): features that look at each parsed frame before the answer
// matching does. They see a frame in the fixed order of their slots; a tap that consumed the frame ends its way, one
// that passed it hands it on, and a frame that every tap passed goes to the matching. Called on the response thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "qor_client_state.h"
#include "qor_shared/protocol.hpp"

namespace qor::client {

enum class TapResult { Passed, Consumed };
using FrameTap = TapResult (*)(Qor_PortInfo_t& entry, const protocol::Frame& frame);

// One feature's place among a port's taps: its tap while installed, none otherwise. The feature installs or
// removes its tap from any thread, while the response thread offers frames.
using FrameTapSlot = std::atomic<FrameTap>;

// A port's taps, one slot per feature, in the order the frames visit them; the assembled port lists the features.
template <size_t SlotCount>
class FrameTaps {
 public:
  FrameTapSlot& slot(size_t index) { return taps_.at(index); }

  // True while some feature has its tap installed.
  bool any() const {
    for (const FrameTapSlot& slot : taps_) {
      if (slot.load() != nullptr) return true;
    }
    return false;
  }

  // True when a tap consumed the frame.
  bool offer(Qor_PortInfo_t& entry, const protocol::Frame& frame) const {
    for (const FrameTapSlot& slot : taps_) {
      const FrameTap tap = slot.load();
      if (tap != nullptr && tap(entry, frame) == TapResult::Consumed) return true;
    }
    return false;
  }

 private:
  std::array<FrameTapSlot, SlotCount> taps_{};
};

// The taps of the open port behind the entry.
bool anyFrameTap(Qor_PortInfo_t& entry);
bool offerToFrameTaps(Qor_PortInfo_t& entry, const protocol::Frame& frame);

}  // namespace qor::client
