// The VORA unit's register access and motion sequence against the emulator's VORA unit, which sits behind the two
// calls of the APIX link that the core's APIX access makes in production (which this system does not serve; the
// road test shows that end). What must hold: the worker is always joined, a stop returns only when it has ended, and
// the motor's last command is then the stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "qor_api.h"
#include "qor_emulator/lvds/vora_unit.hpp"
#include "qor_lvds_common.h"
#include "vora/apix_link.hpp"
#include "vora/vora_motion.hpp"
#include "vora/vora_registers.hpp"
#include "vora/vora_sequence.hpp"
#include "vora_frames.hpp"

namespace qor::lvds {
namespace {

using namespace std::chrono_literals;
using emulator::VoraUnit;
using vora_motion::Sector;
using Clock = std::chrono::steady_clock;

// Tests VORA register access and the threaded motion sequence against an emulated VORA unit. The
// unit is reached through an ApixLink adapter that forwards each call to it. The pure motion
// helpers are checked first with worked numbers; then VoraRegisters and VoraSequence run against
// the unit, whose recorded writes and move distances show what the worker did. Because the worker
// runs on its own thread, tests poll with waitFor, and the stop and destruction tests check that
// the motor stop is the last write. kPort is only handed to the register and sequence objects.
constexpr uint32_t kPort = 7;

class EmulatedLink : public ApixLink {
 public:
  explicit EmulatedLink(VoraUnit& unit) : unit_(unit) {}
  uint32_t command(uint8_t command, std::span<const uint8_t> data) override { return unit_.command(command, data); }
  // A frame longer than the buffer is cut to the buffer, and size reports the bytes copied. The
  // check skips memcpy for an empty frame or buffer, where data() may be null.
  uint32_t read(std::span<uint8_t> buffer, uint32_t* size) override {
    const auto frame = unit_.read();
    *size = static_cast<uint32_t>(std::min(frame.size(), buffer.size()));
    if (*size != 0) std::memcpy(buffer.data(), frame.data(), *size);
    // This read never reports a link error; in this adapter failures reach the code under test
    // only through the unit's command answers.
    return 0;
  }

