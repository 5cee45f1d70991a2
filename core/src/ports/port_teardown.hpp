// What each feature of a port undoes at close. The assembled port lists every feature's teardown in the order the
// open sets the features up; the close walks the list backwards, so that the close itself knows none of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "qor_client_state.h"

namespace qor::client {

// Two steps around the end of the port's traffic; either may be absent.
struct Teardown {
  // While the port still answers, before the daemon is told: stop commands go out here. A code other than 0 ends
  // the close there, and the port stays open.
  uint32_t (*beforeDisconnect)(Qor_PortInfo_t& entry) = nullptr;
  // After the response thread ended. False when a thread of the feature did not end: the port's state is then left
  // to that thread.
  bool (*afterTraffic)(Qor_PortInfo_t& entry) = nullptr;
};

// The features' teardowns, in the order the open sets the features up; the same for every port.
class TeardownList {
 public:
  TeardownList(std::initializer_list<Teardown> steps) : steps_(steps) {}

  // The first steps, newest feature first, until one fails; 0 or its code. Once the daemon has let go of the port
  // (deviceLost, set before the steps or found by one of them) each step runs whatever the steps before returned,
  // and the first failure is returned.
  uint32_t beforeDisconnect(Qor_PortInfo_t& entry, const std::atomic<bool>& deviceLost) const {
    uint32_t first = 0;
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
      if (step->beforeDisconnect == nullptr) continue;
      const uint32_t result = step->beforeDisconnect(entry);
      if (first == 0) first = result;
      if (result != 0 && !deviceLost.load()) break;
    }
    return first;
  }

  // Every second step, newest feature first; false when any of them left a thread running.
  bool afterTraffic(Qor_PortInfo_t& entry) const {
    bool ended = true;
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
      if (step->afterTraffic != nullptr && !step->afterTraffic(entry)) ended = false;
    }
    return ended;
  }

 private:
  std::vector<Teardown> steps_;
};

}  // namespace qor::client
