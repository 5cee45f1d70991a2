// Direct transport-protocol connections on the whole road: requests cut into segments, responses put together from
// segments, and every way a response can break, with what the caller gets and what the next call sees.
#include <chrono>
#include <optional>

#include "tp_road.hpp"

namespace qor::tp {
namespace {

using Clock = std::chrono::steady_clock;
using emulator::ResponseShape;

// The pool holds channels 1 to 4, handed out in rising order. A fifth request fails with 0x2120002
// until one is given back.
TEST_F(TpRoad, ChannelsComeFromThePoolUntilItIsEmpty) {
  uint8_t channel = 0;
  for (uint8_t expected = 1; expected <= 4; ++expected) {
    ASSERT_EQ(Qor_Tp_Channel_Get(port_, &channel), 0u) << lastText();
    EXPECT_EQ(channel, expected);
  }
  EXPECT_EQ(Qor_Tp_Channel_Get(port_, &channel), 0x2120002u);
  EXPECT_EQ(lastText(), "0x02120002 - Tp - no free channel");
  ASSERT_EQ(Qor_Tp_Channel_Free(port_, 2), 0u) << lastText();
  // A reset gives its channel back just as a free does, which leaves {1, 4} in use.
  ASSERT_EQ(Qor_Tp_Reset(port_, 3), 0u) << lastText();
  EXPECT_EQ(firmware_->channelsInUse(), (std::set<uint8_t>{1, 4}));
  ASSERT_EQ(Qor_Tp_Channel_Get(port_, &channel), 0u) << lastText();
  // The lowest free number is handed out first, so 2 comes back before 3.
  EXPECT_EQ(channel, 2);
}

TEST_F(TpRoad, ARequestAndItsResponseTravelWhole) {
  Qor_Tp_Direct_Config_t config{};
  // The parameters run 0xA0 to 0xAF, so the initialisation the firmware recorded can be compared
  // byte by byte.
  for (uint8_t index = 0; index < 16; ++index) config.parameters[index] = static_cast<uint8_t>(0xA0 + index);
  ASSERT_EQ(Qor_Tp_Direct_Init(port_, kChannel, &config), 0u) << lastText();
  EXPECT_EQ(firmware_->initialisation(kChannel), Bytes(config.parameters, config.parameters + 16));
  const Bytes start{0x10, 0x03};
  ASSERT_EQ(Qor_Tp_Direct_Start(port_, kChannel, QOR_TP_MODE_2, 2, start.data()), 0u) << lastText();
  EXPECT_EQ(firmware_->starts(kChannel), std::vector<Bytes>{start});

  const Bytes sent = counting(10000, 0x22);
  firmware_->setSegmentBytes(1500);
  firmware_->nextResponse(ResponseShape{.value = 0x1234});
  ASSERT_EQ(request(sent), 0u) << lastText();
  EXPECT_EQ(firmware_->requests(kChannel), std::vector<Bytes>{sent});
  Bytes received;
  ASSERT_EQ(response(received), 0u) << lastText();
  EXPECT_EQ(received, emulator::positiveResponse(sent));
  EXPECT_EQ(state_.value, 0x1234u);
  EXPECT_EQ(state_.code1, 1) << "the firmware's code 0 is handed out as 1";
  EXPECT_EQ(state_.code2, 1);
  // 10000 bytes in segments of 1500 make 6 full segments and one of 1000. That gives 7 counted for
  // 6, so each segment was fetched once.
  EXPECT_EQ(firmware_->polls(kChannel, 6), 7u) << "10000 bytes in segments of 1500";

  // The earlier response was taken whole, so a second call finds nothing and still succeeds, with
  // an empty result.
  ASSERT_EQ(response(received), 0u) << "nothing waits: an empty response";
  EXPECT_TRUE(received.empty());
  ASSERT_EQ(Qor_Tp_Direct_Stop(port_, kChannel, QOR_TP_MODE_1, 0, nullptr), 0u) << lastText();
  // A stop with length 0 and no data still reaches the firmware, as one empty record.
  EXPECT_EQ(firmware_->stops(kChannel), std::vector<Bytes>{Bytes{}});
}

// Three segments of 100 bytes: whether the one that does not fit is the last or more follow it, the response is
// dropped whole and the next arrives without a tail of it.
TEST_F(TpRoad, AResponseTooLargeForTheBufferIsDroppedWholeAndTheNextComesWhole) {
  // A 300-byte request comes back in three segments of 100. Capacity 250 overflows on the last
  // segment, and capacity 150 overflows on the second, with a third still to come.
  firmware_->setSegmentBytes(100);
  for (const size_t capacity : {250, 150}) {
    SCOPED_TRACE(capacity);
    ASSERT_EQ(request(counting(300, 1)), 0u) << lastText();
    Bytes received;
    EXPECT_EQ(response(received, capacity), 0x2120008u);
    EXPECT_EQ(lastText(), "0x02120008 - Tp - response buffer too small");

    // The second response (450 bytes, five segments) must match exactly, which proves no segment
    // of the dropped response was left queued.
    const Bytes second = counting(450, 9);
    ASSERT_EQ(request(second), 0u) << lastText();
    ASSERT_EQ(response(received), 0u) << lastText();
    EXPECT_EQ(received, emulator::positiveResponse(second)) << "no tail of the first response";
  }
}

// Each broken response fails with its text and leaves nothing behind: the response after it arrives whole. Where the
// break comes after data, the caller's size says how many bytes of it arrived.
TEST_F(TpRoad, BrokenResponsesFailAndLeaveNothingBehind) {
  constexpr const char* kInconsistent =
      "0x02120007 - Tp - invlalid firmware response parameter - firmware data inconsistent";
  struct Case {
    const char* what;
    ResponseShape shape;
    // Measured in segments of 200 bytes, 1000 makes five segments and 150 a single last one.
    size_t length;  // of the request and so of its response, in segments of 200
    const char* text;
    // Bytes of the response the caller must hold after the failure. Empty where the content is not
    // checked.
    std::optional<size_t> arrived;
  };
  // An answer cut inside its head says nothing of what follows: it is the only one of its response here.
  const Case cases[] = {
      {"a segment announcing more than it carries, more following", ResponseShape{.lyingLength = true}, 1000,
       kInconsistent, std::nullopt},
      {"a last segment announcing more than it carries", ResponseShape{.lyingLength = true}, 150, kInconsistent,
       std::nullopt},
      {"an empty segment inside the response", ResponseShape{.emptyInside = 1}, 1000, kInconsistent, 200},
      {"an empty last segment after the data", ResponseShape{.emptyLast = true}, 1000, kInconsistent, 1000},
      {"an answer that ends inside its head", ResponseShape{.shortAnswer = true}, 150,
       "0x02120007 - Tp - invlalid firmware response parameter - firmware response too small", std::nullopt},
  };
  // Cases with an empty segment inside: arrived 200 means one full segment came before the break,
  // and 1000 means all data came before the empty last segment.
  firmware_->setSegmentBytes(200);
  for (const Case& broken : cases) {
    SCOPED_TRACE(broken.what);
    firmware_->nextResponse(broken.shape);
    const Bytes sent = counting(broken.length);
    ASSERT_EQ(request(sent), 0u) << lastText();
    Bytes received;
    EXPECT_EQ(response(received), 0x2120007u);
    EXPECT_EQ(lastText(), broken.text);
    if (broken.arrived) {
      const Bytes whole = emulator::positiveResponse(sent);
      // Only the first arrived bytes are compared, so the caller's size must have been cut to
      // exactly what came before the break.
      EXPECT_EQ(received, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(*broken.arrived)));
    }

    // After every broken case the same 700-byte exchange must succeed whole, so no case may leave
    // state for the next call.
    const Bytes next = counting(700, 3);
    ASSERT_EQ(request(next), 0u) << lastText();
    ASSERT_EQ(response(received), 0u) << lastText();
    EXPECT_EQ(received, emulator::positiveResponse(next));
  }
}

// Empty segments ahead of the data are waited for; a stream of them, ahead of the data or inside it, ends the call
// within the port's response time-out.
TEST_F(TpRoad, EmptySegmentsAheadOfTheDataAreWaitedForWithinTheResponseTimeOut) {
  // Five empty segments come before the data. They are waited through, and the response still
  // arrives whole.
  firmware_->nextResponse(ResponseShape{.emptyAhead = 5});
  const Bytes sent = counting(300);
  ASSERT_EQ(request(sent), 0u) << lastText();
  Bytes received;
  ASSERT_EQ(response(received), 0u) << lastText();
  EXPECT_EQ(received, emulator::positiveResponse(sent));

  for (const ResponseShape& endless :
       {ResponseShape{.emptyAhead = ResponseShape::kEndless}, ResponseShape{.emptyInside = ResponseShape::kEndless}}) {
    // A fresh engine is attached for each endless shape, since the previous one still holds its
    // endless response.
    attachEngine();  // the engine before holds its endless response
    firmware_->setSegmentBytes(100);
    firmware_->nextResponse(endless);
    ASSERT_EQ(request(sent), 0u) << lastText();
    const auto start = Clock::now();
    EXPECT_EQ(response(received), 0x2120007u);
    // The bound is the port's response time-out plus 1000 ms of slack for the test's own run.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(Qor_GetResponseTimeout(port_) + 1000));
  }
}

TEST_F(TpRoad, ADeviceThatStopsAnsweringEndsTheCallWithTheCoresTimeOut) {
  firmware_->stopAnswering();
  Bytes received;
  const auto start = Clock::now();
  // Silence from the device is reported with the core's no-response code, not with a Tp code.
  EXPECT_EQ(response(received), QOR_ERR_API_NO_RESPONSE);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(Qor_GetResponseTimeout(port_) + 1000));
}

