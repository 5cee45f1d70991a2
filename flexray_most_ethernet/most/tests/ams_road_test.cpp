// The AMS functions that poll, from the library through the daemon to an emulated controller: channels and their
// state, requests sent in segments, and responses reassembled from hand-made answer streams (whole, lost, repeated,
// lying and oversized pieces), with every refusal before the first segment.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "most_road.hpp"
#include "qor_most.h"

namespace qor::test {
namespace {

// Command code under which every AMS record of these tests is expected by the emulated device and
// answered.
constexpr uint8_t kAms = 0x23;
// The channel in the second byte of every head built below, so the expected records and the calls'
// channel argument agree.
constexpr uint8_t kChannel = 2;
// Fill byte for a GuardedResponse: a write past the response record leaves some guard byte
// different from it.
constexpr uint8_t kGuard = 0xEE;

// Four bytes open every AMS record and answer: the selector naming the operation, the channel,
// then two zero bytes. These tests use selector 1 to free, 2 and 3 for request segments, 4 for
// state, 5 and 6 for response reads, 7 for the receive buffer and 9 for notification switches.
Bytes head(uint8_t selector) { return Record().u8(selector).u8(kChannel).u16(0); }

// The answer of a response read (selector 5); chunkLength may lie about the chunk.
Bytes responseAnswer(uint8_t flags, uint32_t total, const Bytes& chunk, uint32_t status = 0,
                     std::optional<uint32_t> chunkLength = std::nullopt) {
  // Twenty-eight bytes precede the chunk: head, flags byte and three zeros, status, source
  // address, FBlock, instance, function, operation and message type, total length and chunk
  // length, so an answer cut to 27 is one byte short of its fixed part. The header values are
  // constant and the successful cases compare them. In the cases below flags 3 comes with a whole
  // response, 1 with a first chunk followed by pieces, and 4 with a pending one.
  return Record()
      .bytes(head(5))
      .u8(flags)
      .zeros(3)
      .u32(status)
      .u16(0x0123)
      .u8(0x45)
      .u8(0x67)
      .u16(0x89AB)
      .u8(3)
      .u8(1)
      .u32(total)
      .u32(chunkLength.value_or(static_cast<uint32_t>(chunk.size())))
      .bytes(chunk);
}
// A continuation (selector 6).
Bytes pieceAnswer(bool last, const Bytes& piece, std::optional<uint32_t> pieceLength = std::nullopt) {
  // Twelve bytes precede the piece: the head, the last flag and three zeros, and the piece length,
  // so a piece answer cut to 11 bytes is one short. pieceLength overrides the stated length the
  // way chunkLength does above.
  return Record()
      .bytes(head(6))
      .u8(last ? 1 : 0)
      .zeros(3)
      .u32(pieceLength.value_or(static_cast<uint32_t>(piece.size())))
      .bytes(piece);
}

// A response record with guard bytes behind it.
struct GuardedResponse {
  // Filled with kGuard before each call, so fields the call does not write keep the fill.
  Qor_Most_Ams_Response_t response;
  // Sixty-four bytes behind the response; guardIntact looks only at these, never at the response
  // itself.
  uint8_t guard[64];
};
std::unique_ptr<GuardedResponse> guardedResponse() {
  auto record = std::make_unique<GuardedResponse>();
  // The whole struct is filled, so the response fields also start as kGuard bytes.
  std::memset(record.get(), kGuard, sizeof *record);
  return record;
}
// True only when no guard byte changed, that is, nothing was written beyond the end of the
// response record.
bool guardIntact(const GuardedResponse& record) {
  return std::all_of(std::begin(record.guard), std::end(record.guard), [](uint8_t b) { return b == kGuard; });
}

// The request's data are the first dataLength bytes of slice, so the expected segments can be cut
// from slice at matching offsets. Zeroing first leaves every reserved byte 0; the refusal test
// sets some of them to 1.
std::unique_ptr<Qor_Most_Ams_Message_t> message(uint32_t dataLength) {
  auto made = std::make_unique<Qor_Most_Ams_Message_t>();
  std::memset(made.get(), 0, sizeof *made);
  made->timeout = 250000;
  made->targetAddress = 0x0102;
  made->fblockId = 0x03;
  made->instanceId = 0x04;
  made->functionId = 0x0506;
  // Operation type 15, message type 2 and mode 1 are accepted; the refusal cases change them to
  // 16, 3 and 2.
  made->operationType = 15;
  made->messageType = 2;
  made->mode = 1;
  made->dataLength = dataLength;
  const Bytes data = slice(0, dataLength);
  std::copy(data.begin(), data.end(), made->data);
  return made;
}

// The first segment of a request: head(2), the message header in its field order with three zero
// bytes after the mode, the total data length, this chunk's length, then the chunk. Those 28 bytes
// before the chunk are why a 4084-byte record carries at most 4056 data bytes in its first
// segment.
Bytes firstSegment(const Qor_Most_Ams_Message_t& m, const Bytes& chunk) {
  return Record()
      .bytes(head(2))
      .u32(m.timeout)
      .u16(m.targetAddress)
      .u8(m.fblockId)
      .u8(m.instanceId)
      .u16(m.functionId)
      .u8(m.operationType)
      .u8(m.messageType)
      .u8(m.mode)
      .zeros(3)
      .u32(m.dataLength)
      .u32(chunk.size())
      .bytes(chunk);
}
// A continuation: head(3) and the chunk length, eight bytes before the data, which leaves 4076
// data bytes per 4084-byte record.
Bytes nextSegment(const Bytes& chunk) { return Record().bytes(head(3)).u32(chunk.size()).bytes(chunk); }
// The answer to a segment: the head echoing its selector, a flag byte and three zeros, eight bytes
// in all; an answer cut to 7 is refused as too short.
Bytes segmentAnswer(uint8_t selector, uint8_t flag) { return Record().bytes(head(selector)).u8(flag).zeros(3); }

using AmsRoad = MostRoad;

// Three allocations with the same four-byte record: the first answer, with 1 in its fifth byte and
// 7 in its sixth, yields channel 7; the second, with 0 in the fifth byte, is reported as no free
// channel; the third, five bytes long, is refused with 5 in the error text.
TEST_F(AmsRoad, ChannelsAreAllocatedFreedAndTheirStateRead) {
  const Bytes allocate = {0, 0, 0, 0};
  device_->expect(kAms, allocate).answer({0, 0, 0, 0, 1, 7, 0, 0});
  device_->expect(kAms, allocate).answer({0, 0, 0, 0, 0, 7, 0, 0});
  device_->expect(kAms, allocate).answer({0, 0, 0, 0, 1});
  uint8_t channel = 0;
  EXPECT_EQ(Qor_Most_Ams_GetChannel(port_, &channel), 0u) << lastError();
  EXPECT_EQ(channel, 7);
  EXPECT_EQ(Qor_Most_Ams_GetChannel(port_, &channel), kAmsNoFreeChannel);
  EXPECT_EQ(Qor_Most_Ams_GetChannel(port_, &channel), kInvalidResponseLength);
  expectText("5");

  // Freeing sends head(1) alone and the answer echoes it.
  device_->expect(kAms, head(1)).answer(head(1));
  EXPECT_EQ(Qor_Most_Ams_FreeChannel(port_, kChannel), 0u) << lastError();

  // State answers are head(4), one byte, three zeros and a 32-bit status, twelve bytes. With 0xFF
  // in that byte and status 0x50003 the call reports status 0x50003 and state 3; status 0x50000
  // (327680) is refused as unknown; an 11-byte answer is one short and refused.
  device_->expect(kAms, head(4)).answer(Record().bytes(head(4)).u8(0xFF).zeros(3).u32(0x50003));
  device_->expect(kAms, head(4)).answer(Record().bytes(head(4)).u8(1).zeros(3).u32(0x50000));
  device_->expect(kAms, head(4)).answer(cut(Record().bytes(head(4)).u8(1).zeros(3).u32(0), 11));
  uint32_t status = 0, state = 0;
  EXPECT_EQ(Qor_Most_Ams_GetState(port_, kChannel, &status, &state), 0u) << lastError();
  EXPECT_EQ(status, 0x50003u);
  EXPECT_EQ(state, 3u);
  EXPECT_EQ(Qor_Most_Ams_GetState(port_, kChannel, &status, &state), kInvalidResponseParameter);
  expectText("Status '327680' is unknown");
  EXPECT_EQ(Qor_Most_Ams_GetState(port_, kChannel, &status, &state), kInvalidResponseLength);
  expectText("11");
}

// Ten thousand bytes go out as 4056 + 4076 + 1868, the last chunk starting at 4056 + 4076 = 8132.
// Only the second segment's answer has bit zero set, and the call reports flag 1; flag starts at 9
// so an unwritten output would show.
TEST_F(AmsRoad, ARequestGoesOutInSegmentsOfTheParameterLength) {
  // 4084 bytes a record: 4056 after the first segment's head, 4076 after a continuation's.
  const auto m = message(10000);
  device_->expect(kAms, firstSegment(*m, slice(0, 4056))).answer(segmentAnswer(2, 0));
  device_->expect(kAms, nextSegment(slice(4056, 4076))).answer(segmentAnswer(3, 1));
  device_->expect(kAms, nextSegment(slice(8132, 1868))).answer(segmentAnswer(3, 0xFE));
  uint32_t flag = 9;
  EXPECT_EQ(Qor_Most_Ams_QueueRequest(port_, kChannel, m.get(), &flag), 0u) << lastError();
  EXPECT_EQ(flag, 1u);

  // A request without data still sends one first segment, with chunk length 0 and nothing after
  // it.
  const auto empty = message(0);
  device_->expect(kAms, firstSegment(*empty, {})).answer(segmentAnswer(2, 0));
  EXPECT_EQ(Qor_Most_Ams_QueueRequest(port_, kChannel, empty.get(), &flag), 0u) << lastError();
  EXPECT_EQ(flag, 0u);

  // The same request again, but the second segment's answer is cut to 7 bytes: the call fails with
  // that length in its text, and no third segment is expected.
  device_->expect(kAms, firstSegment(*m, slice(0, 4056))).answer(segmentAnswer(2, 0));
  device_->expect(kAms, nextSegment(slice(4056, 4076))).answer(cut(segmentAnswer(3, 0), 7));
  EXPECT_EQ(Qor_Most_Ams_QueueRequest(port_, kChannel, m.get(), &flag), kInvalidResponseLength);
  expectText("7");
}

// No device answer is queued here: each case changes one field of an otherwise valid 100-byte
// request and must be refused before a segment goes out.
TEST_F(AmsRoad, EveryFieldIsCheckedBeforeTheFirstSegment) {
  struct Case {
    const char* name;
    std::function<void(Qor_Most_Ams_Message_t&)> change;
    uint32_t code;
    const char* text;
  };
  // reserved[0], [1] and [2] stand at offsets 13, 14 and 15; with two of them set, the error names
  // the higher offset, 15.
  const Case cases[] = {
      {"reserved bytes 13 and 15", [](auto& m) { m.reserved[0] = m.reserved[2] = 1; }, kInvalidParameter,
       "Invalid reserved parameter byte: offset 15"},
      {"reserved byte 14", [](auto& m) { m.reserved[1] = 1; }, kInvalidParameter,
       "Invalid reserved parameter byte: offset 14"},
      {"65537 data bytes", [](auto& m) { m.dataLength = 65537; }, kInvalidDataLength, "65537"},
      {"operation type 16", [](auto& m) { m.operationType = 16; }, kUnknownOperationType, "16"},
      {"message type 3", [](auto& m) { m.messageType = 3; }, kAmsUnknownMessageType, "3"},
      {"mode 2", [](auto& m) { m.mode = 2; }, kUnknownMode, "2"},
  };
  uint32_t flag = 0;
  // A fresh message per case, so each differs from a valid request only in its one changed field.
  for (const Case& c : cases) {
    auto m = message(100);
    c.change(*m);
    EXPECT_EQ(Qor_Most_Ams_QueueRequest(port_, kChannel, m.get(), &flag), c.code) << c.name;
    expectText(c.text);
  }
  // A missing message or a missing flag output is refused with kInvalidParameter.
  EXPECT_EQ(Qor_Most_Ams_QueueRequest(port_, kChannel, nullptr, &flag), kInvalidParameter);
  EXPECT_EQ(Qor_Most_Ams_QueueRequest(port_, kChannel, message(0).get(), nullptr), kInvalidParameter);
}

// Each case queues its answers and checks the code, the error text, and that the guard bytes
// behind the response stay intact even when the stated lengths exceed the record.
TEST_F(AmsRoad, AResponseIsStoredOnlyWholeAndWithinItsRecord) {
  struct Case {
    const char* name;
    std::vector<Bytes> answers;  // the response read's, then the continuations'
    uint32_t code;
    const char* text;
    // state and dataLength are compared only when code is 0; the unknown-status case lists 1 and
    // 0, but they are never checked.
    uint32_t state;
    uint32_t dataLength;
  };
  // Worked lengths: 4 + 3 + 3 = 10 completes a total of 10; 4 + 3 leaves three bytes missing; 4 +
  // 3 + 3 + 3 = 13 overshoots; a chunk stated as 8 with 4 bytes behind it, a piece stated as 100
  // with 3, and an empty piece that is not the last are refused. A total of 70000 is refused as
  // too big for the record, whether it arrives in one answer or is drained to its last piece.
  const Case cases[] = {
      {"whole in the first answer", {responseAnswer(3, 5, slice(0, 5))}, 0, "", 1, 5},
      {"a chunk and two pieces",
       {responseAnswer(1, 10, slice(0, 4)), pieceAnswer(false, slice(4, 3)), pieceAnswer(true, slice(7, 3))},
       0,
       "",
       1,
       10},
      {"nothing yet, a response pending", {responseAnswer(4, 0, {})}, 0, "", 2, 0},
      {"a lost piece",
       {responseAnswer(1, 10, slice(0, 4)), pieceAnswer(true, slice(7, 3))},
       kInconsistentResponse,
       "",
       0,
       0},
      {"a repeated piece",
       {responseAnswer(1, 10, slice(0, 4)), pieceAnswer(false, slice(4, 3)), pieceAnswer(false, slice(4, 3)),
        pieceAnswer(true, slice(7, 3))},
       kInconsistentResponse,
       "",
       0,
       0},
      {"whole in the first answer but short of its total",
       {responseAnswer(3, 10, slice(0, 4))},
       kInconsistentResponse,
       "",
       0,
       0},
      {"a chunk longer than its answer, drained to the last piece",
       {responseAnswer(1, 10, slice(0, 4), 0, 8), pieceAnswer(false, slice(4, 3)), pieceAnswer(true, slice(7, 3))},
       kInconsistentResponse,
       "",
       0,
       0},
      {"a piece longer than its answer",
       {responseAnswer(1, 10, slice(0, 4)), pieceAnswer(false, slice(4, 3), 100)},
       kInconsistentResponse,
       "",
       0,
       0},
      {"an empty piece that is not the last",
       {responseAnswer(1, 10, slice(0, 4)), pieceAnswer(false, {})},
       kInconsistentResponse,
       "",
       0,
       0},
      {"70000 bytes, drained",
       {responseAnswer(1, 70000, slice(0, 4)), pieceAnswer(true, slice(4, 3))},
       kBufferUndersized,
       "Bytes needed: 70000",
       0,
       0},
      {"70000 bytes in one answer",
       {responseAnswer(3, 70000, slice(0, 4))},
       kBufferUndersized,
       "Bytes needed: 70000",
       0,
       0},
      {"27 bytes", {cut(responseAnswer(3, 0, {}), 27)}, kInvalidResponseLength, "27", 0, 0},
      {"a piece of 11 bytes",
       {responseAnswer(1, 10, slice(0, 4)), cut(pieceAnswer(true, {}), 11)},
       kInvalidResponseLength,
       "11",
       0,
       0},
      {"an unknown status",
       {responseAnswer(3, 5, slice(0, 5), 0x80001)},
       kInvalidResponseParameter,
       "Status '524289' is unknown",
       1,
       0},
  };
  for (const Case& c : cases) {
    // Exactly one response read (selector 5), then one continuation read (selector 6) for each
    // further answer, in the listed order.
    device_->expect(kAms, head(5)).answer(c.answers.front());
    for (size_t i = 1; i < c.answers.size(); ++i) device_->expect(kAms, head(6)).answer(c.answers[i]);
    // A fresh guarded record per case, so data left by an earlier case cannot satisfy the
    // comparisons.
    auto record = guardedResponse();
    Qor_Most_Ams_Response_t& response = record->response;
    EXPECT_EQ(Qor_Most_Ams_GetResponse(port_, kChannel, &response), c.code) << c.name << ": " << lastError();
    // An empty text means the case checks no error text.
    if (*c.text != 0) expectText(c.text);
    EXPECT_TRUE(guardIntact(*record)) << c.name;
    // After a refusal only the guard is checked; the response fields may hold anything.
    if (c.code != 0) continue;
    EXPECT_EQ(response.state, c.state) << c.name;
    EXPECT_EQ(response.dataLength, c.dataLength) << c.name;
    // The stored bytes must equal the start of slice, so chunk and pieces have to be joined in the
    // order received.
    EXPECT_EQ(Bytes(response.data, response.data + response.dataLength), slice(0, c.dataLength)) << c.name;
    EXPECT_EQ(response.status, 0u) << c.name;
    // Constant header values from responseAnswer, which must reach the response record field by
    // field.
    EXPECT_EQ(response.sourceAddress, 0x0123);
    EXPECT_EQ(response.fblockId, 0x45);
    EXPECT_EQ(response.instanceId, 0x67);
    EXPECT_EQ(response.functionId, 0x89AB);
    EXPECT_EQ(response.operationType, 3);
    EXPECT_EQ(response.messageType, 1);
  }
}

// Request sends the segments, then reads the response until it is no longer pending: the first
// read answers flags 4 with no data, the second a whole 2-byte response, which becomes the result.
TEST_F(AmsRoad, ARequestPollsUntilTheResponseIsNoLongerPending) {
  const auto m = message(3);
  device_->expect(kAms, firstSegment(*m, slice(0, 3))).answer(segmentAnswer(2, 0));
  device_->expect(kAms, head(5)).answer(responseAnswer(4, 0, {}));
  device_->expect(kAms, head(5)).answer(responseAnswer(3, 2, slice(0, 2)));
  auto record = guardedResponse();
  EXPECT_EQ(Qor_Most_Ams_Request(port_, kChannel, m.get(), &record->response), 0u) << lastError();
  EXPECT_EQ(record->response.state, 1u);
  EXPECT_EQ(record->response.dataLength, 2u);
}

// Answers every AMS request of the handler's device: segments with flag 0, response reads after a delay with the
// given answer.
emulator::Handler amsFirmware(Bytes response, std::chrono::milliseconds delay) {
  // Captures response and delay by value, so the handler still holds them after amsFirmware
  // returns.
  return [response, delay](const emulator::ReceivedFrame& frame) -> emulator::Reply {
    // The selector is the first parameter byte, as laid out by head().
    const uint8_t selector = frame.parameters()[0];
    // Any selector but 5 gets an immediate eight-byte segment answer with flag 0, echoing the
    // selector.
    if (selector != 5) return frame.response(segmentAnswer(selector, 0));
    // A response read is answered only after delay.
    return emulator::Reply().wait(delay).send(frame.response(response));
  };
}

TEST_F(AmsRoad, ARequestEndsWithTheResultOfItsLastPoll) {
  auto m = message(0);
  m->timeout = 999;  // a limit of 3 ms
  auto record = guardedResponse();

  // Found complete only after the limit: still the response, not a time-out.
  device_->onCommand(kAms, amsFirmware(responseAnswer(3, 2, slice(0, 2)), std::chrono::milliseconds(20)));
  // The first poll starts within the 3 ms limit, but its answer takes 20 ms and holds a whole
  // response; the call still returns 0 with that response.
  EXPECT_EQ(Qor_Most_Ams_Request(port_, kChannel, m.get(), &record->response), 0u) << lastError();
  EXPECT_EQ(record->response.dataLength, 2u);

  // Now every poll answers pending within 1 ms, so polling runs into the limit and the call fails
  // with kUserTimeout, the limit 3 in its text.
  device_->onCommand(kAms, amsFirmware(responseAnswer(4, 0, {}), std::chrono::milliseconds(1)));
  EXPECT_EQ(Qor_Most_Ams_Request(port_, kChannel, m.get(), &record->response), kUserTimeout);
  expectText("3");
}

// Each call is tried on a port from open(2) and on kHandleOfNoPort through
// expectEachRefusesOtherPorts with kMostExpected; no device answer is queued.
TEST_F(AmsRoad, EveryCallWantsAMostPort) {
  const uint32_t canPort = open(2);
  auto m = message(0);
  auto record = guardedResponse();
  uint8_t channel = 0;
  uint32_t status = 0, state = 0, flag = 0;
  const PortCall calls[] = {
      [&](uint32_t p) { return Qor_Most_Ams_GetChannel(p, &channel); },
      [](uint32_t p) { return Qor_Most_Ams_GetChannel_Async(p); },
      [](uint32_t p) { return Qor_Most_Ams_GetChannel_Async_AddCallback(p, [](uint32_t, uint8_t) {}); },
      [](uint32_t p) { return Qor_Most_Ams_GetChannel_Async_RemoveCallback(p); },
      [](uint32_t p) { return Qor_Most_Ams_FreeChannel(p, 0); },
      [&](uint32_t p) { return Qor_Most_Ams_GetState(p, 0, &status, &state); },
      [](uint32_t p) { return Qor_Most_Ams_GetState_Async(p, 0); },
      [](uint32_t p) {
        return Qor_Most_Ams_GetState_Async_AddCallback(p, 0, [](uint32_t, uint8_t, uint32_t, uint32_t) {});
      },
      [](uint32_t p) { return Qor_Most_Ams_GetState_Async_RemoveCallback(p, 0); },
      [&](uint32_t p) { return Qor_Most_Ams_QueueRequest(p, 0, m.get(), &flag); },
      [&](uint32_t p) { return Qor_Most_Ams_Request(p, 0, m.get(), &record->response); },
      [&](uint32_t p) { return Qor_Most_Ams_GetResponse(p, 0, &record->response); },
      [](uint32_t p) { return Qor_Most_Ams_GetResponse_Async_Enable(p, 0); },
      [](uint32_t p) { return Qor_Most_Ams_GetResponse_Async_Disable(p, 0); },
      [](uint32_t p) {
        return Qor_Most_Ams_GetResponse_Async_AddCallback(p, 0,
                                                          [](uint32_t, uint8_t, const Qor_Most_Ams_Response_t*) {});
      },
      [](uint32_t p) { return Qor_Most_Ams_GetResponse_Async_RemoveCallback(p, 0); },
      [](uint32_t p) { return Qor_Most_Ams_RxMsgBuffer_Config(p, 0, 0, 0); },
      [](uint32_t p) { return Qor_Most_Ams_RxMsgBuffer_GetMsgs_Async_Enable(p, 0); },
      [](uint32_t p) { return Qor_Most_Ams_RxMsgBuffer_GetMsgs_Async_Disable(p, 0); },
      [](uint32_t p) {
        return Qor_Most_Ams_RxMsgBuffer_GetMsgs_Async_AddCallback(p, 0,
                                                                  [](uint32_t, uint8_t, const uint8_t*, uint32_t) {});
      },
      [](uint32_t p) { return Qor_Most_Ams_RxMsgBuffer_GetMsgs_Async_RemoveCallback(p, 0); },
  };
  expectEachRefusesOtherPorts(calls, kMostExpected, canPort, kHandleOfNoPort);
}

TEST_F(AmsRoad, TheReceiveBufferIsConfiguredAndNotificationsSwitched) {
  // The configuration record: head(7), four zero bytes, the 32-bit value, the mode byte and three
  // zeros. Mode 2 is accepted; mode 3 is refused with 3 in the text and no answer queued.
  device_->expect(kAms, Record().bytes(head(7)).zeros(4).u32(0x11223344).u8(2).zeros(3)).answer(head(7));
  EXPECT_EQ(Qor_Most_Ams_RxMsgBuffer_Config(port_, kChannel, 2, 0x11223344), 0u) << lastError();
  EXPECT_EQ(Qor_Most_Ams_RxMsgBuffer_Config(port_, kChannel, 3, 0), kUnknownMode);
  expectText("3");

  // Each switch sends head(9) and a four-byte tail: first byte 0 selects response notifications
  // and 1 the receive buffer's messages, third byte 1 enables and 0 disables.
  const struct {
    std::function<uint32_t()> call;
    Bytes tail;
  } switches[] = {
      {[&] { return Qor_Most_Ams_GetResponse_Async_Enable(port_, kChannel); }, {0, 0, 1, 0}},
      {[&] { return Qor_Most_Ams_GetResponse_Async_Disable(port_, kChannel); }, {0, 0, 0, 0}},
      {[&] { return Qor_Most_Ams_RxMsgBuffer_GetMsgs_Async_Enable(port_, kChannel); }, {1, 0, 1, 0}},
      {[&] { return Qor_Most_Ams_RxMsgBuffer_GetMsgs_Async_Disable(port_, kChannel); }, {1, 0, 0, 0}},
  };
  for (const auto& s : switches) {
    // The record is queued just before its call, so the switches must go out in this order.
    device_->expect(kAms, Record().bytes(head(9)).bytes(s.tail)).answer(head(9));
    EXPECT_EQ(s.call(), 0u) << lastError();
  }
}

}  // namespace
}  // namespace qor::test
