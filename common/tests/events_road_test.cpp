// User events and function blocks through the daemon and an emulated controller whose parameters may be 32756 bytes
// long, so that the longest name and the longest error text fit one frame.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "qor_async.h"
#include "qor_common_events.h"
#include "qor_helpers.h"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {
namespace {

using emulator::appendLittleEndian;
using emulator::Bytes;
using emulator::ReceivedFrame;
using emulator::Reply;

// Codes as the descriptions name them: invalid data length, invalid response length, unknown flag,
// invalid parameter.
constexpr uint32_t kInvalidDataLength = 0x02010002;
constexpr uint32_t kInvalidResponseLength = 0x02010003;
constexpr uint32_t kUnknownFlag = 0x02010004;
constexpr uint32_t kInvalidParameter = 0x02010007;
// A port number the fixture never opens, used for calls that must be refused by the core.
constexpr uint32_t kUnopenedPort = 200;

class EventsRoad : public InterfaceFixture {
 protected:
  // A parameter length of 32756 is large enough for the longest block name and the long error text
  // below to fit in one frame.
  EventsRoad() : InterfaceFixture(modelOfParameterLength32756()) {}

  // Each test starts with an open port and an empty recorder, so recorder counts only include
  // frames the test itself caused.
  void SetUp() override {
    InterfaceFixture::SetUp();
    // If the base set-up failed fatally, opening a port would only add noise.
    if (HasFatalFailure()) return;
    port_ = open();
    ASSERT_EQ(Qor_GetParamSize(port_, &parameterLength_), 0u);
    ASSERT_EQ(parameterLength_, 32756u);
    device_->recorder().clear();
  }

