/*
 * Runs a monitor in asynchronous buffer mode: Start checks the interface, async communication,
 * buffer mode, callback and the port's parameter width before it touches the core monitor. It then
 * builds an AsynchronousRelay, sets up the core instance in callback mode with
 * kit::deliverToSession, installs the relay in the returned context and configures and starts the
 * firmware. Each delivered block passes through the relay, which converts compact items when the
 * width is 32 and calls the application in pieces no larger than its buffer. Stop sends the
 * firmware's asynchronous stop and then closes the core monitor.
 */
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "can_library.hpp"
#include "monitor_commands.hpp"
#include "monitor_instances.hpp"
#include "monitor_items.hpp"
#include "monitor_start.hpp"
#include "qor_api.h"
#include "qor_can_monitor.h"
#include "qor_kit/call.hpp"
#include "qor_kit/monitor_session.hpp"
#include "qor_monitor.h"

namespace qor::can {
namespace {

// Mode bits handed to configureAndStart for the asynchronous start.
constexpr uint8_t kAsynchronousModeBits = 7;

// Hands each block of the instance to the application as API items, converted from compact ones on firmware of
// width 32, in pieces of the conversion buffer.
class AsynchronousRelay : public kit::MonitorSession {
 public:
  AsynchronousRelay(Qor_Can_Monitor_BufferMode_Callback_t callback, bool compact, size_t bufferItems)
      : callback_(callback), compact_(compact), items_(bufferItems) {}

  void deliver(uint32_t port, std::span<const uint8_t> block) override {
    // Whole items only: bytes after the last full item of the block are not delivered.
    const size_t itemBytes = compact_ ? kCompactItemBytes : kItemBytes;
    size_t count = block.size() / itemBytes;
    const uint8_t* next = block.data();
    // Example: a buffer of 4 items and a block of 10 items give callbacks of 4, 4 and 2 items. An
    // empty block gives no callback.
    while (count > 0) {
      const size_t piece = std::min(count, items_.size());
      for (size_t index = 0; index < piece; ++index, next += itemBytes) {
        if (compact_) {
          // Compact items are widened with CompactFlags::ApiBits. Non-compact items already have
          // the API layout and are copied byte for byte.
          items_[index] = apiItem(next, CompactFlags::ApiBits);
        } else {
          std::memcpy(&items_[index], next, kItemBytes);
        }
      }
      // items_ is overwritten by the next piece, so the application must copy what it keeps before
      // returning.
      callback_(port, static_cast<uint32_t>(piece), items_.data());
      count -= piece;
    }
  }

 private:
  Qor_Can_Monitor_BufferMode_Callback_t callback_;
  bool compact_;
  // Its size, set once in the constructor, is the largest piece passed to the callback.
  std::vector<Qor_Can_Monitor_Item_t> items_;  // aligned for the application, unlike the core's block
};

}  // namespace
}  // namespace qor::can

using namespace qor;
using can::kCan;

extern "C" {

uint32_t Qor_Can_Monitor_BufferMode_Async_Start(uint32_t port, uint8_t bufferMode,
                                                Qor_Can_Monitor_BufferMode_Callback_t callback) try {
  const kit::Call call(kCan, port);
  if (uint32_t code = can::checkCanInterface(call)) return code;
  if (!Qor_IsAsyncCommunicationEnabled(port)) return call.fail(kCan.code(can::kAsynchronousCommunicationNotEnabled));
  // Before the core's instance is set up: that closes a running monitor of the instance.
  if (bufferMode > can::kHighestBufferMode) {
    return call.fail(kit::GeneralError::UnknownMode, "unknown buffer mode: %u", bufferMode);
  }
  if (callback == nullptr) return call.fail(kit::GeneralError::InvalidParameter, "'callback' is NULL");
  uint32_t width = 0;
  if (uint32_t code = can::parameterWidth(call, &width)) return code;
  const uint32_t minimum = Qor_GetMinimumMonitorBufferSize(port);
  std::unique_ptr<can::AsynchronousRelay> relay;
  try {
    // The firmware sends compact items when the width is kNarrowWidth. The buffer holds as many
    // items as the port's minimum monitor buffer has compact items, but never fewer than one, so
    // each pass of deliver's loop takes at least one item and the loop ends.
    relay = std::make_unique<can::AsynchronousRelay>(callback, width == can::kNarrowWidth,
                                                     std::max<size_t>(1, minimum / can::kCompactItemBytes));
  } catch (const std::bad_alloc&) {
    // Only an allocation failure is reported here as kNotEnoughMemory; other exceptions reach the
    // outer handler.
    return call.fail(kCan.code(can::kNotEnoughMemory), "could not allocate buffer for monitor items");
  }
  const uint8_t instance = Qor_Monitor_InstanceId_Get(port);
  void* context = nullptr;
  // If this fails, the relay is still owned by the unique_ptr and is freed on return.
  if (uint32_t code = Qor_Monitor_Init(port, QOR_MONITOR_CALLBACK_MODE, kit::deliverToSession,
                                       can::instanceCleanup(instance), kit::kMonitorSessionContextBytes, &context)) {
    return code;
  }
  // Ownership of the relay passes to the core's context only after Init has succeeded. It has to
  // be in place before the firmware starts and delivers blocks.
  kit::installSession(context, std::move(relay));
  return can::configureAndStart(call, width, instance, bufferMode, can::kAsynchronousModeBits);
} catch (...) {
  return kCan.failedCall(port);
}

uint32_t Qor_Can_Monitor_BufferMode_Async_Stop(uint32_t port) try {
  const kit::Call call(kCan, port);
  if (uint32_t code = can::checkCanInterface(call)) return code;
  // The core monitor is closed even when the stop command fails. The stop command's code takes
  // precedence in the result; otherwise the close's code is returned.
  const uint32_t stopped = can::monitorCommand(call, can::monitor::kStopAsynchronous, Qor_Monitor_InstanceId_Get(port));
  const uint32_t closed = Qor_CloseMonitor(port);
  return stopped != 0 ? stopped : closed;
} catch (...) {
  return kCan.failedCall(port);
}

}  // extern "C"
