// The channel's four packet FIFOs on the whole road: frames as the emulated firmware keeps them, read into records
// or one packed buffer, written in as few requests as the port allows; frames with lengths that cannot be right are
// refused, never copied.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qor_api.h"
#include "qor_common_xcp.h"
#include "qor_emulator/xcp/xcp_firmware.hpp"
#include "qor_test/interface_fixture.hpp"

namespace qor::common {
namespace {

using emulator::BasicXcpSlave;
using emulator::Bytes;
using emulator::kXcpCommand;
using emulator::XcpFirmware;

// Every call and every firmware query in these tests names this channel, the one SetUp plugs the
// slave into.
constexpr uint8_t kChannel = 2;
// The reads return this code when the caller's records or buffers run out while frames remain; the
// text then names which buffer was too small.
constexpr uint32_t kBufferUndersized = 0x02010006;
// A read returns this code when a frame's time-stamp kind does not match the function: a plain
// read meets a time-stamped frame, or a time-stamped read meets a plain one.
constexpr uint32_t kInvalidConfiguration = 0x02010107;
// The sub-function of the requests that carry DTO frames to write; firmware_->requests counts the
// channel's requests by sub-function.
constexpr uint8_t kDtoWriteSub = 9;

// Copies the thread's last error text into a std::string so it can be compared with == or
// searched; the header says the returned pointer holds only until the thread's next call.
std::string lastText() { return Qor_GetLastErrorDescription(); }

template <class Record>
Bytes dataOf(const Record& record) {
  return Bytes(record.data, record.data + record.length);
}

// Each test gets the emulated XCP firmware on the device, a basic slave on kChannel, and an open
// port.
class XcpFifos : public test::InterfaceFixture {
 protected:
  void SetUp() override {
    InterfaceFixture::SetUp();
    firmware_ = XcpFirmware::attachTo(*device_);
    slave_ = std::make_shared<BasicXcpSlave>();
    firmware_->plugSlave(kChannel, slave_);
    // The port is opened last, once the firmware is attached and the slave is plugged in.
    port_ = open();
  }

  // Frames that the firmware receives after this call carry time stamps when on is 1 and none when
  // it is 0, so tests switch it between receiveData calls to mix both kinds in one FIFO.
  void timeStamps(uint32_t on) {
    // The fields are id, a reserved field that must be zero, and the value.
    const Qor_Common_Xcp_Property_t property{QOR_COMMON_XCP_PROPERTY_DTO_TIME_STAMPS, 0, on};
    ASSERT_EQ(Qor_Common_Xcp_Property_SetById(port_, kChannel, &property), 0u) << lastText();
  }

