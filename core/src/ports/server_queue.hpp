// "/Qor_API", the daemon's well-known queue. The library opens it once, when it is loaded (the common library's open
// by name opens it anew). A daemon that stops takes its queue with it, and one that starts later, or again, serves a
// new queue under the name, which the descriptor held does not reach: each use checks the held queue against the name
// and fails at once when it is not the one served, rather than sending to a queue that nobody reads.
#pragma once

#include <cstdint>
#include <ctime>

namespace qor::client {

// Whether the queue the library holds is the one a daemon serves now.
bool daemonReachable();

// Sends one message on the queue the library holds, bounded by the deadline (realtime clock). 0, or 0x2000100 when
// that queue is not served any more or the send fails.
uint32_t sendToDaemon(const void* message, uint32_t length, const timespec& deadline);

} // namespace qor::client
