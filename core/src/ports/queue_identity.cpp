#include "ports/queue_identity.hpp"

#include <sys/stat.h>

namespace qor::client {

bool stillNamed(mqd_t held, const char* name) {
  if (held < 0) return false;
  const mqd_t named = mq_open(name, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (named == -1) return false;
  struct stat heldStatus{};
  struct stat namedStatus{};
  const bool same = fstat(held, &heldStatus) == 0 && fstat(named, &namedStatus) == 0 &&
                    heldStatus.st_dev == namedStatus.st_dev && heldStatus.st_ino == namedStatus.st_ino;
  mq_close(named);
  return same;
}

} // namespace qor::client
