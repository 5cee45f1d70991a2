#include "qor_emulator/device_services/device_restart.hpp"

namespace qor::emulator {
namespace {

// How long the answer the restart follows may take to leave before the other connections are cut regardless.
constexpr std::chrono::seconds kAnswerLeaves{1};
constexpr std::chrono::milliseconds kConnectionPoll{5};

}  // namespace

void DeviceRestart::end() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

Reply DeviceRestart::behind(Reply answer, std::chrono::milliseconds down) {
  std::unique_lock lock(mutex_);
  if (down_ || ending_) return answer;
  // A thread of an earlier restart has nothing left to do once the device is up.
  if (thread_.joinable()) thread_.join();
  down_ = true;
  ++restarts_;
  const size_t open = network_.openConnections();
  network_.refuseConnections(true);
  thread_ = std::thread([this, down, open] {
    std::unique_lock wait(mutex_);
    // The answer's own connection closes behind it; then the others go too.
    const auto until = std::chrono::steady_clock::now() + kAnswerLeaves;
    while (!ending_ && network_.openConnections() >= open && std::chrono::steady_clock::now() < until) {
      changed_.wait_for(wait, kConnectionPoll);
    }
    network_.cutConnections();
    changed_.wait_for(wait, down, [&] { return ending_; });
    network_.refuseConnections(false);
    down_ = false;
    changed_.notify_all();
  });
  return answer.cut();
}

unsigned DeviceRestart::restarts() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

bool DeviceRestart::waitUntilUp(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return !down_; });
}

}  // namespace qor::emulator
