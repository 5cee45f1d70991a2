// Signal values on the whole road: a write goes to the device's signal store (command 34), the device sends the
// registered signal's update (command 35), the dispatcher converts it for the callback, and a read (command 33)
// brings it back, for every value type, in both representations, at the limits and at NaN and infinities.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qor_emulator/frame.hpp"
#include "restbus_road.hpp"

namespace qor::test {
namespace {

using namespace std::chrono_literals;

enum Type : uint8_t {
  kBool = 0,
  kF32 = 1,
  kF64 = 2,
  kS8 = 3,
  kS16 = 4,
  kS32 = 5,
  kU8 = 6,
  kU16 = 7,
  kU32 = 8,
  kFixed = 9,
  kDynamic = 10,
  kS64 = 11,
  kU64 = 12
};

// What the update callbacks delivered, by signal.
struct Updates {
  std::mutex mutex;
  std::condition_variable arrived;
  std::map<uint16_t, Bytes> values;
  std::map<uint16_t, uint8_t> modes;

  static Updates& instance() {
    static Updates updates;
    return updates;
  }
  static void callback(uint32_t, uint8_t mode, uint16_t id, uint32_t status, uint32_t size, void* value) {
    Updates& self = instance();
    std::lock_guard lock(self.mutex);
    EXPECT_EQ(status, 0u);
    self.values[id] = Bytes(static_cast<uint8_t*>(value), static_cast<uint8_t*>(value) + size);
    self.modes[id] = mode;
    self.arrived.notify_all();
  }
  std::optional<Bytes> waitFor(uint16_t id) {
    std::unique_lock lock(mutex);
    if (!arrived.wait_for(lock, 3s, [&] { return values.count(id) != 0; })) return std::nullopt;
    Bytes value = values[id];
    values.erase(id);
    return value;
  }
};

template <class T>
Bytes bytesOf(T value) {
  Bytes bytes(sizeof value);
  memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

double float64Of(const Bytes& bytes) {
  double value = 0;
  memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
  return value;
}

using SignalRoad = RestBusRoad;

TEST_F(SignalRoad, EveryTypeSurvivesWriteDeviceUpdateAndReadInBothRepresentations) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    uint8_t type;
    double physical;      // written in mode 1, without the limit check
    Bytes internal;       // what the device then holds
    double physicalBack;  // what reading in mode 1 gives
  };
  const Case cases[] = {
      {kBool, 0.7, {1}, 1.0},
      {kU8, 255.0, bytesOf<uint8_t>(255), 255.0},
      {kU8, 300.0, bytesOf<uint8_t>(44), 44.0},
      {kS8, -128.0, bytesOf<int8_t>(-128), -128.0},
      {kS8, -2.5, bytesOf<int8_t>(-3), -3.0},
      {kU16, 65535.0, bytesOf<uint16_t>(65535), 65535.0},
      {kS16, kNaN, bytesOf<int16_t>(0), 0.0},
      {kU32, 4294967295.0, bytesOf<uint32_t>(0xFFFFFFFF), 4294967295.0},
      {kS32, kInf, bytesOf<int32_t>(INT32_MAX), 2147483647.0},
      {kS32, -kInf, bytesOf<int32_t>(INT32_MIN), -2147483648.0},
      {kU64, 9223372036854775808.0, bytesOf<uint64_t>(1ull << 63), 9223372036854775808.0},
      {kS64, -1e30, bytesOf<int64_t>(INT64_MIN), -9223372036854775808.0},
      {kF32, 1.5, bytesOf(1.5f), 1.5},
      {kF32, 1e300, bytesOf(std::numeric_limits<float>::infinity()), kInf},
      {kF64, -kInf, bytesOf(-kInf), -kInf},
  };
  std::vector<Qor_Cyclor_Signal_Config_t> records;
  for (size_t i = 0; i < std::size(cases); ++i) {
    records.push_back(signalRecord(static_cast<uint16_t>(100 + i), "s", cases[i].type, kF64));
  }
  ASSERT_EQ(Qor_Cyclor_Signal_Config2(port_, 0, static_cast<uint32_t>(records.size()), records.data()), 0u)
      << lastText();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const auto id = static_cast<uint16_t>(100 + i);
    const uint8_t mode = i % 2 == 0 ? 1 : 0;  // callbacks in both representations
    ASSERT_EQ(Qor_Cyclor_Signal_UpdateCallback_Set(port_, mode, 0, id, Updates::callback), 0u) << lastText();
    ASSERT_EQ(Qor_Cyclor_Signal_Write(port_, 1, 0x1, id, 8, &c.physical), 0u) << lastText();
    const std::optional<Bytes> update = Updates::instance().waitFor(id);
    ASSERT_TRUE(update) << "no update of case " << i;
    EXPECT_EQ(firmware_->signal(id), c.internal) << "case " << i;
    if (mode == 0) {
      EXPECT_EQ(*update, c.internal) << "case " << i;
    } else {
      EXPECT_EQ(update->size(), 8u);
      EXPECT_EQ(float64Of(*update), c.physicalBack) << "case " << i;
    }
    // Read back in both modes.
    uint32_t status = 9;
    double physical = 0;
    uint16_t size = 8;
    ASSERT_EQ(Qor_Cyclor_Signal_Read(port_, 1, 0, id, &status, &size, &physical), 0u) << lastText();
    EXPECT_EQ(physical, c.physicalBack) << "case " << i;
    Bytes internal(c.internal.size());
    size = static_cast<uint16_t>(internal.size());
    ASSERT_EQ(Qor_Cyclor_Signal_Read(port_, 0, 0, id, &status, &size, internal.data()), 0u) << lastText();
    EXPECT_EQ(internal, c.internal) << "case " << i;
  }
  // Each registration went to COM as its configuration record 20.
  size_t registrations = 0;
  for (const auto& record : firmware_->configRecords()) registrations += record.module == 0 && record.id == 20;
  EXPECT_EQ(registrations, std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Qor_Cyclor_Signal_UpdateCallback_Reset(port_, static_cast<uint16_t>(100 + i)), 0u) << lastText();
  }
  EXPECT_FALSE(Qor_AsyncCommunication_IsEnabled(port_));
}

