/*
 * Routes a firmware frame that no waiting caller matched, by the port's settings. With
 * asynchronous communication off it only goes to the firmware buffer. With rest-bus update routing
 * on, an update frame goes only to the update entry's callback ring. A negative acknowledge goes
 * only to the error callback, which is called on this thread. Any other frame goes to the ring of
 * the callback list entry matching its command, type and data, or else to the firmware buffer; a
 * frame queued on a ring is also kept in the firmware buffer.
 */
#include "commands/unmatched_frames.hpp"

#include "async/async_callbacks.hpp"
#include "ports/port_flags.hpp"
#include "ports/port_state.hpp"
#include "qor_api.h"
#include "qor_shared/restbus_commands.hpp"
#include "qor_shared/scoped_lock.hpp"

using namespace qor::client;

namespace {

void keep(Qor_PortInfo_t& entry, const qor::protocol::Frame& frame) {
  Qor_Fw_Buffer_Write(entry, frame.header.command, frame.header.type, static_cast<uint32_t>(frame.data.size()),
                      frame.data.data());
}

void queueOrDrop(Qor_PortInfo_t& entry, const CallbackEntryPtr& callback, const qor::protocol::Frame& frame) {
  // A frame that finds the ring full reaches neither the callback nor the firmware buffer.
  if (queueForCallback(entry, callback, frame)) keep(entry, frame);
}

}  // namespace

void routeUnmatchedFrame(Qor_PortInfo_t& entry, const qor::protocol::Frame& frame) {
  PortState& context = portState(entry);
  AsyncCallbacks& async = asyncState(entry);
  if (!portFlag(entry, PortFlag::AsyncEnabled)) {
    keep(entry, frame);
    return;
  }
  // An update frame returns here even when no update entry is set, so it is then dropped: it
  // reaches neither the general callback list nor the firmware buffer.
  if (portFlag(entry, PortFlag::RestBusUpdateRouting) && frame.header.command == qor::restbus::kUpdateCommand) {
    const CallbackEntryPtr update = qor::underSection(context.general, [&] { return async.restBusUpdateEntry; });
    if (update) queueOrDrop(entry, update, frame);
    return;
  }
  if (frame.isNegativeAcknowledge()) {
    // The callback pointer is copied out under the general section and called after the section is
    // left, so user code never runs while the section is held.
    const Qor_AsyncCommunication_ErrorCallback_t callback =
        qor::underSection(context.general, [&] { return async.errorCallback; });
    if (callback != nullptr) {
      // The copy gives the callback a NUL-terminated text; the length passed leaves the NUL out.
      const std::string text(frame.negativeAcknowledgeText());
      // The port number passed is the entry's index in PortInfo.
      callback(static_cast<uint32_t>(&entry - PortInfo), frame.negativeAcknowledgeCode(), text.c_str(),
               static_cast<uint32_t>(text.size()));
    }
    return;
  }
  const CallbackEntryPtr callback = qor::underSection(context.general, [&] {
    return Qor_AsyncCommunication_GetCallbackListEntry(entry, frame.header.command, frame.header.type,
                                                       frame.data.data(), frame.data.size());
  });
  if (callback) {
    queueOrDrop(entry, callback, frame);
  } else {
    // A frame that no callback list entry matches is only kept in the buffer.
    keep(entry, frame);
  }
}
