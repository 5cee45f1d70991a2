/*
 * Drives a VORA motor through configured sectors on a worker thread. Configure stores the sectors
 * and the edge geometry; start checks the motor and prepares the unit; the worker then parks and
 * runs through the sectors, repeating up to repeat times, or until stopped when repeat is 0.
 * control_ serialises configure, start and stop, each of which joins a running worker first, and
 * statusMutex_ guards what status() reports. Stopping wakes any pause through wakeMutex_ and
 * wake_, and the halt after kInterrupted is left to stopLocked.
 */
#include "vora/vora_sequence.hpp"

#include <pthread.h>

#include <system_error>

#include "lvds_library.hpp"
#include "vora_frames.hpp"

namespace qor::lvds {

namespace {

using namespace qor::vora;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A single move may last at most 10 s, measured from moveStart_, which park and each beginMove
// reset.
constexpr auto kMoveLimit = 10000ms;
constexpr auto kMotorCheckPause = 50ms;
constexpr auto kBetweenRuns = 200ms;
constexpr auto kPollPause = 1ms;
// The driver-ready bit gets two chances, each after a 50 ms pause.
constexpr int kMotorCheckRounds = 2;

struct EdgeGeometry {
  uint16_t motorWord;
  uint16_t parkPosition;
};
// edgeDetection indexes this table directly, so it must be 0 or 1.
constexpr EdgeGeometry kEdgeGeometry[] = {{0x0C87, 0x009E}, {0x0E87, 0x013C}};

uint32_t controlWord(uint32_t direction) { return direction == 1 ? kMotorDirection1 : kMotorDirection0; }

}  // namespace

// Joins any worker, and writes motor-stop only if a run was still active.
VoraSequence::~VoraSequence() {
  std::lock_guard lock(control_);
  stopLocked(false);
}

// Stops any sequence first. Accelerations are stored tripled and capped at 255; status() reports
// the sector count as a uint8_t.
uint32_t VoraSequence::configure(uint8_t baseSpeed, uint8_t edgeDetection, uint16_t offset,
                                 std::span<const vora_motion::Sector> sectors) {
  std::lock_guard lock(control_);
  if (uint32_t code = stopLocked(false)) return code;
  motorWord_ = kEdgeGeometry[edgeDetection].motorWord;
  parkPosition_ = kEdgeGeometry[edgeDetection].parkPosition;
  std::lock_guard status(statusMutex_);
  baseSpeed_ = baseSpeed;
  offset_ = offset;
  sectors_.clear();
  for (const auto& sector : sectors) {
    sectors_.push_back({sector.speed, vora_motion::storedAcceleration(sector.acceleration), sector.position});
  }
  sectorIndex_ = 0;
  configured_ = true;
  return 0;
}

// The first beginRun happens on the caller's thread, so unit or motor-check failures return to the
// caller. When kFinished comes back (no sectors and the park bit clear), start returns 0 with
// state Ended and creates no thread.
uint32_t VoraSequence::start(uint8_t voraType, uint8_t repeat) {
  std::lock_guard lock(control_);
  if (!configured_) return kLvds.fail(registers_.port(), kLvds.code(kNotInitialized), "sequence not initialized");
  if (uint32_t code = stopLocked(false)) return code;
  voraType_ = voraType;
  repeat_ = repeat;
  runCounter_ = 0;
  uint32_t parkDirection = 0;
  const uint32_t begun = beginRun(&parkDirection);
  if (begun == kFinished) return 0;
  if (begun != 0) return begun;
  try {
    worker_ = std::thread(&VoraSequence::work, this, parkDirection);
  } catch (const std::system_error&) {
    // A thread that cannot be created halts the motor and leaves state Ended.
    return fail(VoraState::Ended, kInitializationFailed, "sequence thread not started");
  }
  return 0;
}

// stop writes motor-stop even when nothing runs; stopIfRunning does so only while a run is active.
uint32_t VoraSequence::stop() {
  std::lock_guard lock(control_);
  return stopLocked(true);
}

uint32_t VoraSequence::stopIfRunning() {
  std::lock_guard lock(control_);
  return stopLocked(false);
}

VoraStatus VoraSequence::status() const {
  std::lock_guard status(statusMutex_);
  return {state_,
          baseSpeed_,
          offset_,
          static_cast<uint8_t>(sectors_.size()),
          sectorIndex_,
          currentSpeed_,
          static_cast<uint8_t>(direction_)};
}

// stopRequest_ is set under wakeMutex_, so a pause cannot miss it between its check and its wait.
// It is cleared only after the join, so the next worker starts without a pending stop.
uint32_t VoraSequence::stopLocked(bool always) {
  if (worker_.joinable()) {
    {
      std::lock_guard wake(wakeMutex_);
      stopRequest_ = true;
    }
    wake_.notify_all();
    worker_.join();
    stopRequest_ = false;
  }
  {
    std::lock_guard status(statusMutex_);
    if (!always && !running_) return 0;
  }
  return halt(VoraState::Stopped);
}

// If the stop write fails, running_, speed and state are left unchanged.
uint32_t VoraSequence::halt(VoraState state) {
  if (uint32_t code = registers_.write(kMotorRegister, kWord, kMotorStop)) return code;
  std::lock_guard status(statusMutex_);
  running_ = false;
  currentSpeed_ = 0;
  state_ = state;
  return 0;
}

// An interrupted step leaves the motor to stopLocked, which halts it after the join. The halt's
// own code is dropped in favour of the original code.
uint32_t VoraSequence::haltWith(VoraState state, uint32_t code) {
  if (code == kInterrupted) return code;
  halt(state);
  return code;
}

uint32_t VoraSequence::fail(VoraState state, uint16_t number, const char* text) {
  return haltWith(state, kLvds.fail(registers_.port(), kLvds.code(number), "%s", text));
}

void VoraSequence::setState(VoraState state) {
  std::lock_guard status(statusMutex_);
  state_ = state;
}

// The predicate is checked before waiting, so a stop requested earlier returns false at once.
bool VoraSequence::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(wakeMutex_);
  return !wake_.wait_for(lock, duration, [this] { return stopRequest_.load(); });
}

