// A VORA unit as its APIX link reaches it (frames of vora_frames.hpp): registers, a motor and a status.
// command() takes what an APIX command carries, read() gives the next frame an APIX read returns (empty: none).
//
// The motor: a write of kMotorRegister with a direction's control word runs it at the speed in bits 16-31, the stop
// word stops it. A distance written to kDistanceRegister is the move; each read of kRemainingRegister while the motor
// runs takes the speed off what remains (bits 16-31 read 0 once it is done). kParkRegister reads 0xFFFF in bits
// 16-31 after parkPolls reads while the motor runs. The status register reads the supply bit, the park direction and
// the driver-ready bit, which comes with the driverReadyAfter-th status read of a motor check (0: never).
// Every write is kept in order for tests of what the host did.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "qor_emulator/frame.hpp"

namespace qor::emulator {

class VoraUnit {
 public:
  struct Write {
    uint32_t address;
    uint8_t size;  // 0 a byte, 1 16 bits, 2 32 bits
    uint32_t value;
    bool operator==(const Write&) const = default;
  };

  // ---- how the unit behaves ----
  void setSupply(bool present);
  void setDriverReadyAfter(int statusReads);
  void setParkDirection(bool set);
  void setParkPolls(int reads);  // 0: never parks
  // Each answer carries a tag other than its read's.
  void answerWithOtherTag(bool other);
  // The next count answers say "not ready" (the host asks again).
  void setNotReadyAnswers(int count);
  // The count-th command from now fails with code.
  void failCommand(int count, uint32_t code);

  // ---- the APIX link's face ----
  uint32_t command(uint8_t command, std::span<const uint8_t> data);
  Bytes read();

  // ---- what the host did ----
  std::vector<Write> writes() const;
  // The distances of the moves, in order.
  std::vector<uint32_t> distances() const;

 private:
  uint32_t readRegister(uint32_t address);  // with mutex_ held

  mutable std::mutex mutex_;  // guards what follows
  bool supply_ = true;
  int driverReadyAfter_ = 1;
  bool parkDirection_ = true;
  int parkPolls_ = 3;
  bool otherTag_ = false;
  int notReady_ = 0;
  int failAfter_ = 0;
  uint32_t failCode_ = 0;
  int commands_ = 0;
  std::vector<Write> writes_;
  std::map<uint32_t, uint32_t> registers_;
  uint16_t speed_ = 0;  // 0 while stopped
  uint32_t remaining_ = 0;
  int parkReads_ = 0;
  int statusReads_ = 0;
  std::optional<std::pair<uint8_t, uint32_t>> pendingRead_;  // tag, address
  std::optional<Bytes> answer_;
};

}  // namespace qor::emulator
