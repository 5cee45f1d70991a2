// The names under which the daemon serves a port's application: its two queues.
#pragma once

#include <string>

#include "ports/port_state.hpp"

namespace qor::client {

// kind: QOR_APPLICATION_REQUEST_QUEUE or QOR_APPLICATION_RESPONSE_QUEUE.
std::string applicationQueueName(const PortState& context, const char* kind);

// Whether the daemon still serves the port's application. The daemon removes the names of an application's queues
// when it closes the application; a close of its own (its stop) tells the client nothing else. True while the
// request queue is not open (before the open made it, after the close ended it) or the name cannot be looked at:
// only a name that is gone, or taken by another queue, says that the daemon let go.
bool daemonServesApplication(PortState& context);

}  // namespace qor::client