bool VoraSequence::moveOutlasted() const { return Clock::now() - moveStart_ > kMoveLimit; }

// The speed goes in the upper 16 bits and the direction's control word below it; speed 40 in
// direction 1 is (40 << 16) | kMotorDirection1. Speed and direction are recorded only after the
// write succeeds.
uint32_t VoraSequence::writeMotor(uint8_t speed, uint32_t direction) {
  if (stopRequest_) return kInterrupted;
  if (uint32_t code = registers_.write(kMotorRegister, kWord, uint32_t{speed} << 16 | controlWord(direction))) {
    return code;
  }
  std::lock_guard status(statusMutex_);
  currentSpeed_ = speed;
  direction_ = direction;
  return 0;
}

// A missing supply bit fails at once as MotorFault, and a driver-ready bit succeeds at once. After
// both rounds pass without ready, it fails with the driver error.
uint32_t VoraSequence::checkMotor() {
  const uint32_t statusRegister = voraType_ == 1 ? kStatusRegisterType1 : kStatusRegister;
  for (int round = 0; round < kMotorCheckRounds; ++round) {
    if (stopRequest_) return kInterrupted;
    if (uint32_t code = registers_.write(kMotorRegister, kWord, kMotorCheck)) return haltWith(VoraState::Ended, code);
    if (uint32_t code = registers_.write(kModeRegister, kHalfWord, voraType_ == 1 ? kModeCheckType1 : kModeCheck)) {
      return haltWith(VoraState::Ended, code);
    }
    if (!pause(kMotorCheckPause)) return kInterrupted;
    uint32_t status = 0;
    if (uint32_t code = registers_.read(statusRegister, kWord, &status)) return haltWith(VoraState::Ended, code);
    if (!(status & kStatusSupply)) return fail(VoraState::MotorFault, kInitializationFailed, "motor supply error");
    if (status & kStatusDriverReady) return 0;
  }
  return fail(VoraState::MotorFault, kInitializationFailed, "motor driver error");
}