TEST_F(TpRoad, ARequestWaitsWhileItIsSentAndNoLonger) {
  // Sending takes 150 ms here. A 2000 ms time-out must wait for it, so the call returns no sooner
  // than 150 ms.
  firmware_->setSendingTime(std::chrono::milliseconds(150));
  const auto start = Clock::now();
  ASSERT_EQ(request(counting(100), 2000), 0u) << lastText();
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));

  // With 30 ms against 150 ms of sending the request fails with 0x2120009, and the text names the
  // time-out.
  EXPECT_EQ(request(counting(100), 30), 0x2120009u);
  EXPECT_EQ(lastText(), "0x02120009 - Tp - transmit timeout - request could not be sent within 30 ms");
  firmware_->setSendingTime(std::chrono::milliseconds(0));
  // Even with sending time 0, a time-out of 0 fails.
  EXPECT_EQ(request(counting(100), 0), 0x2120009u) << "a time-out of 0 never suffices";
}

TEST_F(TpRoad, TheStateTellsOfARequestStillBeingSent) {
  firmware_->setSendingTime(std::chrono::milliseconds(2000));
  const Bytes sent = counting(10);
  // Queueing returns without waiting for the 2000 ms of sending, so the state read right after
  // still sees the request in transit (flag 0x2).
  ASSERT_EQ(Qor_Tp_Direct_QueueRequest(port_, kChannel, QOR_TP_MODE_1, 10, sent.data()), 0u) << lastText();
  Qor_Tp_Direct_State_t state{};
  ASSERT_EQ(Qor_Tp_Direct_GetState(port_, kChannel, 1, &state), 0u) << lastText();
  EXPECT_EQ(state.flags, 0x2u);
  // The same call with 2 as its third argument is refused with 0x2120003.
  EXPECT_EQ(Qor_Tp_Direct_GetState(port_, kChannel, 2, &state), 0x2120003u);
}

