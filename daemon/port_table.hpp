// The daemon's 255 port records and the order in which they were taken. A connect looks here for an open port of
// the same device before it takes a free record.
#pragma once

#include <sys/types.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "port.hpp"

namespace qor::daemon {

// Whether a connect for request names the device that port has open.
bool sameDevice(const Qor_InterfaceInfo_t& port, const Qor_InterfaceInfo_t& request);

// The records that one user other than root may hold at a time, a quarter of them: one user's opens never leave the
// others none. Joining a port that is open already takes no record.
inline constexpr size_t kPortShare = 64;

class PortTable {
 public:
  struct Take {
    std::shared_ptr<Port> port;  // nullptr: refused
    bool shareUsed = false;      // refused as the user holds its share, not as all 255 are taken
  };
  // The first port (in the order taken) of the device request names, else a new record in the first free slot,
  // taken for user.
  Take take(const Qor_InterfaceInfo_t& request, uid_t user);
  // Takes the record out of the table; its port counts as released from now on.
  void release(Port& port);

  std::shared_ptr<Port> at(uint8_t index) const;
  std::vector<std::shared_ptr<Port>> all() const;  // in the order taken

 private:
  mutable std::mutex mutex_;
  std::array<std::shared_ptr<Port>, kSlots> ports_;
  std::array<uid_t, kSlots> takers_{};  // the user whose connect took each record
  std::vector<uint8_t> order_;
};

}  // namespace qor::daemon
