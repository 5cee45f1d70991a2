/*
 * Starts and stops the LIN monitor in callback mode, where the application receives converted
 * items as blocks arrive and does not poll for them. startAsync checks its inputs and then
 * registers convertingRelay and monitorFreed with the core's monitor. After that it stores the
 * callback and an ItemStream in the port's AsyncMonitor, and only then configures and starts the
 * firmware. Each block then goes from the port's response thread through convertingRelay into the
 * stream, which converts whole items and calls the application. Any failure after the core's
 * monitor is initialised closes it again, so no monitor is left running without a stream.
 */
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "lin_library.hpp"
#include "monitor_control.hpp"
#include "monitor_items.hpp"
#include "qor_api.h"
#include "qor_kit/port_table.hpp"
#include "qor_lin_monitor.h"
#include "qor_shared/lasting.hpp"

namespace qor::lin {
namespace {

// A port's asynchronous buffer mode while its monitor runs: made after the core's monitor instance, so a block that
// comes before finds none and is dropped; cleared when the instance is freed, and dropped with the port.
struct AsyncMonitor {
  // The callback and its stream exist together, and only while the monitor runs.
  struct Running {
    Qor_Lin_Monitor_ItemsCallback_t callback;
    ItemStream stream;
  };
  // An empty optional means that blocks for this port are discarded.
  std::optional<Running> running;
};

// Lasting: the monitor's clean-up reaches it when the port closes, also at the core's unload.
kit::PortTable<AsyncMonitor>& asyncMonitors() {
  // The table is constructed on first use and shared by every port.
  static Lasting<kit::PortTable<AsyncMonitor>> table;
  return *table;
}

// On the port's response thread, under the core's monitor section.
void convertingRelay(uint32_t port, void*, const uint8_t* data, uint32_t length) {
  asyncMonitors().ifState(port, [&](AsyncMonitor& monitor) {
    if (!monitor.running) return;
    AsyncMonitor::Running& running = *monitor.running;
    // Blocks can be cut anywhere. A piece never holds more items than the capacity that startAsync
    // computed, so one block can call the application several times.
    running.stream.feed(std::span(data, length),
                        [&](uint32_t count, const void* items) { running.callback(port, count, items); });
  });
}

// The core calls this when it frees the monitor instance, because startAsync passed it to
// Qor_Monitor_Init. Dropping Running releases the stream's buffers, and later blocks are then
// ignored.
void monitorFreed(uint32_t port, void*) {
  asyncMonitors().ifState(port, [](AsyncMonitor& monitor) { monitor.running.reset(); });
}

uint32_t startAsync(const kit::Call& call, uint8_t bufferMode, ItemKind kind,
                    Qor_Lin_Monitor_ItemsCallback_t callback) {
  if (uint32_t code = checkLinInterface(call)) return code;
  // The callback is checked before Qor_Monitor_Init, so a NULL callback never leaves a monitor
  // behind.
  if (callback == nullptr) return call.fail(kit::GeneralError::InvalidParameter, "'callback' is NULL");
  if (!Qor_IsAsyncCommunicationEnabled(call.port())) return call.fail(kLin.code(kAsynchronousCommunicationNotEnabled));
  if (uint32_t code = checkBufferMode(call, bufferMode)) return code;
  const ItemFormat& format = itemFormat(kind);
  // A block holds about the minimum buffer size; a longer one reaches the application in several calls.
  const uint32_t minimum = Qor_GetMinimumMonitorBufferSize(call.port());
  // This is a ceiling division, giving enough firmware items to cover the minimum. For example, a
  // minimum of 1000 bytes with 68-byte Normal items gives (1000 + 67) / 68 = 15 items.
  const uint32_t capacity = (minimum + format.firmwareSize - 1) / format.firmwareSize;
  if (uint32_t code =
          Qor_Monitor_Init(call.port(), QOR_MONITOR_CALLBACK_MODE, convertingRelay, monitorFreed, 0, nullptr)) {
    return code;
  }
  // bad_alloc is caught inside the lambda, so its outcome has to be carried out in this flag,
  // separately from withState's own result.
  bool allocated = true;
  const uint32_t made = asyncMonitors().withState(call.port(), [&](AsyncMonitor& monitor) {
    try {
      monitor.running.emplace(AsyncMonitor::Running{callback, ItemStream(format, capacity)});
    } catch (const std::bad_alloc&) {
      allocated = false;
    }
  });
  if (made != 0 || !allocated) {
    Qor_CloseMonitor(call.port());
    // A nonzero code from withState is returned as it is. Only an allocation failure is turned
    // into kNotEnoughMemory.
    return made != 0 ? made : call.fail(kLin.code(kNotEnoughMemory), "could not allocate buffer for monitor items");
  }
  // configureAndStart closes the monitor itself if the configure or start record fails.
  return configureAndStart(call, bufferMode, format);
}

uint32_t stopAsync(const kit::Call& call) {
  if (uint32_t code = checkLinInterface(call)) return code;
  // The normal list is switched off first. If that fails, the monitor is not closed and still
  // runs.
  if (uint32_t code = switchList(call, kNormalListOff)) return code;
  return Qor_CloseMonitor(call.port());
}

}  // namespace
}  // namespace qor::lin

using qor::kit::Call;
using qor::lin::ItemKind;
using qor::lin::kLin;

// Each exported function turns any exception into kLin.failedCall, so no exception crosses the C
// boundary.
uint32_t Qor_Lin_Monitor_BufferMode_Small_Async_Start(uint32_t port, uint8_t bufferMode,
                                                      Qor_Lin_Monitor_ItemsCallback_t callback) try {
  return qor::lin::startAsync(Call(kLin, port), bufferMode, ItemKind::Small, callback);
} catch (...) {
  return kLin.failedCall(port);
}

uint32_t Qor_Lin_Monitor_BufferMode_Normal_Async_Start(uint32_t port, uint8_t bufferMode,
                                                       Qor_Lin_Monitor_ItemsCallback_t callback) try {
  return qor::lin::startAsync(Call(kLin, port), bufferMode, ItemKind::Normal, callback);
} catch (...) {
  return kLin.failedCall(port);
}

uint32_t Qor_Lin_Monitor_BufferMode_Advanced_Async_Start(uint32_t port, uint8_t bufferMode,
                                                         Qor_Lin_Monitor_ItemsCallback_t callback) try {
  return qor::lin::startAsync(Call(kLin, port), bufferMode, ItemKind::Advanced, callback);
} catch (...) {
  return kLin.failedCall(port);
}

// The three Stop functions do the same thing, because stopping does not depend on the item kind.
uint32_t Qor_Lin_Monitor_BufferMode_Small_Async_Stop(uint32_t port) try {
  return qor::lin::stopAsync(Call(kLin, port));
} catch (...) {
  return kLin.failedCall(port);
}

uint32_t Qor_Lin_Monitor_BufferMode_Normal_Async_Stop(uint32_t port) try {
  return qor::lin::stopAsync(Call(kLin, port));
} catch (...) {
  return kLin.failedCall(port);
}

uint32_t Qor_Lin_Monitor_BufferMode_Advanced_Async_Stop(uint32_t port) try {
  return qor::lin::stopAsync(Call(kLin, port));
} catch (...) {
  return kLin.failedCall(port);
}
