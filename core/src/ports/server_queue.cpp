#include "ports/server_queue.hpp"

#include <mqueue.h>
#include <sys/stat.h>

#include "qor_api.h"
#include "qor_client_state.h"
#include "qor_protocol.h"
#include "qor_shared/queue_exchange.hpp"
#include "qor_shared/scoped_lock.hpp"

namespace qor::client {
namespace {

bool sameQueue(mqd_t first, mqd_t second) {
  struct stat a{};
  struct stat b{};
  return fstat(first, &a) == 0 && fstat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Under the process lock, under which the common library's open by name puts the queue it opened in its place.
mqd_t heldQueue() {
  SectionLock process(ClientInfo.lock);
  return ClientInfo.serverQueue;
}

bool isServed(mqd_t held) {
  if (held < 0) return false;
  const mqd_t named = mq_open(QOR_SERVER_QUEUE_NAME, O_WRONLY);
  if (named == -1) return false;
  const bool served = sameQueue(held, named);
  mq_close(named);
  return served;
}

} // namespace

bool daemonReachable() { return isServed(heldQueue()); }

uint32_t sendToDaemon(const void* message, uint32_t length, const timespec& deadline) {
  const mqd_t held = heldQueue();
  if (!isServed(held)) return QOR_ERR_API_COULD_NOT_CONNECT;
  return sendOnQueue(held, message, length, deadline);
}

} // namespace qor::client