TEST_F(SignalRoad, ScalingLimitsAndSizesOnWriteAndRead) {
  const Qor_Cyclor_Signal_Config_t records[] = {
      signalRecord(1, "scaled", kU16, kF64, 0.5, 10, 10, 40),
      signalRecord(2, "wide", kU32, kU8),  // a physical value smaller than the internal one
  };
  ASSERT_EQ(Qor_Cyclor_Signal_Config2(port_, 0, 2, records), 0u) << lastText();
  double physical = 20.0;
  ASSERT_EQ(Qor_Cyclor_Signal_Write(port_, 1, 0, 1, 8, &physical), 0u) << lastText();
  ASSERT_TRUE(device_->recorder().waitForCommand(0x22, 2s));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(firmware_->signal(1), bytesOf<uint16_t>(20));
  physical = 41.0;
  EXPECT_EQ(Qor_Cyclor_Signal_Write(port_, 1, 0, 1, 8, &physical), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(lastTextHas("value not within signal limits"));
  const uint16_t two = 2;
  EXPECT_EQ(Qor_Cyclor_Signal_Write(port_, 0, 0, 2, 2, &two), QOR_CYCLOR_ERR_INVALID_VALUE_SIZE);
  EXPECT_TRUE(lastTextHas("valueSize needs to be '4' (bytes)"));
  // Out of the physical limits is reported by the read's status.
  firmware_->setSignal(1, bytesOf<uint16_t>(100));  // 60
  uint32_t status = 0;
  uint16_t size = 8;
  ASSERT_EQ(Qor_Cyclor_Signal_Read(port_, 1, 0, 1, &status, &size, &physical), 0u) << lastText();
  EXPECT_EQ(physical, 60.0);
  EXPECT_EQ(status, 1u);
  // A U32 value read as its U8 physical value: the 4 internal bytes do not have to fit the caller's 1.
  firmware_->setSignal(2, bytesOf<uint32_t>(0x1FF));
  uint8_t narrow = 0;
  size = 1;
  ASSERT_EQ(Qor_Cyclor_Signal_Read(port_, 1, 0, 2, &status, &size, &narrow), 0u) << lastText();
  EXPECT_EQ(narrow, 0xFF);
}

TEST_F(SignalRoad, SegmentedValuesAndDynamicSignals) {
  Qor_Cyclor_Signal_Config_t dynamic = signalRecord(5, "dynamic", kDynamic, kDynamic);
  dynamic.signalLengthType = 0;
  ASSERT_EQ(Qor_Cyclor_Signal_Config2(port_, 0, 1, &dynamic), 0u) << lastText();
  firmware_->setSegmentSize(7);
  Bytes value(40);
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(i * 3);
  ASSERT_EQ(Qor_Cyclor_Signal_UpdateCallback_Set(port_, 0, 0, 5, Updates::callback), 0u) << lastText();
  ASSERT_EQ(Qor_Cyclor_Signal_Write(port_, 0, 0, 5, static_cast<uint16_t>(value.size()), value.data()), 0u);
  // Six segments, one callback with the whole value.
  EXPECT_EQ(Updates::instance().waitFor(5), value);
  // A dynamic signal's read takes the caller's size as its room; a smaller room gets the first bytes and the total.
  Bytes read(64);
  uint32_t status = 0;
  uint16_t size = static_cast<uint16_t>(read.size());
  ASSERT_EQ(Qor_Cyclor_Signal_Read(port_, 0, 0, 5, &status, &size, read.data()), 0u) << lastText();
  ASSERT_EQ(size, value.size());
  read.resize(size);
  EXPECT_EQ(read, value);
  Bytes small(10);
  size = 10;
  EXPECT_EQ(Qor_Cyclor_Signal_Read(port_, 0, 0, 5, &status, &size, small.data()), QOR_CYCLOR_ERR_BUFFER_TOO_SMALL);
  EXPECT_TRUE(lastTextHas("40 bytes are needed"));
  EXPECT_EQ(small, Bytes(value.begin(), value.begin() + 10));
  EXPECT_EQ(Qor_Cyclor_Signal_UpdateCallback_Reset(port_, 5), 0u);
}

TEST_F(SignalRoad, UpdatesThatLieAboutLengthsAreDroppedAndTheTableCanBeClearedUnderThem) {
  ASSERT_EQ(Qor_Cyclor_Signal_Config2(port_, 0, 1, std::array{signalRecord(9, "nine", kU8, kU8)}.data()), 0u);
  ASSERT_EQ(Qor_Cyclor_Signal_UpdateCallback_Set(port_, 0, 0, 9, Updates::callback), 0u) << lastText();
  // A whole value of 300 bytes and a segment far beyond the value's room, then a proper one.
  Bytes lying = {0, 9, 0, 0x2C, 0x01};
  lying.resize(5 + 300, 0xAA);
  lying.insert(lying.end(), {1, 9, 0, 2, 0, 2, 0, 0xFF, 0x7F, 1, 2});
  lying.insert(lying.end(), {0, 9, 0, 1, 0, 0x42});
  sendUnsolicited(port_, QOR_FRAME_RESPONSE, 0x23, lying);
  EXPECT_EQ(Updates::instance().waitFor(9), (Bytes{0x42}));
  // Clearing the table while updates arrive: the dispatcher finishes on the signal it holds.
  std::atomic<bool> stop = false;
  std::thread sender([&] {
    while (!stop) sendUnsolicited(port_, QOR_FRAME_RESPONSE, 0x23, Bytes{0, 9, 0, 1, 0, 0x43});
  });
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(Qor_Cyclor_Signal_Config2(port_, 0, 1, std::array{signalRecord(9, "nine", kU8, kU8)}.data()), 0u);
  }
  stop = true;
  sender.join();
}

