/*
 * Collects LVDS frame data per port through a tap in the port's incoming frame stream.
 * InitResponseFilter creates the collector and installs frameChunkTap, which feeds each LVDS
 * frame-data response chunk to the collector and wakes waiting readers when a frame completes.
 * GetFrameData waits on that condition for a complete frame and hands out a pointer into the
 * collector, and further frames are refused until ReleaseFrameData. The fields of LvdsFrames are
 * read and written only under its section. At close, the teardown waits briefly for a frame in
 * progress, then removes the tap before resetting the collector.
 */
#include "lvds/lvds_frame_data.hpp"

#include <chrono>
#include <new>
#include <optional>
#include <span>
#include <thread>

#include "commands/command_exchange.hpp"
#include "lvds/lvds_frame_state.hpp"
#include "ports/port_table.hpp"
#include "qor_api.h"
#include "qor_shared/protocol.hpp"
#include "qor_shared/scoped_lock.hpp"
#include "startup/error_store.hpp"
#include "startup/exported_call.hpp"

using namespace qor::client;

namespace {

// The close waits at most this long for a frame being collected, then goes on with the frame
// unfinished.
constexpr auto kCloseWait = std::chrono::milliseconds(1000);

// An empty payload is never a chunk, which keeps data[0] in range.
bool isFrameChunk(const qor::protocol::Frame& frame) {
  return frame.header.type == QOR_FRAME_RESPONSE && frame.header.command == QOR_LVDS_FRAME_COMMAND &&
         !frame.data.empty() && frame.data[0] == QOR_LVDS_FRAME_DATA;
}

// Clearing the flag and the collector and then notifying makes a reader blocked in GetFrameData
// see the filter gone and return at once instead of waiting out its deadline.
void removeFilter(Qor_PortInfo_t& entry) {
  // The tap first, so that no chunk reaches frames that are gone.
  lvdsFrameTapSlot(entry).store(nullptr);
  LvdsFrames& lvds = lvdsState(entry);
  qor::SectionLock frameLock(lvds.section);
  lvds.filterInstalled = false;
  // The next InitResponseFilter creates a new collector, since it creates one only when this
  // pointer is empty.
  lvds.collector.reset();
  lvds.frameCompleted.notify_all();
}

// Reads one LvdsFrames field through a member pointer under the frame section; a handle that fails
// checkedPort yields the fallback.
template <class Value>
Value frameState(uint32_t port, Value LvdsFrames::*field, Value fallback) {
  PortRef ref = checkedPort(port);
  if (!ref) return fallback;
  LvdsFrames& lvds = lvdsState(ref.entry());
  qor::SectionLock frameLock(lvds.section);
  return lvds.*field;
}

// Uses PortRef::acquire, not checkedPort, and a handle of no open port is ignored without an
// error.
void markPort(uint32_t port, bool LvdsFrames::*mark) {
  PortRef ref = PortRef::acquire(port);
  if (!ref) return;
  LvdsFrames& lvds = lvdsState(ref.entry());
  qor::SectionLock frameLock(lvds.section);
  lvds.*mark = true;
}

// The port's frame tap while the filter is installed: frame chunks go to the port's frames.
TapResult frameChunkTap(Qor_PortInfo_t& entry, const qor::protocol::Frame& frame) {
  if (!isFrameChunk(frame)) return TapResult::Passed;
  LvdsFrames& lvds = lvdsState(entry);
  qor::SectionLock frameLock(lvds.section);
  // A tap call that loaded the slot before removeFilter cleared it can still arrive here; the flag
  // check lets such a chunk pass instead of touching a reset collector.
  if (!lvds.filterInstalled) return TapResult::Passed;
  // Only a completed frame wakes readers; partial chunks are consumed without a wake-up.
  if (lvds.collector->add(frame.data) == FrameCollector::Outcome::Completed) lvds.frameCompleted.notify_all();
  return TapResult::Consumed;
}

}  // namespace

