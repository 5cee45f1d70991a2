// The memory of a controller through the daemon and an emulated controller that keeps its RAM and flash: pieces of
// the port's parameter length, bytes that come back as written, and a flash write that cleans up on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "qor_common_memory.h"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {
namespace {

using emulator::Bytes;
using emulator::ReceivedFrame;
using emulator::Reply;
using emulator::words;

// Runs the library's memory calls against an emulated controller and checks the frames they
// produce. Writes (command 0x0A) and reads (0x0B) are split to fit the port's 1012-byte parameter
// length, and sub-functions of command 0x0C allocate, free and program flash. EmulatedMemory
// registers handlers on the fixture's device that keep a bump-allocated RAM image and flash per
// bank, so bytes written can be read back. Cases that need only fixed answers state them with
// device_->expect instead. Each case inspects device_->recorder(), which SetUp clears after
// opening the port, so counts and indexes cover only the case's own requests.
constexpr uint32_t kUnknownFlag = 0x02010004;
constexpr uint32_t kInvalidResponseLength = 0x02010003;
constexpr uint32_t kFirmwareError = 0x4711;

// Takes the low byte of each draw of a Mersenne Twister seeded with seed, so the same seed always
// yields the same bytes and a case can compare what comes back against its own copy.
Bytes pattern(size_t length, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(length);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// RAM handed out from one base, flash per bank, and the faults a test asks for.
class EmulatedMemory {
 public:
  // The first allocation after construction returns exactly this address, which the flash cases
  // rely on when they expect the staging buffer freed at kRamBase.
  static constexpr uint32_t kRamBase = 0x20000000;

  // ram_ holds 1 MiB (1 << 20 bytes) from kRamBase; the handlers capture this, so the object must
  // outlive their use, which is why the fixture keeps it in memory_ for the whole case.
  EmulatedMemory(emulator::Device& device, uint32_t port) : port_(port), ram_(1 << 20) {
    device.onCommand(0x0C, [this](const ReceivedFrame& frame) { return ramCommand(frame); });
    device.onCommand(0x0A, [this](const ReceivedFrame& frame) { return write(frame); });
    device.onCommand(0x0B, [this](const ReceivedFrame& frame) { return read(frame); });
  }

  // ramCommand refuses this sub-function with kFirmwareError before doing any of its work, so a
  // refused allocation moves nothing and a refused program leaves flash as it was.
  void failSub(uint32_t sub) {
    std::lock_guard lock(mutex_);
    failingSub_ = sub;
  }
  // From now on every 0x0A write is refused with kFirmwareError and nothing is copied.
  void failWrites() {
    std::lock_guard lock(mutex_);
    failWrites_ = true;
  }

  // The accessors copy under mutex_, the same lock every handler holds, so the test never reads
  // state while a handler changes it.
  std::vector<uint32_t> freed() const {
    std::lock_guard lock(mutex_);
    return freed_;
  }
  // A bank never programmed yields an empty buffer without creating an entry, which flash_[bank]
  // would do.
  Bytes flash(uint8_t bank) const {
    std::lock_guard lock(mutex_);
    return flash_.count(bank) ? flash_.at(bank) : Bytes();
  }
  // The port's response time-out while the firmware programmed flash.
  std::optional<uint32_t> timeoutWhileProgramming() const {
    std::lock_guard lock(mutex_);
    return programmingTimeout_;
  }

 private:
  // Gives a pointer into the RAM image, or nullptr unless [address, address + length) lies wholly
  // inside it; the checks subtract before comparing so nothing wraps. For example kRamBase +
  // 0xFFFF0 with length 0x20: offset 0xFFFF0, and 0x100000 - 0xFFFF0 = 0x10 < 0x20, so it is
  // refused. An address exactly at the end passes only with length 0.
  uint8_t* at(uint32_t address, uint32_t length) {
    if (address < kRamBase || address - kRamBase > ram_.size() || ram_.size() - (address - kRamBase) < length) {
      return nullptr;
    }
    return ram_.data() + (address - kRamBase);
  }

  Reply ramCommand(const ReceivedFrame& frame) {
    std::lock_guard lock(mutex_);
    // Word 0 selects the sub-function; the failure set by failSub is checked before the switch.
    const uint32_t sub = frame.parameterWord(0);
    if (sub == failingSub_) return frame.negativeAcknowledge(kFirmwareError, "flash not ready");
    switch (sub) {
      case 5:
        return frame.response(words({5, kDeviceSerial}));
      case 20: {
        // Bump allocation: the size is word 8 rounded up to a multiple of 16 (100 becomes 112),
        // and next_ only moves forward, so freed blocks are never handed out again.
        const uint32_t address = next_;
        next_ += (frame.parameterWord(8) + 15) / 16 * 16;
        return frame.response(words({20, address}));
      }
      case 21:
        // Freeing only records the address from word 8; the RAM contents stay.
        freed_.push_back(frame.parameterWord(8));
        return frame.response(words({21}));
      case 22: {
        // Programming record: bank in byte 4, flash offset in word 8, RAM source in word 12,
        // length in word 16; a source outside RAM is refused before the bank is created.
        const uint8_t bank = frame.parameters()[4];
        const uint32_t offset = frame.parameterWord(8), length = frame.parameterWord(16);
        const uint8_t* source = at(frame.parameterWord(12), length);
        if (source == nullptr) return frame.negativeAcknowledge(1, "outside RAM");
        Bytes& flash = flash_[bank];
        // The bank grows to cover offset + length and never shrinks; a first program of 2500 bytes
        // at 0x100 leaves 2756 bytes, the first 0x100 of them zero.
        flash.resize(std::max<size_t>(flash.size(), offset + length));
        std::copy_n(source, length, flash.begin() + offset);
        // Captures the port's response time-out while the firmware is handling this request, that
        // is, the value the library set for programming.
        programmingTimeout_ = Qor_GetResponseTimeout(port_);
        return frame.response(words({22}));
      }
      default:
        return frame.negativeAcknowledge(2, "unknown sub-function");
    }
  }

  Reply write(const ReceivedFrame& frame) {
    std::lock_guard lock(mutex_);
    // Write record: address in word 0, length in word 4, data from byte 12; the parameters must be
    // exactly 12 + length bytes, so a piece whose length field disagrees is refused rather than
    // partly copied.
    const auto parameters = frame.parameters();
    const uint32_t length = frame.parameterWord(4);
    uint8_t* target = at(frame.parameterWord(0), length);
    if (failWrites_ || target == nullptr || parameters.size() != 12 + size_t{length}) {
      return frame.negativeAcknowledge(kFirmwareError, "write refused");
    }
    std::copy_n(parameters.begin() + 12, length, target);
    return frame.acknowledge();
  }

  Reply read(const ReceivedFrame& frame) {
    std::lock_guard lock(mutex_);
    const uint32_t address = frame.parameterWord(0), length = frame.parameterWord(4);
    const uint8_t* source = at(address, length);
    if (source == nullptr) return frame.negativeAcknowledge(1, "outside RAM");
    // The answer repeats address and length as an 8-byte head before the data, so a read piece
    // carries 8 bytes fewer than the parameter length.
    Bytes answer = words({address, length});
    answer.insert(answer.end(), source, source + length);
    return frame.response(answer);
  }

  const uint32_t port_;
  mutable std::mutex mutex_;
  Bytes ram_;
  uint32_t next_ = kRamBase;
  std::vector<uint32_t> freed_;
  std::map<uint8_t, Bytes> flash_;
  std::optional<uint32_t> programmingTimeout_;
  uint32_t failingSub_ = 0;
  bool failWrites_ = false;
};

// Every case runs against a device model with a 1012-byte parameter length; memory_ stays empty
// unless the case calls emulateMemory.
class MemoryRoad : public InterfaceFixture {
 protected:
  MemoryRoad() : InterfaceFixture(modelOfParameterLength1012()) {}

  void SetUp() override {
    InterfaceFixture::SetUp();
    if (HasFatalFailure()) return;
    port_ = open();
    uint32_t parameterLength = 0;
    ASSERT_EQ(Qor_GetParamSize(port_, &parameterLength), 0u);
    ASSERT_EQ(parameterLength, 1012u);
    // Drops the frames sent while opening the port and querying its size.
    device_->recorder().clear();
  }

  // A controller that keeps the bytes written; cases whose requests stand in the request table do without.
  EmulatedMemory& emulateMemory() { return memory_.emplace(*device_, port_); }

  // The frames of this command since the last clear.
  std::vector<ReceivedFrame> sent(uint8_t command) const {
    std::vector<ReceivedFrame> frames = device_->recorder().frames();
    std::erase_if(frames, [&](const ReceivedFrame& frame) { return frame.command() != command; });
    return frames;
  }

  // Uses flags 0; a failure is reported, but the case goes on with the returned 0.
  uint32_t allocate(uint32_t size) {
    uint32_t address = 0;
    EXPECT_EQ(Qor_Common_Memory_Allocate(port_, 0, size, &address), 0u) << Qor_GetLastErrorDescription();
    return address;
  }

  uint32_t port_ = QOR_NO_PORT;
  std::optional<EmulatedMemory> memory_;
};

// A write piece carries a 12-byte head (address, length, the call's third argument) and at most
// 1012 - 12 = 1000 data bytes, so 2000 bytes take two pieces at address and address + 1000.
TEST_F(MemoryRoad, WritesAndReadsGoInPiecesOfTheParameterLength) {
  emulateMemory();
  const uint32_t address = allocate(2000);
  const Bytes data = pattern(2000, 1);
  ASSERT_EQ(Qor_Common_Memory_Write(port_, address, 4, 2000, data.data()), 0u) << Qor_GetLastErrorDescription();
  const auto writes = sent(0x0A);
  ASSERT_EQ(writes.size(), 2u);
  for (size_t i = 0; i < writes.size(); ++i) {
    const auto parameters = writes[i].parameters();
    ASSERT_EQ(parameters.size(), 1012u);
    EXPECT_EQ(Bytes(parameters.begin(), parameters.begin() + 12),
              Bytes(words({address + 1000 * static_cast<uint32_t>(i), 1000, 4})));
    EXPECT_TRUE(std::equal(parameters.begin() + 12, parameters.end(), data.begin() + 1000 * static_cast<long>(i)));
  }

  // A read request is the three words padded to 16 bytes. Each answer spends 8 bytes on its head,
  // so a piece holds 1012 - 8 = 1004 bytes and 2000 splits into 1004 and 996.
  Bytes back(2000);
  ASSERT_EQ(Qor_Common_Memory_Read(port_, address, 4, 2000, back.data()), 0u) << Qor_GetLastErrorDescription();
  const auto reads = sent(0x0B);
  ASSERT_EQ(reads.size(), 2u);
  Bytes expected = words({address, 1004, 4});
  expected.resize(16);
  EXPECT_EQ(Bytes(reads[0].parameters().begin(), reads[0].parameters().end()), expected);
  expected = words({address + 1004, 996, 4});
  expected.resize(16);
  EXPECT_EQ(Bytes(reads[1].parameters().begin(), reads[1].parameters().end()), expected);
  EXPECT_EQ(back, data);
}

TEST_F(MemoryRoad, LargeBufferComesBackAsWritten) {
  emulateMemory();
  constexpr uint32_t kLength = 300000;
  const uint32_t address = allocate(kLength);
  const Bytes data = pattern(kLength, 2);
  ASSERT_EQ(Qor_Common_Memory_Write(port_, address, 1, kLength, data.data()), 0u) << Qor_GetLastErrorDescription();
  Bytes back(kLength);
  ASSERT_EQ(Qor_Common_Memory_Read(port_, address, 1, kLength, back.data()), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(back, data);
  // At 1000 bytes per write piece, 300000 bytes take ceil(300000 / 1000) = 300 writes.
  EXPECT_EQ(sent(0x0A).size(), (kLength + 999) / 1000);
}

// No memory is emulated and nothing is stated, so a length of 0 must succeed with null data and
// send no frame at all.
TEST_F(MemoryRoad, NothingToMoveSendsNothing) {
  EXPECT_EQ(Qor_Common_Memory_Write(port_, EmulatedMemory::kRamBase, 1, 0, nullptr), 0u);
  EXPECT_EQ(Qor_Common_Memory_Read(port_, EmulatedMemory::kRamBase, 1, 0, nullptr), 0u);
  EXPECT_EQ(device_->recorder().count(), 0u);
}

TEST_F(MemoryRoad, ShortReadAnswerIsRefusedAfterTheGoodPieces) {
  emulateMemory();
  const uint32_t address = allocate(2000);
  const Bytes data = pattern(2000, 3);
  ASSERT_EQ(Qor_Common_Memory_Write(port_, address, 1, 2000, data.data()), 0u);
  // The first piece's answer is whole; the second piece (996 bytes) comes back with 995 data bytes.
  device_->onCommand(0x0B, [&](const ReceivedFrame& frame) -> Reply {
    const uint32_t offset = frame.parameterWord(0) - address;
    const uint32_t length = frame.parameterWord(4) - (offset == 0 ? 0 : 1);
    Bytes answer = words({frame.parameterWord(0), length});
    answer.insert(answer.end(), data.begin() + offset, data.begin() + offset + length);
    return frame.response(answer);
  });
  Bytes back(2000, 0xEE);
  EXPECT_EQ(Qor_Common_Memory_Read(port_, address, 1, 2000, back.data()), kInvalidResponseLength);
  // The first piece's 1004 bytes are already in the caller's buffer when the second answer is
  // refused; the rest keeps its 0xEE fill.
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + 1004, data.begin()));
  EXPECT_TRUE(std::all_of(back.begin() + 1004, back.end(), [](uint8_t byte) { return byte == 0xEE; }));
}

TEST_F(MemoryRoad, ExecuteSendsEachFlagBitAsAByte) {
  // Each of the four low flag bits goes out as its own 0 or 1 byte between the address word and
  // the argument word.
  const std::pair<uint32_t, Bytes> flagBytes[] = {
      {0x9, {1, 0, 0, 1}}, {0x6, {0, 1, 1, 0}}, {0x0, {0, 0, 0, 0}}, {0xF, {1, 1, 1, 1}}};
  for (const auto& [flags, bytes] : flagBytes) {
    Bytes record = words({0x20001000});
    record.insert(record.end(), bytes.begin(), bytes.end());
    const Bytes argument = words({0xA5A5A5A5});
    record.insert(record.end(), argument.begin(), argument.end());
    device_->expect(0x09, record);
    EXPECT_EQ(Qor_Common_Memory_Execute(port_, flags, 0x20001000, 0xA5A5A5A5), 0u) << flags;
  }
}

TEST_F(MemoryRoad, RefusedArgumentsSendNothing) {
  uint32_t address = 0;
  // Flag 0x10 lies beyond the four bits Execute sends.
  EXPECT_EQ(Qor_Common_Memory_Execute(port_, 0x10, 0x20001000, 0), kUnknownFlag);
  // With flags 4, a null output gives 0x02010007 but a valid one gives kUnknownFlag, so the
  // pointer is checked before the flags.
  EXPECT_EQ(Qor_Common_Memory_Allocate(port_, 4, 16, nullptr), 0x02010007u);
  EXPECT_EQ(Qor_Common_Memory_Allocate(port_, 4, 16, &address), kUnknownFlag);
  EXPECT_EQ(Qor_Common_Memory_Free(port_, 1, EmulatedMemory::kRamBase), kUnknownFlag);
  // A nonzero length with null data is refused, unlike the zero-length case.
  EXPECT_EQ(Qor_Common_Memory_Write(port_, EmulatedMemory::kRamBase, 1, 1, nullptr), 0x02010007u);
  EXPECT_EQ(Qor_Common_Memory_Read(port_, EmulatedMemory::kRamBase, 1, 1, nullptr), 0x02010007u);
  EXPECT_EQ(Qor_Common_Memory_Flash_Write(port_, 0, 0, nullptr, 1, 1000), 0x02010007u);
  EXPECT_EQ(device_->recorder().count(), 0u);
}

TEST_F(MemoryRoad, AllocateAndFreeCarryTheirRecords) {
  // Allocate sends sub-function 20, flags and size; free sends 21, flags, the address and a zero
  // word.
  device_->expect(0x0C, words({20, 3, 100})).answer(words({20, 0x20000040}));
  device_->expect(0x0C, words({21, 0, 0x20000040, 0})).answer(words({21}));
  // An answer holding only the sub-function word lacks the address and yields
  // kInvalidResponseLength.
  device_->expect(0x0C, words({20, 0, 16})).answer(words({20}));  // no address
  uint32_t address = 0;
  ASSERT_EQ(Qor_Common_Memory_Allocate(port_, 3, 100, &address), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(address, 0x20000040u);
  EXPECT_EQ(Qor_Common_Memory_Free(port_, 0, address), 0u);
  EXPECT_EQ(Qor_Common_Memory_Allocate(port_, 0, 16, &address), kInvalidResponseLength);
  // The failed allocation leaves the output as the earlier call set it.
  EXPECT_EQ(address, 0x20000040u);
}

// The traced path: allocate a staging buffer (20), write the data there in 0x0A pieces, program it
// (22) under the time-out given as the last argument, free the buffer (21), then restore the
// port's own time-out.
TEST_F(MemoryRoad, FlashWriteStagesProgramsAndCleansUp) {
  EmulatedMemory& memory = emulateMemory();
  const uint32_t ownTimeout = Qor_GetResponseTimeout(port_);
  const Bytes data = pattern(2500, 4);
  ASSERT_EQ(Qor_Common_Memory_Flash_Write(port_, 2, 0x100, data.data(), 2500, 7000), 0u)
      << Qor_GetLastErrorDescription();
  const Bytes flash = memory.flash(2);
  ASSERT_EQ(flash.size(), 0x100u + 2500);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin() + 0x100));
  EXPECT_EQ(memory.timeoutWhileProgramming(), 7000u);
  EXPECT_EQ(Qor_GetResponseTimeout(port_), ownTimeout);
  EXPECT_EQ(memory.freed(), std::vector<uint32_t>{EmulatedMemory::kRamBase});
  const auto writes = sent(0x0A);
  // 2500 bytes at 1000 per piece take three writes of 1000, 1000 and 500.
  ASSERT_EQ(writes.size(), 3u);
  // Byte 8 of a write piece holds its third argument, here the staging width.
  EXPECT_EQ(writes[0].parameters()[8], QOR_COMMON_MEMORY_FLASH_STAGING_WIDTH);
  const auto ram = sent(0x0C);
  ASSERT_EQ(ram.size(), 3u);
  // The programming record as little-endian words: sub-function 22, bank 2 in byte 4, offset
  // 0x100, source kRamBase (0x20000000) and length 2500 (0x09C4).
  EXPECT_EQ(Bytes(ram[1].parameters().begin(), ram[1].parameters().end()),
            (Bytes{22, 0, 0, 0, 2, 0, 0, 0, 0x00, 0x01, 0, 0, 0x00, 0x00, 0x00, 0x20, 0xC4, 0x09, 0, 0}));
}