// A callback that resets the port's last update callback from inside: the dispatcher's own thread is not waited for,
// the reset succeeds, and a new callback is served again.
std::atomic<uint32_t> resetFromCallback = 0xFFFFFFFF;
void resettingCallback(uint32_t port, uint8_t mode, uint16_t id, uint32_t status, uint32_t size, void* value) {
  resetFromCallback = Qor_Cyclor_Signal_UpdateCallback_Reset(port, id);
  Updates::callback(port, mode, id, status, size, value);
}

TEST_F(SignalRoad, ACallbackMayResetTheLastCallbackOfItsPort) {
  ASSERT_EQ(Qor_Cyclor_Signal_Config2(port_, 0, 1, std::array{signalRecord(9, "nine", kU8, kU8)}.data()), 0u);
  ASSERT_EQ(Qor_Cyclor_Signal_UpdateCallback_Set(port_, 0, 0, 9, resettingCallback), 0u) << lastText();
  ASSERT_EQ(Qor_Cyclor_Signal_Write(port_, 0, 0, 9, 1, Bytes{0x21}.data()), 0u) << lastText();
  EXPECT_EQ(Updates::instance().waitFor(9), (Bytes{0x21}));
  EXPECT_EQ(resetFromCallback, 0u);
  EXPECT_FALSE(Qor_IsAsyncCommunicationEnabled(port_));
  ASSERT_EQ(Qor_Cyclor_Signal_UpdateCallback_Set(port_, 0, 0, 9, Updates::callback), 0u) << lastText();
  ASSERT_EQ(Qor_Cyclor_Signal_Write(port_, 0, 0, 9, 1, Bytes{0x22}.data()), 0u) << lastText();
  EXPECT_EQ(Updates::instance().waitFor(9), (Bytes{0x22}));
  EXPECT_EQ(Qor_Cyclor_Signal_UpdateCallback_Reset(port_, 9), 0u) << lastText();
}

