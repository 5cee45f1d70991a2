/*
 * Starts a CAN monitor instance on the core. startBufferMode checks the flags against the
 * parameter width and derives the firmware's option and mode bytes. planInstance then decides how
 * the core's instance is opened, and Qor_Monitor_Init opens it. After that, either a session is
 * installed into the returned context or a reader is entered for the instance, and
 * configureAndStart sends configure and then start. Once Init has succeeded, any later failure
 * closes the monitor again.
 */
#include "monitor_start.hpp"

#include <memory>

#include "can_library.hpp"
#include "monitor_commands.hpp"
#include "monitor_instances.hpp"
#include "monitor_items.hpp"
#include "monitor_large_ring.hpp"
#include "monitor_readers.hpp"
#include "qor_can_monitor.h"
#include "qor_kit/monitor_session.hpp"
#include "qor_monitor.h"

namespace qor::can {
namespace {

// The low three flag bits pass to the firmware as option bits as they are.
constexpr uint32_t kOptionBits = 0x07;
constexpr uint8_t kCanFdOption = 0x08;
// The mode byte starts at 6, gains 8 for large items on the wide width, and gains 1 when the host
// buffers. For example, wide, large and buffered gives 15, while narrow and direct gives 6.
constexpr uint8_t kModeBits = 6;
constexpr uint8_t kHostBuffered = 1;
constexpr uint8_t kLargeItemsMode = 8;
constexpr size_t kConfigureRecordBytes = 12;

// How the core's instance is set up for a start.
struct InstancePlan {
  uint32_t initFlags = 0;
  uint32_t size = 0;
  Reader reader = nullptr;
  // Owned here until startBufferMode hands it to the core's context.
  std::unique_ptr<kit::MonitorSession> session;  // callback mode
};

// Direct reading opens the instance without a bus filter and reads through the firmware. Narrow
// buffered opens a ring sized for compact items, and wide buffered opens a ring of bufferSize
// bytes. Wide, large and buffered runs in callback mode into a LargeItemRing of slots.
InstancePlan planInstance(uint32_t width, uint32_t flags, uint32_t bufferSize, uint32_t slots) {
  InstancePlan plan;
  const bool narrow = width == kNarrowWidth;
  const bool large = (flags & QOR_CAN_MONITOR_LARGE_ITEMS) != 0;
  if (flags & QOR_CAN_MONITOR_DIRECT_READING) {
    plan.initFlags = QOR_MONITOR_NO_BUS_FILTER;
    plan.reader = narrow ? readDirect32 : large ? readDirectLarge : readDirect64;
  } else if (narrow) {
    // For example, bufferSize 240 holds 10 API items, which is 200 ring bytes of compact items.
    plan.size = static_cast<uint32_t>(bufferSize / kItemBytes * kCompactItemBytes);
    plan.reader = readBuffered32;
  } else if (large) {
    plan.initFlags = QOR_MONITOR_CALLBACK_MODE;
    plan.size = kit::kMonitorSessionContextBytes;
    plan.session = std::make_unique<LargeItemRing>(slots);
  } else {
    plan.size = bufferSize;
    plan.reader = readBuffered64;
  }
  return plan;
}

}  // namespace

uint32_t configureAndStart(const kit::Call& call, uint32_t width, uint8_t instance, uint8_t optionBits,
                           uint8_t modeBits) {
  const uint8_t subFunction = width == kNarrowWidth ? monitor::kConfigure32 : monitor::kConfigure64;
  kit::RecordWriter configure = monitorRecord(subFunction, instance, kConfigureRecordBytes);
  // The 12-byte record carries the option byte, the mode byte, a zero u16 and a zero u32 after the
  // monitor head.
  configure.u8(optionBits).u8(modeBits).u16(0).u32(0);
  std::vector<uint8_t> answer;
  uint32_t code = monitorExchange(call, configure, answer);
  // Start is sent only when configure succeeded.
  if (code == 0) code = monitorCommand(call, monitor::kStart, instance);
  // Either failure closes the monitor that the caller opened before this call.
  if (code != 0) Qor_CloseMonitor(call.port());
  return code;
}

uint32_t startBufferMode(const kit::Call& call, uint32_t flags, uint32_t bufferSize, uint32_t slots) {
  uint32_t width = 0;
  if (uint32_t code = parameterWidth(call, &width)) return code;
  if (uint32_t code = call.checkFlags(flags, QOR_CAN_MONITOR_START_FLAGS)) return code;
  const bool large = (flags & QOR_CAN_MONITOR_LARGE_ITEMS) != 0;
  // The narrow width takes neither large items nor CAN FD.
  if (width == kNarrowWidth && (flags & (QOR_CAN_MONITOR_LARGE_ITEMS | QOR_CAN_MONITOR_CAN_FD))) {
    return call.fail(kit::GeneralError::InvalidParameter,
                     "large monitor items and CAN FD is not supported on the device");
  }
  const bool ring = large && !(flags & QOR_CAN_MONITOR_DIRECT_READING);
  // A ring without slots would be full from the start, its newest item none.
  if (ring && slots == 0) return call.fail(kit::GeneralError::InvalidParameter, "no room for large monitor items");

  uint8_t optionBits = static_cast<uint8_t>(flags & kOptionBits);
  uint8_t modeBits = kModeBits;
  if (width != kNarrowWidth) {
    if (flags & QOR_CAN_MONITOR_CAN_FD) optionBits |= kCanFdOption;
    if (large) modeBits += kLargeItemsMode;
  }
  if (!(flags & QOR_CAN_MONITOR_DIRECT_READING)) modeBits += kHostBuffered;

  InstancePlan plan = planInstance(width, flags, bufferSize, slots);
  const uint32_t port = call.port();
  // The instance id is taken before Init because the cleanup and the reader are both keyed by it.
  const uint8_t instance = Qor_Monitor_InstanceId_Get(port);
  void* context = nullptr;
  // A callback and a context are asked for only in callback mode.
  const Qor_Monitor_Callback_t callback = plan.session ? kit::deliverToSession : nullptr;
  void** contextOut = plan.session ? &context : nullptr;
  if (uint32_t code =
          Qor_Monitor_Init(port, plan.initFlags, callback, instanceCleanup(instance), plan.size, contextOut)) {
    return code;
  }
  // The context now owns the session. The instance's cleanup takes it back and resets it when the
  // instance closes.
  if (plan.session) kit::installSession(context, std::move(plan.session));
  if (plan.reader != nullptr) {
    if (uint32_t code = enterReader(port, instance, plan.reader)) {
      // The opened monitor is closed so that no instance is left without a reader.
      Qor_CloseMonitor(port);
      return code;
    }
  }
  return configureAndStart(call, width, instance, optionBits, modeBits);
}

}  // namespace qor::can
