// "/Qor_API", the daemon's well-known queue. The library opens it once, when it is loaded (the common library's open
// by name opens it anew). A daemon that stops takes its queue with it, and one that starts later, or again, serves a
// new queue under the name, which the descriptor held does not reach: each use checks the held queue against the name
// and fails at once when it is not the one served, rather than sending to a queue that nobody reads.
#pragma once

#include <mqueue.h>

namespace qor::client {

// The queue the library holds when it is the one a daemon serves now, else -1: what a pair is announced on.
mqd_t servedDaemonQueue();

}  // namespace qor::client