// runCounter_ counts begun runs, which work compares with repeat_. The status read decides the
// park direction, with the reverse mode written between the read and the clear.
uint32_t VoraSequence::beginRun(uint32_t* parkDirection) {
  ++runCounter_;
  {
    std::lock_guard status(statusMutex_);
    running_ = true;
    state_ = VoraState::Starting;
    sectorIndex_ = 0;
  }
  if (uint32_t code = registers_.write(kUnlockRegister, kWord, kUnlockValue)) return haltWith(VoraState::Ended, code);
  if (uint32_t code = checkMotor()) return code;
  setState(VoraState::MotorChecked);
  uint32_t status = 0;
  if (uint32_t code = registers_.read(kStatusRegister, kWord, &status)) return haltWith(VoraState::Ended, code);
  if (uint32_t code = registers_.write(kModeRegister, kHalfWord, kModeReverse)) return haltWith(VoraState::Ended, code);
  // With the park bit clear and no sectors, a run has nothing to do.
  if (!(status & kStatusParkDirection) && sectors_.empty()) {
    halt(VoraState::Ended);
    return kFinished;
  }
  *parkDirection = (status & kStatusParkDirection) ? 1 : 0;
  if (uint32_t code = registers_.write(kClearRegister, kHalfWord, 0)) return haltWith(VoraState::Ended, code);
  if (uint32_t code = registers_.write(kStartWordRegister, kHalfWord, motorWord_)) {
    return haltWith(VoraState::Ended, code);
  }
  return 0;
}

// runOnce returns nonzero on finishing early, on failure or on a stop. With repeat 2, the first
// run leaves runCounter_ at 1, so the motor halts as Ended, waits 200 ms and begins run 2; after
// that run the count matches and the state becomes Stopped.
void VoraSequence::work(uint32_t parkDirection) {
  pthread_setname_np(pthread_self(), "qor_vora_seq");
  for (;;) {
    if (runOnce(parkDirection) != 0) return;
    if (repeat_ != 0 && repeat_ == runCounter_) {
      halt(VoraState::Stopped);
      return;
    }
    if (halt(VoraState::Ended) != 0 || !pause(kBetweenRuns)) return;
    if (beginRun(&parkDirection) != 0) return;
  }
}

// Compares with the direction last written by writeMotor; the reverse mode and the motor word are
// written only on a change.
uint32_t VoraSequence::reverseIfNeeded(uint32_t direction) {
  uint32_t current = 0;
  {
    std::lock_guard status(statusMutex_);
    current = direction_;
  }
  if (direction == current) return 0;
  if (uint32_t code = registers_.write(kModeRegister, kHalfWord, kModeReverse)) return code;
  return registers_.write(kMotorWordRegister, kHalfWord, motorWord_);
}

// The motor drives at base speed until the upper half of kParkRegister equals kMoveEnded, polling
// every 1 ms under the per-move time limit.
uint32_t VoraSequence::park(uint32_t parkDirection) {
  setState(VoraState::Parking);
  moveStart_ = Clock::now();
  if (uint32_t code = reverseIfNeeded(parkDirection)) return haltWith(VoraState::Ended, code);
  if (uint32_t code = writeMotor(baseSpeed_, parkDirection)) return haltWith(VoraState::Ended, code);
  for (;;) {
    if (stopRequest_) return kInterrupted;
    uint32_t parked = 0;
    if (uint32_t code = registers_.read(kParkRegister, kWord, &parked)) return haltWith(VoraState::Ended, code);
    if ((parked >> 16) == kMoveEnded) return 0;
    if (moveOutlasted()) return fail(VoraState::TimedOut, kTimeout, "global timeout in vora sequence");
    if (!pause(kPollPause)) return kInterrupted;
  }
}

