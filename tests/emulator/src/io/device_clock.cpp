/*
 * Keeps a microsecond count that only advance moves forward, and tells each follower the new time.
 */
#include "qor_emulator/io/device_clock.hpp"

namespace qor::emulator {

uint64_t DeviceClock::nowUs() const {
  std::lock_guard lock(mutex_);
  return nowUs_;
}

void DeviceClock::advance(uint64_t microseconds) {
  std::lock_guard advancing(advancing_);
  std::vector<Follower> followers;
  uint64_t now = 0;
  {
    std::lock_guard lock(mutex_);
    nowUs_ += microseconds;
    now = nowUs_;
    // Followers run on a copy, outside mutex_, so they can call nowUs; advancing_ lets only one
    // advance run its followers at a time.
    followers = followers_;
  }
  for (const Follower& follower : followers) follower(now);
}

void DeviceClock::follow(Follower follower) {
  std::lock_guard lock(mutex_);
  followers_.push_back(std::move(follower));
}

}  // namespace qor::emulator
