// The AMS callbacks, from an emulated controller's answers and notifications through the daemon to the application:
// channels and state on request, responses and received messages reassembled from hand-made streams (whole, lost,
// repeated, out of order, lying and oversized pieces). What is not whole never reaches the application; what does not
// add up reaches its error callback, with the family's text and the text's true length.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "most_road.hpp"
#include "qor_most.h"
#include "qor_test/inbox.hpp"

namespace qor::test {
namespace {

// kAms is the command of every expected request and notification; kResponseType is the type
// unsolicited frames are sent with.
constexpr uint8_t kAms = 0x23, kResponseType = 1;
constexpr uint8_t kChannel = 2;

// No bounds check: callers keep offset plus length within bytes, as when a 28-byte answer is cut
// to 27.
Bytes part(const Bytes& bytes, size_t offset, size_t length) {
  return Bytes(bytes.begin() + offset, bytes.begin() + offset + length);
}
// The 4-byte head of requests and answers: selector, channel, then a zero 16-bit field.
Bytes head(uint8_t selector) { return Record().u8(selector).u8(kChannel).u16(0); }

// Written by callbacks on the library's threads and read by the test thread; cleared before each
// test and each case.
Inbox gInbox;

// Every delivered payload in these tests should equal a slice starting at 0, so anything else is
// marked corrupt.
bool isSlice(const uint8_t* data, uint32_t length) {
  const Bytes expected = slice(0, length);
  return std::equal(expected.begin(), expected.end(), data);
}
std::string hex(uint32_t code) {
  char text[16];
  // Eight hex digits, because error codes and state statuses are compared as text.
  std::snprintf(text, sizeof text, "0x%08X", code);
  return text;
}

void channelArrived(uint32_t, uint8_t channel) { gInbox.put("channel " + std::to_string(channel)); }
void stateArrived(uint32_t, uint8_t channel, uint32_t status, uint32_t state) {
  gInbox.put("state " + std::to_string(channel) + " " + hex(status) + " " + std::to_string(state));
}
void responseArrived(uint32_t, uint8_t channel, const Qor_Most_Ams_Response_t* response) {
  gInbox.put("response " + std::to_string(channel) + " state " + std::to_string(response->state) + " " +
             std::to_string(response->dataLength) + (isSlice(response->data, response->dataLength) ? "" : " corrupt"));
}
void messageArrived(uint32_t, uint8_t channel, const uint8_t* message, uint32_t state) {
  uint32_t dataLength = 0;
  // Bytes 8 to 11 of the message hold its data length and the data start at 12, as receivedMessage
  // lays them out.
  std::memcpy(&dataLength, message + 8, sizeof dataLength);
  gInbox.put("message " + std::to_string(channel) + " state " + std::to_string(state) + " " +
             std::to_string(dataLength) + (isSlice(message + 12, dataLength) ? "" : " corrupt"));
}
void errorArrived(uint32_t, uint32_t code, const char* text, uint32_t length) {
  // The text is kept at the given length, so a terminating zero counted in it shows up in the
  // entry.
  gInbox.put("error " + hex(code) + " " + std::string(text, length));
}

// The error callback's entry: the family's text with its terminating zero.
std::string errorEntry(uint32_t code, const std::string& function) {
  return "error " + hex(code) + " '" + function + "' error" + std::string(1, '\0');
}

class AmsAsyncRoad : public MostRoad {
 protected:
  void SetUp() override {
    MostRoad::SetUp();
    gInbox.entries.clear();
    // Every test expects relay failures to arrive through errorArrived, so it is enabled before
    // any family is added.
    ASSERT_EQ(Qor_AsyncCommunication_Enable(port_, errorArrived), 0u) << lastError();
  }
  void notify(const Bytes& data) { sendUnsolicited(port_, kResponseType, kAms, data); }
  // Sends the frames, then a marker the relay always hands over, and compares what arrived.
  void expectArrivals(const char* name, const std::vector<Bytes>& frames, const Bytes& marker,
                      const std::string& markerEntry, std::vector<std::string> expected) {
    gInbox.entries.clear();
    for (const Bytes& frame : frames) notify(frame);
    notify(marker);
    expected.push_back(markerEntry);
    // The marker is sent last and always yields one entry, so once the count reaches the expected
    // entries plus the marker's, the frames before it have been handled; an extra or missing entry
    // then shows as a mismatch.
    ASSERT_TRUE(gInbox.waitFor(expected.size())) << name;
    std::lock_guard lock(gInbox.mutex);
    EXPECT_EQ(gInbox.entries, expected) << name;
  }
};

TEST_F(AmsAsyncRoad, ChannelsAndStatesArriveOnRequest) {
  ASSERT_EQ(Qor_Most_Ams_GetChannel_Async_AddCallback(port_, channelArrived), 0u) << lastError();
  ASSERT_EQ(Qor_Most_Ams_GetState_Async_AddCallback(port_, kChannel, stateArrived), 0u) << lastError();
  // A second add on the same channel is refused, and so is a null callback.
  EXPECT_EQ(Qor_Most_Ams_GetState_Async_AddCallback(port_, kChannel, stateArrived), kCallbackTaken);
  EXPECT_EQ(Qor_Most_Ams_GetState_Async_AddCallback(port_, kChannel, nullptr), kInvalidParameter);

  const Bytes allocate = {0, 0, 0, 0};
  // Traced from the expectations: an answer with 1 and 9 after the first four bytes gives "channel
  // 9", one with 0 there gives no free channel, and a 5-byte answer is too short.
  device_->expect(kAms, allocate).answer({0, 0, 0, 0, 1, 9, 0, 0});
  device_->expect(kAms, allocate).answer({0, 0, 0, 0, 0, 9, 0, 0});
  device_->expect(kAms, allocate).answer({0, 0, 0, 0, 1});
  // These two answers differ in the byte after the head and in the u32; the first is delivered
  // with that u32 as its status, the second is refused as an invalid parameter.
  device_->expect(kAms, head(4)).answer(Record().bytes(head(4)).u8(0xFE).zeros(3).u32(0x70009));
  device_->expect(kAms, head(4)).answer(Record().bytes(head(4)).u8(0).zeros(3).u32(0x70010));
  // The channel answers are awaited before the state requests go out, so all five entries arrive
  // in a fixed order.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Qor_Most_Ams_GetChannel_Async(port_), 0u) << lastError();
  ASSERT_TRUE(gInbox.waitFor(3));
  for (int i = 0; i < 2; ++i) ASSERT_EQ(Qor_Most_Ams_GetState_Async(port_, kChannel), 0u) << lastError();
  ASSERT_TRUE(gInbox.waitFor(5));
  EXPECT_EQ(gInbox.entries, (std::vector<std::string>{
                                "channel 9",
                                errorEntry(kAmsNoFreeChannel, "Qor_Most_Ams_GetChannel_Async"),
                                errorEntry(kInvalidResponseLength, "Qor_Most_Ams_GetChannel_Async"),
                                "state 2 0x00070009 2",
                                errorEntry(kInvalidResponseParameter, "Qor_Most_Ams_GetState_Async"),
                            }));
  EXPECT_EQ(Qor_Most_Ams_GetChannel_Async_RemoveCallback(port_), 0u) << lastError();
  EXPECT_EQ(Qor_Most_Ams_GetState_Async_RemoveCallback(port_, kChannel), 0u) << lastError();
}

// The fixed part is 28 bytes: 4 of head, 8 of flags, zeros and a zero word, 8 of fields, then the
// 32-bit total and chunk length; the chunk follows.
Bytes responseAnswer(uint8_t flags, uint32_t total, const Bytes& chunk) {
  return Record()
      .bytes(head(5))
      .u8(flags)
      .zeros(3)
      .u32(0)
      .u16(0x0123)
      .u8(0x45)
      .u8(0x67)
      .u16(0x89AB)
      .u8(3)
      .u8(1)
      .u32(total)
      .u32(chunk.size())
      .bytes(chunk);
}
// A piece's 12-byte head ends with its length, which pieceLength can make disagree with the bytes
// that follow.
Bytes pieceAnswer(bool last, const Bytes& piece, std::optional<uint32_t> pieceLength = std::nullopt) {
  return Record()
      .bytes(head(6))
      .u8(last ? 1 : 0)
      .zeros(3)
      .u32(pieceLength.value_or(static_cast<uint32_t>(piece.size())))
      .bytes(piece);
}

TEST_F(AmsAsyncRoad, ResponsesArriveOnlyWhole) {
  ASSERT_EQ(Qor_Most_Ams_GetResponse_Async_AddCallback(port_, kChannel, responseArrived), 0u) << lastError();
  EXPECT_EQ(Qor_Most_Ams_GetResponse_Async_AddCallback(port_, kChannel, responseArrived), kCallbackTaken);
  // The marker, a 1-byte response in a single answer, gives this entry after each case.
  const std::string whole = "response 2 state 1 1";
  const std::string inconsistent = errorEntry(kInconsistentResponse, "Qor_Most_Ams_GetResponse_Async");
  struct Case {
    const char* name;
    std::vector<Bytes> frames;
    std::vector<std::string> arrivals;
  };
  // Traced: 4 + 3 + 3 bytes fill a total of 10; a 4-byte chunk overruns 3; 4 + 3 overruns 5; a
  // piece claiming 99 bytes carries 3; a total of 70000 is refused and its pieces are then dropped
  // without an entry; a piece with no first answer is dropped the same way; 27 bytes is one short
  // of the 28-byte fixed part.
  const Case cases[] = {
      {"whole in the first answer", {}, {}},
      {"a chunk and two pieces",
       {responseAnswer(1, 10, slice(0, 4)), pieceAnswer(false, slice(4, 3)), pieceAnswer(true, slice(7, 3))},
       {"response 2 state 1 10"}},
      {"no message, a response pending", {responseAnswer(4, 0, {})}, {"response 2 state 2 0"}},
      {"a lost piece", {responseAnswer(1, 10, slice(0, 4)), pieceAnswer(true, slice(7, 3))}, {inconsistent}},
      {"a chunk past the total", {responseAnswer(1, 3, slice(0, 4))}, {inconsistent}},
      {"a piece past the total", {responseAnswer(1, 5, slice(0, 4)), pieceAnswer(false, slice(4, 3))}, {inconsistent}},
      {"a piece longer than its answer",
       {responseAnswer(1, 10, slice(0, 4)), pieceAnswer(false, slice(4, 3), 99)},
       {inconsistent}},
      {"70000 bytes; its pieces are dropped",
       {responseAnswer(1, 70000, slice(0, 4)), pieceAnswer(true, slice(4, 3))},
       {errorEntry(kBufferUndersized, "Qor_Most_Ams_GetResponse_Async")}},
      {"a piece without its first answer", {pieceAnswer(true, slice(0, 3))}, {}},
      {"27 bytes",
       {part(responseAnswer(3, 0, {}), 0, 27)},
       {errorEntry(kInvalidResponseLength, "Qor_Most_Ams_GetResponse_Async")}},
  };
  for (const Case& c : cases) expectArrivals(c.name, c.frames, responseAnswer(3, 1, slice(0, 1)), whole, c.arrivals);
  EXPECT_EQ(Qor_Most_Ams_GetResponse_Async_RemoveCallback(port_, kChannel), 0u) << lastError();
  // Removing twice fails, since the first removal left nothing registered.
  EXPECT_NE(Qor_Most_Ams_GetResponse_Async_RemoveCallback(port_, kChannel), 0u);
}

void ignoreFrame(uint32_t, void*, const uint8_t*, uint32_t) {}

TEST_F(AmsAsyncRoad, AHalfRegistrationOfTheResponseCallbackIsUndone) {
  // Selector 6 is the one pieceAnswer uses; holding that key makes the add fail, and once it is
  // freed the add succeeds, which shows the failed add left nothing else registered for the
  // channel.
  const uint8_t pieceKey[] = {6, kChannel};
  ASSERT_EQ(
      Qor_AsyncCommunication_AddCallback(port_, kAms, kResponseType, pieceKey, 2, ignoreFrame, nullptr, 0, nullptr),
      0u);
  EXPECT_EQ(Qor_Most_Ams_GetResponse_Async_AddCallback(port_, kChannel, responseArrived), kCallbackTaken);
  ASSERT_EQ(Qor_AsyncCommunication_RemoveCallback(port_, kAms, kResponseType, pieceKey, 2), 0u);
  EXPECT_EQ(Qor_Most_Ams_GetResponse_Async_AddCallback(port_, kChannel, responseArrived), 0u) << lastError();
}

// A received message of dataLength bytes: its 12-byte header, then bytes 0, 1, ...
Bytes receivedMessage(uint32_t dataLength) {
  return Record().u32(0xA1A2A3A4).u32(0xB1B2B3B4).u32(dataLength).bytes(slice(0, dataLength));
}
constexpr uint8_t kFirst = 1, kLast = 2, kPending = 4;
// An 8-byte block head, the piece, then zeros to a multiple of 4: a 10-byte piece gives 8 + 10 + 2
// = 20 bytes. The 32-bit field is the message's full length on a first piece and the piece's
// position otherwise.
Bytes block(uint8_t flags, uint32_t lengthOrPosition, const Bytes& piece) {
  Record written = Record().u16(piece.size()).u8(0).u8(flags).u32(lengthOrPosition).bytes(piece);
  return Record().bytes(written).zeros((4 - piece.size() % 4) % 4);
}
// The 32-bit count after the head normally covers all blocks; count overrides it to misstate their
// size.
Bytes notification(const std::vector<Bytes>& blocks, std::optional<uint32_t> count = std::nullopt) {
  Bytes all;
  for (const Bytes& b : blocks) all.insert(all.end(), b.begin(), b.end());
  return Record().bytes(head(8)).u32(count.value_or(static_cast<uint32_t>(all.size()))).bytes(all);
}

TEST_F(AmsAsyncRoad, ReceivedMessagesArriveOnlyWhole) {
  ASSERT_EQ(Qor_Most_Ams_RxMsgBuffer_GetMsgs_Async_AddCallback(port_, kChannel, messageArrived), 0u) << lastError();
  const Bytes m = receivedMessage(20);  // 32 bytes
  Bytes namingOtherData = m;
  // The header now claims 25 data bytes while only 20 follow.
  namingOtherData[8] = 25;
  // The marker: a first and last block of 13 bytes, a 12-byte header and one data byte.
  const Bytes single = notification({block(kFirst | kLast, 13, receivedMessage(1))});
  const std::string inconsistent = errorEntry(kInconsistentResponse, "Qor_Most_Ams_RxMsgBuffer_GetMsgs_Async");
  struct Case {
    const char* name;
    std::vector<Bytes> frames;
    std::vector<std::string> arrivals;
  };
  // Traced against m's 32 bytes: pieces of 12, 10 and 10 at 0, 12 and 22 complete it; 13 and 19
  // over two notifications complete it without the last flag; a gap from 12 to 22, a repeat at 12
  // or a piece out of order yield nothing; 12 + 24 = 36 overruns it and 12 + 10 = 22 ends short; 5
  // is under the header; a count of 20 cuts the 40-byte block, while 5000 still delivers; 7 bytes
  // is one short of head and count.
  const Case cases[] = {
      {"one piece, pending", {notification({block(kFirst | kLast | kPending, 32, m)})}, {"message 2 state 3 20"}},
      {"three pieces in one notification",
       {notification(
           {block(kFirst, 32, part(m, 0, 12)), block(0, 12, part(m, 12, 10)), block(kLast, 22, part(m, 22, 10))})},
       {"message 2 state 1 20"}},
      {"pieces over two notifications, the last without its flag",
       {notification({block(kFirst, 32, part(m, 0, 13))}), notification({block(0, 13, part(m, 13, 19))})},
       {"message 2 state 0 20"}},
      {"a lost piece", {notification({block(kFirst, 32, part(m, 0, 12)), block(kLast, 22, part(m, 22, 10))})}, {}},
      {"a repeated piece",
       {notification({block(kFirst, 32, part(m, 0, 12)), block(0, 12, part(m, 12, 5)), block(0, 12, part(m, 12, 5)),
                      block(kLast, 17, part(m, 17, 15))})},
       {}},
      {"out of order",
       {notification(
           {block(kFirst, 32, part(m, 0, 12)), block(kLast, 22, part(m, 22, 10)), block(0, 12, part(m, 12, 10))})},
       {}},
      {"a piece past the message's length",
       {notification({block(kFirst, 32, part(m, 0, 12)), block(0, 12, slice(0, 24))})},
       {inconsistent}},
      {"a message ended short of its length",
       {notification({block(kFirst, 32, part(m, 0, 12)), block(kLast, 12, part(m, 12, 10))})},
       {inconsistent}},
      {"a first piece shorter than a header",
       {notification({block(kFirst | kLast, 5, part(m, 0, 5))})},
       {inconsistent}},
      {"a first and last piece short of its length",
       {notification({block(kFirst | kLast, 32, part(m, 0, 20))})},
       {inconsistent}},
      {"a header that names other data", {notification({block(kFirst | kLast, 32, namingOtherData)})}, {inconsistent}},
      {"a message longer than 65548 bytes", {notification({block(kFirst, 65549, part(m, 0, 12))})}, {inconsistent}},
      {"a block byte count of 0", {notification({block(kFirst | kLast, 32, m)}, 0)}, {}},
      {"a block byte count past the notification",
       {notification({block(kFirst | kLast, 32, m)}, 5000)},
       {"message 2 state 1 20"}},
      {"a block cut short", {notification({block(kFirst | kLast, 32, m)}, 20)}, {inconsistent}},
      {"7 bytes",
       {part(notification({}), 0, 7)},
       {errorEntry(kInvalidResponseLength, "Qor_Most_Ams_RxMsgBuffer_GetMsgs_Async")}},
  };
  // Every case is followed by single, which must arrive as "message 2 state 1 1" whatever the case
  // left behind.
  for (const Case& c : cases) expectArrivals(c.name, c.frames, single, "message 2 state 1 1", c.arrivals);
  EXPECT_EQ(Qor_Most_Ams_RxMsgBuffer_GetMsgs_Async_RemoveCallback(port_, kChannel), 0u) << lastError();
}

}  // namespace
}  // namespace qor::test
