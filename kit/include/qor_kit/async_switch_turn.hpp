// A library's turn to switch a port's asynchronous communication for its own callbacks (message FIFOs, signal
// updates). Whether a callback is the port's first or last of the library and the core's Qor_AsyncCommunication_Enable
// or _Disable that follows go together in one turn, so that no thread acts on a decision that another thread's switch
// has overtaken: switching off under a callback just added, or failing to switch on because another switched off.
//
// The core's switch off waits for the port's callback thread while the turn is held. So a turn is taken after the
// library's callback entries are removed (the core waited for their running calls then), and never while holding a
// lock that a callback takes. A callback that switches callbacks of its own port while another thread switches that
// port off waits for the other's turn; the core ends the other's wait for the callback thread after its bound.
#pragma once

#include <cstdint>
#include <mutex>

namespace qor::kit {

class AsyncSwitchTurn {
 public:
  // Waits for the port's turn; a handle that names no port takes none.
  explicit AsyncSwitchTurn(uint32_t port);

 private:
  std::unique_lock<std::mutex> turn_;
};

}  // namespace qor::kit
