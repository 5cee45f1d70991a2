// Network management from the library through the daemon to an emulated controller: the OSEK record sequence, the
// AUTOSAR records with their lengths by the highest flag, node lists and groups, each byte-exact; the checks that
// send nothing, and the node state's decoding. The firmware runs the protocol; what reaches it is what is checked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "can_command_road.hpp"
#include "qor_can_nm.h"

namespace qor::test {
namespace {

using emulator::Bytes;

constexpr uint8_t kNodeOperation = 0x40;
constexpr uint8_t kConfigure = 0x41;
constexpr uint8_t kGroupStart = 0x42;
constexpr uint8_t kGroupStop = 0x43;
constexpr uint8_t kGroupBusSleep = 0x44;
constexpr uint8_t kGroupAwake = 0x45;
constexpr uint8_t kData = 0x46;

Bytes counting(size_t count, uint8_t first) {
  Bytes bytes(count);
  for (size_t index = 0; index < count; ++index) bytes[index] = static_cast<uint8_t>(first + index);
  return bytes;
}

struct Request {
  uint8_t command;
  Bytes parameters;
};

class NmRoad : public CanCommandRoad {
 protected:
  // Node operations are answered with a record that repeats the sub-function.
  void expectNodeOperation(const Bytes& record) {
    // record.at(0) is the low byte of the sub-function, so a record {6,0,0,0,...} is answered
    // {6,0,0,0}; an empty record makes at() throw std::out_of_range before anything is registered.
    device_->expect(kNodeOperation, record).answer(Bytes{record.at(0), 0, 0, 0});
  }
  // Node operations get the echoing answer through expectNodeOperation, and every other command is
  // registered with its parameters only; the requests are registered in the order they are given.
  void expectRequests(const std::vector<Request>& requests) {
    for (const Request& request : requests) {
      if (request.command == kNodeOperation) {
        expectNodeOperation(request.parameters);
      } else {
        device_->expect(request.command, request.parameters);
      }
    }
  }
  // The commands the device got since the last clear, in order.
  std::vector<uint8_t> commandsSent() const {
    std::vector<uint8_t> commands;
    // The frames come from the recorder, so callers clear it first when they want the commands of
    // one call alone.
    for (const auto& frame : device_->recorder().frames()) commands.push_back(frame.command());
    return commands;
  }
};

// Every field except flags and type gets a distinct value, so a field at the wrong offset, or one
// sent while its flag is clear, shows up in the byte-exact records. The two 16-byte arrays hold
// 0x40 to 0x4F and 0x60 to 0x6F.
Qor_Can_Nm_OsekConfig_t osekConfig(uint32_t flags, uint8_t type) {
  Qor_Can_Nm_OsekConfig_t config{};
  config.commandFlags = flags;
  config.type = type;
  config.firstDataByte = 0xB1;
  config.secondDataByte = 0xB2;
  config.firstBlockWord1 = 0x11111111;
  config.firstBlockWord2 = 0x22222222;
  config.firstBlockHalf = 0x3333;
  std::memcpy(config.secondBlockBytes1, counting(16, 0x40).data(), 16);
  std::memcpy(config.secondBlockBytes2, counting(16, 0x60).data(), 16);
  config.secondBlockWord1 = 0x44444444;
  config.secondBlockWord2 = 0x55555555;
  config.thirdBlock[0] = 0x66666666;
  config.thirdBlock[1] = 0x77777777;
  config.thirdBlock[2] = 0x88888888;
  config.values[0] = 0x0A01;
  config.values[1] = 0x0A02;
  config.values[2] = 0x0A03;
  config.values[3] = 0x0A04;
  return config;
}

// These are the four 16-bit values in field order, as the configure record carries them after its
// four header bytes.
const Bytes kOsekValues = RecordBytes().u16(0x0A01).u16(0x0A02).u16(0x0A03).u16(0x0A04);
// The two words and the half-word are padded with a zero half-word to twelve bytes.
const Bytes kOsekFirstBlock = RecordBytes().u32(0x11111111).u32(0x22222222).u16(0x3333).u16(0);
// These are data records with sub-functions 1 and 4. The byte goes in a four-byte slot, followed
// by three zeros.
const Request kFirstDataByte{kData, {1, 0, 0, 0, 0xB1, 0, 0, 0}};
const Request kSecondDataByte{kData, {4, 0, 0, 0, 0xB2, 0, 0, 0}};
// Sub-function 5 carries both arrays whole and then the two words: 4 + 32 + 8 = 44 bytes after the
// sub-function.
const Request kSecondBlock{
    kData, RecordBytes().u32(5).bytes(counting(16, 0x40)).bytes(counting(16, 0x60)).u32(0x44444444).u32(0x55555555)};
// Sub-function 6 carries the three words of the third block.
const Request kThirdBlock{kData, RecordBytes().u32(6).u32(0x66666666).u32(0x77777777).u32(0x88888888)};

TEST_F(NmRoad, OsekSendsTheConfigurationThenTheFlaggedRecordsInOrder) {
  struct Case {
    uint32_t flags;
    uint8_t type;
    std::vector<Request> requests;
  };
  // In these cases the configure header starts with the type plus one. Its next byte is set when
  // flag 0x20 appends the values, and the byte after that when 0x04 appends the first block; eight
  // zero bytes hold the values' place if only 0x04 is set. Flags 0x01, 0x02, 0x08 and 0x10 each
  // add one data record after it. For example, 0x12 with type 3 gives header {4,0,0,0}, then the
  // second data byte, then the third block.
  const Case cases[] = {
      {0x00, 2, {{kConfigure, {3, 0, 0, 0}}}},
      {0x20, 0, {{kConfigure, RecordBytes().bytes({1, 1, 0, 0}).bytes(kOsekValues)}}},
      {0x04, 4, {{kConfigure, RecordBytes().bytes({5, 0, 1, 0}).zeros(8).bytes(kOsekFirstBlock)}}},
      {0x12, 3, {{kConfigure, {4, 0, 0, 0}}, kSecondDataByte, kThirdBlock}},
      {0x3F,
       1,
       {{kConfigure, RecordBytes().bytes({2, 1, 1, 0}).bytes(kOsekValues).bytes(kOsekFirstBlock)},
        kFirstDataByte,
        kSecondDataByte,
        kSecondBlock,
        kThirdBlock}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Clearing the recorder per case keeps commandsSent to this case's requests.
    device_->recorder().clear();
    expectRequests(c.requests);
    const Qor_Can_Nm_OsekConfig_t config = osekConfig(c.flags, c.type);
    ASSERT_EQ(Qor_Can_Nm_Config_Osek(port_, &config), 0u) << Qor_GetLastErrorDescription();
    std::vector<uint8_t> expectedOrder;
    // The expected order is the order of the case's requests, so the records must go out in that
    // sequence, not merely all arrive.
    for (const Request& request : c.requests) expectedOrder.push_back(request.command);
    EXPECT_EQ(commandsSent(), expectedOrder);
  }
}

// What the firmware refused ends the sequence; what it took before stays configured.
TEST_F(NmRoad, OsekStopsAtTheFirstRefusedRecord) {
  // Flags 0x03 would send the configure record and two data bytes. The first data byte fails, so
  // only one data request is seen.
  device_->expect(kConfigure, {1, 0, 0, 0});
  device_->expect(kData, kFirstDataByte.parameters).fail(kFirmwareError, "no NM data");
  const Qor_Can_Nm_OsekConfig_t config = osekConfig(0x03, 0);
  EXPECT_EQ(Qor_Can_Nm_Config_Osek(port_, &config), kFirmwareError);
  EXPECT_EQ(requestsOf(kData), 1u);

  // With the configure record itself refused, the data count stays at 1: no data record followed
  // it.
  device_->expect(kConfigure, {1, 0, 0, 0}).fail(kFirmwareError, "NM busy");
  EXPECT_EQ(Qor_Can_Nm_Config_Osek(port_, &config), kFirmwareError);
  EXPECT_EQ(requestsOf(kData), 1u);
}

TEST_F(NmRoad, OsekRefusalsSendNothing) {
  // Flag 0x40 and type 5 are also invalid, so each refusal below shows which check comes first:
  // the reserved fields before the flags, and the flags before the type.
  Qor_Can_Nm_OsekConfig_t config = osekConfig(0x40, 5);
  config.reserved18 = 1;
  EXPECT_TRUE(failedWith(Qor_Can_Nm_Config_Osek(port_, &config), kInvalidParameter, "reserved bytes have to be '0'"));
  config.reserved18 = 0;
  config.reserved7 = 1;
  EXPECT_TRUE(failedWith(Qor_Can_Nm_Config_Osek(port_, &config), kInvalidParameter, "reserved bytes have to be '0'"));
  config.reserved7 = 0;
  // Both reserved fields are clear now, so the unknown flag 0x40 is what gets reported.
  EXPECT_TRUE(failedWith(Qor_Can_Nm_Config_Osek(port_, &config), kUnknownFlag, "unknown command flag"));
  config.commandFlags = 0x3F;
  // Flags 0x3F pass, which leaves type 5 as the last fault.
  EXPECT_TRUE(failedWith(Qor_Can_Nm_Config_Osek(port_, &config), kInvalidParameter, "unknown NM type '0x5'"));
  EXPECT_TRUE(failedWith(Qor_Can_Nm_Config_Osek(port_, nullptr), kInvalidParameter, "'config' is NULL"));
  // None of the five refusals reached the device.
  EXPECT_EQ(device_->recorder().count(), 0u);
}

TEST_F(NmRoad, ConfigurationOffAutosarAndData) {
  // Off is the configure record with header byte 0.
  device_->expect(kConfigure, {0, 0, 0, 0});
  ASSERT_EQ(Qor_Can_Nm_Config_Off(port_), 0u) << Qor_GetLastErrorDescription();

  struct Case {
    uint16_t type;
    uint32_t flags;
    uint16_t nodes;
    Bytes record;
  };
  const Bytes values = RecordBytes().u16(0x0303).u16(0x0101).u16(0x0404).u16(0x0202);  // third, first, fourth, second
  // The header byte is the type plus eight. Flag 1 sets the second byte and appends the values.
  // Flag 2 sets the third byte and appends, in order: the word 0x05050505, the node count minus
  // one as a word, and the count as a half-word followed by a zero half-word. Eight zeros take the
  // values' place when flag 1 is clear. For example, 16 nodes give 15 and then 16.
  const Case cases[] = {
      {0, 0, 0, {8, 0, 0, 0}},
      {1, 1, 0, RecordBytes().bytes({9, 1, 0, 0}).bytes(values)},
      {2, 2, 16, RecordBytes().bytes({10, 0, 1, 0}).zeros(8).u32(0x05050505).u32(15).u16(16).u16(0)},
      {0, 3, 1, RecordBytes().bytes({8, 1, 1, 0}).bytes(values).u32(0x05050505).u32(0).u16(1).u16(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    device_->expect(kConfigure, c.record);
    // The aggregate fills the fields in declaration order: the type, a field refused when
    // non-zero, the flags, the four values, the word, the node count, and a last field.
    const Qor_Can_Nm_AutosarConfig_t config{c.type, 0, c.flags, 0x0101, 0x0202, 0x0303, 0x0404, 0x05050505, c.nodes, 0};
    EXPECT_EQ(Qor_Can_Nm_Config_Autosar(port_, &config), 0u) << Qor_GetLastErrorDescription();
  }

  // Sub-function 2 carries both eight-byte arrays in argument order.
  device_->expect(kData, RecordBytes().u32(2).bytes(counting(8, 1)).bytes(counting(8, 0x81)));
  EXPECT_EQ(Qor_Can_Nm_Config_SetData(port_, counting(8, 1).data(), counting(8, 0x81).data()), 0u)
      << Qor_GetLastErrorDescription();
}

TEST_F(NmRoad, AutosarConfigurationRefusals) {
  struct Refusal {
    Qor_Can_Nm_AutosarConfig_t config;
    uint32_t code;
    const char* text;
  };
  // Each row also carries later faults, which shows the order of the checks. The second field is
  // checked before the type (first row), the type before the unknown flag 4 (second row), and a
  // zero node count before a non-zero last field (fourth row).
  const Refusal refusals[] = {
      {{3, 1, 4, 0, 0, 0, 0, 0, 0, 0}, kInvalidParameter, "reserved bytes have to be zero"},
      {{3, 0, 4, 0, 0, 0, 0, 0, 0, 0}, kInvalidParameter, "Type '0x03' is unknown"},
      {{2, 0, 4, 0, 0, 0, 0, 0, 0, 0}, kUnknownFlag, "unknown flag"},
      {{2, 0, 2, 0, 0, 0, 0, 0, 0, 1}, kInvalidParameter, "'NumberOfNodes' is zero"},
      {{2, 0, 2, 0, 0, 0, 0, 0, 3, 1}, kInvalidParameter, "reserved bytes have to be zero"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_TRUE(failedWith(Qor_Can_Nm_Config_Autosar(port_, &r.config), r.code, r.text));
  }
  EXPECT_EQ(device_->recorder().count(), 0u);

  // Without the node count its fields go unchecked and unsent.
  device_->expect(kConfigure, {8, 0, 0, 0});
  // Flags are 0 here, so a zero node count and 0xFFFF in the last field both pass, and only the
  // header {8,0,0,0} goes out.
  const Qor_Can_Nm_AutosarConfig_t unused{0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFF};
  EXPECT_EQ(Qor_Can_Nm_Config_Autosar(port_, &unused), 0u) << Qor_GetLastErrorDescription();
}

TEST_F(NmRoad, AutosarGlobalRecordGoesAsFarAsItsHighestFlag) {
  Qor_Can_Nm_AutosarGlobal_t global{};
  global.values[0] = 0x10101010;
  global.values[1] = 0x20202020;
  global.values[2] = 0x30303030;
  global.values[3] = 0x40404040;
  global.PduNidPosition = 1;
  // The position NONE goes out as 0xFF in the tails below.
  global.PduCbvPosition = QOR_CAN_NM_PDU_POSITION_NONE;
  global.PduStatePosition = 2;
  global.userDataLength = 3;
  // All eight user bytes are set, but only the first userDataLength of them are sent.
  std::memcpy(global.userData, counting(8, 0xE1).data(), 8);
  const Bytes values = RecordBytes().u32(0x10101010).u32(0x20202020).u32(0x30303030).u32(0x40404040);

  struct Case {
    uint32_t flags;
    uint32_t firmwareFlags;
    Bytes tail;  // after the values
  };
  // In every case sub-function 0, the firmware flags and the four values are sent. The tail then
  // runs up to the field of the highest flag set, and lower fields are included whether or not
  // they are flagged. For example, 0x05 has 0x04 as its highest flag, so it carries the Nid byte 1
  // and the Cbv byte 0xFF. Flag 0x10 adds the state byte, the length and the user data padded to
  // eight bytes, and it reaches the firmware with 0x20 set too.
  const Case cases[] = {
      {0x00, 0x00, {}},
      {0x01, 0x01, {}},
      {0x02, 0x02, {1}},
      {0x05, 0x05, {1, 0xFF}},
      {0x08, 0x08, {1, 0xFF, 2}},
      {0x10, 0x30, RecordBytes().bytes({1, 0xFF, 2, 3}).bytes({0xE1, 0xE2, 0xE3}).zeros(5)},
      {0x1F, 0x3F, RecordBytes().bytes({1, 0xFF, 2, 3}).bytes({0xE1, 0xE2, 0xE3}).zeros(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    expectNodeOperation(RecordBytes().u32(0).u32(c.firmwareFlags).bytes(values).bytes(c.tail));
    global.flags = c.flags;
    EXPECT_EQ(Qor_Can_Nm_Config_Autosar_Global(port_, &global), 0u) << Qor_GetLastErrorDescription();
  }
  // There is exactly one node operation per case, so no record was split or repeated.
  EXPECT_EQ(requestsOf(kNodeOperation), std::size(cases));
}

TEST_F(NmRoad, AutosarGlobalRefusals) {
  struct Refusal {
    uint32_t flags;
    uint8_t nid, cbv, state, userDataLength;
    uint32_t code;
    const char* text;
  };
  // Positions 0, 1 and 0xFF pass (rows three and four), while 2, 0xFE and 3 are refused. Flag 0x20
  // is refused from the caller even though the firmware gets it alongside 0x10.
  const Refusal refusals[] = {
      {0x20, 0, 0, 0, 0, kUnknownFlag, "unknown flag"},
      {0x1F, 2, 0, 0, 0, kInvalidParameter, "PduNidPosition '0x02' is unknown"},
      {0x1F, 0, 0xFE, 0, 0, kInvalidParameter, "PduCbvPosition '0xfe' is unknown"},
      {0x1F, 0xFF, 1, 3, 0, kInvalidParameter, "PduStatePosition '0x03' is unknown"},
      // Past the eight bytes the record and the caller's array hold.
      {0x10, 0, 0, 0, 9, kInvalidParameter, "user data length '9' is above 8"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.text);
    Qor_Can_Nm_AutosarGlobal_t global{};
    global.flags = r.flags;
    global.PduNidPosition = r.nid;
    global.PduCbvPosition = r.cbv;
    global.PduStatePosition = r.state;
    global.userDataLength = r.userDataLength;
    EXPECT_TRUE(failedWith(Qor_Can_Nm_Config_Autosar_Global(port_, &global), r.code, r.text));
  }
  // None of the refusals reached the device.
  EXPECT_EQ(device_->recorder().count(), 0u);
}

TEST_F(NmRoad, AutosarNodeRecordGoesAsFarAsItsHighestFlag) {
  // Every field is set, so the cases below show which fields each flag sends.
  Qor_Can_Nm_AutosarNode_t node{};
  node.node = 0x2A;
  node.dataLength = 5;
  node.option = 0x0C;
  node.firstValue = 0x11223344;
  node.secondValue = 0x55667788;
  std::memcpy(node.firstData, counting(8, 0xA0).data(), 8);
  std::memcpy(node.secondData, counting(8, 0xB0).data(), 8);
  node.thirdValue = 0x99AABBCC;
  // Only dataLength bytes of each eight-byte array go out, padded with zeros to eight; here that
  // is five bytes.
  const Bytes firstData = RecordBytes().bytes(counting(5, 0xA0)).zeros(3);
  const Bytes secondData = RecordBytes().bytes(counting(5, 0xB0)).zeros(3);

  struct Case {
    uint32_t flags;
    Bytes record;
  };
  // Each record is sub-function 1, the firmware flags and the node byte, then everything up to the
  // highest flag's field, with lower unflagged fields zeroed. For example, 0x2 sends a zero first
  // value before 0x55667788. The caller's 0x4 reaches the firmware as 12 and 0x8 as 16, so 0xF
  // becomes 1 + 2 + 12 + 16 = 31. Flag 0x8 alone sends a zero length byte and zero data even
  // though dataLength is 5.
  const Case cases[] = {
      {0x0, RecordBytes().u32(1).u32(0).u8(0x2A)},
      {0x1, RecordBytes().u32(1).u32(1).u8(0x2A).bytes({0, 0, 0}).u32(0x11223344)},
      {0x2, RecordBytes().u32(1).u32(2).u8(0x2A).bytes({0, 0, 0}).u32(0).u32(0x55667788)},
      {0x4, RecordBytes().u32(1).u32(12).u8(0x2A).bytes({5, 0, 0}).u32(0).u32(0).bytes(firstData).bytes(secondData)},
      {0x8, RecordBytes().u32(1).u32(16).u8(0x2A).bytes({0, 0x0C, 0}).u32(0).u32(0).zeros(16).u32(0x99AABBCC)},
      {0xF, RecordBytes()
                .u32(1)
                .u32(31)
                .u8(0x2A)
                .bytes({5, 0x0C, 0})
                .u32(0x11223344)
                .u32(0x55667788)
                .bytes(firstData)
                .bytes(secondData)
                .u32(0x99AABBCC)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    expectNodeOperation(c.record);
    node.flags = c.flags;
    EXPECT_EQ(Qor_Can_Nm_Config_Autosar_Node(port_, &node), 0u) << Qor_GetLastErrorDescription();
  }

  // 0x10 lies past the four flags accepted above.
  node.flags = 0x10;
  EXPECT_TRUE(failedWith(Qor_Can_Nm_Config_Autosar_Node(port_, &node), kUnknownFlag, "unknown flag"));
  node.flags = 0x4;
  node.reserved7 = 1;
  EXPECT_TRUE(
      failedWith(Qor_Can_Nm_Config_Autosar_Node(port_, &node), kInvalidParameter, "reserved bytes have to be zero"));
  node.reserved7 = 0;
  // Nine is more than the eight bytes each data array holds.
  node.dataLength = 9;
  EXPECT_TRUE(
      failedWith(Qor_Can_Nm_Config_Autosar_Node(port_, &node), kInvalidParameter, "user data length '9' is above 8"));
  // The three refusals added no node operation to the six sent by the cases.
  EXPECT_EQ(requestsOf(kNodeOperation), std::size(cases));
}

TEST_F(NmRoad, NodeStateIsDecodedFromTheAnswer) {
  struct Answer {
    uint32_t firmwareFlags;
    uint8_t firmwareMode, firmwareState;
    uint32_t stateFlags;
    uint8_t mode, state;
  };
  // In these answers, firmware flag 0x1 decodes to 1 and 0x4 to 2, while 0x2 is dropped. Mode 0, 1
  // and 2 become 1, 2 and 3, and state 0, 3 and 5 become 1, 4 and 6. Mode 3, state 6 and 0xFF all
  // become 0.
  const Answer answers[] = {
      {0x0, 0, 0, 0, 1, 1},        {0x1, 1, 3, 1, 2, 4},       {0x4, 2, 5, 2, 3, 6},
      {0xFFFFFFFF, 3, 6, 3, 0, 0}, {0x2, 0xFF, 0xFF, 0, 0, 0},
  };
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.firmwareFlags);
    // Sub-function 2 carries node 0x17 as a word. The trailing 0xEEEE half-word of the answer has
    // no effect on the decoded values.
    device_->expect(kNodeOperation, {2, 0, 0, 0, 0x17, 0, 0, 0})
        .answer(RecordBytes().u32(2).u32(a.firmwareFlags).u8(a.firmwareMode).u8(a.firmwareState).u16(0xEEEE));
    // The 0xAA starting values show that each output is written when the call succeeds.
    uint32_t stateFlags = 0xAA;
    uint8_t mode = 0xAA, state = 0xAA;
    ASSERT_EQ(Qor_Can_Nm_Autosar_Node_GetState(port_, 0x17, &stateFlags, &mode, &state), 0u)
        << Qor_GetLastErrorDescription();
    EXPECT_EQ(stateFlags, a.stateFlags);
    EXPECT_EQ(mode, a.mode);
    EXPECT_EQ(state, a.state);
  }

  // Without mode and state the answer is refused; the flags are zeroed before the request, mode and state kept.
  device_->expect(kNodeOperation, {2, 0, 0, 0, 0x17, 0, 0, 0}).answer(RecordBytes().u32(2).u32(1).u8(1));
  uint32_t stateFlags = 0xAA;
  uint8_t mode = 0xAA, state = 0xAA;
  EXPECT_TRUE(
      failedWith(Qor_Can_Nm_Autosar_Node_GetState(port_, 0x17, &stateFlags, &mode, &state), kInvalidResponseLength));
  EXPECT_EQ(stateFlags, 0u);
  EXPECT_EQ(mode, 0xAA);
  EXPECT_EQ(state, 0xAA);
  // A null output pointer is refused, and the message names which one.
  EXPECT_TRUE(failedWith(Qor_Can_Nm_Autosar_Node_GetState(port_, 0x17, &stateFlags, nullptr, &state), kInvalidParameter,
                         "'mode' is NULL"));
}

TEST_F(NmRoad, NodeRequestsListsAndGroups) {
  // Sub-functions 4 and 5 carry one node as a word. Sub-functions 6 to 9 carry a node count as a
  // word and then the nodes in the given order, so 9 keeps the reversed list. Sub-function 10
  // carries a group byte and a count byte before its nodes.
  expectRequests({
      {kNodeOperation, {4, 0, 0, 0, 0x21, 0, 0, 0}},
      {kNodeOperation, {5, 0, 0, 0, 0xFF, 0, 0, 0}},
      {kNodeOperation, {6, 0, 0, 0, 3, 0, 0, 0, 7, 8, 9}},
      {kNodeOperation, {7, 0, 0, 0, 1, 0, 0, 0, 7}},
      {kNodeOperation, {8, 0, 0, 0, 2, 0, 0, 0, 8, 9}},
      {kNodeOperation, {9, 0, 0, 0, 3, 0, 0, 0, 9, 8, 7}},
      {kNodeOperation, {10, 0, 0, 0, 1, 2, 0, 0, 7, 8}},
      {kNodeOperation, {10, 0, 0, 0, 0, 0, 0, 0}},
      {kGroupStart, {0, 0}},
      {kGroupStop, {1, 0}},
      {kGroupAwake, {1, 0}},
      {kGroupBusSleep, {0, 0}},
  });
  const uint8_t nodes[] = {7, 8, 9};
  const uint8_t reversed[] = {9, 8, 7};
  EXPECT_EQ(Qor_Can_Nm_Autosar_RepeatMessageRequest(port_, 0x21), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Can_Nm_Autosar_RequestBusSynchronization(port_, 0xFF), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Can_Nm_Nodes_Start(port_, 3, nodes), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Can_Nm_Nodes_Stop(port_, 1, nodes), 0u) << Qor_GetLastErrorDescription();
  // nodes + 1 with count 2 sends nodes 8 and 9.
  EXPECT_EQ(Qor_Can_Nm_Nodes_GoToMode_Awake(port_, 2, nodes + 1), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Can_Nm_Nodes_GoToMode_BusSleep(port_, 3, reversed), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Can_Nm_Nodes_ChangeGroup(port_, 1, 2, nodes), 0u) << Qor_GetLastErrorDescription();
  // Unlike the four node-list calls, an empty ChangeGroup is still sent, with group 0 and count 0.
  EXPECT_EQ(Qor_Can_Nm_Nodes_ChangeGroup(port_, 0, 0, nullptr), 0u) << Qor_GetLastErrorDescription();
  // Group commands carry the group number and a zero byte.
  EXPECT_EQ(Qor_Can_Nm_Group_Start(port_, 0), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Can_Nm_Group_Stop(port_, 1), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Can_Nm_Group_GoToMode_Awake(port_, 1), 0u) << Qor_GetLastErrorDescription();
  EXPECT_EQ(Qor_Can_Nm_Group_GoToMode_BusSleep(port_, 0), 0u) << Qor_GetLastErrorDescription();
}

TEST_F(NmRoad, EmptyListsSendNothingAndGroupsAreZeroOrOne) {
  for (auto nodeList : {Qor_Can_Nm_Nodes_Start, Qor_Can_Nm_Nodes_Stop, Qor_Can_Nm_Nodes_GoToMode_Awake,
                        Qor_Can_Nm_Nodes_GoToMode_BusSleep}) {
    // A zero count with a null list succeeds and sends nothing, while a count of one with a null
    // list is refused.
    EXPECT_EQ(nodeList(port_, 0, nullptr), 0u) << Qor_GetLastErrorDescription();
    EXPECT_TRUE(failedWith(nodeList(port_, 1, nullptr), kInvalidParameter, "'nodes' is NULL"));
  }
  const uint8_t nodes[] = {1};
  // Group 2 is refused with its number in the message, as is 255 below; only groups 0 and 1 were
  // accepted above.
  EXPECT_TRUE(failedWith(Qor_Can_Nm_Nodes_ChangeGroup(port_, 2, 1, nodes), kInvalidGroupNumber, "2"));
  for (auto group : {Qor_Can_Nm_Group_Start, Qor_Can_Nm_Group_Stop, Qor_Can_Nm_Group_GoToMode_Awake,
                     Qor_Can_Nm_Group_GoToMode_BusSleep}) {
    EXPECT_TRUE(failedWith(group(port_, 0xFF), kInvalidGroupNumber, "255"));
  }
  // No call in this test reached the device.
  EXPECT_EQ(device_->recorder().count(), 0u);
}

// The longest list: 255 nodes in a record of 263 bytes.
TEST_F(NmRoad, AFullNodeList) {
  // The node numbers are 1 to 255, one byte each after the eight-byte header whose count word is
  // 255.
  const Bytes nodes = counting(255, 1);
  expectNodeOperation(RecordBytes().bytes({6, 0, 0, 0, 255, 0, 0, 0}).bytes(nodes));
  EXPECT_EQ(Qor_Can_Nm_Nodes_Start(port_, 255, nodes.data()), 0u) << Qor_GetLastErrorDescription();
}

TEST_F(NmRoad, EveryFunctionWantsACanInterface) {
  // The recorder is cleared after opening the rest bus interface, so the final count sees only the
  // calls below.
  const uint32_t restBus = open(kRestBusInterface);
  device_->recorder().clear();
  const Qor_Can_Nm_OsekConfig_t osek{};
  const Qor_Can_Nm_AutosarConfig_t autosar{};
  const Qor_Can_Nm_AutosarGlobal_t global{};
  const Qor_Can_Nm_AutosarNode_t node{};
  const uint8_t bytes[8] = {1};
  uint32_t stateFlags = 0;
  uint8_t mode = 0, state = 0;
  // There are eighteen calls, one per NM function, each with arguments of the kinds accepted by
  // the tests above.
  const PortCall calls[] = {
      [&](uint32_t p) { return Qor_Can_Nm_Config_Off(p); },
      [&](uint32_t p) { return Qor_Can_Nm_Config_Osek(p, &osek); },
      [&](uint32_t p) { return Qor_Can_Nm_Config_Autosar(p, &autosar); },
      [&](uint32_t p) { return Qor_Can_Nm_Config_Autosar_Global(p, &global); },
      [&](uint32_t p) { return Qor_Can_Nm_Config_Autosar_Node(p, &node); },
      [&](uint32_t p) { return Qor_Can_Nm_Config_SetData(p, bytes, bytes); },
      [&](uint32_t p) { return Qor_Can_Nm_Autosar_Node_GetState(p, 1, &stateFlags, &mode, &state); },
      [&](uint32_t p) { return Qor_Can_Nm_Autosar_RepeatMessageRequest(p, 1); },
      [&](uint32_t p) { return Qor_Can_Nm_Autosar_RequestBusSynchronization(p, 1); },
      [&](uint32_t p) { return Qor_Can_Nm_Nodes_Start(p, 1, bytes); },
      [&](uint32_t p) { return Qor_Can_Nm_Nodes_Stop(p, 1, bytes); },
      [&](uint32_t p) { return Qor_Can_Nm_Nodes_GoToMode_Awake(p, 1, bytes); },
      [&](uint32_t p) { return Qor_Can_Nm_Nodes_GoToMode_BusSleep(p, 1, bytes); },
      [&](uint32_t p) { return Qor_Can_Nm_Nodes_ChangeGroup(p, 0, 1, bytes); },
      [&](uint32_t p) { return Qor_Can_Nm_Group_Start(p, 0); },
      [&](uint32_t p) { return Qor_Can_Nm_Group_Stop(p, 0); },
      [&](uint32_t p) { return Qor_Can_Nm_Group_GoToMode_Awake(p, 0); },
      [&](uint32_t p) { return Qor_Can_Nm_Group_GoToMode_BusSleep(p, 0); },
  };
  // Each call is run on the rest bus port and on kHandleOfNoPort and checked against kCanExpected.
  expectEachRefusesOtherPorts(calls, kCanExpected, restBus, kHandleOfNoPort);
  // Every refusal came before any request reached the device.
  EXPECT_EQ(device_->recorder().count(), 0u);
}

}  // namespace
}  // namespace qor::test
