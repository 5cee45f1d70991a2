/*
 * Keeps a port's list of asynchronous callbacks, each keyed by a command byte, a frame type from 0
 * to 2 and up to 8 control bytes that must equal the first bytes of the data looked up. Frames
 * meant for a callback are copied into a fixed ring under ringSection, and the wakeUp event is
 * signalled, while the list itself is guarded by the port's general section. Removing an entry, or
 * closing the port, first takes the entry out of the list, then purges its ring records and waits
 * up to 5 s for a running call before its release function runs. The exported calls check the port
 * handle, switch callbacks on and off, and choose whether commands without a response wait for an
 * acknowledge.
 */
#include "async/async_callbacks.hpp"

#include <cstring>
#include <string>
#include <thread>

#include "async/callback_thread.hpp"
#include "ports/port_table.hpp"
#include "qor_api.h"
#include "qor_shared/scoped_lock.hpp"
#include "startup/error_store.hpp"
#include "startup/exported_call.hpp"

using namespace qor::client;

namespace {

constexpr uint8_t kMaxControlBytes = 8;
constexpr uint8_t kFrameTypes = 3;
// Upper bound on how long retireEntry waits for a running call of a retired entry's callback.
constexpr uint32_t kRunningCallbackMs = 5000;
// Used only in the byte count of the out-of-memory message.
constexpr size_t kEntryOverhead = 64;

// Data shorter than the control bytes never match, and an entry without control bytes matches any
// data, e.g. control {0x01, 0x02} matches data {0x01, 0x02, 0x7F} but not {0x01}.
bool sameEntry(const AsyncCallbackListEntry& entry, uint8_t command, uint8_t type, const uint8_t* data, size_t length) {
  return entry.command == command && entry.frameType == type && entry.controlCount <= length &&
         (entry.controlCount == 0 || memcmp(entry.control, data, entry.controlCount) == 0);
}

// A count of 0 allows a null control pointer; the too-many text comes from the caller so that add
// and remove report in their own words.
uint32_t checkEntryArguments(Qor_PortInfo_t& entry, uint8_t type, const uint8_t* control, uint8_t count,
                             const char* tooManyFormat) {
  if (type >= kFrameTypes)
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PARAMETER, "type '0x%02x' is unknown", type);
  if (count != 0 && control == nullptr) {
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PARAMETER, "pointer to control data is NULL");
  }
  if (count > kMaxControlBytes)
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PARAMETER, tooManyFormat, kMaxControlBytes);
  return 0;
}

