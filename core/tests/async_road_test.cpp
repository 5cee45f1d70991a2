// Answers that no caller waits for, end to end: callbacks, the error callback, the firmware buffer with raw frames,
// user events and the rest-bus routing.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qor_emulator/frame.hpp"
#include "qor_helpers.h"
#include "qor_test/interface_fixture.hpp"
#include "qor_test/process_threads.hpp"

namespace qor::test {
namespace {

using namespace std::chrono_literals;
using emulator::Bytes;
using emulator::ReceivedFrame;
using emulator::Reply;

// The command of every unsolicited frame here; the error text checked below shows it as '0x60'.
constexpr uint8_t kReport = 0x60;
// How many of the 300 frames get through while the callback is blocked.
constexpr size_t kRingRecords = 255;

// What the callbacks of a test received, waited for with a bound.
struct Received {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Bytes> frames;

  // The context points at the library's user-data block, whose first bytes hold the Received* that
  // addCallback stored there.
  static void callback(uint32_t, void* context, const uint8_t* data, uint32_t length) {
    auto* self = *static_cast<Received**>(context);
    std::lock_guard lock(self->mutex);
    self->frames.emplace_back(data, data + length);
    self->changed.notify_all();
  }
  // False when fewer than count frames have arrived within the timeout, 3 s by default.
  bool waitFor(size_t count, std::chrono::milliseconds timeout = 3s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return frames.size() >= count; });
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return frames.size();
  }
};

// Registers callback with the Received record as its user data, as the bus libraries keep their callbacks.
uint32_t addCallback(uint32_t port, const Bytes& control, Received& received) {
  // The library reserves sizeof(Received*) bytes of user data and returns their address here; the
  // pointer is written only after a successful registration.
  void* userData = nullptr;
  const uint32_t result = Qor_AsyncCommunication_AddCallback(port, kReport, QOR_FRAME_RESPONSE, control.data(),
                                                             static_cast<uint8_t>(control.size()), Received::callback,
                                                             nullptr, sizeof(Received*), &userData);
  if (result == 0) *static_cast<Received**>(userData) = &received;
  return result;
}

struct FirmwareRead {
  uint8_t command, lost, type;
  Bytes data;
};

// Drains the buffer until a read comes back with length 0 and command 0, which this helper takes
// as empty.
std::vector<FirmwareRead> readFirmwareBuffer(uint32_t port) {
  std::vector<FirmwareRead> reads;
  for (;;) {
    uint8_t data[512];
    uint32_t length = sizeof data;
    // Zeroed so that command stays 0 unless the read sets it.
    FirmwareRead read{};
    EXPECT_EQ(Qor_Fw_Read(port, &read.command, &read.lost, &read.type, &length, data), 0u);
    if (length == 0 && read.command == 0) return reads;
    read.data.assign(data, data + length);
    reads.push_back(read);
  }
}

using Async = InterfaceFixture;