// Two threads set and reset the update callbacks of two signals of one port together: every call succeeds, neither
// switches asynchronous communication off under the other's callback, it ends off, and updates still arrive.
TEST_F(SignalRoad, CallbacksOfOnePortSetAndResetFromTwoThreadsEachTakeTheirTurn) {
  ASSERT_EQ(Qor_Cyclor_Signal_Config2(
                port_, 0, 2, std::array{signalRecord(9, "nine", kU8, kU8), signalRecord(10, "ten", kU8, kU8)}.data()),
            0u);
  std::mutex failuresLock;
  std::vector<std::string> failures;
  const auto check = [&](const char* call, uint32_t code) {
    if (code == 0) return;
    std::lock_guard lock(failuresLock);
    failures.push_back(std::string(call) + " " + std::to_string(code) + ": " + lastText());
  };
  std::atomic<bool> done = false;
  std::thread other([&] {
    while (!done) {
      check("set 10", Qor_Cyclor_Signal_UpdateCallback_Set(port_, 0, 0, 10, Updates::callback));
      check("reset 10", Qor_Cyclor_Signal_UpdateCallback_Reset(port_, 10));
    }
  });
  for (int round = 0; round < 300; ++round) {
    check("set 9", Qor_Cyclor_Signal_UpdateCallback_Set(port_, 0, 0, 9, Updates::callback));
    check("reset 9", Qor_Cyclor_Signal_UpdateCallback_Reset(port_, 9));
  }
  done = true;
  other.join();
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures.front();
  EXPECT_FALSE(Qor_IsAsyncCommunicationEnabled(port_));

  ASSERT_EQ(Qor_Cyclor_Signal_UpdateCallback_Set(port_, 0, 0, 9, Updates::callback), 0u) << lastText();
  ASSERT_EQ(Qor_Cyclor_Signal_Write(port_, 0, 0, 9, 1, Bytes{0x29}.data()), 0u) << lastText();
  EXPECT_EQ(Updates::instance().waitFor(9), (Bytes{0x29}));
  EXPECT_EQ(Qor_Cyclor_Signal_UpdateCallback_Reset(port_, 9), 0u) << lastText();
  EXPECT_TRUE(daemon_->running());
}

TEST_F(SignalRoad, AnswersThatLieAboutTheirLengthsAreRefused) {
  ASSERT_EQ(Qor_Cyclor_Signal_Config2(port_, 0, 1, std::array{signalRecord(4, "four", kU32, kU32)}.data()), 0u);
  // A value whose segments never end: an empty segment that announces more is not asked for again and again.
  device_->expectStartingWith(0x21, emulator::words({2})).answer(emulator::words({2}, {0, 0, 4, 0, 0, 0, 1, 0}));
  uint32_t status = 0;
  uint32_t value = 0;
  uint16_t size = 4;
  EXPECT_EQ(Qor_Cyclor_Signal_Read(port_, 0, 0, 4, &status, &size, &value), QOR_CYCLOR_ERR_CONFIGURATION);
  EXPECT_TRUE(lastTextHas("did not end"));
  // A segment longer than the answer that carries it.
  device_->expectStartingWith(0x21, emulator::words({2})).answer(emulator::words({2}, {0, 0, 4, 0, 4, 0, 0, 0, 1}));
  EXPECT_EQ(Qor_Cyclor_Signal_Read(port_, 0, 0, 4, &status, &size, &value), QOR_CYCLOR_ERR_CONFIGURATION);
  // A Tx PDU whose length says more than the answer holds.
  device_->expectStartingWith(0x21, emulator::words({20})).answer(emulator::words({20, 100}, {1, 2, 3, 4}));
  uint8_t pdu[200] = {};
  uint32_t room = sizeof pdu;
  EXPECT_EQ(Qor_Cyclor_Com_TxPdu_Read(port_, 0, 1, &room, pdu), QOR_CYCLOR_ERR_CONFIGURATION);
  EXPECT_TRUE(lastTextHas("response data (100 bytes) > received data (4 bytes)"));
}

