// A VORA unit's motion sequence: after a motor check the motor drives to its park position and then through the
// sectors, ramping its speed from sector to sector, as many runs as asked (0: until stopped). One worker thread runs
// every run of a start. A stop returns only when the worker has ended, and then stops the motor; the worker writes no
// motor command once a stop is asked, so the motor's last command is the stop. Each move has 10 s; every register
// access has its own bound (VoraRegisters), so a stop waits at most for the one access in flight.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "vora/vora_motion.hpp"
#include "vora/vora_registers.hpp"

namespace qor::lvds {

enum class VoraState : uint8_t {
  Stopped = 0,  // on request, or never started
  Starting = 1,
  MotorChecked = 2,
  Parking = 3,
  Running = 4,
  MotorFault = 5,  // a motor supply or driver error
  Ended = 7,       // after an error, or with nothing to do
  TimedOut = 8,    // a move outlasted the global limit
};

struct VoraStatus {
  VoraState state;
  uint8_t baseSpeed;
  uint16_t offset;
  uint8_t sectorCount;
  uint8_t sectorIndex;
  uint8_t currentSpeed;
  uint8_t direction;
};

class VoraSequence {
 public:
  VoraSequence(uint32_t port, ApixLink& link) : registers_(port, link) {}
  // A running sequence is stopped and its worker joined.
  ~VoraSequence();
  VoraSequence(const VoraSequence&) = delete;
  VoraSequence& operator=(const VoraSequence&) = delete;

  // The sectors as configured (their accelerations are stored tripled); the record is checked by the caller. A
  // running sequence is stopped first.
  uint32_t configure(uint8_t baseSpeed, uint8_t edgeDetection, uint16_t offset,
                     std::span<const vora_motion::Sector> sectors);
  // Starts the first run; a running sequence is stopped first.
  uint32_t start(uint8_t voraType, uint8_t repeat);
  // Ends the worker, then stops the motor: state Stopped when that write succeeds (its code otherwise).
  uint32_t stop();
  // Stops a running sequence (as stop), and joins a worker that ended by itself.
  uint32_t stopIfRunning();
  VoraStatus status() const;

 private:
  // Returned inside the worker when a stop was asked: it ends without touching the motor.
  static constexpr uint32_t kInterrupted = 0xFFFFFFFF;
  // A run that ends the sequence with nothing left to do (the motor stopped, its state set).
  static constexpr uint32_t kFinished = 0xFFFFFFFE;

  uint32_t stopLocked(bool always);
  // The motor stop: on success the sequence is no longer running and has this state; else the write's code.
  uint32_t halt(VoraState state);
  // A halt after a failure: the failure's code whatever the halt gives.
  uint32_t haltWith(VoraState state, uint32_t code);
  uint32_t fail(VoraState state, uint16_t number, const char* text);
  // The start of a run: unlock, motor check, park direction. kFinished when there is nothing to do.
  uint32_t beginRun(uint32_t* parkDirection);
  uint32_t checkMotor();
  void work(uint32_t parkDirection);
  uint32_t runOnce(uint32_t parkDirection);
  uint32_t park(uint32_t parkDirection);
  uint32_t beginMove(uint16_t from, uint16_t to, uint32_t direction);
  uint32_t reverseIfNeeded(uint32_t direction);
  uint32_t writeMotor(uint8_t speed, uint32_t direction);
  // Sleeps; false when a stop was asked meanwhile.
  bool pause(std::chrono::milliseconds duration);
  bool moveOutlasted() const;
  void setState(VoraState state);

  VoraRegisters registers_;
  std::mutex control_;  // one configure, start or stop at a time

  // The configuration: changed only while no worker runs, under statusMutex_ as well for status().
  bool configured_ = false;
  uint8_t baseSpeed_ = 0;
  uint16_t motorWord_ = 0;
  uint16_t parkPosition_ = 0;
  uint16_t offset_ = 0;
  std::vector<vora_motion::Sector> sectors_;
  uint8_t voraType_ = 0;
  uint8_t repeat_ = 0;

  // The worker's, or the starter's while no worker runs.
  uint8_t runCounter_ = 0;
  std::chrono::steady_clock::time_point moveStart_{};
  uint16_t moveDistance_ = 0;
  uint16_t moveFrom_ = 0;
  uint16_t moveTo_ = 0;
  size_t moveLast_ = 0;  // the sector the move ends at

  mutable std::mutex statusMutex_;  // guards what follows
  bool running_ = false;
  VoraState state_ = VoraState::Stopped;
  uint8_t sectorIndex_ = 0;
  uint8_t currentSpeed_ = 0;
  uint32_t direction_ = 0;

  std::atomic<bool> stopRequest_{false};
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  std::thread worker_;
};

}  // namespace qor::lvds
