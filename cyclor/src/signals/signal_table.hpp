// The port's signal table: signals by id, and how many of them have an update callback. A signal is held by
// shared pointer, so one that the update dispatcher is working on outlives a table that is cleared meanwhile.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "signals/signal_record.hpp"

namespace qor::cyclor {

using SignalMap = std::map<uint16_t, std::shared_ptr<Signal>>;

// The signals of configuration records, each checked first; 0 or the refusal of the first bad record, recorded.
uint32_t describeSignals(const kit::Call& call, std::span<const Qor_Cyclor_Signal_Config_t> records,
                         SignalMap& signals);

// Drops the port's signals (their callbacks first); firmware registrations and the core's routing stay.
void clearSignals(uint32_t port);
// Replaces the port's signals; 0 or the core's code when the port has no table.
uint32_t replaceSignals(uint32_t port, SignalMap signals);
// The signal of that id, or null.
std::shared_ptr<Signal> findSignal(uint32_t port, uint16_t signalId);
// All signals in ascending id order.
std::vector<std::shared_ptr<Signal>> allSignals(uint32_t port);

// The count of signals with a callback: raised or lowered by one, the new count returned.
uint32_t addCallbackCount(uint32_t port, int delta);
uint32_t callbackCount(uint32_t port);

}  // namespace qor::cyclor
