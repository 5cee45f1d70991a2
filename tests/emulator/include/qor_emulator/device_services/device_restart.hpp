// A device that restarts, as one does when an update's program is done with it: it stops taking connections, the
// connection that carried the answer the restart follows closes right behind that answer, every other one is cut,
// and after the time it is down the device takes connections again.
//
//   device.onCommand(0x42, [&](const ReceivedFrame& frame) {
//     return restart.behind(frame.response({}), std::chrono::seconds(11));  // the answer leaves, then the restart
//   });
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "qor_emulator/reply.hpp"
#include "qor_emulator/tcp_front_end.hpp"

namespace qor::emulator {

class DeviceRestart {
 public:
  explicit DeviceRestart(TcpFrontEnd& network) : network_(network) {}
  ~DeviceRestart() { end(); }
  DeviceRestart(const DeviceRestart&) = delete;
  DeviceRestart& operator=(const DeviceRestart&) = delete;

  // From a handler: refuses connections from now on and returns the answer followed by the close of its connection;
  // the device is up again after `down`. A restart under way is not started again.
  Reply behind(Reply answer, std::chrono::milliseconds down);

  // Ends a restart under way (the device takes connections again) and starts none from now on; before the front
  // end stops.
  void end();

  unsigned restarts() const;
  // True once the device is up again after its last restart, waiting at most `timeout`.
  bool waitUntilUp(std::chrono::milliseconds timeout) const;

 private:
  TcpFrontEnd& network_;
  mutable std::mutex mutex_;  // guards what follows
  mutable std::condition_variable changed_;
  unsigned restarts_ = 0;
  bool down_ = false;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace qor::emulator
