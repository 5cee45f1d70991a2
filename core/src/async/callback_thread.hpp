// The callback thread of a port and its switch. Enable, disable and close switch it one at a time; a port has at most
// one such thread, which alone drains the port's ring and alone consumes its stop request. A switch waits for a
// thread that is starting or stopping without holding the switch, so a callback may switch its own port meanwhile.
#pragma once

#include <cstdint>

#include "async/callback_state.hpp"

namespace qor::client {

// Starts the thread with a new ring and sets the enabled byte, or, on an enabled port, replaces the error callback
// when one is given. Waits for a thread that is still stopping; the callback running on it gets 0x2000105 at once.
uint32_t switchCallbacksOn(Qor_PortInfo_t& entry, Qor_AsyncCommunication_ErrorCallback_t errorCallback);

// Clears the enabled byte, stops the thread and frees its ring once it ended. A callback that switches its own port
// off returns at once: its thread ends after it. 0x2000105 when the thread does not end in time (the ring stays).
uint32_t switchCallbacksOff(Qor_PortInfo_t& entry);

// The same for the port's close; true when no callback thread is left. A thread that outlives the close (the
// caller's own, or one that did not end in time) is detached and keeps the port's state.
bool switchCallbacksOffForClose(Qor_PortInfo_t& entry);

// True on the port's callback thread (in one of its callbacks).
bool onCallbackThread(const AsyncCallbacks& async);

}  // namespace qor::client