TEST_F(MemoryRoad, FlashWriteFailingInTheFirmwareStillFreesAndRestores) {
  EmulatedMemory& memory = emulateMemory();
  const uint32_t ownTimeout = Qor_GetResponseTimeout(port_);
  // The firmware refuses programming after the data is staged; the buffer must still be freed and
  // the time-out put back.
  memory.failSub(22);
  const Bytes data = pattern(100, 5);
  EXPECT_EQ(Qor_Common_Memory_Flash_Write(port_, 1, 0, data.data(), 100, 7000), kFirmwareError);
  EXPECT_EQ(Qor_GetResponseTimeout(port_), ownTimeout);
  const auto ram = sent(0x0C);
  ASSERT_EQ(ram.size(), 3u);
  EXPECT_EQ(ram[1].parameterWord(0), 22u);
  EXPECT_EQ(ram[2].parameterWord(0), 21u);
  EXPECT_EQ(ram[2].parameterWord(8), EmulatedMemory::kRamBase);
  // The refusal comes before the bank is created, so bank 1 stays empty.
  EXPECT_TRUE(memory.flash(1).empty());
}

TEST_F(MemoryRoad, FlashWriteFailingToStageFreesWithoutTouchingTheTimeout) {
  EmulatedMemory& memory = emulateMemory();
  const uint32_t ownTimeout = Qor_GetResponseTimeout(port_);
  // Staging fails, so programming is never requested and only allocate and free reach command
  // 0x0C.
  memory.failWrites();
  const Bytes data = pattern(100, 6);
  EXPECT_EQ(Qor_Common_Memory_Flash_Write(port_, 1, 0, data.data(), 100, 7000), kFirmwareError);
  EXPECT_EQ(Qor_GetResponseTimeout(port_), ownTimeout);
  const auto ram = sent(0x0C);
  ASSERT_EQ(ram.size(), 2u);
  EXPECT_EQ(ram[0].parameterWord(0), 20u);
  EXPECT_EQ(ram[1].parameterWord(0), 21u);
  EXPECT_EQ(memory.freed(), std::vector<uint32_t>{EmulatedMemory::kRamBase});
}

TEST_F(MemoryRoad, FlashWriteWithoutRamSendsNothingMore) {
  EmulatedMemory& memory = emulateMemory();
  // Without an allocation there is nothing to free; the single recorded frame is the refused
  // allocation.
  memory.failSub(20);
  const Bytes data = pattern(100, 7);
  EXPECT_EQ(Qor_Common_Memory_Flash_Write(port_, 1, 0, data.data(), 100, 7000), kFirmwareError);
  EXPECT_EQ(device_->recorder().count(), 1u);
  EXPECT_TRUE(memory.freed().empty());
}

}  // namespace
}  // namespace qor::test
