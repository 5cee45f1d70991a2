/*
 * Carries the link records over one non-blocking TCP connection per adapter. open connects within
 * the caller's wait, capped at ten seconds, and turns off Nagle's delay so the small records go
 * out at once. call holds the mutex for a whole exchange: it sends the request and its data, reads
 * the 16-byte reply record, then exactly reply.length bytes more. The stream has no message
 * bounds, so any failed or partial exchange marks the connection broken, and each later call
 * answers kNoConnection. The socket closes only when the last shared owner lets go.
 */
#include "adapter_link.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "qor_usb_platform.h"

namespace qor::usb {
namespace {

constexpr uint32_t kConnectionFailed = 0xE0000300;
constexpr uint32_t kNoConnection = 0xE0000304;
constexpr uint32_t kTimeout = 0xE0000305;
constexpr uint32_t kResponseTooLong = 0xE0000308;
// Beyond the call's own wait: the adapter answers at once otherwise.
constexpr int kAnswerMarginMs = 2000;
// A connect never waits longer than this: a caller's 60000 ms still polls for at most 10000 ms.
constexpr uint32_t kLongestConnectMs = 10000;

using Clock = std::chrono::steady_clock;

// Gives poll the milliseconds left, clamped at 0 once the deadline passed, because a negative poll
// timeout would wait forever.
int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// Takes the first line that starts with the key and holds a number from 1 to 65535. A line such as
// adapter_port=0 or adapter_port=70000 is skipped and the next one is tried. A missing file reads
// as no lines.
std::optional<uint16_t> adapterPort() {
  std::ifstream settings(link::kAdapterSettingsPath);
  std::string line;
  const std::string key = link::kAdapterPortKey;
  while (std::getline(settings, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    const unsigned long port = strtoul(line.c_str() + key.size(), nullptr, 10);
    if (port > 0 && port <= UINT16_MAX) return static_cast<uint16_t>(port);
  }
  return std::nullopt;
}

std::shared_ptr<AdapterConnection> AdapterConnection::open(uint32_t target, uint16_t port, uint32_t milliseconds,
                                                           uint32_t& code) {
  // Every early nullptr return below reports kConnectionFailed; only the success path clears it.
  code = kConnectionFailed;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  // Owned at once, so the destructor closes fd on each failure return below.
  std::shared_ptr<AdapterConnection> connection(new AdapterConnection(fd));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // target is already in network order and goes in unchanged; only the port needs htons.
  address.sin_addr.s_addr = target;
  address.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return nullptr;
    pollfd polled{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    // Writability within the wait only means the attempt ended, and SO_ERROR tells whether it
    // succeeded. A poll result of 0 (time up) or -1 also fails.
    if (poll(&polled, 1, static_cast<int>(std::min(milliseconds, kLongestConnectMs))) != 1 ||
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      return nullptr;
    }
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  code = 0;
  return connection;
}

AdapterConnection::~AdapterConnection() { close(fd_); }

// Loops until every byte is out and waits for room with poll. All rounds share one kAnswerMarginMs
// deadline. MSG_NOSIGNAL turns a peer that closed into an error instead of SIGPIPE.
bool AdapterConnection::sendAll(const void* data, size_t length) const {
  const auto* bytes = static_cast<const uint8_t*>(data);
  const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerMarginMs);
  while (length > 0) {
    const ssize_t sent = send(fd_, bytes, length, MSG_NOSIGNAL);
    if (sent > 0) {
      bytes += sent;
      length -= static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd polled{fd_, POLLOUT, 0};
    if (poll(&polled, 1, remainingMs(deadline)) != 1) return false;
  }
  return true;
}

// Reads exactly length bytes within boundMs, over as many recv calls as the stream splits them
// into. A recv result of 0 means the adapter closed, which fails.
bool AdapterConnection::receiveAll(void* data, size_t length, int boundMs) const {
  auto* bytes = static_cast<uint8_t*>(data);
  const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
  while (length > 0) {
    const ssize_t got = recv(fd_, bytes, length, 0);
    if (got > 0) {
      bytes += got;
      length -= static_cast<size_t>(got);
      continue;
    }
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) return false;
    pollfd polled{fd_, POLLIN, 0};
    if (poll(&polled, 1, remainingMs(deadline)) != 1) return false;
  }
  return true;
}

LinkAnswer AdapterConnection::call(const LinkCall& call) try {
  // Checked before the lock, so an oversized call neither waits nor breaks the link.
  if (call.data.size() > link::kMaxData) return LinkAnswer{QOR_USB_INVALID_LENGTH, 0, {}};
  std::lock_guard lock(mutex_);
  if (broken_) return LinkAnswer{kNoConnection, 0, {}};
  // A caller's 5000 ms becomes 1000 at the adapter, and the reply record is then awaited for 1000
  // + 2000 ms.
  const uint32_t waitMs = std::min(call.timeoutMs, link::kMaxWaitMs);
  const link::Request request{
      static_cast<uint32_t>(call.operation),  call.deviceType, call.index, call.argument, waitMs,
      static_cast<uint32_t>(call.data.size())};
  // A link that lost a request or a reply halfway can never be read in step again.
  if (!sendAll(&request, sizeof request) || !sendAll(call.data.data(), call.data.size())) {
    broken_ = true;
    return LinkAnswer{kNoConnection, 0, {}};
  }
  link::Reply reply{};
  if (!receiveAll(&reply, sizeof reply, static_cast<int>(waitMs) + kAnswerMarginMs)) {
    broken_ = true;
    return LinkAnswer{kTimeout, 0, {}};
  }
  // Reading past this would be unbounded, and leaving the bytes unread would make them pass for
  // the next reply, so the link is given up.
  if (reply.length > link::kMaxData) {
    broken_ = true;
    return LinkAnswer{kResponseTooLong, 0, {}};
  }
  LinkAnswer answer{reply.code, reply.value, std::vector<uint8_t>(reply.length)};
  // A reply length of 0 makes this return true at once.
  if (!receiveAll(answer.data.data(), answer.data.size(), kAnswerMarginMs)) {
    broken_ = true;
    return LinkAnswer{kTimeout, 0, {}};
  }
  return answer;
} catch (...) {
  return LinkAnswer{QOR_USB_UNDEFINED_ERROR, 0, {}};
}

}  // namespace qor::usb
