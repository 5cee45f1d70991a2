// Private queue pairs: a client's one-shot road to the daemon's control thread, for an open or a control request.
#pragma once

#include <mqueue.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qor::client {

// A queue of a pair that could not be made, and the system's reason.
struct PairQueueFailure {
  std::string name;
  int error;
};

class PrivatePair {
 public:
  // Creates "<base>-R" (large enough for replies of replyCapacity bytes) and "<base>-W" and announces them on
  // "/Qor_API" with 0x0A, through daemon (the descriptor servedDaemonQueue gave); when a name is taken by a queue this
  // process may not remove, the pair goes under "<base>-<16 random hex digits>" instead. A failure records 0x2000100
  // for no port: with "server returned with ERRORCODE 0x%x" when the daemon refused, with "could not create queue
  // <name>: <system's reason>" when a queue could not be made, with no text of its own (the table's text describes it)
  // when no answer came.
  static uint32_t announce(const std::string& baseName, uint32_t replyCapacity, mqd_t daemon, PrivatePair& pair);

  PrivatePair() = default;
  PrivatePair(const PrivatePair&) = delete;
  PrivatePair& operator=(const PrivatePair&) = delete;
  // Removes both queues.
  ~PrivatePair();

  // Sends a request on "-W" and receives its reply on "-R"; *received gets the reply's length.
  uint32_t exchange(const void* request, uint32_t length, void* reply, uint32_t replyCapacity, size_t* received);
  // Sends 0x0B without waiting for its reply: the daemon's control thread ends.
  void closeConnection();
  // Removes both queues now.
  void destroy();

 private:
  // Both queues under this name, or the first that could not be made.
  std::optional<PairQueueFailure> create(const std::string& name, uint32_t replyQueueSize);
  void removeQueues();
  // Two users of one base name in this process would remove each other's queues: one at a time.
  void releaseName();
  std::string baseName_;  // the pair's queues are this name with the suffixes
  std::string heldName_;  // the base name asked for, held in this process
  mqd_t reader_ = -1;
  mqd_t writer_ = -1;
  uint32_t replyQueueSize_ = 0;  // the message size of reader_
};

// A control request on its own pair "/Qor_API-<pid>_CNP": fails at once with 0x2000100 (nothing recorded)
// when there is no "/Qor_API"; returns 0x2000100 for a failed send or receive, else 0.
uint32_t controlRequest(const void* request, uint32_t length, void* reply, uint32_t replyCapacity, size_t* received);

}  // namespace qor::client