TEST_F(Async, CallbacksTakeTheirFramesAndTheFirmwareBufferKeepsThem) {
  const uint32_t port = open();
  Received fives, fiveOnes;
  // An entry may not hide under an older, shorter one; a shorter one may come in front of a longer one.
  ASSERT_EQ(addCallback(port, {0x05, 0x01}, fiveOnes), 0u);
  ASSERT_EQ(Qor_AsyncCommunication_Enable(port, nullptr), 0u);
  ASSERT_EQ(Qor_Fw_Buffer_Enable(port, 0), 0u);
  sendUnsolicited(port, QOR_FRAME_RESPONSE, kReport, Bytes{0x05, 0x01, 0xAA});
  // Waiting here means the AA frame is routed before the shorter {05} entry exists, so it can
  // reach only fiveOnes.
  ASSERT_TRUE(fiveOnes.waitFor(1));
  ASSERT_EQ(addCallback(port, {0x05}, fives), 0u);
  // The {05 01} control is already registered, so a second entry for it is refused.
  EXPECT_EQ(addCallback(port, {0x05, 0x01}, fives), QOR_ERR_API_CALLBACK_EXISTS);
  // Goes to fives: the newer, shorter {05} entry stands in front of {05 01}.
  sendUnsolicited(port, QOR_FRAME_RESPONSE, kReport, Bytes{0x05, 0x01, 0xBB});
  sendUnsolicited(port, QOR_FRAME_RESPONSE, kReport, Bytes{0x06});           // no entry: buffer only
  sendUnsolicited(port, QOR_FRAME_ACKNOWLEDGE, kReport, Bytes{0, 0, 0, 0});  // another type: buffer only
  ASSERT_TRUE(fives.waitFor(1));
  // Gives a wrongly routed BB frame time to reach fiveOnes before the count.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(fiveOnes.count(), 1u);
  EXPECT_EQ(fives.frames[0], (Bytes{0x05, 0x01, 0xBB}));
  const std::vector<FirmwareRead> kept = readFirmwareBuffer(port);
  // The buffer keeps every frame whatever the callbacks did: AA, BB, 06 and the acknowledge, in
  // arrival order.
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(kept[0].data, (Bytes{0x05, 0x01, 0xAA}));
  EXPECT_EQ(kept[2].data, (Bytes{0x06}));
  EXPECT_EQ(kept[3].type, QOR_FRAME_ACKNOWLEDGE);
  EXPECT_EQ(kept[3].command, kReport);

  // Entries are found by their check bytes, and none was registered without any.
  EXPECT_EQ(Qor_AsyncCommunication_RemoveCallback(port, kReport, QOR_FRAME_RESPONSE, nullptr, 0),
            QOR_ERR_API_CALLBACK_NOT_FOUND);
  EXPECT_STREQ(Qor_GetLastErrorDescription(),
               "0x02000400 - API - callback function was not found - command '0x60', check bytes: none");
  const uint8_t five = 0x05;
  // Removes the {05} entry; the {05 01} entry of fiveOnes stays.
  EXPECT_EQ(Qor_AsyncCommunication_RemoveCallback(port, kReport, QOR_FRAME_RESPONSE, &five, 1), 0u);
}

TEST_F(Async, NegativeAcknowledgesReachTheErrorCallback) {
  // Static, so that the captureless lambda converts to a function pointer and still reaches them.
  static std::atomic<uint32_t> code{0};
  static char text[64];
  const uint32_t port = open();
  ASSERT_EQ(Qor_AsyncCommunication_Enable(port,
                                          [](uint32_t, uint32_t c, const char* t, uint32_t length) {
                                            snprintf(text, sizeof text, "%.*s", static_cast<int>(length), t);
                                            code = c;
                                          }),
            0u);
  // The first four bytes read as the little-endian code 0x4321. The NUL-terminated text follows.
  Bytes nack = {0x21, 0x43, 0, 0};
  for (char c : std::string("overheated")) nack.push_back(static_cast<uint8_t>(c));
  nack.push_back(0);
  sendUnsolicited(port, QOR_FRAME_ACKNOWLEDGE, kReport, nack);
  const double start = GetTickCount();
  while (code == 0 && GetTickCount() - start < 3000) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(code, 0x4321u);
  EXPECT_STREQ(text, "overheated");
  // A library reports its own decoding failure the same way.
  code = 0;
  // The length 16 counts the 15 characters and the terminating NUL.
  EXPECT_EQ(Qor_AsyncCommunication_CallErrorCallback(port, 7, "'decoder' error", 16), 0u);
  // Checked without waiting, so the callback must have run before the call returned.
  EXPECT_EQ(code, 7u);
}