// Writes the motor word, the distance and the motor word again, in that order. moveStart_ is taken
// once the motor runs.
uint32_t VoraSequence::beginMove(uint16_t from, uint16_t to, uint32_t direction) {
  moveDistance_ = static_cast<uint16_t>(from > to ? from - to : to - from);
  moveFrom_ = from;
  moveTo_ = to;
  for (const auto& [reg, value] :
       {std::pair{kMotorWordRegister, uint32_t{motorWord_}}, std::pair{kDistanceRegister, uint32_t{moveDistance_}},
        std::pair{kMotorWordRegister, uint32_t{motorWord_}}}) {
    if (uint32_t code = registers_.write(reg, kHalfWord, value)) return code;
  }
  if (uint32_t code = reverseIfNeeded(direction)) return code;
  if (uint32_t code = writeMotor(baseSpeed_, direction)) return code;
  moveStart_ = Clock::now();
  return 0;
}

uint32_t VoraSequence::runOnce(uint32_t parkDirection) {
  using vora_motion::directionOf;
  using vora_motion::runEnd;
  if (uint32_t code = park(parkDirection)) return code;
  if (sectors_.empty()) {
    halt(VoraState::Ended);
    return kFinished;
  }
  setState(VoraState::Running);
  // The first move goes from the park position to the last sector of the first run that keeps one
  // direction.
  uint32_t direction = directionOf(parkPosition_, sectors_[0].position);
  moveLast_ = runEnd(sectors_, 0, direction);
  if (uint32_t code = beginMove(parkPosition_, sectors_[moveLast_].position, direction)) {
    return haltWith(VoraState::Ended, code);
  }
  size_t index = 0;
  for (;;) {
    if (stopRequest_) return kInterrupted;
    uint32_t word = 0;
    if (uint32_t code = registers_.read(kRemainingRegister, kWord, &word)) return haltWith(VoraState::Ended, code);
    const uint16_t remaining = static_cast<uint16_t>(word >> 16);
    // A remaining distance of 0 or kMoveEnded ends the current move.
    if (remaining == 0 || remaining == kMoveEnded) {
      size_t reached = moveLast_;
      while (reached + 1 < sectors_.size() && sectors_[reached + 1].position == moveTo_) ++reached;
      // Returns 0 only once the last sector is reached, which work treats as a completed run.
      if (reached + 1 >= sectors_.size()) return 0;
      index = reached + 1;
      direction = directionOf(moveTo_, sectors_[index].position);
      moveLast_ = runEnd(sectors_, index, direction);
      // Example: moveTo_ 500 with offset_ 20 and a next sector at 300 gives direction 1, a start
      // of 520 and a distance of 220.
      const uint16_t from = direction == 1 ? static_cast<uint16_t>(moveTo_ + offset_) : moveTo_;
      if (uint32_t code = beginMove(from, sectors_[moveLast_].position, direction)) {
        return haltWith(VoraState::Ended, code);
      }
    } else {
      // Example: moveFrom_ 100, distance 400, remaining 150 and direction 0 give position 350.
      // With sectors at 200, 300 and 400 and moveLast_ 2, index advances to 2 and stops there at
      // moveLast_.
      const uint16_t position = vora_motion::positionDuringMove(moveFrom_, moveDistance_, remaining, direction);
      while (index < moveLast_ &&
             (direction == 1 ? position <= sectors_[index].position : position >= sectors_[index].position)) {
        ++index;
      }
      uint8_t speed = 0;
      {
        std::lock_guard status(statusMutex_);
        sectorIndex_ = static_cast<uint8_t>(index);
        speed = currentSpeed_;
      }
      const auto& sector = sectors_[index];
      // Each poll moves the speed toward the current sector's speed by at most its stored
      // acceleration, and writes the motor only when the speed changes.
      const uint8_t next = vora_motion::rampedSpeed(speed, sector.speed, sector.acceleration);
      if (next != speed) {
        if (uint32_t code = writeMotor(next, direction)) return haltWith(VoraState::Ended, code);
      }
    }
    // The limit is per move, because beginMove resets moveStart_.
    if (moveOutlasted()) return fail(VoraState::TimedOut, kTimeout, "global vora sequence timeout");
    if (!pause(kPollPause)) return kInterrupted;
  }
}

}  // namespace qor::lvds