TEST_F(TpRoad, ArgumentsAreRefusedBeforeAnythingIsSent) {
  const Bytes data = counting(8);
  EXPECT_EQ(Qor_Tp_Direct_QueueRequest(port_, kChannel, 3, 8, data.data()), 0x2120004u);
  EXPECT_EQ(lastText(), "0x02120004 - Tp - unknown mode - mode value '0x03' is unknown");
  Qor_Tp_Direct_Config_t config{};
  // A nonzero config flag is refused with 0x2120003.
  config.flags = 1;
  EXPECT_EQ(Qor_Tp_Direct_Init(port_, kChannel, &config), 0x2120003u);
  uint32_t parameterLength = 0;
  ASSERT_EQ(Qor_GetParamSize(port_, &parameterLength), 0u);
  // Start data may be at most the parameter length minus 8 bytes, and this is one byte more. For
  // example, a parameter length of 1012 allows 1004 bytes and refuses 1005.
  const Bytes tooLong(parameterLength - 7, 0);
  EXPECT_EQ(Qor_Tp_Direct_Start(port_, kChannel, QOR_TP_MODE_1, static_cast<uint32_t>(tooLong.size()), tooLong.data()),
            0x2120005u);
  EXPECT_EQ(lastText(), "0x02120005 - Tp - invalid length - length (" + std::to_string(parameterLength - 7) +
                            " bytes) > maximum length (" + std::to_string(parameterLength - 8) + " bytes)");
  EXPECT_EQ(Qor_Tp_Direct_GetResponse(port_, kChannel, nullptr, nullptr, nullptr), QOR_ERR_API_INVALID_PARAMETER);
  // No poll of any of these kinds was counted, so each refusal above happened before anything went
  // to the firmware.
  EXPECT_EQ(firmware_->polls(kChannel, 3) + firmware_->polls(kChannel, 1) + firmware_->polls(kChannel, 2) +
                firmware_->polls(kChannel, 6),
            0u);
}