TEST_F(Async, AFullRingDropsFramesThatThenReachNeitherCallbackNorBuffer) {
  const uint32_t port = open();
  Received received;
  std::mutex gate;
  std::unique_lock closed(gate);
  // A static pointer, since the callback lambda cannot capture.
  static std::mutex* blocked = &gate;
  void* userData = nullptr;
  const uint8_t control = 0x01;
  // The first call waits until the test opens the gate: everything after it queues in the ring.
  ASSERT_EQ(Qor_AsyncCommunication_AddCallback(
                port, kReport, QOR_FRAME_RESPONSE, &control, 1,
                [](uint32_t p, void* context, const uint8_t* data, uint32_t length) {
                  std::lock_guard wait(*blocked);
                  Received::callback(p, context, data, length);
                },
                nullptr, sizeof(Received*), &userData),
            0u);
  *static_cast<Received**>(userData) = &received;
  // However the test ends, the gate opens and the port closes (joining its callback thread) before received and gate
  // go out of scope.
  struct CloseFirst {
    std::unique_lock<std::mutex>& closed;
    uint32_t port;
    // Unlocking first lets a blocked callback return, so the close can join the callback thread.
    ~CloseFirst() {
      if (closed.owns_lock()) closed.unlock();
      Qor_CloseInterface(port);
    }
  } closeFirst{closed, port};
  ASSERT_EQ(Qor_AsyncCommunication_Enable(port, nullptr), 0u);
  // A buffer large enough for all 300 frames, so any frame missing from it was dropped before the
  // buffer.
  ASSERT_EQ(Qor_Fw_Buffer_Enable(port, 65536), 0u);
  constexpr int kFrames = 300;
  // Each frame carries its index in little-endian bytes 1 and 2 (300 gives 2C 01).
  for (int i = 0; i < kFrames; ++i) {
    sendUnsolicited(port, QOR_FRAME_RESPONSE, kReport,
                    Bytes{0x01, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)});
  }
  // The last frame went through the daemon once the device answers a command sent after it.
  device_->onCommand(0x42, [](const ReceivedFrame& frame) -> Reply { return frame.response(Bytes{}); });
  uint8_t response[8];
  uint32_t size = sizeof response;
  // This round trip ends only after the daemon passed on every earlier frame.
  ASSERT_EQ(Qor_CommandWithResponse(port, 0x42, nullptr, 0, response, &size), 0u);
  closed.unlock();
  // Of 300 frames sent, 255 reach the callback and the other 45 were dropped.
  ASSERT_TRUE(received.waitFor(kRingRecords));
  // Leaves time for any further frame to show up before the exact count.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(received.count(), kRingRecords);
  // The dropped frames are missing from the buffer too.
  EXPECT_EQ(readFirmwareBuffer(port).size(), kRingRecords);
}

