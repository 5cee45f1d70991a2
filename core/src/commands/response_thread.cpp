#include "commands/response_thread.hpp"

#include <cerrno>

#include "commands/receive_role.hpp"
#include "ports/port_flags.hpp"
#include "ports/port_state.hpp"
#include "qor_api.h"
#include "qor_shared/deadline.hpp"
#include "qor_shared/scoped_lock.hpp"

using namespace qor::client;

namespace {

// After the stop byte, the daemon's reply to our close is awaited this long.
constexpr double kCloseReplyWaitMs = 500;

// The running byte is set under the events' mutex and announced on their condition, where the open waits for it.
void setRunning(Qor_PortInfo_t& entry, bool running) {
  PortState& context = portState(entry);
  {
    qor::MutexLock lock(context.events.pair.mutex());
    setPortFlag(entry, PortFlag::ResponseThreadRunning, running);
  }
  pthread_cond_broadcast(&context.events.pair.condition());
}

}  // namespace

void* Qor_Client_ResponseThread(void* argument) {
  Qor_PortInfo_t& entry = *static_cast<Qor_PortInfo_t*>(argument);
  setRunning(entry, true);
  double stopSince = 0;
  for (;;) {
    const bool stopping = portFlag(entry, PortFlag::StopResponseThread);
    if (stopping) {
      if (stopSince == 0) stopSince = GetTickCount();
      if (GetTickCount() - stopSince > kCloseReplyWaitMs) break;
    }
    if (!responseThreadTurn(entry, stopping)) break;
  }
  endReceiving(entry);
  setRunning(entry, false);
  return nullptr;
}

namespace qor::client {

bool awaitResponseThread(Qor_PortInfo_t& entry, uint32_t milliseconds) {
  PortState& context = portState(entry);
  const timespec deadline = qor::monotonicDeadline(milliseconds);
  qor::MutexLock lock(context.events.pair.mutex());
  while (!portFlag(entry, PortFlag::ResponseThreadRunning)) {
    if (pthread_cond_timedwait(&context.events.pair.condition(), lock.native(), &deadline) == ETIMEDOUT) {
      return portFlag(entry, PortFlag::ResponseThreadRunning);
    }
  }
  return true;
}

}  // namespace qor::client