// Purges the entry's pending frames and waits for a running call of its callback to end.
void retireEntry(AsyncCallbacks& async, const AsyncCallbackListEntry* retired) {
  const double start = GetTickCount();
  for (;;) {
    // Each pass clears the retired entry from every ring record under ringSection, so frames
    // already queued for it no longer name its callback.
    const bool running = qor::underSection(async.ringSection, [&] {
      CallbackRing* ring = async.ring.get();
      if (ring == nullptr) return false;
      for (CallbackRing::Record& record : ring->records) {
        if (record.entry.get() == retired) record.entry.reset();
      }
      // A callback that removes its own entry runs on the callback thread; without the second test
      // it would wait for its own return until the 5 s limit.
      return ring->inFlight == retired && !onCallbackThread(async);
    });
    // After 5 s the wait ends even if the call is still running.
    if (!running || GetTickCount() - start > kRunningCallbackMs) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Each byte is followed by a space, e.g. {0x01, 0xAB} gives "'0x01' '0xAB' ".
std::string describeControl(const uint8_t* control, uint8_t count) {
  if (count == 0) return "none";
  std::string text;
  char item[16];
  for (uint8_t i = 0; i < count; ++i) {
    snprintf(item, sizeof item, "'0x%02X' ", control[i]);
    text += item;
  }
  return text;
}

// True when the callback thread is gone.
bool closeAsyncCommunication(Qor_PortInfo_t& entry) {
  AsyncCallbacks& async = asyncState(entry);
  // The entry must be an element of the PortInfo array, since its index there is the port number
  // passed to release.
  const uint32_t port = static_cast<uint32_t>(&entry - PortInfo);
  std::list<CallbackEntryPtr> removed;
  {
    qor::SectionLock general(portState(entry).general);
    // The swap empties the list in one hold of the general section, so no later lookup finds these
    // entries; retiring and release then run without the section.
    removed.swap(async.callbacks);
  }
  for (const CallbackEntryPtr& callback : removed) {
    retireEntry(async, callback.get());
    if (callback->release) callback->release(port, callback->context());
  }
  // Callbacks are switched off only after every removed entry has been retired and released.
  return switchCallbacksOffForClose(entry);
}

}  // namespace

CallbackEntryPtr Qor_AsyncCommunication_GetCallbackListEntry(Qor_PortInfo_t& port, uint8_t command, uint8_t type,
                                                             const uint8_t* data, size_t length) {
  // The caller must hold the general section, as AddCallback and RemoveCallback do; the first
  // match wins and new entries sit at the front.
  for (const CallbackEntryPtr& entry : asyncState(port).callbacks) {
    if (sameEntry(*entry, command, type, data, length)) return entry;
  }
  return nullptr;
}

namespace qor::client {

bool queueForCallback(Qor_PortInfo_t& entry, const CallbackEntryPtr& callback, const protocol::Frame& frame) {
  AsyncCallbacks& async = asyncState(entry);
  const bool queued = qor::underSection(async.ringSection, [&] {
    CallbackRing* ring = async.ring.get();
    // A missing or full ring, or data larger than a slot, is refused rather than overwriting a
    // queued record; the caller sees false.
    if (ring == nullptr || ring->freeCount == 0 || frame.data.size() > ring->slotSize) return false;
    CallbackRing::Record& record = ring->records[ring->writeIndex];
    record.entry = callback;
    record.length = static_cast<uint32_t>(frame.data.size());
    if (!frame.data.empty()) memcpy(ring->slot(ring->writeIndex), frame.data.data(), frame.data.size());
    --ring->freeCount;
    ++ring->usedCount;
    // The write index wraps to 0 after the last of the kRecords records.
    ring->writeIndex = (ring->writeIndex + 1) % CallbackRing::kRecords;
    return true;
  });
  // The event is signalled after ringSection has been left.
  if (queued) Qor_Internal_SetEvent(&async.wakeUp);
  return queued;
}

// Callbacks are retired in the afterTraffic stage of a port's teardown.
Teardown asyncCommunicationTeardown() { return {.afterTraffic = closeAsyncCommunication}; }

uint32_t createCallbackEvent(AsyncCallbacks& async) {
  // The pair is made with the state; when the system refused it, no event is handed out and the
  // error is returned.
  if (!async.wakeUpPair.created()) return QOR_ERR_API_CREATE_EVENT;
  async.wakeUp = async.wakeUpPair.event();
  return 0;
}

}  // namespace qor::client

extern "C" {

uint32_t Qor_AsyncCommunication_Enable(uint32_t port, Qor_AsyncCommunication_ErrorCallback_t errorCallback) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  return switchCallbacksOn(ref.entry(), errorCallback);
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_AsyncCommunication_Disable(uint32_t port) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  return switchCallbacksOff(ref.entry());
} catch (...) {
  return failedCall(port);
}

bool Qor_AsyncCommunication_IsEnabled(uint32_t port) try { return Qor_IsAsyncCommunicationEnabled(port); } catch (...) {
  return failedCall(port, false);
}

uint32_t Qor_AsyncCommunication_AddCallback(uint32_t port, uint8_t command, uint8_t type, const uint8_t* control,
                                            uint8_t count, Qor_AsyncCommunication_Callback_t callback,
                                            Qor_AsyncCommunication_Release_t release, uint32_t userDataLength,
                                            void** userData) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  Qor_PortInfo_t& entry = ref.entry();
  if (uint32_t result =
          checkEntryArguments(entry, type, control, count, "too many control data bytes (max. number of bytes: %d)")) {
    return result;
  }
  if (callback == nullptr) {
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PARAMETER, "pointer to callback function is NULL");
  }
  PortState& context = ref.state();
  // The entry is filled in completely before the general section is taken, so the allocation never
  // runs under it.
  auto added = std::make_shared<AsyncCallbackListEntry>();
  try {
    added->userData.resize(userDataLength);
  } catch (const std::exception&) {
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_NOT_ENOUGH_MEMORY,
                                   "could not allocate memory for callback functionlist entry(%llu bytes)",
                                   static_cast<unsigned long long>(kEntryOverhead) + userDataLength);
  }
  added->command = command;
  added->frameType = type;
  added->controlCount = count;
  if (count != 0) memcpy(added->control, control, count);
  added->callback = callback;
  added->release = release;
  // Lookup and insert share one hold of the section, so two adds of the same key cannot both
  // succeed; an existing entry whose control bytes are a prefix of the new ones also counts as
  // existing.
  const bool exists = qor::underSection(context.general, [&] {
    if (Qor_AsyncCommunication_GetCallbackListEntry(entry, command, type, control, count)) return true;
    asyncState(entry).callbacks.push_front(added);
    return false;
  });
  // The new entry is dropped with its shared pointer.
  if (exists) return storeError(&entry, QOR_ERR_API_CALLBACK_EXISTS, "");
  // userData is written only for a non-zero length; otherwise it is left untouched.
  if (userData != nullptr && userDataLength != 0) *userData = added->context();
  return 0;
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_AsyncCommunication_RemoveCallback(uint32_t port, uint8_t command, uint8_t type, const uint8_t* control,
                                               uint8_t count) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  Qor_PortInfo_t& entry = ref.entry();
  if (uint32_t result = checkEntryArguments(entry, type, control, count,
                                            "too many control bytes (max. number of control bytes: %d)")) {
    return result;
  }
  PortState& context = ref.state();
  const CallbackEntryPtr removed = qor::underSection(context.general, [&] {
    CallbackEntryPtr found = Qor_AsyncCommunication_GetCallbackListEntry(entry, command, type, control, count);
    // The entry leaves the list under the section and is retired outside it, so a running callback
    // can finish without waiting for the section.
    if (found) asyncState(entry).callbacks.remove(found);
    return found;
  });
  if (!removed) {
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_CALLBACK_NOT_FOUND, "command '0x%02X', check bytes: %s", command,
                                   describeControl(control, count).c_str());
  }
  retireEntry(asyncState(entry), removed.get());
  if (removed->release) removed->release(port, removed->context());
  return 0;
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_AsyncCommunication_CallErrorCallback(uint32_t port, uint32_t code, const void* data, uint32_t length) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  PortState& context = ref.state();
  // The pointer is copied under the general section and called without it.
  const Qor_AsyncCommunication_ErrorCallback_t callback =
      qor::underSection(context.general, [&] { return asyncState(ref.entry()).errorCallback; });
  // With no error callback the call succeeds even when asynchronous communication is off.
  if (callback == nullptr) return 0;
  if (!portFlag(ref.entry(), PortFlag::AsyncEnabled)) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_ASYNC_NOT_ENABLED, "failed to call error callback");
  }
  callback(port, code, static_cast<const char*>(data), length);
  return 0;
} catch (...) {
  return failedCall(port);
}

