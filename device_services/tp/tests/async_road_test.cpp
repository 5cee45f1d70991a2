// Responses handed to the application's callback: the firmware sends the segments on its own once the control unit
// has answered, and the callback gets each response whole, with its own value; what cannot be handed over whole is
// told to the port's asynchronous error callback.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qor_async.h"
#include "qor_test/inbox.hpp"
#include "tp_road.hpp"

namespace qor::tp {
namespace {

using emulator::ResponseShape;
using namespace std::chrono_literals;

// These globals are shared by every test in the file and are emptied in TearDown; the callbacks
// fill them from the port's callback thread.
test::Inbox responses;
std::vector<Bytes> responseData;
test::Inbox errors;

void onResponse(uint32_t, uint8_t channel, const Qor_Tp_Direct_State_t* state, uint32_t length, const uint8_t* data) {
  {
    std::lock_guard lock(responses.mutex);
    // The bytes are copied under the inbox's mutex, the same one the two-channel test holds while
    // it counts entries.
    responseData.emplace_back(data, data + length);
  }
  char text[96];
  std::snprintf(text, sizeof text, "channel %u, %u bytes, value %u", channel, length, state->value);
  responses.put(text);
}

void onError(uint32_t, uint32_t code, const char* text, uint32_t length) {
  char entry[160];
  std::snprintf(entry, sizeof entry, "0x%08X %s (%u)", code, text, length);
  errors.put(entry);
}

class TpAsync : public TpRoad {
 protected:
  void SetUp() override {
    TpRoad::SetUp();
    // The error callback is set before any response can arrive, since relay failures are reported
    // to it.
    ASSERT_EQ(Qor_AsyncCommunication_Enable(port_, onError), 0u) << lastText();
    ASSERT_EQ(Qor_Tp_Direct_GetResponse_Async_AddCallback(port_, kChannel, onResponse), 0u) << lastText();
    ASSERT_EQ(Qor_Tp_Direct_GetResponse_Async_Enable(port_, kChannel), 0u) << lastText();
    // Confirms that the emulated firmware now has notification on for the channel.
    ASSERT_TRUE(firmware_->notification(kChannel));
  }
  void TearDown() override {
    // The base teardown runs first, then the globals are emptied so the next test starts with no
    // entries.
    TpRoad::TearDown();
    responses.entries.clear();
    responseData.clear();
    errors.entries.clear();
  }
};

TEST_F(TpAsync, EachResponseArrivesWholeWithItsOwnValue) {
  // With 1000-byte segments, the 3500-byte response arrives in four segments of 1000, 1000, 1000
  // and 500 bytes.
  firmware_->setSegmentBytes(1000);
  unit_->setDelay(std::chrono::milliseconds(50));
  const Bytes first = counting(3500, 1);
  // Only the first response gets value 7; the second reports 0 because the relay clears the value
  // after each delivered response.
  firmware_->nextResponse(ResponseShape{.value = 7});
  ASSERT_EQ(request(first), 0u) << lastText();
  ASSERT_TRUE(responses.waitFor(1));
  const Bytes second = counting(20, 2);
  ASSERT_EQ(request(second), 0u) << lastText();
  ASSERT_TRUE(responses.waitFor(2));
  EXPECT_EQ(responses.entries,
            (std::vector<std::string>{"channel 1, 3500 bytes, value 7", "channel 1, 20 bytes, value 0"}))
      << "the second response has no value of its own";
  EXPECT_EQ(responseData[0], emulator::positiveResponse(first));
  EXPECT_EQ(responseData[1], emulator::positiveResponse(second));
  EXPECT_TRUE(errors.entries.empty());
}

TEST_F(TpAsync, AResponseLargerThanTheCallbacksBufferIsReportedBeforeItArrivesCut) {
  firmware_->setSegmentBytes(4000);
  // With 4000-byte segments the response overruns the callback's buffer by 1000 bytes; the relay
  // drops the excess, reports kResponseBufferTooSmall, then delivers the first
  // QOR_TP_ASYNC_RESPONSE_BYTES bytes.
  const Bytes large = counting(QOR_TP_ASYNC_RESPONSE_BYTES + 1000, 5);
  firmware_->queueResponse(kChannel, large);
  ASSERT_TRUE(responses.waitFor(1));
  ASSERT_TRUE(errors.waitFor(1));
  EXPECT_EQ(errors.entries[0], "0x02120008 'Qor_Tp_Direct_GetResponse_Async' error (40)");
  EXPECT_EQ(responseData[0], Bytes(large.begin(), large.begin() + QOR_TP_ASYNC_RESPONSE_BYTES));
}

TEST_F(TpAsync, ABrokenResponseIsReportedAndTheNextArrivesWhole) {
  struct Case {
    const char* what;
    ResponseShape shape;
    size_t length;  // in segments of 100
  };
  // An answer cut inside its head says nothing of what follows: it is the only one of its response here.
  const Case cases[] = {
      {"a segment announcing more than it carries", ResponseShape{.lyingLength = true}, 250},
      {"an answer that ends inside its head", ResponseShape{.shortAnswer = true}, 80},
      {"an empty segment inside the response", ResponseShape{.emptyInside = 1}, 250},
      {"an empty last segment after the data", ResponseShape{.emptyLast = true}, 250},
  };
  // Segments of 100 bytes: 250 bytes give three segments of 100, 100 and 50, while 80 bytes fit in
  // one.
  firmware_->setSegmentBytes(100);
  const Bytes next = counting(120, 4);
  size_t round = 0;
  for (const Case& broken : cases) {
    SCOPED_TRACE(broken.what);
    firmware_->nextResponse(broken.shape);
    firmware_->queueResponse(kChannel, counting(broken.length, 3));
    // round counts cumulatively, so each wait expects one more error than the round before.
    ASSERT_TRUE(errors.waitFor(++round));
    firmware_->queueResponse(kChannel, next);
    // The good response after each broken one must arrive whole, which shows that the relay
    // cleared its collection and its discarding state.
    ASSERT_TRUE(responses.waitFor(round));
  }
  EXPECT_EQ(errors.entries, std::vector<std::string>(round, "0x02120007 'Qor_Tp_Direct_GetResponse_Async' error (40)"));
  EXPECT_EQ(responseData, std::vector<Bytes>(round, next)) << "nothing of a broken response before the next";
}

// Two threads each take responses on a channel of their own, registering the channel's callback before each and
// removing it after: every call succeeds and each response reaches its own channel's callback.
TEST_F(TpAsync, TwoChannelsOfOnePortTakeTheirCallbacksFromTwoThreads) {
  // SetUp's registration for kChannel is removed, so each thread's loop starts with no callback on
  // its channel.
  ASSERT_EQ(Qor_Tp_Direct_GetResponse_Async_RemoveCallback(port_, kChannel), 0u) << lastText();
  constexpr size_t kRounds = 50;
  std::mutex failuresLock;
  std::vector<std::string> failures;
  const auto fail = [&](uint8_t channel, const std::string& what) {
    std::lock_guard lock(failuresLock);
    failures.push_back("channel " + std::to_string(channel) + ": " + what);
  };
  const auto responsesOf = [](uint8_t channel) {
    const std::string prefix = "channel " + std::to_string(channel) + ",";
    return static_cast<size_t>(std::count_if(responses.entries.begin(), responses.entries.end(),
                                             [&](const std::string& entry) { return entry.starts_with(prefix); }));
  };
  const auto take = [&](uint8_t channel) {
    for (size_t round = 1; round <= kRounds; ++round) {
      if (Qor_Tp_Direct_GetResponse_Async_AddCallback(port_, channel, onResponse) != 0) fail(channel, lastText());
      if (Qor_Tp_Direct_GetResponse_Async_Enable(port_, channel) != 0) fail(channel, lastText());
      // The response is queued only after the callback is registered and notification is enabled,
      // so it goes to this round's registration.
      firmware_->queueResponse(channel, counting(50, channel));
      std::unique_lock lock(responses.mutex);
      // The predicate runs under responses.mutex and waits until this channel's count equals the
      // round number.
      if (!responses.arrived.wait_for(lock, 3s, [&] { return responsesOf(channel) == round; })) {
        fail(channel, "response " + std::to_string(round) + " did not come");
      }
      lock.unlock();
      // Removing the callback after each round makes the next round's add register afresh.
      if (Qor_Tp_Direct_GetResponse_Async_RemoveCallback(port_, channel) != 0) fail(channel, lastText());
    }
  };
  std::thread second(take, uint8_t{2});
  take(kChannel);
  second.join();
  // gtest evaluates the streamed message only when the expectation fails, so front() is read only
  // when an entry is present.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures.front();
  EXPECT_EQ(responsesOf(kChannel), kRounds);
  EXPECT_EQ(responsesOf(2), kRounds);
  EXPECT_TRUE(errors.entries.empty());
}

TEST_F(TpAsync, AResetRemovesTheCallback) {
  ASSERT_EQ(Qor_Tp_Direct_Reset(port_, kChannel), 0u) << lastText();
  // The reset removed the callback, so a later remove finds none.
  EXPECT_EQ(Qor_Tp_Direct_GetResponse_Async_RemoveCallback(port_, kChannel), QOR_ERR_API_CALLBACK_NOT_FOUND);
  EXPECT_EQ(Qor_Tp_Direct_Reset(port_, kChannel), 0u) << "no callback left is no failure";
}

}  // namespace
}  // namespace qor::tp
