/*
 * Runs the synchronous buffer-mode monitor: the two start entry points validate their input and
 * hand the buffer size and large-item slot count to startBufferMode. GetItems then calls whichever
 * reader is recorded for the port and its monitor instance. Large items are read either by
 * readDirectLarge, when that is the recorded reader, or from a LargeItemRing installed as the
 * port's monitor session. Stop forgets the reader before closing the core monitor, and Init
 * forgets all readers. The event functions pass straight to the core.
 */
#include <algorithm>
#include <cstdint>
#include <optional>

#include "can_library.hpp"
#include "monitor_commands.hpp"
#include "monitor_instances.hpp"
#include "monitor_items.hpp"
#include "monitor_large_ring.hpp"
#include "monitor_readers.hpp"
#include "monitor_start.hpp"
#include "qor_api.h"
#include "qor_can_monitor.h"
#include "qor_kit/call.hpp"
#include "qor_kit/monitor_session.hpp"
#include "qor_monitor.h"

namespace qor::can {
namespace {

// Bytes of count host slots of slotBytes, raised to the port's minimum; none when they do not fit 32 bits.
std::optional<uint32_t> hostBufferBytes(uint32_t port, uint32_t count, size_t slotBytes) {
  // The product is taken in 64 bits so a large count cannot wrap; an itemCount of 0 yields the
  // port's minimum.
  const uint64_t bytes = std::max<uint64_t>(uint64_t{count} * slotBytes, Qor_GetMinimumMonitorBufferSize(port));
  if (bytes > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(bytes);
}

LargeItemRing* largeItemRingOf(uint32_t port) {
  // Null when the port's monitor session is not a LargeItemRing, which GetItems_Large reports as a
  // monitor not started for large items.
  return dynamic_cast<LargeItemRing*>(kit::sessionIn(Qor_Monitor_GetCallbackContext(port)));
}

}  // namespace
}  // namespace qor::can

using namespace qor;
using can::kCan;

extern "C" {

uint32_t Qor_Can_Monitor_Init(void) try {
  // Clears every recorded reader, so each GetItems call fails as not started until a monitor is
  // started again.
  can::forgetAllReaders();
  return 0;
} catch (...) {
  return kCan.failedCall(QOR_NO_PORT);
}

uint32_t Qor_Can_Monitor_BufferMode_Start(uint32_t port, uint8_t bufferMode, uint32_t bufferSize) try {
  const kit::Call call(kCan, port);
  // Mode and size are checked before the interface. A bufferSize of 0 skips the minimum check and
  // goes to startBufferMode as 0.
  if (bufferMode > can::kHighestBufferMode) {
    return call.fail(kit::GeneralError::UnknownMode, "unknown buffer mode: %u", bufferMode);
  }
  const uint32_t minimum = Qor_GetMinimumMonitorBufferSize(port);
  if (bufferSize != 0 && bufferSize < minimum) {
    return call.fail(QOR_ERR_API_MONITOR_BUFFER_TOO_SMALL, "minimum monitor buffer size = %u bytes", minimum);
  }
  if (uint32_t code = can::checkCanInterface(call)) return code;
  constexpr uint32_t kNoLargeItemSlots = 0;  // buffer modes never ask for large items
  return can::startBufferMode(call, bufferMode, bufferSize, kNoLargeItemSlots);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Monitor_BufferMode_Start2(uint32_t port, uint32_t flags, uint32_t itemCount) try {
  const kit::Call call(kCan, port);
  if (uint32_t code = can::checkCanInterface(call)) return code;
  // The flags pick the slot size used to turn itemCount into a host buffer size; the flags
  // themselves go on to startBufferMode in place of a buffer mode.
  const size_t slotBytes = (flags & QOR_CAN_MONITOR_LARGE_ITEMS) ? can::kLargeSlotBytes : can::kItemBytes;
  const std::optional<uint32_t> bufferSize = can::hostBufferBytes(port, itemCount, slotBytes);
  if (!bufferSize) {
    return call.fail(kit::GeneralError::InvalidParameter, "%u monitor items do not fit one buffer", itemCount);
  }
  return can::startBufferMode(call, flags, *bufferSize, itemCount);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Monitor_BufferMode_Stop(uint32_t port) try {
  const kit::Call call(kCan, port);
  // Only the port is checked, not the CAN interface, so the reader is forgotten and the monitor
  // closed even when the interface check would fail.
  if (uint32_t code = call.checkPort()) return code;
  can::forgetReader(port, Qor_Monitor_InstanceId_Get(port));
  return Qor_CloseMonitor(port);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Monitor_BufferMode_GetItems(uint32_t port, uint32_t bufferSize, uint32_t* itemCount, void* items) try {
  const kit::Call call(kCan, port);
  if (uint32_t code = can::checkCanInterface(call)) return code;
  if (uint32_t code = call.checkPointer(itemCount, "itemCount")) return code;
  if (uint32_t code = call.checkPointer(items, "items")) return code;
  const uint8_t instance = Qor_Monitor_InstanceId_Get(port);
  const can::Reader reader = can::readerOf(port, instance);
  // No reader is recorded for this port and instance, so *itemCount is set to 0 before the failure
  // is returned.
  if (reader == nullptr) {
    *itemCount = 0;
    return call.fail(kCan.code(can::kMonitorNotStarted));
  }
  return reader(call, instance, bufferSize, itemCount, items);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Monitor_BufferMode_GetItems_Large(uint32_t port, uint32_t* flags, uint32_t* itemCount,
                                                   Can_Param_Monitor_Buffer64_LargeItem_t* slots) try {
  const kit::Call call(kCan, port);
  if (uint32_t code = call.checkPort()) return code;
  if (uint32_t code = call.checkPointer(flags, "flags")) return code;
  if (uint32_t code = call.checkPointer(itemCount, "itemCount")) return code;
  if (uint32_t code = call.checkPointer(slots, "slots")) return code;
  *flags = 0;
  const uint8_t instance = Qor_Monitor_InstanceId_Get(port);
  if (can::readerOf(port, instance) == can::readDirectLarge) {
    // The slot count becomes a byte size in 64 bits and is capped at UINT32_MAX before
    // readDirectLarge.
    const uint64_t slotBytes = uint64_t{*itemCount} * can::kLargeSlotBytes;
    const auto size = static_cast<uint32_t>(std::min<uint64_t>(slotBytes, UINT32_MAX));
    return can::readDirectLarge(call, instance, size, itemCount, slots);
  }
  can::LargeItemRing* ring = can::largeItemRingOf(port);
  if (ring == nullptr) {
    *itemCount = 0;
    return call.fail(kCan.code(can::kMonitorNotStarted), "monitor is not configured for large items");
  }
  // At most *itemCount slots are filled. The count actually taken replaces it, and taken.more
  // raises QOR_CAN_MONITOR_MORE_ITEMS.
  const can::LargeItemRing::Taken taken = ring->read(slots, *itemCount);
  *itemCount = taken.count;
  if (taken.more) *flags |= QOR_CAN_MONITOR_MORE_ITEMS;
  return 0;
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Monitor_BufferMode_EnableEvent(uint32_t port, ExternalEvent* event) try {
  return Qor_Monitor_EnableEvent(port, event);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Monitor_BufferMode_DisableEvent(uint32_t port) try {
  return Qor_Monitor_DisableEvent(port);
} catch (...) {
  return kCan.failedCall(port);
}

}  // extern "C"
