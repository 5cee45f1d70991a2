// Responses and states handed to the application's callbacks: with the notification flag on, the firmware sends a
// response's segments on its own, and the callback gets it whole; a state asked for without waiting reaches the state
// callback; what cannot be handed over whole is told to the port's asynchronous error callback.
#include <cstdio>
#include <mutex>

#include "diag_road.hpp"
#include "qor_async.h"
#include "qor_test/inbox.hpp"

namespace qor::diag {
namespace {

// These are filled by the callbacks and waited on with waitFor. responseData is guarded by the
// mutex of responses and kept in the same order, and TearDown empties all four so that no test
// sees another's entries.
test::Inbox responses;
std::vector<Bytes> responseData;
test::Inbox states;
test::Inbox errors;

// The data is copied before the line is put. So once waitFor sees n lines, responseData already
// holds n responses at matching indices.
void onResponse(uint32_t, uint8_t channel, uint8_t state, uint32_t lastError, const uint8_t* data, uint16_t length) {
  {
    std::lock_guard lock(responses.mutex);
    responseData.emplace_back(data, data + length);
  }
  char text[96];
  std::snprintf(text, sizeof text, "channel %u, state %u, error 0x%X, %u bytes", channel, state, lastError, length);
  responses.put(text);
}

void onState(uint32_t, uint8_t channel, uint32_t lastError, uint8_t state, uint8_t flags) {
  char text[96];
  std::snprintf(text, sizeof text, "channel %u, error 0x%X, state %u, flags %u", channel, lastError, state, flags);
  states.put(text);
}

// length is printed as given. Here it is one more than the text's characters, for example 35 for
// the 34 of 'Qor_Diag_GetResponse_Async' error.
void onError(uint32_t, uint32_t code, const char* text, uint32_t length) {
  char entry[160];
  std::snprintf(entry, sizeof entry, "0x%08X %s (%u)", code, text, length);
  errors.put(entry);
}

class DiagAsync : public DiagRoad {
 protected:
  void TearDown() override {
    DiagRoad::TearDown();
    responses.entries.clear();
    responseData.clear();
    states.entries.clear();
    errors.entries.clear();
  }
  // Asynchronous communication comes first, since without it enabling notification fails, as the
  // next test shows. Notification then shows in the firmware as flag 4 on the channel.
  void enable() {
    ASSERT_EQ(Qor_AsyncCommunication_Enable(port_, onError), 0u) << lastText();
    ASSERT_EQ(Qor_Diag_GetResponse_Async_AddCallback(port_, kChannel, onResponse), 0u) << lastText();
    ASSERT_EQ(Qor_Diag_GetResponse_Async_Enable(port_, kChannel), 0u) << lastText();
    ASSERT_EQ(firmware_->flag(kChannel, 4), 1);
  }
};

TEST_F(DiagAsync, NotificationNeedsAsynchronousCommunication) {
  // The refusal comes before any command is sent: no 0xAA reaches the firmware.
  EXPECT_EQ(Qor_Diag_GetResponse_Async_Enable(port_, kChannel), 0x2030103u);
  EXPECT_EQ(lastText(), "0x02030103 - DIAG - asynchronous communication not enabled");
  EXPECT_EQ(firmware_->commands(0xAA), 0u);
}

TEST_F(DiagAsync, AResponseArrivesWholeAtTheCallback) {
  enable();
  // With segments of 700 bytes, the 2000-byte response comes as 700, 700 and 600. Even so, the
  // callback gets it once and whole, with the last error 0x300 carried in.
  firmware_->setSegmentBytes(700);
  firmware_->setLastError(kChannel, 0x300);
  unit_->setDelay(std::chrono::milliseconds(30));
  const Bytes sent = counting(2000, 4);
  ASSERT_EQ(Qor_Diag_QueueRequest(port_, kChannel, 0, sent.data(), static_cast<uint32_t>(sent.size())), 0u)
      << lastText();
  ASSERT_TRUE(responses.waitFor(1));
  EXPECT_EQ(responses.entries[0], "channel 2, state 0, error 0x300, 2000 bytes");
  EXPECT_EQ(responseData[0], emulator::positiveResponse(sent));
  ASSERT_EQ(Qor_Diag_GetResponse_Async_Disable(port_, kChannel), 0u) << lastText();
  EXPECT_EQ(firmware_->flag(kChannel, 4), 0);
  EXPECT_TRUE(errors.entries.empty());
}

TEST_F(DiagAsync, AnIntermediateAnswerIsHeldUntilTheFinalOne) {
  enable();
  // The intermediate answer 7F 31 78 is held, and the final answer's first byte is skipped. So 71
  // 01 FF 00 adds 01 FF 00, one callback gets six bytes, and none follows within 200 ms.
  firmware_->nextResponse(emulator::ResponseShape{.intermediate = {0x7F, 0x31, 0x78}});
  firmware_->queueResponse(kChannel, {0x71, 0x01, 0xFF, 0x00});
  ASSERT_TRUE(responses.waitFor(1));
  EXPECT_EQ(responseData[0], (Bytes{0x7F, 0x31, 0x78, 0x01, 0xFF, 0x00}));
  EXPECT_FALSE(responses.waitFor(2, std::chrono::milliseconds(200)));
}

TEST_F(DiagAsync, AResponseLargerThanTheCallbacksBufferIsReportedBeforeItArrivesCut) {
  enable();
  // The response is 500 bytes over the callback's size. Error 0x02030006 arrives, and the callback
  // still gets the first QOR_DIAG_ASYNC_RESPONSE_BYTES bytes.
  const Bytes large = counting(QOR_DIAG_ASYNC_RESPONSE_BYTES + 500, 6);
  firmware_->queueResponse(kChannel, large);
  ASSERT_TRUE(responses.waitFor(1));
  ASSERT_TRUE(errors.waitFor(1));
  EXPECT_EQ(errors.entries[0], "0x02030006 'Qor_Diag_GetResponse_Async' error (35)");
  EXPECT_EQ(responseData[0], Bytes(large.begin(), large.begin() + QOR_DIAG_ASYNC_RESPONSE_BYTES));
}

// A broken answer is reported with its code, and nothing of its response reaches the callback: the next response
// arrives whole.
TEST_F(DiagAsync, ABrokenAnswerIsReportedAndTheNextArrivesWhole) {
  struct Case {
    const char* what;
    emulator::ResponseShape shape;
    uint8_t state;
    size_t length;  // in segments of 100
    const char* error;
  };
  // An answer cut inside its head says nothing of what follows: it is the only one of its response here.
  const Case cases[] = {
      {"a segment announcing more than it carries",
       {.lyingLength = true},
       0,
       250,
       "0x02030003 'Qor_Diag_GetResponse_Async' error (35)"},
      {"an answer that ends inside its head",
       {.shortAnswer = true},
       0,
       60,
       "0x02030003 'Qor_Diag_GetResponse_Async' error (35)"},
      {"an unknown session state", {}, 9, 250, "0x02030009 'Qor_Diag_GetResponse_Async' error (35)"},
  };
  enable();
  firmware_->setSegmentBytes(100);
  const Bytes next = counting(120, 4);
  std::vector<std::string> expected;
  // Errors accumulate across cases, so each wait is for the count so far. Each broken response is
  // followed by next, and the final checks require every response handed over to equal next.
  for (const Case& broken : cases) {
    SCOPED_TRACE(broken.what);
    expected.emplace_back(broken.error);
    firmware_->setState(kChannel, broken.state);
    firmware_->nextResponse(broken.shape);
    firmware_->queueResponse(kChannel, counting(broken.length, 3));
    ASSERT_TRUE(errors.waitFor(expected.size()));
    // The state goes back to 0 before next is queued, so that next is not refused like state 9
    // was.
    firmware_->setState(kChannel, 0);
    firmware_->queueResponse(kChannel, next);
    ASSERT_TRUE(responses.waitFor(expected.size()));
  }
  EXPECT_EQ(errors.entries, expected);
  EXPECT_EQ(responseData, std::vector<Bytes>(expected.size(), next)) << "nothing of a broken response before the next";
}

TEST_F(DiagAsync, AStateAskedWithoutWaitingReachesTheStateCallback) {
  ASSERT_EQ(Qor_AsyncCommunication_Enable(port_, onError), 0u) << lastText();
  ASSERT_EQ(Qor_Diag_GetState_Async_AddCallback(port_, kChannel, onState), 0u) << lastText();
  firmware_->setState(kChannel, QOR_DIAG_STATE_CONNECTED);
  firmware_->queueResponse(kChannel, {0x7F});
  // Flag 1, with a response queued on a connected session, gives state 3 and flags 2. That is the
  // response-waiting bit the session tests poll for.
  ASSERT_EQ(Qor_Diag_GetState_Async(port_, kChannel, 1), 0u) << lastText();
  ASSERT_TRUE(states.waitFor(1));
  EXPECT_EQ(states.entries[0], "channel 2, error 0x0, state 3, flags 2");

  // The unknown state 9 reaches the error callback under Qor_Diag_GetState_Async's name, not the
  // state callback, which keeps its one entry.
  firmware_->setState(kChannel, 9);
  ASSERT_EQ(Qor_Diag_GetState_Async(port_, kChannel, 0), 0u) << lastText();
  ASSERT_TRUE(errors.waitFor(1));
  EXPECT_EQ(errors.entries[0], "0x02030009 'Qor_Diag_GetState_Async' error (32)");
  EXPECT_EQ(states.entries.size(), 1u);
  ASSERT_EQ(Qor_Diag_GetState_Async_RemoveCallback(port_, kChannel), 0u) << lastText();
  EXPECT_EQ(Qor_Diag_GetState_Async_RemoveCallback(port_, kChannel), QOR_ERR_API_CALLBACK_NOT_FOUND);
}

}  // namespace
}  // namespace qor::diag
