#include "ports/private_pair.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>

#include "ports/server_queue.hpp"
#include "qor_api.h"
#include "qor_shared/deadline.hpp"
#include "qor_shared/protocol.hpp"
#include "qor_shared/queue_exchange.hpp"
#include "startup/error_store.hpp"

namespace qor::client {
namespace {

class PairNames {
 public:
  bool acquire(const std::string& name) {
    std::unique_lock lock(mutex_);
    const bool free = released_.wait_for(lock, std::chrono::milliseconds(2 * QOR_PRIVATE_PAIR_TIMEOUT_MS),
                                         [&] { return !inUse_.contains(name); });
    if (free) inUse_.insert(name);
    return free;
  }
  void release(const std::string& name) {
    {
      std::lock_guard lock(mutex_);
      inUse_.erase(name);
    }
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::string> inUse_;
};

PairNames gPairNames;

// The largest message this host lets a queue carry.
uint32_t hostMessageSizeLimit() {
  uint32_t limit = 8192;
  std::ifstream("/proc/sys/fs/mqueue/msgsize_max") >> limit;
  return limit;
}

// Names tried for one pair: its own name, then names of its own that no one can guess.
constexpr int kPairNameAttempts = 4;

// A queue that cannot be made (the user's queue memory or count exhausted, most often) is named with the
// system's reason.
uint32_t reportQueueFailure(const PairQueueFailure& failure) {
  const std::string reason = std::system_category().message(failure.error);
  return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_COULD_NOT_CONNECT, "could not create queue %s: %s",
                                 failure.name.c_str(), reason.c_str());
}

// The base name with a random part behind everything the daemon reads from it (the process id comes first).
std::string unguessableName(const std::string& baseName) {
  uint64_t token = 0;
  if (getrandom(&token, sizeof token, 0) != static_cast<ssize_t>(sizeof token)) {
    token = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  char suffix[24];
  snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(token));
  return baseName + suffix;
}

}  // namespace

std::optional<PairQueueFailure> PrivatePair::create(const std::string& name, uint32_t replyQueueSize) {
  baseName_ = name;
  const struct {
    const char* suffix;
    uint32_t messageSize;
    uint8_t write;
    mqd_t& queue;
  } queues[] = {{QOR_PRIVATE_PAIR_READ_SUFFIX, replyQueueSize, 0, reader_},
                {QOR_PRIVATE_PAIR_WRITE_SUFFIX, QOR_PRIVATE_PAIR_MESSAGE_SIZE, 1, writer_}};
  for (const auto& queue : queues) {
    const std::string queueName = name + queue.suffix;
    queue.queue = Create_MsgQueue(queueName.c_str(), queue.messageSize, queue.write);
    if (queue.queue == -1) return PairQueueFailure{queueName, errno};
  }
  return std::nullopt;
}

void PrivatePair::removeQueues() {
  if (baseName_.empty()) return;
  // Remove both names even when a descriptor could not be closed.
  close_message_queue(&reader_);
  close_message_queue(&writer_);
  mq_unlink((baseName_ + QOR_PRIVATE_PAIR_READ_SUFFIX).c_str());
  mq_unlink((baseName_ + QOR_PRIVATE_PAIR_WRITE_SUFFIX).c_str());
  baseName_.clear();
}

uint32_t PrivatePair::announce(const std::string& baseName, uint32_t replyCapacity, mqd_t daemon, PrivatePair& pair) {
  if (!gPairNames.acquire(baseName)) return storeError(nullptr, QOR_ERR_API_COULD_NOT_CONNECT, "");
  pair.heldName_ = baseName;
  // The host's limit is read only for replies larger than the pair's own messages (an open's are not).
  const uint32_t replyQueueSize =
      replyCapacity <= QOR_PRIVATE_PAIR_MESSAGE_SIZE
          ? QOR_PRIVATE_PAIR_MESSAGE_SIZE
          : std::clamp(replyCapacity, QOR_PRIVATE_PAIR_MESSAGE_SIZE, hostMessageSizeLimit());
  // Anyone may make a queue of the pair's own name ahead of this process, and another user's queue cannot be
  // removed here: the pair then takes a name that no one can know in advance.
  std::string name = baseName;
  pair.replyQueueSize_ = replyQueueSize;
  for (int attempt = 1;; ++attempt) {
    const std::optional<PairQueueFailure> failure = pair.create(name, replyQueueSize);
    if (!failure) break;
    pair.removeQueues();
    if (failure->error != EEXIST || attempt == kPairNameAttempts) {
      pair.destroy();
      return reportQueueFailure(*failure);
    }
    name = unguessableName(baseName);
  }
  ClientConnectReply reply{};
  uint32_t result = QOR_ERR_API_COULD_NOT_CONNECT;
  uint8_t message[QOR_SERVER_QUEUE_MESSAGE_SIZE];
  if (const size_t length = protocol::encodeClientConnect(message, pair.baseName_)) {
    const timespec deadline = realtimeDeadline(QOR_PRIVATE_PAIR_TIMEOUT_MS);
    size_t received = 0;
    result = sendOnQueue(daemon, message, static_cast<uint32_t>(length), deadline);
    if (result == 0)
      result = receiveReply(pair.reader_, pair.replyQueueSize_, &reply, sizeof reply, &received, deadline);
    if (result == 0 && (received < sizeof reply || reply.error != 0)) result = QOR_ERR_API_COULD_NOT_CONNECT;
  }
  if (result != 0) {
    pair.destroy();
    // Only a refusal has a code of the daemon's to tell; without an answer the code's own text says it all.
    if (reply.error == 0) return storeError(nullptr, QOR_ERR_API_COULD_NOT_CONNECT, "");
    return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_COULD_NOT_CONNECT, "server returned with ERRORCODE 0x%x",
                                   reply.error);
  }
  return 0;
}

PrivatePair::~PrivatePair() { destroy(); }

uint32_t PrivatePair::exchange(const void* request, uint32_t length, void* reply, uint32_t replyCapacity,
                               size_t* received) {
  return exchangeOnQueues(writer_, request, length, reader_, replyQueueSize_, reply, replyCapacity, received);
}

void PrivatePair::closeConnection() { Qor_Internal_DisconnectMq(writer_, reader_, 0, 0); }

void PrivatePair::destroy() {
  removeQueues();
  releaseName();
}

void PrivatePair::releaseName() {
  if (!heldName_.empty()) gPairNames.release(heldName_);
  heldName_.clear();
}

uint32_t controlRequest(const void* request, uint32_t length, void* reply, uint32_t replyCapacity, size_t* received) {
  *received = 0;
  const mqd_t daemon = servedDaemonQueue();
  if (daemon == -1) return QOR_ERR_API_COULD_NOT_CONNECT;
  char baseName[64];
  snprintf(baseName, sizeof baseName, QOR_CONTROL_PAIR_NAME_FORMAT, QOR_SERVER_QUEUE_NAME, static_cast<int>(getpid()));
  PrivatePair pair;
  uint32_t result = PrivatePair::announce(baseName, replyCapacity, daemon, pair);
  if (result != 0) return result;
  result = pair.exchange(request, length, reply, replyCapacity, received);
  pair.closeConnection();
  return result;
}

}  // namespace qor::client