static uint32_t setWaitForAcknowledge(uint32_t port, bool wait) {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  if (!portFlag(ref.entry(), PortFlag::AsyncEnabled))
    return storeError(&ref.entry(), QOR_ERR_API_ASYNC_NOT_ENABLED, "");
  // The flag can be changed only while asynchronous communication is enabled.
  setPortFlag(ref.entry(), PortFlag::CommandsWaitForAcknowledge, wait);
  return 0;
}

uint32_t Qor_AsyncCommunication_FunctionsWithoutResponse_Sync(uint32_t port) try {
  return setWaitForAcknowledge(port, true);
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_AsyncCommunication_FunctionsWithoutResponse_Async(uint32_t port) try {
  return setWaitForAcknowledge(port, false);
} catch (...) {
  return failedCall(port);
}

bool Qor_AsyncCommunication_FunctionsWithoutResponse_IsSync(uint32_t port) try {
  PortRef ref = checkedPort(port);
  // True when asynchronous communication is off or commands wait for an acknowledge; false for an
  // invalid handle.
  return ref && (!portFlag(ref.entry(), PortFlag::AsyncEnabled) ||
                 portFlag(ref.entry(), PortFlag::CommandsWaitForAcknowledge));
} catch (...) {
  return failedCall(port, false);
}

}  // extern "C"
