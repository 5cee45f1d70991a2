/*
 * Compares device and inode from fstat of the held descriptor with those of the queue the name
 * opens now. The name is opened write-only and non-blocking, and is closed again at once.
 */
#include "ports/queue_identity.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace qor::client {

NameReaches whatNameReaches(mqd_t held, const char* name) {
  struct stat heldStatus {};
  if (held < 0 || fstat(held, &heldStatus) != 0) return NameReaches::Unknown;
  const mqd_t named = mq_open(name, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  // Only ENOENT means no queue is there; any other open failure gives Unknown.
  if (named == -1) return errno == ENOENT ? NameReaches::NoQueue : NameReaches::Unknown;
  struct stat namedStatus {};
  const bool looked = fstat(named, &namedStatus) == 0;
  mq_close(named);
  if (!looked) return NameReaches::Unknown;
  const bool same = heldStatus.st_dev == namedStatus.st_dev && heldStatus.st_ino == namedStatus.st_ino;
  return same ? NameReaches::HeldQueue : NameReaches::OtherQueue;
}

}  // namespace qor::client
