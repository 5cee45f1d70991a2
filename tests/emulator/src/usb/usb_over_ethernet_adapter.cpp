/*
 * Serves a USB-over-Ethernet link on a loopback TCP port: start() starts the emulated network
 * firmware, listens, and runs an accept thread that spawns one serving thread per connection. Each
 * connection reads a fixed request head plus its data. It answers enumeration-status requests
 * itself from a configurable count of busy answers and hands every other request to devices_. One
 * Wakeup, raised by stop(), ends the accept loop and every blocked receive and send. mutex_ guards
 * the connection list, the accepted count and the enumeration settings.
 */
#include "qor_emulator/usb/usb_over_ethernet_adapter.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "qor_usb_emulator_link.hpp"
#include "socket_support.hpp"

namespace qor::emulator {

namespace link = usb::link;

namespace {

// Bound handed to sendAll for one reply; a reply that can't go out in time ends the connection.
constexpr auto kSendBound = std::chrono::milliseconds(2000);
// Status answered for the first busyAnswers_ enumeration-status requests of each connection.
constexpr uint32_t kEnumerating = 2;

// Fills bytes from a non-blocking socket; false when the peer closed, the link failed or stop was raised.
bool receiveAll(int fd, uint8_t* bytes, size_t length, const Wakeup& stop) {
  while (length > 0) {
    const ssize_t got = recv(fd, bytes, length, 0);
    if (got > 0) {
      bytes += got;
      length -= static_cast<size_t>(got);
      continue;
    }
    // recv returning 0 is the peer's orderly close; any error other than would-block or interrupt
    // ends the read.
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) return false;
    // Waits for data or the stop wakeup; a poll that times out just retries the recv.
    pollfd polled[2] = {{fd, POLLIN, 0}, {stop.fd(), POLLIN, 0}};
    if (poll(polled, 2, kPollBoundMs) < 0 && errno != EINTR) return false;
    // A raised stop wins even when data is also ready, so a half-read request is abandoned.
    if (polled[1].revents != 0) return false;
  }
  return true;
}

// Only the status field is set; the other three fields of link::Reply are zero, copied out in host
// byte layout.
std::vector<uint8_t> statusReply(uint32_t status) {
  const link::Reply reply{0, status, 0, 0};
  std::vector<uint8_t> bytes(sizeof reply);
  memcpy(bytes.data(), &reply, sizeof reply);
  return bytes;
}

}  // namespace

UsbOverEthernetAdapter::UsbOverEthernetAdapter(uint32_t serialNumber, const std::string& address, uint16_t usbPort)
    : firmware_(DeviceConfig{.serialNumber = serialNumber, .hostType = kUsbOverEthernetHostType}),
      network_(firmware_, address, 0),
      devices_(""),
      address_(address),
      usbPort_(usbPort),
      stop_(std::make_unique<Wakeup>()) {
  loopbackAddress(address);  // refuses any other address before anything runs
}

// The threads use this object's members, so they are stopped and joined before the members go.
UsbOverEthernetAdapter::~UsbOverEthernetAdapter() { stop(); }

// Each connection reads these under the lock per request, so a change also applies to connections
// already open.
void UsbOverEthernetAdapter::setEnumeration(uint32_t busyAnswers, uint32_t finalStatus) {
  std::lock_guard lock(mutex_);
  busyAnswers_ = busyAnswers;
  finalStatus_ = finalStatus;
}

void UsbOverEthernetAdapter::start() {
  // A second start while the listener runs does nothing.
  if (listener_.joinable()) return;
  network_.start();
  UniqueFd fd = listenOnLoopback(address_, usbPort_);
  // Clears a raise left by an earlier stop, or the new threads would exit at once.
  stop_->clear();
  // listenFd_ owns the socket from here; stop() wraps it back into a UniqueFd to close it.
  listenFd_ = fd.release();
  listener_ = std::thread([this] { acceptLoop(); });
}

