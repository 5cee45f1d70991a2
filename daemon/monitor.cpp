// Monitors (messages 0x31 and 0x32): a port's monitor thread reads monitor data from the device and sends them to
// the application that started it (message 0x33).
#include <cerrno>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "qor_error_codes.h"
#include "server.hpp"

namespace qor::daemon {
namespace {

// How long startMonitor waits for the new monitor thread to report itself running before it asks
// the thread to stop and reports that it did not start.
constexpr Milliseconds kStartBound{2000};
// How long stopMonitor waits for the monitor thread to end after asking it to stop; if it has not
// ended by then, the stop fails.
constexpr Milliseconds kStopBound{1000};
// The message buffer starts with room for the response header, and the device reads monitor data
// into the bytes behind it.
constexpr size_t kHeader = sizeof(ServerResponseHeader);

// The loop of the monitor thread. It reads until a stop is requested, the device fails, or the
// starting application is gone. It sends each non-empty piece to that application and pauses after
// every read, including empty ones.
void readMonitor(Server& server, const std::shared_ptr<Port>& port, Device& device, uint8_t starter,
                 std::vector<uint8_t>& message, Milliseconds pause, Worker& self) {
  const Buffer data(message.data() + kHeader, message.size() - kHeader);
  // This marks the thread as running before the first read, so that waitStarted in startMonitor
  // can return.
  self.setRunning(true);
  while (!self.stopRequested()) {
    uint32_t length = 0;
    const PathStatus status = device.readMonitor(data, length);
    // Stop is checked again after the read, so data read after a stop request is never sent.
    if (self.stopRequested()) break;
    if (!status.ok()) {
      server.recordPathError(port.get(), starter, status);
      break;
    }
    if (length > 0) {
      // The application is looked up for each piece, so the thread ends once the starter's slot is
      // released or no longer in use.
      const auto app = port->application(starter);
      if (!app || !app->inUse) break;
      // A reported length larger than the buffer is clipped to it. For example, a data size of 64
      // and a length of 80 sends 64 bytes.
      const size_t total = protocol::encodeMonitorData(message, data.first(std::min<size_t>(length, data.size())));
      server.sendToApplication(*port, *app, Bytes(message.data(), total));
    }
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace

// Runs under the port's table lock: it checks the device, runs initMonitor if flagged, refuses
// while a monitor thread is alive, then allocates, starts and awaits the thread. Only success is
// answered; every failure is recorded and returns without a reply.
void Server::startMonitor(Channel& channel) {
  const auto& port = channel.port;
  Application& app = *channel.application;
  // stopMonitor takes the same lock, so a start and a stop on one port never interleave.
  std::unique_lock table(port->tableLock);
  if (!port->device) {
    recordPathError(port.get(), app.index, functionNotAvailable());
    return;
  }
  Device& device = *port->device;
  if (device.properties.monitorNeedsInit) {
    const PathStatus status = device.initMonitor(app.controller);
    if (!status.ok()) {
      recordPathError(port.get(), app.index, status);
      return;
    }
  }
  const auto running = port->monitorThread();
  // A thread that already ended, for example after a read failure, may be replaced; only a live
  // one blocks a new start.
  if (running && !running->ended()) {
    recordError(port.get(), app.index, QOR_ERR_SERVER_MONITOR_THREAD_RUNNING, "");
    return;
  }
  std::vector<uint8_t> message;
  try {
    // The buffer is sized after initMonitor, which may change monitorDataSize.
    message.resize(kHeader + device.properties.monitorDataSize);
  } catch (const std::bad_alloc&) {
    recordErrorf(port.get(), app.index, QOR_ERR_SERVER_NOT_ENOUGH_MEMORY, "could not create monitor buffer");
    return;
  }
  const Milliseconds pause(device.properties.monitorPollIntervalMs);
  // The worker owns the buffer by move and keeps the port alive through its shared pointer.
  auto worker = workers_.start(
      nullptr, [this, port, &device, starter = app.index, message = std::move(message), pause](Worker& self) mutable {
        readMonitor(*this, port, device, starter, message, pause, self);
      });
  if (!worker) {
    recordErrorf(port.get(), app.index, QOR_ERR_SERVER_THREAD_NOT_STARTED, "could not start monitor thread - %s",
                 strerror(errno));
    return;
  }
  // The worker is recorded even if it starts late, so a later start sees it until it has ended.
  port->setMonitorThread(worker);
  if (!worker->waitStarted(kStartBound)) {
    // A monitor that starts late must not stream on unowned.
    worker->requestStop();
    recordErrorf(port.get(), app.index, QOR_ERR_SERVER_THREAD_NOT_STARTED, "could not start monitor thread - %s",
                 "timeout");
    return;
  }
  app.monitorStarted = true;
  table.unlock();
  replyBare(channel, QOR_MSG_START_MONITOR, 0);
}

void Server::stopMonitor(Channel& channel) {
  const auto& port = channel.port;
  Application& app = *channel.application;
  std::unique_lock table(port->tableLock);
  if (port->device && port->device->properties.monitorNeedsStop) {
    const PathStatus status = port->device->stopMonitor(app.controller, app.index);
    if (!status.ok()) {
      recordPathError(port.get(), app.index, status);
      return;
    }
  }
  // A port without a monitor thread skips straight to clearing the flags.
  if (const auto monitor = port->monitorThread()) {
    monitor->requestStop();
    if (!monitor->waitEnded(kStopBound)) {
      recordError(port.get(), app.index, QOR_ERR_SERVER_MONITOR_THREAD_NOT_STOPPED, "");
      return;
    }
  }
  // The flag is cleared on every application of the port, not only the caller's.
  for (const auto& user : port->applications()) user->monitorStarted = false;
  table.unlock();
  replyBare(channel, QOR_MSG_STOP_MONITOR, 0);
}

}  // namespace qor::daemon
