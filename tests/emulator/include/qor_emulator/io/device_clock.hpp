// The emulated time of a device, in microseconds: it stands still until a test advances it, so what happens in time
// (a replay's delays, the time stamps of edges) happens when the test says and the same way on every run. Whoever
// follows the time registers to hear each advance.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace qor::emulator {

class DeviceClock {
 public:
  using Follower = std::function<void(uint64_t nowUs)>;

  uint64_t nowUs() const;
  // Moves the time on and tells the followers, in the order they registered, on this thread.
  void advance(uint64_t microseconds);
  // Followers live as long as the clock; they must not advance it themselves.
  void follow(Follower follower);

 private:
  mutable std::mutex mutex_;  // guards the time and the followers
  std::mutex advancing_;      // one advance at a time, followers included
  uint64_t nowUs_ = 0;
  std::vector<Follower> followers_;
};

}  // namespace qor::emulator
