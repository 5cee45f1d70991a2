// Handles of the port table: checking them and holding a port while a call works on it.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "ports/port_flags.hpp"
#include "ports/port_state.hpp"

namespace qor::client {

// Frees a port's state, which only the assembled port knows whole (port_context.cpp).
struct PortContextDeleter {
  void operator()(Qor_PortContext* context) const;
};
using PortContextPtr = std::unique_ptr<Qor_PortContext, PortContextDeleter>;

// Library-private bookkeeping beside each exported entry: the owner of the port's state (the entry only points to
// it), the calls working on the port, whether a close has begun (one thread closes), and whether it turns new calls
// away. A close waits for the calls before it frees the port's state.
//
// The open of a port runs from taking the slot to the end of the exported open, which works on the port's state
// throughout: a signal's clean-up only asks it to close the port (CloseRequested) instead of freeing the state.
// Until the open returns the handle, the port is the opening thread's alone: to every other thread the handle names
// no open port, so a stale or doubled close from another thread cannot free the open under it.
enum class OpenPhase : uint8_t { Done, Running, CloseRequested };
struct PortSlot {
  PortContextPtr context;  // under the process lock
  std::atomic<uint32_t> users{0};
  std::atomic<bool> closeStarted{false};
  std::atomic<bool> closing{false};
  std::atomic<OpenPhase> openPhase{OpenPhase::Done};
  std::atomic<pthread_t> opener{};  // the thread whose open runs, set before openPhase leaves Done
  // Which open took the slot (numberOpen): a signal's clean-up leaves the ports of later opens alone.
  std::atomic<uint64_t> openNumber{0};
};
PortSlot& portSlot(uint32_t port);

// Whether an open of the slot runs in another thread than the caller's: the port is not yet a handle for it.
bool openRunsElsewhere(const PortSlot& slot);

// Opens are numbered from 1 in the order they take their slots. The next number, taken under the process lock.
uint64_t numberOpen();
// The number of the last open that took a slot; async-signal-safe.
uint64_t lastOpenNumber();

// A use of an open port; empty when the handle names no open port (or one being closed).
class PortRef {
 public:
  static PortRef acquire(uint32_t port);
  PortRef() = default;
  PortRef(PortRef&& other) noexcept : port_(other.port_) { other.port_ = QOR_NO_PORT; }
  PortRef& operator=(PortRef&&) = delete;
  PortRef(const PortRef&) = delete;
  ~PortRef();

  explicit operator bool() const { return port_ != QOR_NO_PORT; }
  uint32_t handle() const { return port_; }
  Qor_PortInfo_t& entry() const { return PortInfo[port_]; }
  PortState& state() const { return portState(PortInfo[port_]); }

 private:
  explicit PortRef(uint32_t port) : port_(port) {}
  uint32_t port_ = QOR_NO_PORT;
};

// As PortRef::acquire; a handle that names no open port records 0x200000A "port not initialized" for no port.
PortRef checkedPort(uint32_t port);
// Records what checkedPort records for a handle that names no open port; its code.
uint32_t refuseHandle();

}  // namespace qor::client