TEST_F(SignalRoad, TableQueries) {
  const Qor_Cyclor_Signal_Config_t records[] = {signalRecord(30, "c", kU8, kU8), signalRecord(10, "a", kS16, kF64, 2),
                                                signalRecord(20, "b", kU8, kU8)};
  ASSERT_EQ(Qor_Cyclor_Signal_Config2(port_, 0, 3, records), 0u);
  uint32_t count = 0;
  Qor_Cyclor_Signal_Info_t list[3];
  EXPECT_EQ(Qor_Cyclor_Signal_GetSignalList(port_, &count, list), QOR_CYCLOR_ERR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(count, 0u);
  count = 3;
  ASSERT_EQ(Qor_Cyclor_Signal_GetSignalList(port_, &count, list), 0u);
  EXPECT_STREQ(list[0].name, "a");  // ascending ids
  EXPECT_EQ(list[0].physicalSize, 8u);
  EXPECT_EQ(list[0].factor, 2.0);
  uint16_t id = 0;
  ASSERT_EQ(Qor_Cyclor_Signal_GetSignalHandle(port_, "b", &id), 0u);
  EXPECT_EQ(id, 20u);
  EXPECT_EQ(Qor_Cyclor_Signal_GetSignalHandle(port_, "B", &id), QOR_CYCLOR_ERR_SIGNAL_NOT_FOUND);
  uint8_t mode = 0;
  EXPECT_EQ(Qor_Cyclor_Signal_GetSignalTransmissionMode(port_, 11, &mode), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(lastTextHas("invalid signal id '11'"));
  // The same id twice: refused with the second's index, and the table is empty afterwards.
  const Qor_Cyclor_Signal_Config_t twice[] = {signalRecord(7, "x", kU8, kU8), signalRecord(7, "y", kU8, kU8)};
  EXPECT_EQ(Qor_Cyclor_Signal_Config2(port_, 0, 2, twice), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(lastTextHas("ComId 7 of signal 'y' with signal index 1 is used multiple times"));
  ASSERT_EQ(Qor_Cyclor_Signal_GetNumberOfSignals(port_, &count), 0u);
  EXPECT_EQ(count, 0u);
  // Nothing of this reached the device.
  EXPECT_TRUE(firmware_->configRecords().empty());
}

TEST_F(SignalRoad, EveryFunctionRefusesAPortThatIsNoRestBusInterface) {
  const uint32_t can = open(kCanInterface);
  uint32_t count = 0;
  EXPECT_EQ(Qor_Cyclor_Signal_GetNumberOfSignals(can, &count), QOR_CYCLOR_ERR_WRONG_INTERFACE_TYPE);
  EXPECT_TRUE(lastTextHas("CYCLOR Interface expected"));
  EXPECT_EQ(Qor_Cyclor_InitInterface(can, 0), QOR_CYCLOR_ERR_WRONG_INTERFACE_TYPE);
  EXPECT_EQ(Qor_Cyclor_Com_Init(can), QOR_CYCLOR_ERR_WRONG_INTERFACE_TYPE);
  EXPECT_EQ(Qor_Cyclor_Config(can, 0, "/nowhere"), QOR_CYCLOR_ERR_WRONG_INTERFACE_TYPE);
  EXPECT_EQ(Qor_Cyclor_Signal_GetNumberOfSignals(77, &count), QOR_ERR_API_INVALID_PORT_HANDLE);
  // Flags of InitInterface are refused before the tables are touched.
  ASSERT_EQ(Qor_Cyclor_Signal_Config2(port_, 0, 1, std::array{signalRecord(1, "kept", kU8, kU8)}.data()), 0u);
  EXPECT_EQ(Qor_Cyclor_InitInterface(port_, 1), QOR_CYCLOR_ERR_UNKNOWN_FLAG);
  ASSERT_EQ(Qor_Cyclor_Signal_GetNumberOfSignals(port_, &count), 0u);
  EXPECT_EQ(count, 1u);
}

}  // namespace
}  // namespace qor::test
