// Update callbacks: the firmware sends a signal's new value (command 35) once the signal is registered; the core
// routes those frames to one dispatcher per port, which fills the signals' values and calls their callbacks.
#include <cstring>

#include "cyclor_library.hpp"
#include "qor_api.h"
#include "qor_kit/async_switch_turn.hpp"
#include "signals/signal_table.hpp"
#include "signals/update_message.hpp"

using namespace qor;
using namespace qor::cyclor;

namespace {

constexpr uint8_t kUpdateRegistration = 20;
constexpr uint32_t kFixedArray = 9;

uint32_t registration(const kit::Call& call, uint32_t action, uint16_t signalId) {
  kit::RecordWriter record(8);
  record.u32(action).u32(signalId);
  return configById(call, Cyclor_Module_Com, kUpdateRegistration, record.view());
}

// Under the signal's lock: the value complete, converted for the callback's mode, handed to it.
void deliver(uint32_t port, Signal& signal, uint16_t total) {
  if (signal.callback == nullptr) return;
  uint32_t size = total;
  if (signal.callbackMode == 1 && signal.physicalType != kFixedArray) {
    const kit::Call call(kCyclor, port);
    uint16_t converted = total;
    if (convertAfterReading(call, signal, 1, nullptr, &converted, signal.value) != 0) return;
    size = converted;
  }
  signal.callback(port, static_cast<uint8_t>(signal.callbackMode), signal.signalId, 0, size, signal.value);
}

void dispatch(uint32_t port, void*, const uint8_t* data, uint32_t length) {
  if (data == nullptr) return;
  walkUpdates(std::span(data, length), QOR_CYCLOR_SIGNAL_VALUE_SIZE, [&](const UpdatePiece& piece) {
    const std::shared_ptr<Signal> signal = findSignal(port, piece.signalId);
    if (!signal) return;
    std::lock_guard lock(signal->lock);
    if (!piece.bytes.empty()) memcpy(signal->value + piece.offset, piece.bytes.data(), piece.bytes.size());
    if (piece.complete()) deliver(port, *signal, piece.total);
  });
}

// The core's routing of update frames to the dispatcher, with asynchronous communication on; *enabledHere tells
// whether this call turned it on.
uint32_t routeUpdates(uint32_t port, bool* enabledHere) {
  *enabledHere = false;
  if (Qor_IsAsyncCommunicationEnabled(port)) return Qor_Cyclor_UpdateCallback_Set(port, dispatch);
  if (uint32_t code = Qor_AsyncCommunication_Enable(port, nullptr)) return code;
  *enabledHere = true;
  uint32_t code = Qor_AsyncCommunication_FunctionsWithoutResponse_Sync(port);
  if (code == 0) code = Qor_Cyclor_UpdateCallback_Set(port, dispatch);
  if (code != 0) {
    Qor_AsyncCommunication_Disable(port);
    *enabledHere = false;
  }
  return code;
}

// The port's count of signals with a callback goes up before a callback is registered, so that no other thread
// takes the routing away meanwhile; the first one routes the update frames (*enabledHere as routeUpdates).
uint32_t holdUpdates(uint32_t port, bool* enabledHere) {
  const kit::AsyncSwitchTurn turn(port);
  *enabledHere = false;
  if (callbackCount(port) == 0) {
    if (uint32_t code = routeUpdates(port, enabledHere)) return code;
  }
  addCallbackCount(port, 1);
  return 0;
}

// Lowers the count again; the last one ends the routing, with asynchronous communication switched off when
// switchOff says so (its failure is returned, and the routing stays then).
uint32_t releaseUpdates(uint32_t port, bool switchOff) {
  const kit::AsyncSwitchTurn turn(port);
  if (addCallbackCount(port, -1) != 0) return 0;
  if (switchOff) {
    if (uint32_t code = Qor_AsyncCommunication_Disable(port)) return code;
  }
  return Qor_Cyclor_UpdateCallback_Reset(port);
}

}  // namespace

extern "C" {

uint32_t Qor_Cyclor_Signal_UpdateCallback_Set(uint32_t port, uint8_t mode, uint32_t flags, uint16_t signalId,
                                              Qor_Cyclor_Signal_UpdateCallback_t callback) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (mode > 1) return call.fail(kCyclor.code(kUnknownMode), "mode '0x%02x' is unknown", mode);
  if (uint32_t code = call.checkFlags(flags, 0)) return code;
  if (uint32_t code = call.checkPointer(reinterpret_cast<const void*>(callback), "callback")) return code;
  const std::shared_ptr<Signal> signal = findSignal(port, signalId);
  if (!signal) return call.fail(kCyclor.code(kInvalidParameter), "invalid signal id");
  bool enabledHere = false;
  if (uint32_t code = holdUpdates(port, &enabledHere)) return code;
  if (uint32_t code = registration(call, 0, signalId)) {
    releaseUpdates(port, enabledHere);
    return code;
  }
  bool replaced = false;
  {
    std::lock_guard lock(signal->lock);
    replaced = signal->callback != nullptr;
    signal->callback = callback;
    signal->callbackMode = mode;
  }
  // The signal was counted already.
  if (replaced) releaseUpdates(port, true);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Signal_UpdateCallback_Reset(uint32_t port, uint16_t signalId) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  const std::shared_ptr<Signal> signal = findSignal(port, signalId);
  if (!signal) return call.fail(kCyclor.code(kInvalidParameter), "invalid signal id");
  if (uint32_t code = registration(call, 1, signalId)) return code;
  bool removed = false;
  {
    std::lock_guard lock(signal->lock);
    removed = signal->callback != nullptr;
    signal->callback = nullptr;
  }
  return removed ? releaseUpdates(port, true) : 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // extern "C"