TEST_F(Async, ACallbackRemovedWhileFramesArriveIsNeverCalledAfterward) {
  const uint32_t port = open();
  static std::atomic<int> releases{0};
  static std::atomic<bool> removed{false};
  static std::atomic<int> lateCalls{0};
  const uint8_t control = 0x02;
  void* userData = nullptr;
  ASSERT_EQ(Qor_AsyncCommunication_AddCallback(
                port, kReport, QOR_FRAME_RESPONSE, &control, 1,
                [](uint32_t, void*, const uint8_t*, uint32_t) {
                  // Counts only calls that start after the removal has returned.
                  if (removed) ++lateCalls;
                  // Slows each call so that frames are still queued when the removal comes.
                  std::this_thread::sleep_for(1ms);
                },
                [](uint32_t, void*) { ++releases; }, 64, &userData),
            0u);
  ASSERT_EQ(Qor_AsyncCommunication_Enable(port, nullptr), 0u);
  std::thread flood([&] {
    for (int i = 0; i < 200; ++i) sendUnsolicited(port, QOR_FRAME_RESPONSE, kReport, Bytes{0x02, 1, 2, 3});
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(Qor_AsyncCommunication_RemoveCallback(port, kReport, QOR_FRAME_RESPONSE, &control, 1), 0u);
  removed = true;
  flood.join();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(lateCalls, 0);
  // The user data is released exactly once, by the removal.
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(Qor_AsyncCommunication_Disable(port), 0u);
}

// A callback that disables its own port leaves its thread to end after it returns: the callback cannot enable the
// port again, and another thread's enable waits for that end, so no thread drains a ring that is gone.
TEST_F(Async, ACallbackThatDisablesItsPortIsOverBeforeThePortIsEnabledAgain) {
  const uint32_t port = open();
  static std::atomic<int> calls{0};
  // disabled starts at 1 so that the loop below waits until the callback stores its result.
  static std::atomic<uint32_t> disabled{1}, enabledInside{0};
  static std::atomic<bool> returned{false};
  calls = 0;
  returned = false;
  const uint8_t control = 0x03;
  void* userData = nullptr;
  ASSERT_EQ(Qor_AsyncCommunication_AddCallback(
                port, kReport, QOR_FRAME_RESPONSE, &control, 1,
                [](uint32_t self, void*, const uint8_t*, uint32_t) {
                  // Only the first frame disables the port; later calls just count.
                  if (++calls > 1) return;
                  const uint32_t off = Qor_AsyncCommunication_Disable(self);
                  // The callback's own thread is still running, so the enable is refused with
                  // THREAD_NOT_STOPPED.
                  enabledInside = Qor_AsyncCommunication_Enable(self, nullptr);
                  // Stored after enabledInside, so once the loop sees 0 both results are in place.
                  disabled = off;
                  std::this_thread::sleep_for(300ms);
                  returned = true;
                },
                nullptr, 0, &userData),
            0u);
  ASSERT_EQ(Qor_AsyncCommunication_Enable(port, nullptr), 0u);
  sendUnsolicited(port, QOR_FRAME_RESPONSE, kReport, Bytes{0x03, 1});
  const auto start = std::chrono::steady_clock::now();
  while (disabled != 0 && std::chrono::steady_clock::now() - start < 3s) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(disabled, 0u);
  EXPECT_EQ(enabledInside, QOR_ERR_API_THREAD_NOT_STOPPED);

  // This enable waits for the callback thread to end. The 300 ms callback has therefore returned.
  ASSERT_EQ(Qor_AsyncCommunication_Enable(port, nullptr), 0u);
  EXPECT_TRUE(returned);
  sendUnsolicited(port, QOR_FRAME_RESPONSE, kReport, Bytes{0x03, 2});
  sendUnsolicited(port, QOR_FRAME_RESPONSE, kReport, Bytes{0x03, 3});
  const auto again = std::chrono::steady_clock::now();
  while (calls < 3 && std::chrono::steady_clock::now() - again < 3s) std::this_thread::sleep_for(1ms);
  // Leaves time for a fourth call to appear before the exact count.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(Qor_AsyncCommunication_Disable(port), 0u);
}

// Two threads switch one port's callbacks on and off together while frames arrive, and a callback switches its own
// port off now and then: every switch succeeds, no callback thread outlives the last switch off, and the callbacks
// still work afterwards.
TEST_F(Async, SwitchesOfOnePortFromSeveralThreadsTakeTurns) {
  const uint32_t port = open();
  Received received;
  ASSERT_EQ(addCallback(port, Bytes{0x04}, received), 0u);
  // Static for the captureless lambda and reset, since statics outlive a repeated run.
  static std::atomic<int> selfSwitchFailures{0};
  selfSwitchFailures = 0;
  const uint8_t switchingOff = 0x05;
  void* userData = nullptr;
  ASSERT_EQ(Qor_AsyncCommunication_AddCallback(
                port, kReport, QOR_FRAME_RESPONSE, &switchingOff, 1,
                [](uint32_t self, void*, const uint8_t*, uint32_t) {
                  if (Qor_AsyncCommunication_Disable(self) != 0) ++selfSwitchFailures;
                },
                nullptr, 0, &userData),
            0u);
  // Counted after open, so any callback thread that outlives the switches shows up as a surplus.
  const size_t threadsBefore = threadsOfThisProcess();
  std::mutex failuresLock;
  std::vector<std::string> failures;
  // Each toggling thread decrements it once when done; frames are sent until both have finished.
  std::atomic<int> switching{2};
  const auto toggle = [&] {
    for (int round = 0; round < 300; ++round) {
      for (const bool on : {true, false}) {
        const uint32_t code = on ? Qor_AsyncCommunication_Enable(port, nullptr) : Qor_AsyncCommunication_Disable(port);
        if (code == 0) continue;
        std::lock_guard lock(failuresLock);
        failures.push_back(std::string(on ? "enable " : "disable ") + Qor_GetLastErrorDescription());
      }
    }
    --switching;
  };
  std::thread first(toggle), second(toggle);
  for (uint8_t round = 0; switching != 0; ++round) {
    // Every fourth round (0, 4, 8, …) sends a 0x05 frame, whose callback disables the port itself.
    // round is uint8_t and wraps after 255.
    sendUnsolicited(port, QOR_FRAME_RESPONSE, kReport, Bytes{round % 4 == 0 ? switchingOff : uint8_t{0x04}, round});
    std::this_thread::sleep_for(1ms);
  }
  first.join();
  second.join();
  // gtest evaluates the streamed message only on failure, so front() is reached only when failures
  // holds an entry.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures.front();
  EXPECT_EQ(selfSwitchFailures, 0);
  // Fewer is fine: a thread of the open or of the emulated device may end meanwhile.
  EXPECT_LE(threadsOfThisProcess(), threadsBefore) << "a callback thread outlived the switch off";

  const size_t before = received.count();
  // One enable after all the switching must still deliver frames to the 0x04 callback.
  ASSERT_EQ(Qor_AsyncCommunication_Enable(port, nullptr), 0u) << Qor_GetLastErrorDescription();
  sendUnsolicited(port, QOR_FRAME_RESPONSE, kReport, Bytes{0x04, 0xFF});
  EXPECT_TRUE(received.waitFor(before + 1));
  EXPECT_EQ(Qor_AsyncCommunication_Disable(port), 0u);
}

TEST_F(Async, RawFramesGoOutWithTheirRequestKind) {
  const uint32_t port = open();
  device_->recorder().clear();
  const uint8_t data[] = {9, 8, 7};
  // Modes 0, 1 and 2 go out as commands 0x70 to 0x72.
  for (uint8_t mode : {0, 1, 2}) EXPECT_EQ(Qor_Fw_Write(port, mode, 0x70 + mode, sizeof data, data), 0u);
  // Mode 3 is refused before anything is sent.
  EXPECT_EQ(Qor_Fw_Write(port, 3, 0x73, sizeof data, data), QOR_ERR_API_UNKNOWN_MODE);
  for (uint8_t mode : {0, 1, 2}) {
    auto frame = device_->recorder().waitForCommand(0x70 + mode, 2s);
    ASSERT_TRUE(frame);
    // The frame's request kind equals the mode given to Qor_Fw_Write.
    EXPECT_EQ(frame->header().requestKind, mode);
    EXPECT_EQ(Bytes(frame->parameters().begin(), frame->parameters().end()), Bytes(data, data + sizeof data));
  }
  // Without a firmware buffer there is nothing to read; with one, what the device sends on its own.
  uint8_t command = 1, lost = 1, type = 1;
  uint8_t buffer[8];
  uint32_t length = sizeof buffer;
  EXPECT_EQ(Qor_Fw_Read(port, &command, &lost, &type, &length, buffer), QOR_ERR_API_OPERATION_NOT_ALLOWED);
  // 23 is refused and 24 accepted as the buffer size.
  EXPECT_EQ(Qor_Fw_Buffer_Enable(port, 23), QOR_ERR_API_INVALID_PARAMETER);
  EXPECT_EQ(Qor_Fw_Buffer_Enable(port, 24), 0u);
  // A second enable on a port that already has a buffer is refused.
  EXPECT_EQ(Qor_Fw_Buffer_Enable(port, 24), QOR_ERR_API_OPERATION_NOT_ALLOWED);
  length = sizeof buffer;
  EXPECT_EQ(Qor_Fw_Read(port, &command, &lost, &type, &length, buffer), 0u);
  // An empty buffer reads successfully with length 0.
  EXPECT_EQ(length, 0u);
}

TEST_F(Async, UserEventsWaitTheirTimeAndResetThemselves) {
  const uint32_t port = open();
  ExternalEvent event;
  ASSERT_EQ(Qor_Events_AllocateEvent(port, 0, &event), 0u);
  // Flag 0 is accepted; flag 2 is unknown.
  EXPECT_EQ(Qor_Events_AllocateEvent(port, 2, &event), QOR_ERR_API_UNKNOWN_FLAG);
  Qor_External_SetEvent(&event);
  EXPECT_EQ(Qor_Events_WaitForSingleEvent(port, &event, 1000), 0u);
  const double start = GetTickCount();
  // The first wait consumed the set, so this one times out.
  EXPECT_EQ(Qor_Events_WaitForSingleEvent(port, &event, 100), QOR_ERR_API_EVENT_TIMEOUT);
  // 99 rather than 100 tolerates the tick counter's rounding.
  EXPECT_GE(GetTickCount() - start, 99);
  EXPECT_EQ(Qor_Events_DeallocateEvent(port, &event), 0u);
}

TEST_F(Async, RestBusUpdatesGoToTheirOwnCallback) {
  // Interface 3 of the fixture's device is the rest-bus one, as the next line checks.
  const uint32_t port = open(3);
  ASSERT_EQ(Qor_GetInterfaceType(port), static_cast<uint32_t>(QOR_INTERFACE_RESTBUS));
  // Static for the captureless lambda. Its address serves as the context, which Received::callback
  // dereferences as a Received**.
  static Received* updates = nullptr;
  Received received;
  updates = &received;
  ASSERT_EQ(Qor_AsyncCommunication_Enable(port, nullptr), 0u);
  ASSERT_EQ(Qor_Fw_Buffer_Enable(port, 0), 0u);
  ASSERT_EQ(Qor_Cyclor_UpdateCallback_Set(port, [](uint32_t p, void*, const uint8_t* data,
                                                   uint32_t length) { Received::callback(p, &updates, data, length); }),
            0u);
  // Command 0x23 is the routed update; it reaches the update callback.
  sendUnsolicited(port, QOR_FRAME_RESPONSE, 0x23, Bytes{1, 2});
  ASSERT_TRUE(received.waitFor(1));
  EXPECT_EQ(received.frames[0], (Bytes{1, 2}));
  // After the reset, an 0x23 update reaches neither the callback nor the buffer. The 0x24 frame is
  // still kept.
  ASSERT_EQ(Qor_Cyclor_UpdateCallback_Reset(port), 0u);
  sendUnsolicited(port, QOR_FRAME_RESPONSE, 0x23, Bytes{3});
  sendUnsolicited(port, QOR_FRAME_RESPONSE, 0x24, Bytes{4});  // an ordinary frame, kept
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(received.count(), 1u);
  const std::vector<FirmwareRead> kept = readFirmwareBuffer(port);
  ASSERT_EQ(kept.size(), 2u);  // the routed update, and the ordinary frame; the dropped update reached nothing
  EXPECT_EQ(kept[1].command, 0x24);

  // Signal writes go out without waiting for anything.
  const uint8_t signal[] = {0x10, 0x20};
  EXPECT_EQ(Qor_Cyclor_WriteSignal(port, signal, sizeof signal), 0u);
  auto written = device_->recorder().waitForCommand(0x22, 2s);
  ASSERT_TRUE(written);
  // The signal write goes out as a request without acknowledge.
  EXPECT_EQ(written->header().requestKind, QOR_REQUEST_NO_ACKNOWLEDGE);
}

}  // namespace
}  // namespace qor::test