void UsbOverEthernetAdapter::stop() {
  if (listener_.joinable()) {
    // The listener is joined before the list is swapped out, so no connection can be pushed behind
    // the swap.
    stop_->raise();
    listener_.join();
    UniqueFd closed(listenFd_);
    listenFd_ = -1;
    std::vector<Connection> connections;
    {
      std::lock_guard lock(mutex_);
      // Joined outside the lock because a serving thread may be waiting for mutex_ in
      // enumerationStatus.
      connections.swap(connections_);
    }
    for (auto& connection : connections) connection.thread.join();
  }
  // network_ is stopped even when the adapter never started.
  network_.stop();
}

// A failing mkdir, for example on an existing directory, is ignored; only a failed write of the
// port line throws.
void UsbOverEthernetAdapter::announce() const {
  mkdir("/etc/uoe_QorUSB_Platform", 0755);
  std::ofstream settings(link::kAdapterSettingsPath, std::ios::trunc);
  settings << link::kAdapterPortKey << usbPort_ << "\n";
  if (!settings.flush()) throw std::runtime_error("cannot write the stand-in's settings");
}

size_t UsbOverEthernetAdapter::acceptedConnections() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

size_t UsbOverEthernetAdapter::openConnections() const {
  std::lock_guard lock(mutex_);
  size_t open = 0;
  // A connection counts as open until its thread sets done, whether or not it has been reaped yet.
  for (const auto& connection : connections_) open += *connection.done ? 0 : 1;
  return open;
}

void UsbOverEthernetAdapter::acceptLoop() {
  while (!stop_->raised()) {
    pollfd polled[2] = {{listenFd_, POLLIN, 0}, {stop_->fd(), POLLIN, 0}};
    // Timeouts, poll errors and the stop wakeup all go back to the while test, which exits once
    // stop is raised.
    if (poll(polled, 2, kPollBoundMs) <= 0 || polled[1].revents != 0) continue;
    // Accepted sockets are non-blocking, which receiveAll's recv-then-poll loop relies on.
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // Finished threads are joined only here, when a new connection arrives, and in stop().
    reapConnections();
    ++accepted_;
    // Shared with the thread, which sets it as its last act after serve returns.
    auto done = std::make_shared<std::atomic<bool>>(false);
    connections_.push_back({std::thread([this, fd, done] {
                              serve(fd);
                              *done = true;
                            }),
                            done});
  }
}

// Joins and drops every connection whose done flag is set; the caller holds mutex_. The join
// returns promptly because done is set just before the thread ends.
void UsbOverEthernetAdapter::reapConnections() {
  for (auto connection = connections_.begin(); connection != connections_.end();) {
    if (!*connection->done) {
      ++connection;
      continue;
    }
    connection->thread.join();
    connection = connections_.erase(connection);
  }
}

uint32_t UsbOverEthernetAdapter::enumerationStatus(uint32_t& asked) const {
  std::lock_guard lock(mutex_);
  // asked counts this connection's status requests. For example, with busyAnswers_ 2 the first two
  // get kEnumerating and the third onward get finalStatus_.
  return asked++ < busyAnswers_ ? kEnumerating : finalStatus_;
}

void UsbOverEthernetAdapter::serve(int fd) {
  // The socket is closed on every return path.
  UniqueFd owned(fd);
  const int on = 1;
  // Disables Nagle so small replies go out at once; a failure is ignored.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // Kept per connection, so every new connection starts the busy count from zero.
  uint32_t statusAsked = 0;
  for (;;) {
    std::vector<uint8_t> request(sizeof(link::Request));
    if (!receiveAll(fd, request.data(), request.size(), *stop_)) return;
    link::Request head;
    memcpy(&head, request.data(), sizeof head);
    if (head.length > link::kMaxData) return;  // out of step: the stand-in reconnects
    // The head stays in the buffer so devices_ receives the whole request.
    request.resize(sizeof head + head.length);
    if (!receiveAll(fd, request.data() + sizeof head, head.length, *stop_)) return;
    // Only EnumerationStatus is answered here; every other operation goes to devices_.
    const std::vector<uint8_t> reply = head.operation == static_cast<uint32_t>(link::Operation::EnumerationStatus)
                                           ? statusReply(enumerationStatus(statusAsked))
                                           : devices_.answer(request);
    if (!sendAll(fd, reply, kSendBound, *stop_)) return;
  }
}

}  // namespace qor::emulator
