// Update callbacks: the firmware sends a signal's new value (command 35) once the signal is registered; the core
// routes those frames to one dispatcher per port, which fills the signals' values and calls their callbacks.
#include <cstring>

#include "cyclor_library.hpp"
#include "qor_api.h"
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
  const bool firstOfPort = callbackCount(port) == 0;
  bool enabledHere = false;
  if (firstOfPort) {
    if (uint32_t code = routeUpdates(port, &enabledHere)) return code;
  }
  if (uint32_t code = registration(call, 0, signalId)) {
    if (firstOfPort) {
      Qor_Cyclor_UpdateCallback_Reset(port);
      if (enabledHere) Qor_AsyncCommunication_Disable(port);
    }
    return code;
  }
  std::lock_guard lock(signal->lock);
  if (signal->callback == nullptr) addCallbackCount(port, 1);
  signal->callback = callback;
  signal->callbackMode = mode;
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
  bool lastOfPort = false;
  {
    std::lock_guard lock(signal->lock);
    if (signal->callback != nullptr) {
      signal->callback = nullptr;
      lastOfPort = addCallbackCount(port, -1) == 0;
    }
  }
  if (lastOfPort) {
    if (uint32_t code = Qor_AsyncCommunication_Disable(port)) return code;
    return Qor_Cyclor_UpdateCallback_Reset(port);
  }
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // extern "C"
