#include "ports/server_queue.hpp"

#include <mqueue.h>

#include "ports/queue_identity.hpp"
#include "qor_api.h"
#include "qor_client_state.h"
#include "qor_protocol.h"
#include "qor_shared/queue_exchange.hpp"
#include "qor_shared/scoped_lock.hpp"

namespace qor::client {
namespace {

// Under the process lock, under which the common library's open by name puts the queue it opened in its place.
mqd_t heldQueue() {
  SectionLock process(ClientInfo.lock);
  return ClientInfo.serverQueue;
}

bool isServed(mqd_t held) { return whatNameReaches(held, QOR_SERVER_QUEUE_NAME) == NameReaches::HeldQueue; }

}  // namespace

mqd_t servedDaemonQueue() {
  const mqd_t held = heldQueue();
  return isServed(held) ? held : -1;
}

}  // namespace qor::client