  // Lets tests push frames into the channel's FIFOs and count the requests the library sends.
  std::shared_ptr<XcpFirmware> firmware_;
  // Records the commands that reach the slave, so a refused write can be shown to have sent none.
  std::shared_ptr<BasicXcpSlave> slave_;
  // Stays QOR_NO_PORT until SetUp opens the port.
  uint32_t port_ = QOR_NO_PORT;
};

TEST_F(XcpFifos, DtoFramesAreReadOneRecordEach) {
  firmware_->receiveData(kChannel, {0x00, 1, 2, 3});
  // The third argument is the frame's flags: 0x03 comes back as flag 1, since the record keeps bit
  // 0 only.
  firmware_->receiveData(kChannel, {0x01}, 0x03);
  // An empty frame still counts as a frame; its record has length 0.
  firmware_->receiveData(kChannel, {});
  std::vector<Qor_Common_Xcp_DtoFrame_t> frames(4);
  // count is the capacity going in and the number of frames read coming out: 4 in, 3 out here.
  uint32_t count = 4;
  ASSERT_EQ(Qor_Common_Xcp_ReadDtoRxFifo(port_, kChannel, &count, frames.data()), 0u) << lastText();
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(dataOf(frames[0]), (Bytes{0x00, 1, 2, 3}));
  EXPECT_EQ(frames[0].flag, 0);
  EXPECT_EQ(dataOf(frames[1]), (Bytes{0x01}));
  EXPECT_EQ(frames[1].flag, 1) << "bit 0 of the frame's flags only";
  EXPECT_EQ(frames[2].length, 0);

  // The first read overwrote count with 3, so it is set back to the capacity before reading again.
  count = 4;
  ASSERT_EQ(Qor_Common_Xcp_ReadDtoRxFifo(port_, kChannel, &count, frames.data()), 0u) << lastText();
  // Reading a drained FIFO is not an error: it succeeds with count 0.
  EXPECT_EQ(count, 0u) << "an empty FIFO";
}

TEST_F(XcpFifos, RecordsUsedUpWithFramesLeft) {
  // Each frame's first byte is its index, so frames[1] must hold the second frame, {1, 0xAA}.
  for (uint8_t pid = 0; pid < 3; ++pid) firmware_->receiveData(kChannel, {pid, 0xAA});
  std::vector<Qor_Common_Xcp_DtoFrame_t> frames(2);
  uint32_t count = 2;
  // Three frames against two records: both records are filled, count is 2, and the call still
  // returns kBufferUndersized.
  EXPECT_EQ(Qor_Common_Xcp_ReadDtoRxFifo(port_, kChannel, &count, frames.data()), kBufferUndersized);
  EXPECT_EQ(lastText(), "0x02010006 - COMMON - response buffer undersized - more frames are available");
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(dataOf(frames[1]), (Bytes{1, 0xAA}));
}

TEST_F(XcpFifos, TimeStampedFramesNeedTheirOwnRead) {
  timeStamps(1);
  // The fourth argument is the time stamp; it comes back unchanged in the 64-bit timeStamp field.
  firmware_->receiveData(kChannel, {0x10, 0x11}, 0, 0x0102030405060708);
  firmware_->receiveData(kChannel, {0x12}, 1, 42);
  std::vector<Qor_Common_Xcp_DtoFrameTs_t> stamped(2);
  uint32_t count = 2;
  ASSERT_EQ(Qor_Common_Xcp_ReadDtoRxFifoTs(port_, kChannel, &count, stamped.data()), 0u) << lastText();
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(stamped[0].timeStamp, 0x0102030405060708u);
  EXPECT_EQ(dataOf(stamped[0]), (Bytes{0x10, 0x11}));
  EXPECT_EQ(stamped[1].timeStamp, 42u);
  EXPECT_EQ(stamped[1].flag, 1);

  // A plain read that meets a time-stamped second frame keeps the first.
  timeStamps(0);
  firmware_->receiveData(kChannel, {0x20});
  timeStamps(1);
  firmware_->receiveData(kChannel, {0x21});
  std::vector<Qor_Common_Xcp_DtoFrame_t> plain(4);
  count = 4;
  // The plain read copies {0x20}, stops at the stamped frame, and reports kInvalidConfiguration
  // with count 1.
  EXPECT_EQ(Qor_Common_Xcp_ReadDtoRxFifo(port_, kChannel, &count, plain.data()), kInvalidConfiguration);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(dataOf(plain[0]), (Bytes{0x20}));
  EXPECT_EQ(lastText(),
            "0x02010107 - COMMON - invalid configuration - received a frame with timestamp data - you need to "
            "deactivate timestamp data to use this function");

  timeStamps(0);
  firmware_->receiveData(kChannel, {0x30});
  count = 2;
  // count 0 shows that the first frame this time-stamped read meets is a plain one, so nothing is
  // copied.
  EXPECT_EQ(Qor_Common_Xcp_ReadDtoRxFifoTs(port_, kChannel, &count, stamped.data()), kInvalidConfiguration);
  EXPECT_EQ(count, 0u);
  EXPECT_NE(lastText().find("received a frame without timestamp data"), std::string::npos);
}

TEST_F(XcpFifos, PackedReadsLayTheDataSideBySide) {
  // This frame takes buffer offsets 0 to 2 and the next takes 3 and 4. Each offset is the sum of
  // the earlier lengths, which is why infos[1].offset is 3.
  firmware_->receiveData(kChannel, {1, 2, 3});
  firmware_->receiveData(kChannel, {4, 5}, 1);
  uint8_t buffer[8] = {};
  Qor_Common_Xcp_FrameInfo_t infos[3] = {};
  uint32_t count = 3;
  ASSERT_EQ(Qor_Common_Xcp_ReadDtoRxFifo2(port_, kChannel, 0, sizeof buffer, buffer, &count, infos), 0u) << lastText();
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(Bytes(buffer, buffer + 5), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(infos[1].offset, 3u);
  EXPECT_EQ(infos[1].length, 2);
  EXPECT_EQ(infos[1].flag, 1);

  timeStamps(1);
  firmware_->receiveData(kChannel, {6, 7}, 0, 1000);
  firmware_->receiveData(kChannel, {8, 9, 10}, 0, 2000);
  Qor_Common_Xcp_FrameInfoTs_t stamped[2] = {};
  count = 2;
  // With a capacity of 4, the 2 bytes of {6, 7} fit but {8, 9, 10} would need 5. One frame is
  // read, and the text blames the data buffer.
  EXPECT_EQ(Qor_Common_Xcp_ReadDtoRxFifo2Ts(port_, kChannel, 0, 4, buffer, &count, stamped), kBufferUndersized);
  EXPECT_EQ(lastText(),
            "0x02010006 - COMMON - response buffer undersized - buffer for frame data ('buffer') is too small");
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(stamped[0].timeStamp, 1000u);

  firmware_->receiveData(kChannel, {11}, 0, 3000);
  firmware_->receiveData(kChannel, {12}, 0, 4000);
  // Room for one info record while more than one frame waits: the read stops after one, and this
  // time the text blames 'frames', not the data buffer.
  count = 1;
  EXPECT_EQ(Qor_Common_Xcp_ReadDtoRxFifo2Ts(port_, kChannel, 0, sizeof buffer, buffer, &count, stamped),
            kBufferUndersized);
  EXPECT_EQ(lastText(),
            "0x02010006 - COMMON - response buffer undersized - buffer for frame info ('frames') is too small");
  EXPECT_EQ(count, 1u);

  EXPECT_EQ(Qor_Common_Xcp_ReadDtoRxFifo2(port_, kChannel, 1, sizeof buffer, buffer, &count, infos), 0x02010004u);
  // A null data buffer is refused with 0x02010007, the invalid-parameter code.
  EXPECT_EQ(Qor_Common_Xcp_ReadDtoRxFifo2(port_, kChannel, 0, sizeof buffer, nullptr, &count, infos), 0x02010007u);
}

TEST_F(XcpFifos, CtoFramesOfTheSlaveAreReadBack) {
  // The longest CTO a record can hold; the message here and the 257-byte case below put it at 256
  // data bytes.
  const Bytes longest(QOR_COMMON_XCP_MAX_CTO_DATA, 0x5A);
  firmware_->receiveCommandPacket(kChannel, {0xFD, 0x01});
  firmware_->receiveCommandPacket(kChannel, longest);
  std::vector<Qor_Common_Xcp_CtoFrame_t> frames(3);
  uint32_t count = 3;
  ASSERT_EQ(Qor_Common_Xcp_ReadCtoRxFifo(port_, kChannel, &count, frames.data()), 0u) << lastText();
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(dataOf(frames[0]), (Bytes{0xFD, 0x01}));
  EXPECT_EQ(dataOf(frames[1]), longest) << "256 data bytes fit a record";
}

// FIFO answers the emulated firmware would never give, from the request table.
using XcpFifoAnswers = test::InterfaceFixture;

// These answers are scripted straight on the device instead of coming from the emulated firmware,
// so the frame headers can claim any length or type.
TEST_F(XcpFifoAnswers, FramesThatCannotBeRightAreRefused) {
  struct Case {
    const char* name;
    uint8_t subFunction;
    Bytes frames;
    uint32_t code;
    uint32_t count;
    std::string text;
  };
  // Frame numbers in these texts count from 1.
  const std::string badLength = "0x02010003 - COMMON - invalid response length - the length of frame ";
  // The first two bytes are the frame's whole length in little-endian order, its 4-byte header
  // included. Byte 2 is the type, 0 for a plain frame, so this frame is 5 bytes with one data
  // byte, 0xAB.
  const Bytes good = {5, 0, 0, 0, 0xAB};
  // 0x05, 0x01 is the little-endian 0x0105, which is 261.
  Bytes cto257 = {0x05, 0x01, 0, 0};  // 261 bytes: the header and 257 data bytes
  // The resize fills 257 data bytes with 0x33, one more than a CTO record holds.
  cto257.resize(261, 0x33);
  // 0xFF, 0x7F claims 32767 bytes where 2 remain. After the good frame, a length of 200 overruns
  // the answer, so one frame is returned first. Type 1 (time-stamped) with length 8 leaves no room
  // for its longer header. Type 2 is unknown. A CTO read accepts no type 1 frame and reports it as
  // an unknown type, not as a bad length.
  const Case cases[] = {
      {"length 0", 7, {0, 0, 0, 0}, 0x02010003, 0, badLength + "1 is invalid"},
      {"length below the header", 7, {3, 0, 0, 0, 1}, 0x02010003, 0, badLength + "1 is invalid"},
      {"length past the answer", 7, {0xFF, 0x7F, 0, 0, 1, 2}, 0x02010003, 0, badLength + "1 is invalid"},
      {"good, then past the answer", 7, {5, 0, 0, 0, 0xAB, 200, 0, 0, 0}, 0x02010003, 1, badLength + "2 is invalid"},
      {"time stamp without room", 7, {8, 0, 1, 0, 1, 2, 3, 4}, 0x02010003, 0, badLength + "1 is invalid"},
      {"unknown type",
       7,
       {5, 0, 0, 0, 0xAB, 5, 0, 2, 0, 0xAB},
       0x02010009,
       1,
       "0x02010009 - COMMON - invalid response parameter - the frame type of frame 2 is unknown"},
      {"time-stamped CTO",
       8,
       {12, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       0x02010009,
       0,
       "0x02010009 - COMMON - invalid response parameter - the frame type of frame 1 is unknown"},
      {"CTO of 257 bytes", 8, cto257, 0x02010003, 0,
       "0x02010003 - COMMON - invalid response length - the data length of frame 1 exceeds the maximum allowed "
       "length"},
  };
  for (const Case& c : cases) {
    // Each answer repeats the four-byte request head (sub-function, channel, two zeros) and then
    // carries the case's frames.
    Bytes answer = {c.subFunction, kChannel, 0, 0};
    answer.insert(answer.end(), c.frames.begin(), c.frames.end());
    device_->expect(kXcpCommand, {c.subFunction, kChannel, 0, 0}).answer(answer);
  }
  // Every answer is registered before the port is opened.
  const uint32_t port = open();
  for (const Case& c : cases) {
    std::vector<Qor_Common_Xcp_DtoFrame_t> dto(4);
    std::vector<Qor_Common_Xcp_CtoFrame_t> cto(4);
    // Reset to the capacity for each case, since the previous read overwrote it.
    uint32_t count = 4;
    const uint32_t code = c.subFunction == 7 ? Qor_Common_Xcp_ReadDtoRxFifo(port, kChannel, &count, dto.data())
                                             : Qor_Common_Xcp_ReadCtoRxFifo(port, kChannel, &count, cto.data());
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
    EXPECT_EQ(lastText(), c.text) << c.name;
  }
}

std::vector<Qor_Common_Xcp_TxCtoFrame_t> ctoFrames(std::initializer_list<Bytes> packets) {
  std::vector<Qor_Common_Xcp_TxCtoFrame_t> frames;
  for (const Bytes& packet : packets) {
    Qor_Common_Xcp_TxCtoFrame_t frame{};
    frame.length = static_cast<uint16_t>(packet.size());
    std::copy(packet.begin(), packet.end(), frame.data);
    frames.push_back(frame);
  }
  return frames;
}

TEST_F(XcpFifos, CtoFramesWrittenReachTheSlaveAndItsAnswersComeBack) {
  const std::vector<Qor_Common_Xcp_TxCtoFrame_t> frames = ctoFrames({{0xFF, 0x00}, {0xFD}, Bytes(255, 0xC1)});
  ASSERT_EQ(Qor_Common_Xcp_WriteCtoTxFifo(port_, kChannel, 3, frames.data()), 0u) << lastText();
  EXPECT_EQ(firmware_->transmittedCommands(kChannel), (std::vector<Bytes>{{0xFF, 0x00}, {0xFD}, Bytes(255, 0xC1)}));
  // Sub-function 10 counts the CTO write requests: one request carried all three frames.
  EXPECT_EQ(firmware_->requests(kChannel, 10), 1u) << "packed into one request";

  Qor_Common_Xcp_State_t state{};
  ASSERT_EQ(Qor_Common_Xcp_GetState(port_, kChannel, &state), 0u) << lastText();
  // Bit 1 (value 2) of the state flags is set while answers wait in the CTO receive FIFO.
  EXPECT_EQ(state.flags & 2, 2u) << "answers wait in the CTO receive FIFO";
  std::vector<Qor_Common_Xcp_CtoFrame_t> answers(4);
  uint32_t count = 4;
  ASSERT_EQ(Qor_Common_Xcp_ReadCtoRxFifo(port_, kChannel, &count, answers.data()), 0u) << lastText();
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(answers[0].data[0], 0xFF) << "CONNECT answered";
  // The third command, 255 bytes of 0xC1, is one the slave does not know; it answers {0xFE, 0x20}.
  EXPECT_EQ(dataOf(answers[2]), (Bytes{0xFE, 0x20})) << "an unknown command";
}

TEST_F(XcpFifos, BadFramesToWriteAreRefusedBeforeAnyIsSent) {
  std::vector<Qor_Common_Xcp_TxCtoFrame_t> frames = ctoFrames({{0xFD}, Bytes(256, 0)});
  EXPECT_EQ(Qor_Common_Xcp_WriteCtoTxFifo(port_, kChannel, 2, frames.data()), 0x02010002u);
  EXPECT_EQ(lastText(),
            "0x02010002 - COMMON - invalid data length - data length of frame with index 1 exceeds maximum data "
            "length (255 bytes)");
  // Only the reserved field is wrong now, so this call checks the reserved-bytes refusal on its
  // own.
  frames[1].length = 1;
  frames[1].reserved2 = 1;
  EXPECT_EQ(Qor_Common_Xcp_WriteCtoTxFifo(port_, kChannel, 2, frames.data()), 0x02010007u);
  EXPECT_EQ(lastText(), "0x02010007 - COMMON - invalid parameter - reserved bytes of frame with index 1 are not zero");
  // A count of 0 with null frames succeeds and sends nothing; a count of 1 with null frames is
  // refused.
  EXPECT_EQ(Qor_Common_Xcp_WriteCtoTxFifo(port_, kChannel, 0, nullptr), 0u) << "nothing to send";
  EXPECT_EQ(Qor_Common_Xcp_WriteCtoTxFifo(port_, kChannel, 1, nullptr), 0x02010007u);
  EXPECT_EQ(firmware_->requests(kChannel, 10), 0u);
  EXPECT_TRUE(slave_->commands().empty());
}

TEST_F(XcpFifos, DtoFramesFillRequestsUpToTheParameterLength) {
  uint32_t parameterLength = 0;
  ASSERT_EQ(Qor_GetParamSize(port_, &parameterLength), 0u);
  const uint32_t largest = parameterLength - 8;
  std::vector<Qor_Common_Xcp_TxDtoFrame_t> frames(3);
  for (uint8_t index = 0; index < 3; ++index) {
    frames[index].length = static_cast<uint16_t>(largest);
    // Each frame's bytes equal its index, so sent[2] can be told from the others.
    std::fill_n(frames[index].data, largest, index);
  }
  ASSERT_EQ(Qor_Common_Xcp_WriteDtoTxFifo(port_, kChannel, 3, frames.data()), 0u) << lastText();
  // Two largest frames cannot share a request, so three frames take three requests.
  EXPECT_EQ(firmware_->requests(kChannel, kDtoWriteSub), 3u) << "one largest frame per request";
  const std::vector<Bytes> sent = firmware_->transmittedData(kChannel);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2], Bytes(largest, 2));

  frames[1].length = static_cast<uint16_t>(largest + 1);
  EXPECT_EQ(Qor_Common_Xcp_WriteDtoTxFifo(port_, kChannel, 3, frames.data()), 0x02010002u);
  EXPECT_EQ(lastText(),
            "0x02010002 - COMMON - invalid data length - data length of frame with index 1 exceeds "
            "maximum data length of " +
                std::to_string(largest) + " bytes");
  frames[1].length = 0xFFFF;  // a 16-bit frame length would wrap
  EXPECT_EQ(Qor_Common_Xcp_WriteDtoTxFifo(port_, kChannel, 3, frames.data()), 0x02010002u);
  // Still 3: neither refused call sent a request.
  EXPECT_EQ(firmware_->requests(kChannel, kDtoWriteSub), 3u);

  // The vector value-initialises its records, so data and reserved fields are zero.
  std::vector<Qor_Common_Xcp_TxDtoFrame_t> small(10);
  for (auto& frame : small) frame.length = 100;
  ASSERT_EQ(Qor_Common_Xcp_WriteDtoTxFifo(port_, kChannel, 10, small.data()), 0u) << lastText();
  // The count rises from 3 to 4. transmittedData keeps every frame sent on the channel, so it now
  // holds 3 + 10 = 13.
  EXPECT_EQ(firmware_->requests(kChannel, kDtoWriteSub), 4u) << "ten small frames in one request";
  EXPECT_EQ(firmware_->transmittedData(kChannel).size(), 13u);
}

}  // namespace
}  // namespace qor::common
