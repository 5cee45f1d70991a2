// Diagnostic sessions on the whole road: start, requests and stop against the emulated engine and its control unit;
// what is drained before a request; and every way a response can break or a wait can run out, with what the caller
// gets and what the next call sees.
#include <chrono>
#include <thread>
#include <utility>

#include "diag_road.hpp"

namespace qor::diag {
namespace {

using Clock = std::chrono::steady_clock;
using emulator::ResponseShape;
using namespace std::chrono_literals;

TEST_F(DiagRoad, ASessionStartsAnswersRequestsAndStops) {
  firmware_->setConnectTime(30ms);
  const Bytes startData{0x10, 0x03};
  Bytes received(64);
  uint32_t size = 64;
  ASSERT_EQ(Qor_Diag_Start(port_, kChannel, 0, 1000, startData.data(), 2, &lastError_, received.data(), &size), 0u)
      << lastText();
  EXPECT_EQ(lastError_, 0u);
  EXPECT_EQ(Bytes(received.begin(), received.begin() + size), (Bytes{0x50, 0x03}));
  EXPECT_EQ(firmware_->state(kChannel), QOR_DIAG_STATE_CONNECTED);

  firmware_->setSegmentBytes(1000);
  unit_->setDelay(20ms);
  const Bytes sent = counting(6000, 0x22);
  ASSERT_EQ(request(sent, received), 0u) << lastText();
  EXPECT_EQ(received, emulator::positiveResponse(sent));
  EXPECT_EQ(firmware_->requests(kChannel).back(), sent);

  size = 64;
  ASSERT_EQ(Qor_Diag_Stop(port_, kChannel, QOR_DIAG_MODE_NO_RESPONSE_DATA, 1000, startData.data(), 2, &lastError_,
                          received.data(), &size),
            0u)
      << lastText();
  EXPECT_EQ(size, 0u) << "mode bit 7 hands out no response";
  EXPECT_EQ(firmware_->state(kChannel), QOR_DIAG_STATE_NOT_CONNECTED);
}

TEST_F(DiagRoad, AStartOnAConnectedSessionStopsItFirst) {
  firmware_->setState(kChannel, QOR_DIAG_STATE_CONNECTED);
  ASSERT_EQ(Qor_Diag_Start(port_, kChannel, 0, 1000, nullptr, 0, &lastError_, nullptr, nullptr), 0u) << lastText();
  EXPECT_EQ(firmware_->commands(0xA4), 1u);
  EXPECT_EQ(firmware_->commands(0xA1), 1u);
}

TEST_F(DiagRoad, ARequestNeedsAConnectedSession) {
  Bytes received;
  EXPECT_EQ(request({0x22, 0xF1, 0x90}, received), 0x2030101u);
  EXPECT_EQ(lastText(), "0x02030101 - DIAG - not connected");
  firmware_->setLastError(kChannel, 0x1234);
  device_->setErrorText(0x1234, "bus off");
  EXPECT_EQ(request({0x22, 0xF1, 0x90}, received), 0x2030101u);
  EXPECT_EQ(lastText(), "0x02030101 - DIAG - not connected - LastErrorCode = 0x1234 bus off");
  EXPECT_EQ(lastError_, 0x1234u) << "a code above 254 is read from the firmware";
  EXPECT_TRUE(firmware_->requests(kChannel).empty());
}

TEST_F(DiagRoad, StaleResponsesAreDrainedBeforeARequestOrAStopTenAtMost) {
  firmware_->setState(kChannel, QOR_DIAG_STATE_CONNECTED);
  // Longer than a small drain buffer would hold: the session stays usable.
  for (int stale = 0; stale < 10; ++stale) firmware_->queueResponse(kChannel, counting(5000, 1));
  const Bytes sent = counting(40, 2);
  Bytes received;
  ASSERT_EQ(request(sent, received), 0u) << lastText();
  EXPECT_EQ(received, emulator::positiveResponse(sent));

  for (int stale = 0; stale < 11; ++stale) firmware_->queueResponse(kChannel, counting(10, 3));
  const unsigned fetchesBefore = firmware_->commands(0xA3);
  EXPECT_EQ(request(sent, received), 0x2030101u);
  EXPECT_EQ(lastText(), "0x02030101 - DIAG - not connected - could not empty response buffer before sending request");
  EXPECT_EQ(firmware_->commands(0xA3) - fetchesBefore, 10u);

  for (int stale = 0; stale < 10; ++stale) firmware_->queueResponse(kChannel, counting(10, 4));  // 11 again
  EXPECT_EQ(Qor_Diag_Stop(port_, kChannel, 0, 1000, nullptr, 0, &lastError_, nullptr, nullptr), 0x2030101u);
  EXPECT_EQ(lastText(), "0x02030101 - DIAG - not connected - could not empty response buffer before stopping diag");
  EXPECT_EQ(firmware_->commands(0xA4), 0u);
  EXPECT_EQ(firmware_->state(kChannel), QOR_DIAG_STATE_CONNECTED);
}

// A request collects its response as Qor_Diag_GetResponse does: with a null size, not at all. The request goes out,
// the call returns 0 at once, and its response waits until the next request drains it.
TEST_F(DiagRoad, ARequestWithoutSizeIsSentAndLeavesItsResponseWaiting) {
  firmware_->setState(kChannel, QOR_DIAG_STATE_CONNECTED);
  const Bytes sent{0x22, 0xF1, 0x90};
  uint8_t buffer[64] = {};
  for (uint8_t* given : {static_cast<uint8_t*>(nullptr), buffer}) {
    SCOPED_TRACE(given == nullptr ? "no buffer" : "a buffer");
    const unsigned fetchesBefore = firmware_->commands(0xA3);
    ASSERT_EQ(Qor_Diag_Request(port_, kChannel, 0, 1000, sent.data(), 3, &lastError_, given, nullptr), 0u)
        << lastText();
    EXPECT_EQ(firmware_->requests(kChannel).back(), sent);
    EXPECT_EQ(firmware_->commands(0xA3), fetchesBefore) << "no response is collected";
    uint32_t error = 0, flags = 0;
    uint8_t state = 0;
    for (const auto start = Clock::now(); (flags & 2) == 0 && Clock::now() - start < 5s;) {
      std::this_thread::sleep_for(10ms);
      ASSERT_EQ(Qor_Diag_GetState(port_, kChannel, 0, &error, &state, &flags), 0u) << lastText();
    }
    ASSERT_EQ(flags & 2, 2u) << "the response waits";
    const Bytes next{0x3E, 0x00};
    Bytes received;
    ASSERT_EQ(request(next, received), 0u) << lastText();
    EXPECT_EQ(received, emulator::positiveResponse(next));
  }
}

// The state that a start or a stop waits for, seen first on a poll that ends after the time-out: a start's session
// connected too late, a stop's session is gone all the same.
TEST_F(DiagRoad, AStateSeenOnlyAfterTheTimeOutFailsAStartButNotAStop) {
  // Long enough that the collection of the start's or stop's own response ends well within it, even on a loaded
  // machine; the state answer comes later still, within the port's response time-out.
  constexpr uint32_t kTimeout = 500;
  ASSERT_EQ(Qor_SetResponseTimeout(port_, 3000), 0u);
  firmware_->settleAtStateQuery(std::chrono::milliseconds(2 * kTimeout));
  EXPECT_EQ(Qor_Diag_Start(port_, kChannel, 0, kTimeout, nullptr, 0, &lastError_, nullptr, nullptr), 0x2030008u);
  EXPECT_EQ(lastText(), "0x02030008 - DIAG - user timeout - Timed out while waiting for connect!");
  ASSERT_EQ(firmware_->state(kChannel), QOR_DIAG_STATE_CONNECTED);
  EXPECT_EQ(Qor_Diag_Stop(port_, kChannel, 0, kTimeout, nullptr, 0, &lastError_, nullptr, nullptr), 0u) << lastText();
  EXPECT_EQ(firmware_->state(kChannel), QOR_DIAG_STATE_NOT_CONNECTED);
  EXPECT_EQ(firmware_->commands(0xA4), 1u);
}

// Three segments of 100 bytes: whether the one that does not fit is the last or more follow it, the next response
// comes whole.
TEST_F(DiagRoad, AResponseTooLargeForTheBufferIsDrainedAndTheNextComesWhole) {
  firmware_->setState(kChannel, QOR_DIAG_STATE_CONNECTED);
  firmware_->setSegmentBytes(100);
  for (const size_t capacity : {250, 150}) {
    SCOPED_TRACE(capacity);
    Bytes received;
    EXPECT_EQ(request(counting(300, 1), received, 1000, capacity), 0x2030006u);
    EXPECT_EQ(lastText(), "0x02030006 - DIAG - response buffer undersized");
    const Bytes next = counting(150, 5);
    ASSERT_EQ(plainRequest(next, received), 0u) << lastText();
    EXPECT_EQ(received, emulator::positiveResponse(next)) << "no tail of the response before";
  }
}

// An answer that announces more data than it carries, or ends inside its head, is refused with its length, and
// nothing of its response reaches the next request.
TEST_F(DiagRoad, BrokenAnswersAreRefusedAndDropped) {
  struct Case {
    const char* what;
    ResponseShape shape;
    size_t length;  // of the request and so of its response, in segments of 100
    const char* text;
  };
  // An answer cut inside its head says nothing of what follows: it is the only one of its response here.
  const Case cases[] = {
      {"a segment announcing more than it carries, more following", ResponseShape{.lyingLength = true}, 300,
       "0x02030003 - DIAG - invalid response length - 108"},
      {"a last segment announcing more than it carries", ResponseShape{.lyingLength = true}, 60,
       "0x02030003 - DIAG - invalid response length - 68"},
      {"an answer that ends inside its head", ResponseShape{.shortAnswer = true}, 60,
       "0x02030003 - DIAG - invalid response length - 4"},
  };
  firmware_->setState(kChannel, QOR_DIAG_STATE_CONNECTED);
  firmware_->setSegmentBytes(100);
  for (const Case& broken : cases) {
    SCOPED_TRACE(broken.what);
    firmware_->nextResponse(broken.shape);
    Bytes received;
    EXPECT_EQ(request(counting(broken.length), received), 0x2030003u);
    EXPECT_EQ(lastText(), broken.text);
    const Bytes next = counting(30, 9);
    ASSERT_EQ(plainRequest(next, received), 0u) << lastText();
    EXPECT_EQ(received, emulator::positiveResponse(next));
  }
}

// A start hands out the response to its own start request: not a stale one drained before it, none when the firmware
// reports an error, and the size it needs when the caller's buffer is too small.
TEST_F(DiagRoad, AStartHandsOutTheResponseToItsOwnRequestOnly) {
  const Bytes startData{0x10, 0x03};
  firmware_->queueResponse(kChannel, {0x7E, 0x00});
  Bytes received(64);
  uint32_t size = 64;
  ASSERT_EQ(Qor_Diag_Start(port_, kChannel, 0, 1000, startData.data(), 2, &lastError_, received.data(), &size), 0u)
      << lastText();
  EXPECT_EQ(Bytes(received.begin(), received.begin() + size), (Bytes{0x50, 0x03}));

  size = 1;
  EXPECT_EQ(Qor_Diag_Start(port_, kChannel, 0, 1000, startData.data(), 2, &lastError_, received.data(), &size),
            0x2030006u);
  EXPECT_EQ(lastText(), "0x02030006 - DIAG - response buffer undersized - Bytes needed: 2");
  uint8_t state = 0;
  size = 64;
  ASSERT_EQ(Qor_Diag_GetResponse(port_, kChannel, 100, &state, &lastError_, received.data(), &size), 0u) << lastText();
  EXPECT_EQ(size, 0u) << "nothing of the start's response is left";

  firmware_->setLastError(kChannel, 0x21);
  size = 64;
  ASSERT_EQ(Qor_Diag_Start(port_, kChannel, 0, 1000, startData.data(), 2, &lastError_, received.data(), &size), 0u)
      << lastText();
  EXPECT_EQ(lastError_, 0x21u);
  EXPECT_EQ(size, 0u) << "no response with an error";
}

// A code above 254 is not in the answer's error byte: each response's code is read from the firmware.
TEST_F(DiagRoad, ALongErrorCodeComesWithTheResponse) {
  firmware_->setState(kChannel, QOR_DIAG_STATE_CONNECTED);
  firmware_->setLastError(kChannel, 0x12345);
  const Bytes sent{0x22, 0xF1, 0x90};
  Bytes received;
  ASSERT_EQ(request(sent, received), 0u) << lastText();
  EXPECT_EQ(received, emulator::positiveResponse(sent));
  EXPECT_EQ(lastError_, 0x12345u);
}

TEST_F(DiagRoad, AnUnknownSessionStateIsRefused) {
  firmware_->setState(kChannel, 9);
  uint32_t error = 0, flags = 0;
  uint8_t state = 0;
  EXPECT_EQ(Qor_Diag_GetState(port_, kChannel, 0, &error, &state, &flags), 0x2030009u);
  EXPECT_EQ(lastText(), "0x02030009 - DIAG - invalid response parameter - received unknown diag state '9'");
}

// The firmware's flags decide where a response ends: answers while the request is still being sent carry nothing, and
// an intermediate answer (flag 0) is followed by the final one, whose first byte is skipped.
TEST_F(DiagRoad, AnIntermediateAnswerAndTheFinalOneMakeOneResponse) {
  firmware_->setState(kChannel, QOR_DIAG_STATE_CONNECTED);
  firmware_->nextResponse(ResponseShape{.sendingPolls = 3, .intermediate = {0x7F, 0x22, 0x78}});
  Bytes received;
  ASSERT_EQ(request({0x22, 0xF1, 0x90}, received), 0u) << lastText();
  EXPECT_EQ(received, (Bytes{0x7F, 0x22, 0x78, 0xF1, 0x90}));
  EXPECT_EQ(firmware_->commands(0xA3), 3u + 2u);
  const Bytes next{0x3E, 0x00};
  ASSERT_EQ(request(next, received), 0u) << lastText();
  EXPECT_EQ(received, emulator::positiveResponse(next)) << "the next response starts afresh";
}

// When the time-out ends a collection, the last answer decides: with segments of the response still to come the call
// fails and drops the rest; with data collected and no intermediate answer last (a "response pending" answer, then
// "waiting"), it hands out what it collected; with the intermediate answer itself last (a time-out of 0), it fails.
// Either way the late rest is never taken for the next request's response.
TEST_F(DiagRoad, ATimeOutEndsTheCollectionAsTheLastAnswerSays) {
  firmware_->setState(kChannel, QOR_DIAG_STATE_CONNECTED);
  ASSERT_EQ(Qor_SetResponseTimeout(port_, 2000), 0u);
  const Bytes next = counting(40, 8);
  Bytes received;

  firmware_->setSegmentBytes(100);
  firmware_->nextResponse(ResponseShape{.emptyInside = 150});  // a stall of some 150 polls after the first segment
  EXPECT_EQ(request(counting(300), received, 100), 0x2030008u);
  EXPECT_EQ(lastText(), "0x02030008 - DIAG - user timeout - Timed out while waiting for response!");
  ASSERT_EQ(plainRequest(next, received), 0u) << lastText();
  EXPECT_EQ(received, emulator::positiveResponse(next));

  for (const auto& [timeout, code] : {std::pair<uint32_t, uint32_t>{100, 0}, {0, 0x2030008}}) {
    SCOPED_TRACE(timeout);
    firmware_->nextResponse(ResponseShape{.intermediate = {0x7F, 0x31, 0x78}});
    unit_->setDelay(400ms);
    EXPECT_EQ(request({0x31, 0x01, 0x02}, received, timeout), code) << lastText();
    EXPECT_EQ(received, (Bytes{0x7F, 0x31, 0x78}));
    unit_->setDelay(0ms);
    // The final answer comes late and waits; the next request drains it first.
    uint32_t error = 0, flags = 0;
    uint8_t state = 0;
    for (const auto start = Clock::now(); (flags & 2) == 0 && Clock::now() - start < 5s;) {
      std::this_thread::sleep_for(10ms);
      ASSERT_EQ(Qor_Diag_GetState(port_, kChannel, 0, &error, &state, &flags), 0u) << lastText();
    }
    ASSERT_EQ(flags & 2, 2u);
    ASSERT_EQ(request(next, received), 0u) << lastText();
    EXPECT_EQ(received, emulator::positiveResponse(next));
  }
}

// Every wait ends within the call's time-out (and the port's response time-out for a last command).
TEST_F(DiagRoad, NoWaitOutlastsItsTimeOut) {
  enum class Exchange { kStart, kRequest, kStop };  // a request or a stop of a connected session
  struct Case {
    const char* what;
    void (*arrange)(emulator::DiagFirmware&, emulator::ControlUnit&);
    Exchange exchange;
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"a session that never connects", [](auto& firmware, auto&) { firmware.neverConnect(); }, Exchange::kStart,
       0x2030008, "0x02030008 - DIAG - user timeout - Timed out while waiting for connect!"},
      {"a session that never disconnects", [](auto& firmware, auto&) { firmware.neverDisconnect(); }, Exchange::kStop,
       0x2030008, "0x02030008 - DIAG - user timeout - Timed out while waiting for disconnect!"},
      {"a control unit that never answers", [](auto&, auto& unit) { unit.silent(); }, Exchange::kRequest, 0x2030008,
       "0x02030008 - DIAG - user timeout - Timed out while waiting for response!"},
      {"a stream of empty segments",
       [](auto& firmware, auto&) { firmware.nextResponse(ResponseShape{.emptyAhead = ResponseShape::kEndless}); },
       Exchange::kRequest, 0x2030008, "0x02030008 - DIAG - user timeout - Timed out while waiting for response!"},
      {"a device that stops answering", [](auto& firmware, auto&) { firmware.stopAnswering(); }, Exchange::kRequest,
       QOR_ERR_API_NO_RESPONSE, nullptr},
  };
  constexpr uint32_t kTimeout = 300;
  // Hundreds of state polls: on a loaded machine one of them must not outlast the model's short response time-out.
  ASSERT_EQ(Qor_SetResponseTimeout(port_, 2000), 0u);
  const auto bound = std::chrono::milliseconds(kTimeout + Qor_GetResponseTimeout(port_) + 1000);
  for (const Case& wait : cases) {
    SCOPED_TRACE(wait.what);
    attachEngine();
    unit_->answerWith({});
    if (wait.exchange != Exchange::kStart) firmware_->setState(kChannel, QOR_DIAG_STATE_CONNECTED);
    wait.arrange(*firmware_, *unit_);
    Bytes received(16);
    uint32_t size = 16;
    const auto start = Clock::now();
    uint32_t code = 0;
    switch (wait.exchange) {
      case Exchange::kStart:
        code = Qor_Diag_Start(port_, kChannel, 0, kTimeout, nullptr, 0, &lastError_, received.data(), &size);
        break;
      case Exchange::kRequest:
        code = request({0x3E, 0x00}, received, kTimeout, 16);
        break;
      case Exchange::kStop:
        code = Qor_Diag_Stop(port_, kChannel, 0, kTimeout, nullptr, 0, &lastError_, received.data(), &size);
        break;
    }
    EXPECT_EQ(code, wait.code);
    if (wait.text != nullptr) {
      EXPECT_EQ(lastText(), wait.text);
    }
    EXPECT_LT(Clock::now() - start, bound);
  }
}

class DiagSmallFrames : public DiagRoad {
 protected:
  DiagSmallFrames() : DiagRoad(test::modelOfParameterLength1012()) {}
};

TEST_F(DiagSmallFrames, ALongRequestIsCutIntoSegmentsOfTheFrame) {
  firmware_->setState(kChannel, QOR_DIAG_STATE_CONNECTED);
  firmware_->setSegmentBytes(1000);  // what the frame carries
  const Bytes sent = counting(2500);
  Bytes received;
  ASSERT_EQ(request(sent, received), 0u) << lastText();
  EXPECT_EQ(received, emulator::positiveResponse(sent));
  const auto segments = firmware_->segments(kChannel);
  ASSERT_EQ(segments.size(), 3u);
  const uint16_t lengths[] = {1004, 1004, 492};
  for (size_t index = 0; index < 3; ++index) {
    EXPECT_EQ(segments[index].length, lengths[index]);
    EXPECT_EQ(segments[index].last, index == 2 ? 1 : 0);
    EXPECT_EQ(segments[index].continuation, index == 0 ? 0 : 1);
  }
}

TEST_F(DiagRoad, ArgumentsAreRefusedBeforeAnythingIsSent) {
  EXPECT_EQ(Qor_Diag_InitiateStart(port_, kChannel, 2, nullptr, 0), 0x2030005u);
  EXPECT_EQ(lastText(), "0x02030005 - DIAG - unknown mode - 2");
  uint32_t error = 0, flags = 0;
  uint8_t state = 0;
  EXPECT_EQ(Qor_Diag_GetState(port_, kChannel, 2, &error, &state, &flags), 0x2030004u);
  uint32_t parameterLength = 0;
  ASSERT_EQ(Qor_GetParamSize(port_, &parameterLength), 0u);
  const Bytes tooLong(parameterLength - 3, 0);
  EXPECT_EQ(Qor_Diag_InitiateStop(port_, kChannel, 0, tooLong.data(), static_cast<uint32_t>(tooLong.size())),
            0x2030002u);
  EXPECT_EQ(Qor_Diag_GetResponse(port_, kChannel, 100, &state, &error, nullptr, nullptr), 0u);
  const Qor_Diag_Flag_t reserved{1, 1, 1};
  EXPECT_EQ(Qor_Diag_Flag_SetById(port_, kChannel, &reserved), 0x2030007u);
  EXPECT_EQ(lastText(), "0x02030007 - DIAG - invalid parameter - reserved bytes have to be zero");
  for (uint8_t command : {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xAA}) EXPECT_EQ(firmware_->commands(command), 0u);
}

TEST_F(DiagRoad, SessionControlReachesTheFirmware) {
  const Qor_Diag_Flag_t flag{7, 1, 0};
  ASSERT_EQ(Qor_Diag_Flag_SetById(port_, kChannel, &flag), 0u) << lastText();
  Qor_Diag_Flag_t readFlag{};
  const Qor_Diag_Id_t flagId{7, 0};
  ASSERT_EQ(Qor_Diag_Flag_GetById(port_, kChannel, &flagId, &readFlag), 0u) << lastText();
  EXPECT_EQ(readFlag.id, 7);
  EXPECT_EQ(readFlag.value, 1);
  const Qor_Diag_Property_t property{3, 0, 0xCAFE0001};
  ASSERT_EQ(Qor_Diag_Property_SetById(port_, kChannel, &property), 0u) << lastText();
  Qor_Diag_Property_t readProperty{};
  const Qor_Diag_Id_t propertyId{3, 0};
  ASSERT_EQ(Qor_Diag_Property_GetById(port_, kChannel, &propertyId, &readProperty), 0u) << lastText();
  EXPECT_EQ(readProperty.id, 3);
  EXPECT_EQ(readProperty.value, 0xCAFE0001u);

  firmware_->setLastError(kChannel, 0x12345);
  uint32_t code = 0, flags = 0;
  uint8_t state = 0;
  ASSERT_EQ(Qor_Diag_GetLastError(port_, kChannel, &code), 0u) << lastText();
  EXPECT_EQ(code, 0x12345u);
  ASSERT_EQ(Qor_Diag_GetState(port_, kChannel, 0, &code, &state, &flags), 0u) << lastText();
  EXPECT_EQ(code, 0x12345u);
  ASSERT_EQ(Qor_Diag_Session_Reset(port_, kChannel), 0u) << lastText();
  EXPECT_EQ(firmware_->sessionResets(kChannel), 1u);
  ASSERT_EQ(Qor_Diag_Reset(port_, kChannel), 0u) << lastText();
  EXPECT_EQ(firmware_->property(kChannel, 3), 0u);
}

// Which interfaces carry diagnostic sessions.
struct InterfaceCase {
  const char* name;
  test::EmulatedModel (*model)();
  uint8_t interfaceNumber;
  uint32_t expected;
};

class DiagOnInterface : public DiagRoad, public ::testing::WithParamInterface<InterfaceCase> {
 protected:
  DiagOnInterface() : DiagRoad(GetParam().model(), GetParam().interfaceNumber) {}
};

TEST_P(DiagOnInterface, OnlyBusInterfacesCarrySessions) {
  uint32_t error = 0, flags = 0;
  uint8_t state = 0;
  EXPECT_EQ(Qor_Diag_GetState(port_, kChannel, 0, &error, &state, &flags), GetParam().expected) << lastText();
  EXPECT_EQ(Qor_Diag_QueueRequest(port_, kChannel, 0, Bytes{0x3E}.data(), 1), GetParam().expected);
  if (GetParam().expected != 0) {
    EXPECT_EQ(lastText(), "0x02030001 - DIAG - wrong interface type - No DIAG Interface specified!!!");
    EXPECT_EQ(firmware_->commands(0xA5) + firmware_->commands(0xA2), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Interfaces, DiagOnInterface,
                         ::testing::Values(InterfaceCase{"Can", test::ethernetController, 1, 0},
                                           InterfaceCase{"Lin", test::linModelOfParameterLength1012, 1, 0},
                                           InterfaceCase{"KLine", test::klineController, 1, 0},
                                           InterfaceCase{"Most", test::mostController, 1, 0},
                                           InterfaceCase{"FlexRay", test::flexRayController, 1, 0},
                                           InterfaceCase{"Ethernet", test::automotiveEthernetController, 1, 0},
                                           InterfaceCase{"RestBus", test::ethernetController, 3, 0x2030001}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qor::diag