namespace qor::client {

void markFrameGrabber(uint32_t port) { markPort(port, &LvdsFrames::grabber); }

void markFrameGenerator(uint32_t port) { markPort(port, &LvdsFrames::generator); }

namespace {

// Polls every 1 ms and holds the section only for the check, so the tap can keep adding chunks;
// every exit returns 0, so this step never fails the close.
uint32_t waitWhileFrameInProgress(Qor_PortInfo_t& entry) {
  LvdsFrames& lvds = lvdsState(entry);
  const auto deadline = std::chrono::steady_clock::now() + kCloseWait;
  for (;;) {
    {
      qor::SectionLock frameLock(lvds.section);
      if (!lvds.filterInstalled || !lvds.collector->frameInProgress()) return 0;
    }
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool releaseFrameData(Qor_PortInfo_t& entry) {
  removeFilter(entry);
  return true;
}

}  // namespace

Teardown lvdsFramesTeardown() {
  return {.beforeDisconnect = waitWhileFrameInProgress, .afterTraffic = releaseFrameData};
}

}  // namespace qor::client

extern "C" {

// An existing collector is reused; the tap is stored only after filterInstalled is set, so the
// first chunk it sees finds the flag true.
uint32_t Qor_Lvds_InitResponseFilter(uint32_t port) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  LvdsFrames& lvds = lvdsState(ref.entry());
  {
    qor::SectionLock frameLock(lvds.section);
    try {
      if (!lvds.collector) lvds.collector = std::make_unique<FrameCollector>();
    } catch (const std::bad_alloc&) {
      // The section is left before the error handler runs.
      frameLock.unlock();
      return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_NOT_ENOUGH_MEMORY,
                                     "could not allocate lvds pixel data buffer");
    }
    lvds.filterInstalled = true;
  }
  lvdsFrameTapSlot(ref.entry()).store(frameChunkTap);
  return 0;
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_Lvds_ResetResponseFilter(uint32_t port) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  removeFilter(ref.entry());
  return 0;
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_Lvds_GetFrameData(uint32_t port, uint8_t** data, uint32_t* length) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  Qor_PortInfo_t& entry = ref.entry();
  if (data == nullptr || length == nullptr) {
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  }
  LvdsFrames& lvds = lvdsState(entry);
  qor::SectionLock frameLock(lvds.section);
  if (!lvds.filterInstalled) {
    frameLock.unlock();
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_NOT_INITIALIZED, "lvds response filter not initialized");
  }
  // A frame handed out earlier must be given back with ReleaseFrameData before another is taken.
  if (lvds.collector->isTaken()) {
    frameLock.unlock();
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_OPERATION_NOT_ALLOWED, "lvds frame data not released");
  }
  // wait_until gives up the section while waiting, so the tap can add chunks; it returns when a
  // frame is complete, the filter is removed, or QOR_LVDS_FRAME_WAIT_MS has passed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(QOR_LVDS_FRAME_WAIT_MS);
  lvds.frameCompleted.wait_until(frameLock, deadline,
                                 [&] { return !lvds.filterInstalled || lvds.collector->hasFrame(); });
  // The filter may have been removed meanwhile.
  const bool installed = lvds.filterInstalled;
  // take yields no frame when none is ready, which after a timed-out wait becomes
  // QOR_ERR_API_EVENT_TIMEOUT.
  const std::optional<std::span<uint8_t>> frame = installed ? lvds.collector->take() : std::nullopt;
  frameLock.unlock();
  if (!installed) return storeError(&entry, QOR_ERR_API_NOT_INITIALIZED, "");
  if (!frame) return storeError(&entry, QOR_ERR_API_EVENT_TIMEOUT, "");
  *data = frame->data();
  *length = static_cast<uint32_t>(frame->size());
  return 0;
} catch (...) {
  return failedCall(port);
}

// Without a collector there is nothing to release, and the call still returns 0.
uint32_t Qor_Lvds_ReleaseFrameData(uint32_t port) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  LvdsFrames& lvds = lvdsState(ref.entry());
  qor::SectionLock frameLock(lvds.section);
  if (lvds.collector) lvds.collector->release();
  return 0;
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_Lvds_ResetResponseEvent(uint32_t port) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  LvdsFrames& lvds = lvdsState(ref.entry());
  qor::SectionLock frameLock(lvds.section);
  // Without a collector there is nothing to discard, and the call still returns 0.
  if (lvds.collector) lvds.collector->discardFrame();
  return 0;
} catch (...) {
  return failedCall(port);
}

// Reports whether the frame filter is installed.
bool Qor_Lvds_IsAutoEmptyEnabled(uint32_t port) try {
  return frameState(port, &LvdsFrames::filterInstalled, false);
} catch (...) {
  return failedCall(port, false);
}

bool Qor_Lvds_IsGrabber(uint32_t port) try { return frameState(port, &LvdsFrames::grabber, false); } catch (...) {
  return failedCall(port, false);
}

bool Qor_Lvds_IsGenerator(uint32_t port) try { return frameState(port, &LvdsFrames::generator, false); } catch (...) {
  return failedCall(port, false);
}

uint32_t Qor_Lvds_LvdsChannel_Set(uint32_t port, uint8_t channel) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  LvdsFrames& lvds = lvdsState(ref.entry());
  qor::SectionLock frameLock(lvds.section);
  lvds.channel = channel;
  return 0;
} catch (...) {
  return failedCall(port);
}

uint8_t Qor_Lvds_LvdsChannel_Get(uint32_t port) try {
  return frameState(port, &LvdsFrames::channel, uint8_t{0});
} catch (...) {
  return failedCall(port, uint8_t{0});
}

}  // extern "C"