 private:
  VoraUnit& unit_;
};

// Polls condition every 2 ms and returns false once it fails after limit has passed, so a hung
// worker fails the test instead of blocking it.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

bool isMotorStop(const VoraUnit::Write& write) {
  return write.address == vora::kMotorRegister && write.value == vora::kMotorStop;
}

// The comparison includes the width, so only kWord writes of that address and value count.
size_t countOf(const std::vector<VoraUnit::Write>& writes, uint32_t address, uint32_t value) {
  return size_t(std::ranges::count(writes, VoraUnit::Write{address, vora::kWord, value}));
}

// link_ is declared after unit_, so it is built from a constructed unit and destroyed before it.
class VoraSequenceTest : public ::testing::Test {
 protected:
  VoraUnit unit_;
  EmulatedLink link_{unit_};
};

TEST(VoraMotion, RunsPositionsAndRampsFollowTheSectors) {
  const std::vector<Sector> sectors = {{0, 0, 200}, {0, 0, 100}, {0, 0, 100}, {0, 0, 600}, {0, 0, 50}};
  // runEnd gives the last index of the run that starts at its second argument and keeps the
  // direction of its third, with 1 going down. From 0 the targets 200, 100, 100 never rise, so the
  // run stops at index 2, before 600.
  EXPECT_EQ(vora_motion::runEnd(sectors, 0, 1), 2u) << "down through 200, 100 and the equal 100";
  EXPECT_EQ(vora_motion::runEnd(sectors, 3, 0), 3u) << "up to 600, then the run turns";
  EXPECT_EQ(vora_motion::runEnd(sectors, 4, 1), 4u) << "the last sector";

  // From 300 on a move of 100 with 40 left, 60 have been travelled: down (1) gives 240 and up (0)
  // gives 360. When more is left than the move, the whole 100 counts, giving 400.
  EXPECT_EQ(vora_motion::positionDuringMove(300, 100, 40, 1), 240);
  EXPECT_EQ(vora_motion::positionDuringMove(300, 100, 40, 0), 360);
  EXPECT_EQ(vora_motion::positionDuringMove(300, 100, 0xFFFF, 0), 400) << "more left than the move: all travelled";

  const struct {
    uint8_t speed, target, acceleration, next;
  } ramps[] = {{10, 40, 12, 22}, {35, 40, 12, 40}, {40, 10, 12, 28}, {15, 10, 12, 10}, {5, 2, 12, 2}, {9, 9, 0, 9}};
  // The speed moves by the acceleration toward the target without passing it. 10 toward 40 by 12
  // gives 22, 35 stops at 40, 40 toward 10 gives 28 and 15 stops at 10.
  for (const auto& r : ramps) {
    EXPECT_EQ(vora_motion::rampedSpeed(r.speed, r.target, r.acceleration), r.next)
        << int(r.speed) << " toward " << int(r.target) << " by " << int(r.acceleration);
  }
  EXPECT_EQ(vora_motion::storedAcceleration(100), 255);
  EXPECT_EQ(vora_motion::storedAcceleration(50), 150);
}

TEST_F(VoraSequenceTest, RegistersAreWrittenAndReadByTaggedFrames) {
  const VoraRegisters registers(kPort, link_);
  ASSERT_EQ(registers.write(0x12345, vora::kHalfWord, 0xBEEF), 0u);
  EXPECT_EQ(unit_.writes().back(), (VoraUnit::Write{0x12345, vora::kHalfWord, 0xBEEF}));
  // value starts at 1, so the refused read is seen to clear it to 0.
  uint32_t value = 1;
  EXPECT_EQ(registers.write(1, 3, 0), QOR_ERR_LVDS_UNKNOWN_MODE);
  EXPECT_EQ(registers.read(1, 3, &value), QOR_ERR_LVDS_UNKNOWN_MODE);
  EXPECT_EQ(value, 0u);

  // The unit answers "not ready" twice before the real answer.
  unit_.setNotReadyAnswers(2);
  ASSERT_EQ(registers.read(0x12345, vora::kHalfWord, &value), 0u) << "asked again after each not-ready answer";
  EXPECT_EQ(value, 0xBEEFu);

  // Every answer now carries another tag, so none is accepted. The read waits out at least 500 ms,
  // then reports the timeout and clears the value.
  unit_.answerWithOtherTag(true);
  const auto start = Clock::now();
  EXPECT_EQ(registers.read(0x12345, vora::kHalfWord, &value), QOR_ERR_LVDS_RESPONSE_TIMEOUT);
  EXPECT_GE(Clock::now() - start, 500ms);
  EXPECT_EQ(value, 0u);
}

TEST_F(VoraSequenceTest, ARunParksThenDrivesTheSectorRunsAndEndsWithTheMotorStopped) {
  VoraSequence sequence(kPort, link_);
  EXPECT_EQ(sequence.start(0, 1), QOR_ERR_LVDS_NOT_INITIALIZED);
  // Park position 316 (edge detection 1): down to 200 and 100 in one move, then up to 600.
  const std::vector<Sector> sectors = {{20, 4, 200}, {30, 4, 100}, {30, 4, 600}};
  ASSERT_EQ(sequence.configure(10, 1, 5, sectors), 0u);
  ASSERT_EQ(sequence.start(0, 1), 0u);
  // Both the stop as last write and the Stopped state are required, so the write list is read only
  // after the worker is done.
  ASSERT_TRUE(waitFor([&] {
    return !unit_.writes().empty() && isMotorStop(unit_.writes().back()) &&
           sequence.status().state == VoraState::Stopped;
  }));
  const auto writes = unit_.writes();
  EXPECT_EQ(writes.front(), (VoraUnit::Write{vora::kUnlockRegister, vora::kWord, vora::kUnlockValue}));
  EXPECT_EQ(countOf(writes, vora::kMotorRegister, vora::kMotorCheck), 1u);
  // 216 is 316 - 100, one move down through both sectors of the run; 500 is 600 - 100.
  EXPECT_EQ(unit_.distances(), (std::vector<uint32_t>{216, 500}));
  uint32_t fastest = 0;
  for (const auto& write : writes) {
    // Motor commands other than the check carry the speed in their upper 16 bits, the value the
    // ramp raises.
    if (write.address == vora::kMotorRegister && (write.value & 0xFFFF) != vora::kMotorCheck) {
      fastest = std::max(fastest, write.value >> 16);
    }
  }
  EXPECT_EQ(fastest, 30u) << "the ramp reaches the sectors' speed and no more";
  const VoraStatus status = sequence.status();
  EXPECT_EQ(status.sectorCount, 3);
  EXPECT_EQ(status.currentSpeed, 0);
  EXPECT_EQ(status.offset, 5);
}

TEST_F(VoraSequenceTest, AMoveDownwardStartsFromTheReachedPositionPlusTheOffset) {
  VoraSequence sequence(kPort, link_);
  // Park position 158 (edge detection 0): up to 600, then down from 600 + 7 to 300.
  ASSERT_EQ(sequence.configure(10, 0, 7, std::vector<Sector>{{10, 1, 600}, {10, 1, 300}}), 0u);
  ASSERT_EQ(sequence.start(1, 1), 0u);
  ASSERT_TRUE(waitFor([&] { return unit_.distances().size() == 2 && sequence.status().state == VoraState::Stopped; }));
  // 442 is 600 - 158; the downward move counts from 600 + 7, so 607 - 300 = 307.
  EXPECT_EQ(unit_.distances(), (std::vector<uint32_t>{442, 307}));
  const auto writes = unit_.writes();
  EXPECT_NE(std::ranges::find(writes, VoraUnit::Write{vora::kModeRegister, vora::kHalfWord, vora::kModeCheckType1}),
            writes.end());
}

TEST_F(VoraSequenceTest, RepeatedRunsComeFromOneWorkerAndEndStopped) {
  VoraSequence sequence(kPort, link_);
  ASSERT_EQ(sequence.configure(20, 1, 0, std::vector<Sector>{{20, 1, 250}}), 0u);
  // With 3 as start's second argument, three unlock writes and three distances are expected from
  // this one sequence.
  ASSERT_EQ(sequence.start(0, 3), 0u);
  ASSERT_TRUE(waitFor([&] {
    return countOf(unit_.writes(), vora::kUnlockRegister, vora::kUnlockValue) == 3 &&
           sequence.status().state == VoraState::Stopped && isMotorStop(unit_.writes().back());
  }));
  EXPECT_EQ(unit_.distances().size(), 3u);
}

TEST_F(VoraSequenceTest, AStopReturnsWhenTheWorkerHasEndedAndTheMotorsLastCommandIsTheStop) {
  VoraSequence sequence(kPort, link_);
  // Slow and endless: the worker is mid-move when the stop comes.
  ASSERT_EQ(sequence.configure(1, 1, 0, std::vector<Sector>{{1, 1, 5000}, {1, 1, 10}}), 0u);
  ASSERT_EQ(sequence.start(0, 0), 0u);
  ASSERT_TRUE(waitFor([&] { return sequence.status().state == VoraState::Running; }));
  // stop must block until the worker has ended, so the writes are read at once, with no wait.
  ASSERT_EQ(sequence.stop(), 0u);
  const size_t written = unit_.writes().size();
  EXPECT_TRUE(isMotorStop(unit_.writes().back()));
  EXPECT_EQ(sequence.status().state, VoraState::Stopped);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(unit_.writes().size(), written) << "nothing wrote after the stop";
}

TEST_F(VoraSequenceTest, ASequenceLeftRunningIsStoppedAndJoinedWithItsRecord) {
  {
    VoraSequence sequence(kPort, link_);
    ASSERT_EQ(sequence.configure(1, 1, 0, std::vector<Sector>{{1, 1, 5000}}), 0u);
    ASSERT_EQ(sequence.start(0, 0), 0u);
    ASSERT_TRUE(waitFor([&] { return sequence.status().state == VoraState::Running; }));
  }
  // The sequence's destructor ran at the closing brace. The stop as last write and the unchanged
  // count show it stopped the motor and ended the worker before returning.
  const size_t written = unit_.writes().size();
  EXPECT_TRUE(isMotorStop(unit_.writes().back()));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(unit_.writes().size(), written);
}

TEST_F(VoraSequenceTest, MotorFaultsAndLinkFailuresEndTheSequenceWithTheirState) {
  VoraSequence sequence(kPort, link_);
  ASSERT_EQ(sequence.configure(5, 0, 0, std::vector<Sector>{{5, 1, 300}}), 0u);
  unit_.setSupply(false);
  // Without motor supply, start itself returns the failure and the state is MotorFault.
  EXPECT_EQ(sequence.start(0, 1), QOR_ERR_LVDS_INITIALIZATION_FAILED);
  EXPECT_NE(std::string(Qor_GetLastErrorDescription()).find("motor supply error"), std::string::npos);
  EXPECT_EQ(sequence.status().state, VoraState::MotorFault);

  unit_.setSupply(true);
  unit_.setDriverReadyAfter(0);
  EXPECT_EQ(sequence.start(0, 1), QOR_ERR_LVDS_INITIALIZATION_FAILED);
  EXPECT_NE(std::string(Qor_GetLastErrorDescription()).find("motor driver error"), std::string::npos);
  // The supply failure wrote one check command and the driver failure two.
  EXPECT_EQ(countOf(unit_.writes(), vora::kMotorRegister, vora::kMotorCheck), 3u) << "one round, then two";

  unit_.setDriverReadyAfter(1);
  unit_.setParkDirection(false);
  ASSERT_EQ(sequence.configure(5, 0, 0, std::vector<Sector>{}), 0u);
  // With no sectors, start succeeds and the state is already Ended when it returns.
  EXPECT_EQ(sequence.start(0, 1), 0u) << "nothing to do";
  EXPECT_EQ(sequence.status().state, VoraState::Ended);

  ASSERT_EQ(sequence.configure(1, 0, 0, std::vector<Sector>{{1, 1, 3000}}), 0u);
  ASSERT_EQ(sequence.start(0, 1), 0u);
  ASSERT_TRUE(waitFor([&] { return sequence.status().state == VoraState::Running; }));
  // The unit's command failure ends the running worker on its own, without a stop.
  unit_.failCommand(2, 0x2000205);
  ASSERT_TRUE(waitFor([&] { return sequence.status().state == VoraState::Ended; }));
  EXPECT_EQ(sequence.stop(), 0u) << "the ended worker is joined, the motor stopped";
  EXPECT_EQ(sequence.status().state, VoraState::Stopped);
}

TEST_F(VoraSequenceTest, AParkThatNeverEndsTimesOutAfterTenSeconds) {
  VoraSequence sequence(kPort, link_);
  // setParkPolls(0) keeps the park from completing; the 15 s wait below leaves room for the
  // ten-second timeout.
  unit_.setParkPolls(0);
  ASSERT_EQ(sequence.configure(5, 0, 0, std::vector<Sector>{{5, 1, 300}}), 0u);
  ASSERT_EQ(sequence.start(0, 1), 0u);
  ASSERT_TRUE(waitFor([&] { return sequence.status().state == VoraState::TimedOut; }, 15s));
  EXPECT_TRUE(isMotorStop(unit_.writes().back()));
}

}  // namespace
}  // namespace qor::lvds
