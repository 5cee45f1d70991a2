// Whether a queue the library holds is still the one its name reaches. A daemon that lets go of a queue removes its
// name (and one that starts anew makes a new queue under the name), while the library's descriptor keeps the old queue
// alive, unread: a send on it succeeds and no answer ever comes. The name is what tells.
#pragma once

#include <mqueue.h>

namespace qor::client {

enum class NameReaches {
  HeldQueue,
  OtherQueue,
  NoQueue,
  Unknown,  // the name could not be looked at (no descriptor left, say), or held is not open
};

NameReaches whatNameReaches(mqd_t held, const char* name);

}  // namespace qor::client
