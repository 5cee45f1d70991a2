/*
 * Binds each of a port's eleven waitable events to the one condition variable and mutex of its
 * wait pair. It then sets or clears those events under that mutex.
 */
#include "ports/port_events.hpp"

#include <cerrno>
#include <initializer_list>

#include "ports/port_flags.hpp"
#include "qor_api.h"
#include "qor_shared/deadline.hpp"
#include "qor_shared/scoped_lock.hpp"
#include "startup/error_store.hpp"

namespace qor::client {
namespace {

template <class Visit>
void forEachEvent(PortState& c, Visit visit) {
  for (InternalEvent* event : {&c.events.acknowledge, &c.events.response, &c.events.lockGranted, &c.events.lockReleased,
                               &c.events.error, &c.events.monitorStarted, &c.events.monitorStopped, &c.events.fpgaReply,
                               &c.events.apixReply, &c.events.monitorLockGranted, &c.events.monitorLockReleased}) {
    visit(*event);
  }
}

}  // namespace

uint32_t createEvents(PortState& context) {
  // When the pair could not be made, no event is bound.
  if (!context.events.pair.created()) return QOR_ERR_API_CREATE_EVENT;
  forEachEvent(context, [&](InternalEvent& event) { event = context.events.pair.event(); });
  return 0;
}

void signalError(PortState& context, uint32_t code) {
  {
    MutexLock lock(context.events.pair.mutex());
    context.events.errorCode = code;
    context.events.error.signalled = 1;
  }
  // Uses broadcast rather than signal because waiters on every event share this single condition
  // variable.
  pthread_cond_broadcast(&context.events.pair.condition());
}

void clearExchangeEvents(PortState& context) {
  MutexLock lock(context.events.pair.mutex());
  context.events.acknowledge.signalled = 0;
  context.events.response.signalled = 0;
  // The error code is cleared along with its event, so a stale code cannot reach the next command.
  context.events.error.signalled = 0;
  context.events.errorCode = 0;
}

}  // namespace qor::client
