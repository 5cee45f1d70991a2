/*
 * Keeps each port's signal map and callback count in a per-port table, and swaps, looks up and
 * copies signals through the table's access to the port state. Replacing or clearing moves the old
 * map out inside that access. Its callbacks are cleared only afterwards, each under its signal's
 * own lock, so signal locks are taken outside the port state.
 */
#include "signals/signal_table.hpp"

#include <utility>

#include "qor_kit/port_table.hpp"
#include "qor_shared/lasting.hpp"

namespace qor::cyclor {
namespace {

struct SignalPort {
  SignalMap signals;
  uint32_t callbacks = 0;
};

// Lasting: the core's update relay and its close of the ports reach it up to the core's unload, after the exit
// handlers.
kit::PortTable<SignalPort>& table() {
  static Lasting<kit::PortTable<SignalPort>> ports;
  return *ports;
}

// Only the callback is cleared; anyone still holding a shared pointer keeps a live signal whose
// updates no longer reach a callback.
void dropCallbacks(const SignalMap& signals) {
  for (const auto& [id, signal] : signals) {
    std::lock_guard lock(signal->lock);
    signal->callback = nullptr;
  }
}

}  // namespace

void clearSignals(uint32_t port) {
  SignalMap dropped;
  // ifState skips a port without a table, while replaceSignals uses withState to report that case.
  table().ifState(port, [&](SignalPort& state) {
    dropped = std::exchange(state.signals, {});
    state.callbacks = 0;
  });
  dropCallbacks(dropped);
}

uint32_t replaceSignals(uint32_t port, SignalMap signals) {
  SignalMap dropped;
  const uint32_t code = table().withState(port, [&](SignalPort& state) {
    dropped = std::exchange(state.signals, std::move(signals));
    // The count restarts at zero along with the new map.
    state.callbacks = 0;
  });
  dropCallbacks(dropped);
  return code;
}

std::shared_ptr<Signal> findSignal(uint32_t port, uint16_t signalId) {
  std::shared_ptr<Signal> found;
  table().ifState(port, [&](SignalPort& state) {
    const auto at = state.signals.find(signalId);
    // The shared pointer is copied out, so the signal stays valid after the port state is
    // released.
    if (at != state.signals.end()) found = at->second;
  });
  return found;
}

std::vector<std::shared_ptr<Signal>> allSignals(uint32_t port) {
  std::vector<std::shared_ptr<Signal>> signals;
  table().ifState(port, [&](SignalPort& state) {
    for (const auto& [id, signal] : state.signals) signals.push_back(signal);
  });
  return signals;
}

uint32_t addCallbackCount(uint32_t port, int delta) {
  uint32_t count = 0;
  table().ifState(port, [&](SignalPort& state) {
    // Lowering a zero count is ignored and returns 0, as does a port without a table.
    if (delta < 0 && state.callbacks == 0) return;
    state.callbacks = static_cast<uint32_t>(static_cast<int64_t>(state.callbacks) + delta);
    count = state.callbacks;
  });
  return count;
}

// Delta 0 leaves the count as it is and only reads it.
uint32_t callbackCount(uint32_t port) { return addCallbackCount(port, 0); }

}  // namespace qor::cyclor