  uint32_t port_ = QOR_NO_PORT;
  uint32_t parameterLength_ = 0;
};

TEST_F(EventsRoad, UserEventWaitsIsSignalledAndIsGoneAfterItsRelease) {
  void* event = nullptr;
  ASSERT_EQ(Qor_Common_Events_AllocateEvent(port_, &event), 0u) << Qor_GetLastErrorDescription();
  ASSERT_NE(event, nullptr);
  const auto start = std::chrono::steady_clock::now();
  // With nothing signalled, the wait must time out, and at least 99 ms must pass before it does.
  EXPECT_EQ(Qor_Common_Events_WaitForSingleEvent(port_, &event, 100), QOR_ERR_API_EVENT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(99));
  // Allocation hands out the record as void*, so it is cast back to signal it from outside the
  // library.
  Qor_External_SetEvent(static_cast<ExternalEvent*>(event));
  EXPECT_EQ(Qor_Common_Events_WaitForSingleEvent(port_, &event, 1000), 0u);

  // Release also sets the caller's variable to null; the checks below rely on that.
  ASSERT_EQ(Qor_Common_Events_DeallocateEvent(port_, &event), 0u);
  EXPECT_EQ(event, nullptr);
  // The variable no longer names the released record: a second release and a wait find nothing to touch.
  EXPECT_EQ(Qor_Common_Events_DeallocateEvent(port_, &event), 0u);
  EXPECT_EQ(Qor_Common_Events_WaitForSingleEvent(port_, &event, 10), QOR_ERR_API_INVALID_PARAMETER);
}

TEST_F(EventsRoad, UserEventRefusedByTheCoreIsKeptAndUsable) {
  void* event = nullptr;
  ASSERT_EQ(Qor_Common_Events_AllocateEvent(port_, &event), 0u);
  void* const allocated = event;
  // A release refused for the port must leave both the variable and the record alive, which the
  // wait that follows confirms.
  EXPECT_EQ(Qor_Common_Events_DeallocateEvent(kUnopenedPort, &event), QOR_ERR_API_INVALID_PORT_HANDLE);
  EXPECT_EQ(event, allocated);
  Qor_External_SetEvent(static_cast<ExternalEvent*>(event));
  EXPECT_EQ(Qor_Common_Events_WaitForSingleEvent(port_, &event, 1000), 0u);
  EXPECT_EQ(Qor_Common_Events_DeallocateEvent(port_, &event), 0u);

  // Preset to a non-null address so that a refused allocation writing to it would show.
  void* untouched = &event;
  EXPECT_EQ(Qor_Common_Events_AllocateEvent(kUnopenedPort, &untouched), QOR_ERR_API_INVALID_PORT_HANDLE);
  EXPECT_EQ(untouched, &event);
  // All three calls run while the list is built; each one refuses its null argument.
  for (uint32_t result :
       {Qor_Common_Events_AllocateEvent(port_, nullptr), Qor_Common_Events_DeallocateEvent(port_, nullptr),
        Qor_Common_Events_WaitForSingleEvent(port_, nullptr, 10)}) {
    EXPECT_EQ(result, kInvalidParameter);
  }
}

TEST_F(EventsRoad, BlockNameUpToTheParameterLengthIsSent) {
  // The record has a 12-byte header (sub-function word, id word, 2-byte name length, 2 zero
  // bytes), so 32756 − 12 = 32744 name bytes fill the parameter exactly.
  const std::string longest(parameterLength_ - 12, 'n');
  Bytes record;
  appendLittleEndian(record, 8, 4);
  appendLittleEndian(record, 0x5E1EC7, 4);
  appendLittleEndian(record, static_cast<uint32_t>(longest.size()), 2);
  appendLittleEndian(record, 0, 2);
  record.insert(record.end(), longest.begin(), longest.end());
  Bytes answer;
  // The block id is read from the answer's second word, at offset 4.
  appendLittleEndian(answer, 8, 4);
  appendLittleEndian(answer, 0xB10C, 4);
  device_->expect(0xCB, record).answer(answer);
  uint32_t id = 0;
  ASSERT_EQ(Qor_Common_Fbp_Fb_GetFbIdByFbName(port_, 0x5E1EC7, longest.c_str(), &id), 0u)
      << Qor_GetLastErrorDescription();
  EXPECT_EQ(id, 0xB10Cu);

  // One more byte makes 32757, which is refused before sending; the recorder still counts only the
  // first request.
  const std::string tooLong(parameterLength_ - 11, 'n');
  id = 0;
  EXPECT_EQ(Qor_Common_Fbp_Fb_GetFbIdByFbName(port_, 0, tooLong.c_str(), &id), kInvalidDataLength);
  EXPECT_EQ(std::string(Qor_GetLastErrorDescription()),
            "0x02010002 - COMMON - invalid data length - 'fbName' is too long");
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(device_->recorder().count(), 1u);
}

// A 5000-byte error text (4000 + 1000, as the two 2-byte length fields say) is cut to the 4096
// bytes the result holds, while both lengths are passed back unchanged.
TEST_F(EventsRoad, LastErrorLongerThanTheRecordFillsItAndReportsBothLengths) {
  constexpr uint16_t kA = 4000, kB = 1000;
  std::string text;
  // A repeating a–z text, so a cut at the wrong place changes the compared bytes.
  for (int i = 0; i < kA + kB; ++i) text.push_back(static_cast<char>('a' + i % 26));
  Bytes record;
  // The request carries sub-function 7, flag 3 and the block id.
  for (uint32_t word : {7u, 3u, 0xB10Cu}) appendLittleEndian(record, word, 4);
  Bytes answer;
  // After the three reported words, the two length fields sit at offsets 16 and 18 and the text
  // starts at 20.
  for (uint32_t word : {7u, 0x11u, 0x22u, 0x33u}) appendLittleEndian(answer, word, 4);
  appendLittleEndian(answer, kA, 2);
  appendLittleEndian(answer, kB, 2);
  answer.insert(answer.end(), text.begin(), text.end());
  device_->expect(0xCB, record).answer(answer);
  const Qor_Common_Fbp_Fb_LastErrorRequest_t request{3, 0xB10C};
  auto result = std::make_unique<Qor_Common_Fbp_Fb_LastError_t>();
  ASSERT_EQ(Qor_Common_Fbp_Fb_GetLastError(port_, &request, result.get()), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(result->firstWord, 0x11u);
  EXPECT_EQ(result->secondWord, 0x22u);
  EXPECT_EQ(result->thirdWord, 0x33u);
  EXPECT_EQ(result->textLengthA, kA);
  EXPECT_EQ(result->textLengthB, kB);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(result->text), sizeof result->text), text.substr(0, 4096));
  device_->recorder().clear();
  // Flag 4 is refused with the unknown-flag code and nothing is sent.
  const Qor_Common_Fbp_Fb_LastErrorRequest_t unknownFlag{4, 0xB10C};
  EXPECT_EQ(Qor_Common_Fbp_Fb_GetLastError(port_, &unknownFlag, result.get()), kUnknownFlag);
  EXPECT_EQ(device_->recorder().count(), 0u);
}

TEST_F(EventsRoad, ShortAnswersAreRefusedAndLeaveResultsAlone) {
  // Answers that end before what the functions read: the block id at 4, the text at 20.
  for (size_t length : {size_t{1}, size_t{7}, size_t{19}}) {
    // The handler is replaced for each length; it answers with the echoed control byte plus length
    // − 1 bytes of 0x5A, so the answer is exactly length bytes.
    device_->onCommand(0xCB, [length](const ReceivedFrame& frame) -> Reply {
      return frame.response(Bytes(length - 1, 0x5A), 1);  // after the echoed control byte
    });
    uint32_t id = 0xEEEE;
    EXPECT_EQ(Qor_Common_Fbp_Fb_GetFbIdByFbName(port_, 0, "block", &id), length < 8 ? kInvalidResponseLength : 0u)
        << length;
    // At 19 bytes the id is read from bytes 4–7, all 0x5A.
    EXPECT_EQ(id, length < 8 ? 0xEEEEu : 0x5A5A5A5Au) << length;
    const Qor_Common_Fbp_Fb_LastErrorRequest_t request{0, 1};
    auto result = std::make_unique<Qor_Common_Fbp_Fb_LastError_t>();
    // Sentinel value, so any write by the refused call would show.
    result->firstWord = 0xEEEE;
    EXPECT_EQ(Qor_Common_Fbp_Fb_GetLastError(port_, &request, result.get()), kInvalidResponseLength) << length;
    EXPECT_EQ(result->firstWord, 0xEEEEu) << length;
  }
}

}  // namespace
}  // namespace qor::test