class TpSmallFrames : public TpRoad {
 protected:
  // This model's parameter length of 1012 leaves 1000 data bytes per request segment.
  TpSmallFrames() : TpRoad(test::modelOfParameterLength1012()) {}
};

// 3000 bytes go out as three segments of 1000, flagged 0, 2 and 3 for first, middle and last.
// QOR_TP_MODE_1 travels as mode code 0.
TEST_F(TpSmallFrames, ALongRequestIsCutIntoSegmentsOfTheFrame) {
  ASSERT_EQ(request(counting(3000)), 0u) << lastText();
  const auto segments = firmware_->segments(kChannel);
  ASSERT_EQ(segments.size(), 3u);
  const uint32_t flags[] = {0, 2, 3};
  for (size_t index = 0; index < 3; ++index) {
    EXPECT_EQ(segments[index].length, 1000u);
    EXPECT_EQ(segments[index].flags, flags[index]);
    EXPECT_EQ(segments[index].modeCode, 0);
  }
  ASSERT_EQ(Qor_Tp_Direct_QueueRequest(port_, kChannel, QOR_TP_MODE_2, 0, nullptr), 0u) << lastText();
  ASSERT_EQ(firmware_->segments(kChannel).size(), 4u);
  // An empty request in QOR_TP_MODE_2 becomes a single segment flagged 1, carrying mode code 1.
  EXPECT_EQ(firmware_->segments(kChannel)[3].flags, 1u) << "an empty request is one last segment";
  EXPECT_EQ(firmware_->segments(kChannel)[3].modeCode, 1);
}

// Which interfaces carry transport-protocol channels.
struct InterfaceCase {
  const char* name;
  test::EmulatedModel (*model)();
  // The code expected both from getting a channel and from a request: 0 where channels exist.
  uint32_t expected;
};

class TpOnInterface : public TpRoad, public ::testing::WithParamInterface<InterfaceCase> {
 protected:
  // The model comes from the test parameter, so each row builds its fixture on its own emulated
  // interface.
  TpOnInterface() : TpRoad(GetParam().model()) {}
};

TEST_P(TpOnInterface, OnlyCanFlexRayAndEthernetCarryChannels) {
  uint8_t channel = 0;
  EXPECT_EQ(Qor_Tp_Channel_Get(port_, &channel), GetParam().expected) << lastText();
  const Bytes sent = counting(64);
  EXPECT_EQ(request(sent), GetParam().expected);
  if (GetParam().expected == 0) {
    Bytes received;
    ASSERT_EQ(response(received), 0u) << lastText();
    EXPECT_EQ(received, emulator::positiveResponse(sent));
  } else {
    EXPECT_EQ(lastText(), "0x02120001 - Tp - invalid interface type - interface does not support common TP functions");
    // A refused interface sends no request to the firmware at all.
    EXPECT_TRUE(firmware_->requests(kChannel).empty());
  }
}

// Each row is named after its name field, so a failure shows which interface failed.
INSTANTIATE_TEST_SUITE_P(Interfaces, TpOnInterface,
                         ::testing::Values(InterfaceCase{"Can", test::ethernetController, 0},
                                           InterfaceCase{"FlexRay", test::flexRayController, 0},
                                           InterfaceCase{"Ethernet", test::automotiveEthernetController, 0},
                                           InterfaceCase{"Lin", test::linModelOfParameterLength1012, 0x2120001}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qor::tp
