// Configuring a rest-bus interface on the whole road: an RBS file's commands replayed into the device, byte for byte,
// record by record up to one that fails its check, a record cut short by the file's end checked by what it holds; its
// XML section loaded
// into the signal, user and PDU tables; COM records and COM's run-time commands as the device receives them.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "qor_emulator/frame.hpp"
#include "restbus_road.hpp"

namespace qor::test {
namespace {

using Record = emulator::RestBusFirmware::ConfigRecord;

// An RBS file: the header, command records and an XML section.
class RbsFileBuilder {
 public:
  // A 36-byte header, all zero but its first byte, which is 1; write() fills in the three size
  // fields at offsets 12, 16 and 28.
  RbsFileBuilder() : bytes_(36, 0) { bytes_[0] = 1; }
  // A ConfigById frame of module and id with data.
  RbsFileBuilder& configRecord(uint8_t module, uint8_t id, const Bytes& data, int lengthLie = 0) {
    // The parameters are whatever emulator::words makes of a single 0, then module, id, the data
    // length as a little-endian u16 and the data. For data {1, 2, 3, 4} the part after the leading
    // word is module, id, 4, 0, 1, 2, 3, 4.
    Bytes parameters = emulator::words({0});
    parameters.insert(parameters.end(), {module, id, uint8_t(data.size()), uint8_t(data.size() >> 8)});
    parameters.insert(parameters.end(), data.begin(), data.end());
    // lengthLie only changes the length the record claims, not the frame it holds.
    return frame(0x20, parameters, lengthLie);
  }
  RbsFileBuilder& frame(uint8_t command, const Bytes& parameters, int lengthLie = 0) {
    // The record's own length counts the 12-byte frame head, the parameters and the lie. It is
    // written as four zero bytes and then a big-endian u32. Empty parameters with a lie of -12
    // give 0, and a lie of -1 gives 11.
    const auto length = static_cast<uint32_t>(12 + parameters.size() + lengthLie);
    commands_.insert(commands_.end(),
                     {0, 0, 0, 0, uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)});
    // The frame head always carries the true length, whatever the lie, so a lie makes the record
    // and its frame disagree. The 16-bit field keeps only the low bits: 70000 parameters give
    // 70012, stored as 4476.
    Bytes header(12, 0);
    header[0] = '#';
    header[2] = static_cast<uint8_t>(12 + parameters.size());
    header[3] = static_cast<uint8_t>((12 + parameters.size()) >> 8);
    header[11] = command;
    commands_.insert(commands_.end(), header.begin(), header.end());
    commands_.insert(commands_.end(), parameters.begin(), parameters.end());
    return *this;
  }
  // The command section's last bytes dropped, as a file cut short.
  RbsFileBuilder& cut(size_t bytes) {
    // The bytes must not exceed the commands already added. A small cut lands inside the last
    // frame's parameters, and a larger one reaches into its head.
    commands_.resize(commands_.size() - bytes);
    return *this;
  }
  RbsFileBuilder& xml(std::string text) {
    xml_ = std::move(text);
    return *this;
  }
  // Works on a copy of the header, so write is const and the same builder can be written more than
  // once.
  std::string write(const char* name) const {
    Bytes file = bytes_;
    // Offset 12 holds where the command section ends, 16 the XML length and 28 where the commands
    // begin, which is right after the 36-byte header.
    put(file, 12, static_cast<uint32_t>(36 + commands_.size()));
    put(file, 16, static_cast<uint32_t>(xml_.size()));
    put(file, 28, 36);
    file.insert(file.end(), commands_.begin(), commands_.end());
    file.insert(file.end(), xml_.begin(), xml_.end());
    // The process id keeps parallel test runs from sharing a file.
    const std::string path = std::string("/tmp/") + name + "_" + std::to_string(getpid()) + ".rbs";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is handed to the loader.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return path;
  }

 private:
  // Stores the value in the host's byte order.
  static void put(Bytes& bytes, size_t at, uint32_t value) { memcpy(bytes.data() + at, &value, sizeof value); }
  Bytes bytes_;
  Bytes commands_;
  std::string xml_;
};

// Two signals under different Ecu parents, two users and two PDUs. The busType "CANFD" and the
// direction "tx" test how the loader matches those texts.
constexpr char kSection[] = R"(<RestBus>
  <Ecu name="Gateway">
    <Signal id="11" name="speed"><TransmissionMode>1</TransmissionMode><InternalBitSize>16</InternalBitSize>
      <InternalType>7</InternalType><InternalMinValue>0</InternalMinValue><InternalMaxValue>65535</InternalMaxValue>
      <InternalDefaultValue>0</InternalDefaultValue><PhysicalType>2</PhysicalType><Offset>0</Offset>
      <Factor>0.01</Factor><PhysicalMinValue>0</PhysicalMinValue><PhysicalMaxValue>655.35</PhysicalMaxValue></Signal>
  </Ecu>
  <Ecu name="Body">
    <Signal id="12" name="door"><TransmissionMode>2</TransmissionMode><InternalBitSize>8</InternalBitSize>
      <InternalType>10</InternalType><InternalMinValue>0</InternalMinValue><InternalMaxValue>0</InternalMaxValue>
      <InternalDefaultValue>0</InternalDefaultValue><PhysicalType>10</PhysicalType><Offset>0</Offset>
      <Factor>1</Factor><PhysicalMinValue>0</PhysicalMinValue><PhysicalMaxValue>0</PhysicalMaxValue>
      <InternalSignalLengthType>1</InternalSignalLengthType></Signal>
  </Ecu>
  <User name="driver" id="5"/>
  <User name="diagnosis" id="6"/>
  <Pdu name="Speed_Pdu" ecuName="Gateway" controllerId="1" comId="40" busType="CANFD" direction="Tx">
    <IncludedSignals><IncludedSignal name="speed" pduSignalId="11" bitPosition="8"/></IncludedSignals></Pdu>
  <Pdu name="Door_Pdu" ecuName="Body" controllerId="2" comId="41" busType="LINX" direction="tx"/>
</RestBus>)";

using ConfigurationRoad = RestBusRoad;

TEST_F(ConfigurationRoad, CommandsOfAnRbsFileReachTheDeviceByteForByteAndComStarts) {
  const Bytes first = {1, 2, 3, 4};
  const Bytes second = {9, 8};
  // Two records for different modules, with data of different lengths, and no XML section.
  const std::string path = RbsFileBuilder().configRecord(0, 2, first).configRecord(4, 1, second).write("replay");
  ASSERT_EQ(Qor_Cyclor_Config(port_, 0, path.c_str()), 0u) << lastText();
  // The device holds exactly these records, in file order.
  EXPECT_EQ(firmware_->configRecords(), (std::vector<Record>{{0, 2, first}, {4, 1, second}}));
  // COM starts only after a replay that succeeds, and DeInit stops it again.
  EXPECT_TRUE(firmware_->comRunning());
  EXPECT_EQ(Qor_Cyclor_Com_DeInit(port_), 0u);
  EXPECT_FALSE(firmware_->comRunning());
}

// The replay reads, checks and sends one record after the other: the device holds the records before the one that
// fails, and COM is not started. A record cut short by the end of the file is checked by the bytes it holds.
TEST_F(ConfigurationRoad, AReplayEndsAtTheRecordThatFailsItsCheckAndTheRecordsBeforeItStayApplied) {
  // sentBefore lists only the records the device gains during that case.
  struct Case {
    const char* what;
    std::string path;
    uint32_t code;
    const char* text;
    std::vector<Record> sentBefore;
  };
  const Record first{0, 2, {1}};
  const Record second{0, 3, {2}};
  // A fresh builder for each case, because the builder's methods change it in place.
  const auto twoGood = [] { return RbsFileBuilder().configRecord(0, 2, {1}).configRecord(0, 3, {2}); };
  // A third record with lie -12 claims length 0, and with lie -1 it claims 11. Parameters {0, 0}
  // with lie -1 make the record say 13 while its frame says 14. With the cuts the second record is
  // the damaged one, so only the first reaches the device.
  const Case cases[] = {
      {"a record of length 0",
       twoGood().frame(0x20, {}, -12).configRecord(0, 4, {3}).write("zero"),
       QOR_CYCLOR_ERR_CONFIGURATION,
       "invalid sequence file data (sequence length is '0')",
       {first, second}},
      {"a record shorter than a frame head",
       twoGood().frame(0x20, {}, -1).configRecord(0, 4, {3}).write("short"),
       QOR_CYCLOR_ERR_CONFIGURATION,
       "invalid command data (command length < 12)",
       {first, second}},
      {"a record whose frame says another length",
       twoGood().frame(0x20, {0, 0}, -1).write("inconsistent"),
       QOR_CYCLOR_ERR_CONFIGURATION,
       "invalid command data (command length is inconsistent)",
       {first, second}},
      {"a record longer than any command",
       twoGood().frame(0x20, Bytes(70000, 0)).write("huge"),
       QOR_CYCLOR_ERR_CONFIGURATION,
       "invalid command data (command length > ",
       {first, second}},
      {"a file cut short inside a frame",
       twoGood().cut(3).write("cut_frame"),
       QOR_CYCLOR_ERR_CONFIGURATION,
       "invalid command data (command length is inconsistent)",
       {first}},
      {"a file cut short in a frame's head",
       twoGood().cut(10).write("cut"),
       QOR_CYCLOR_ERR_CONFIGURATION,
       "invalid command data (command length < 12)",
       {first}},
      {"a missing file",
       "/tmp/no-such.rbs",
       QOR_CYCLOR_ERR_FILE_NOT_FOUND,
       "failed to open file '/tmp/no-such.rbs'",
       {}},
  };
  for (const Case& c : cases) {
    // All the cases share one device, so only the records added after this count are compared.
    const size_t before = firmware_->configRecords().size();
    EXPECT_EQ(Qor_Cyclor_Config(port_, 0, c.path.c_str()), c.code) << c.what;
    EXPECT_TRUE(lastTextHas(c.text)) << c.what << ": " << lastText();
    const std::vector<Record> records = firmware_->configRecords();
    EXPECT_EQ(std::vector<Record>(records.begin() + static_cast<std::ptrdiff_t>(before), records.end()), c.sentBefore)
        << c.what;
  }
  // None of the failed replays started COM.
  EXPECT_FALSE(firmware_->comRunning());
  // A flags value of 1 is refused with UNKNOWN_FLAG, whatever the path.
  EXPECT_EQ(Qor_Cyclor_Config(port_, 1, "/tmp/x"), QOR_CYCLOR_ERR_UNKNOWN_FLAG);
}

// A last record that claims more bytes than the file holds is read as far as the file goes: its frame is whole and
// says so, so it is sent, and COM starts.
TEST_F(ConfigurationRoad, ALastRecordClaimingMoreThanTheFileHoldsIsSentWholeAndComStarts) {
  // The lie of 4 lets the last record claim four bytes beyond the file's end, while its frame head
  // still gives the length actually present.
  const std::string path = RbsFileBuilder().configRecord(0, 2, {1}).configRecord(0, 3, {2}, 4).write("long");
  ASSERT_EQ(Qor_Cyclor_Config(port_, 0, path.c_str()), 0u) << lastText();
  EXPECT_EQ(firmware_->configRecords(), (std::vector<Record>{{0, 2, {1}}, {0, 3, {2}}}));
  EXPECT_TRUE(firmware_->comRunning());
}

// Both loaders read regular files alone, opened without waiting: a FIFO without a writer or a directory is refused at
// once.
TEST_F(ConfigurationRoad, AnRbsFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
  const std::string fifo = "/tmp/rbs_fifo_" + std::to_string(getpid());
  // A FIFO that no process writes to: opening it while waiting for a writer would block, so the
  // test would hang rather than fail.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The same refusal holds for a FIFO and for a directory.
  for (const std::string& path : {fifo, std::string("/tmp")}) {
    EXPECT_EQ(Qor_Cyclor_Config(port_, 0, path.c_str()), QOR_CYCLOR_ERR_FILE) << path;
    EXPECT_TRUE(lastTextHas("is no regular file")) << lastText();
    // The signal loader refuses them in the same way and with the same text.
    EXPECT_EQ(Qor_Cyclor_Signal_Config(port_, path.c_str()), QOR_CYCLOR_ERR_FILE) << path;
    EXPECT_TRUE(lastTextHas("is no regular file")) << lastText();
  }
  unlink(fifo.c_str());
  // Nothing was sent to the device for either path.
  EXPECT_TRUE(firmware_->configRecords().empty());
}

TEST_F(ConfigurationRoad, TheXmlSectionFillsTheSignalUserAndPduTables) {
  const std::string path = RbsFileBuilder().xml(kSection).write("section");
  ASSERT_EQ(Qor_Cyclor_Signal_Config(port_, path.c_str()), 0u) << lastText();
  uint32_t count = 0;
  ASSERT_EQ(Qor_Cyclor_Signal_GetNumberOfSignals(port_, &count), 0u);
  EXPECT_EQ(count, 2u);  // under different parents, both read
  Qor_Cyclor_Signal_Info_t info{};
  // A signal is looked up by its id attribute; the name and factor come from its XML.
  ASSERT_EQ(Qor_Cyclor_Signal_GetSignalInfo(port_, 11, &info), 0u);
  EXPECT_STREQ(info.name, "speed");
  EXPECT_EQ(info.factor, 0.01);
  uint16_t id = 0;
  // The reverse lookup gives the id for a name.
  ASSERT_EQ(Qor_Cyclor_Signal_GetSignalHandle(port_, "door", &id), 0u);
  EXPECT_EQ(id, 12u);
  uint32_t user = 0;
  ASSERT_EQ(Qor_Cyclor_ComManager_UserId_Get(port_, "diagnosis", &user), 0u);
  // The user's id is the XML id attribute, not its position in the section.
  EXPECT_EQ(user, 6u);
  Qor_Cyclor_Pdu_Info_t pdu{};
  ASSERT_EQ(Qor_Cyclor_Pdu_PduInfo_Get(port_, "Speed_Pdu", "Gateway", 1, &pdu), 0u) << lastText();
  EXPECT_EQ(pdu.busType, 0u);  // "CANFD" counts as CAN
  EXPECT_EQ(pdu.flags, QOR_CYCLOR_PDU_TRANSMITTED | QOR_CYCLOR_PDU_BUS_KNOWN);
  ASSERT_EQ(Qor_Cyclor_Pdu_PduInfo_Get(port_, "Door_Pdu", "Body", 2, &pdu), 0u);
  EXPECT_EQ(pdu.busType, 1u);  // "LINX" is LIN; "tx" is no transmitted PDU
  EXPECT_EQ(pdu.flags, QOR_CYCLOR_PDU_BUS_KNOWN);
  // A PDU matches only on name, ECU and controller id together; controller 3 finds none.
  EXPECT_EQ(Qor_Cyclor_Pdu_PduInfo_Get(port_, "Door_Pdu", "Body", 3, &pdu), QOR_CYCLOR_ERR_PDU_NOT_FOUND);
  Qor_Cyclor_Pdu_SignalInfo_t signals[2];
  count = 2;
  // count is the room on input and the number written on output: a room of 2, 1 signal written.
  ASSERT_EQ(Qor_Cyclor_Pdu_IncludedSignals_Get(port_, "Speed_Pdu", "Gateway", 1, &count, signals), 0u);
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(signals[0].name, "speed");
  EXPECT_EQ(signals[0].bitPosition, 8u);
  Qor_Cyclor_Pdu_Info_t pdus[2];
  // With a room of 0 the call fails, writes nothing and reports the total in its text.
  count = 0;
  EXPECT_EQ(Qor_Cyclor_Pdu_PduList_Get(port_, &count, pdus), QOR_CYCLOR_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(lastTextHas("total number of pdus: 2"));
  // A section without users fails the load (signals without any are fine), and the signals go with it.
  EXPECT_EQ(Qor_Cyclor_Signal_Config(port_, RbsFileBuilder().xml("<x/>").write("empty").c_str()),
            QOR_XML_ERR_NODE_NOT_FOUND);
  // The signal table is empty again after the failed load.
  ASSERT_EQ(Qor_Cyclor_Signal_GetNumberOfSignals(port_, &count), 0u);
  EXPECT_EQ(count, 0u);
  // A file whose XML section is longer than the file is refused before the tables change.
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out).seekp(16).write("\xff\xff\x00\x00", 4);
  EXPECT_EQ(Qor_Cyclor_Signal_Config(port_, path.c_str()), QOR_CYCLOR_ERR_CONFIGURATION);
  // The refusal text is checked as the library spells it.
  EXPECT_TRUE(lastTextHas("file length missmatch"));
}

TEST_F(ConfigurationRoad, UsersAndTheirCommunicationModes) {
  // Two mappings for the first user and none for the second.
  const Qor_Cyclor_ComManager_Mapping_t mappings[] = {{0, 1, 2, 0}, {3, 4, 5, 0}};
  uint32_t user = 99;
  ASSERT_EQ(Qor_Cyclor_ComManager_User_Config(port_, 0, "driver", 2, mappings, &user), 0u) << lastText();
  // Users are numbered in the order they are configured, from 0, whatever the output held before.
  EXPECT_EQ(user, 0u);
  ASSERT_EQ(Qor_Cyclor_ComManager_User_Config(port_, 0, "passenger", 0, nullptr, &user), 0u);
  EXPECT_EQ(user, 1u);
  const std::vector<Record> records = firmware_->configRecords();
  // Two users leave four records on the device; the first two come from configuring "driver".
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0], (Record{4, 0, emulator::words({0xFFFFFFFF})}));
  // The mapping count 2 is followed by both mappings, flattened field by field.
  EXPECT_EQ(records[1], (Record{4, 1, emulator::words({0, 0, 2}, {0, 1, 2, 0, 3, 4, 5, 0})}));
  // A name already in use is refused, even with no mappings.
  EXPECT_EQ(Qor_Cyclor_ComManager_User_Config(port_, 0, "driver", 0, nullptr, &user), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(lastTextHas("user 'driver' already existing"));
  const std::string longest(256, 'n');  // no room left for the terminator
  EXPECT_EQ(Qor_Cyclor_ComManager_User_Config(port_, 0, longest.c_str(), 0, nullptr, &user),
            QOR_CYCLOR_ERR_INVALID_PARAMETER);
  const Qor_Cyclor_ComManager_Mapping_t unknownBus[] = {{4, 0, 0, 0}};
  // Bus 4 in a mapping is refused.
  EXPECT_EQ(Qor_Cyclor_ComManager_User_Config(port_, 0, "x", 1, unknownBus, &user), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  ASSERT_EQ(Qor_Cyclor_ComManager_ComMode_Request(port_, 1, 0, 3), 0u) << lastText();
  // The device shows 2 for both users, while the mode read back below is the 3 that was requested.
  EXPECT_EQ(firmware_->userMode(0), 2);
  EXPECT_EQ(firmware_->userMode(1), 2);
  uint8_t mode = 0;
  ASSERT_EQ(Qor_Cyclor_ComManager_ComMode_GetRequested(port_, 1, &mode), 0u);
  EXPECT_EQ(mode, 3u);
  // Mode 0 is refused with its own code.
  EXPECT_EQ(Qor_Cyclor_ComManager_ComMode_Request(port_, 0, 0, 0), QOR_CYCLOR_ERR_UNKNOWN_MODE);
  Qor_Cyclor_ComManager_User_t users[2];
  uint32_t count = 2;
  // A room of 2 holds both users, in the order they were configured.
  ASSERT_EQ(Qor_Cyclor_ComManager_UserList_Get(port_, &count, users), 0u);
  EXPECT_STREQ(users[1].name, "passenger");
}

TEST_F(ConfigurationRoad, ComRecordsAndRunTimeCommandsAsTheDeviceReceivesThem) {
  Qor_Cyclor_Com_TxPdu_Config_t txPdu{};
  txPdu.field4 = 0x11;
  txPdu.pduType = 1;
  // The Tx PDU record is sent as the structure's raw bytes under module 0, id 2.
  ASSERT_EQ(Qor_Cyclor_Com_TxPdu_Config(port_, &txPdu), 0u) << lastText();
  ASSERT_EQ(Qor_Cyclor_Com_TxPdu_MaxNumber(port_, 300), 0u);
  txPdu.pduType = 2;
  // PduType 2 is refused before sending, so the device's records stay at the two expected below.
  EXPECT_EQ(Qor_Cyclor_Com_TxPdu_Config(port_, &txPdu), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(lastTextHas("PduType '0x02' is unknown"));
  txPdu.pduType = 1;
  // The maximum number goes out as a word under module 0, id 0, after the PDU record.
  EXPECT_EQ(firmware_->configRecords(), (std::vector<Record>{{0, 2, bytesOf(txPdu)}, {0, 0, emulator::words({300})}}));
  // Raw configuration records: empty is 8 bytes, longer than a command refused before sending.
  ASSERT_EQ(Qor_Cyclor_Config_ConfigById(port_, 13, 7, 0, nullptr), 0u);
  // Module 13, id 7 with no data reaches the device as a record with empty data.
  EXPECT_EQ(firmware_->configRecords().back(), (Record{13, 7, {}}));
  const Bytes tooLong(5000, 1);
  EXPECT_EQ(Qor_Cyclor_Config_ConfigById(port_, 0, 1, static_cast<uint16_t>(tooLong.size()), tooLong.data()),
            QOR_CYCLOR_ERR_INVALID_PARAMETER);
  // The 5000-byte record was refused, so the count is unchanged.
  EXPECT_EQ(firmware_->configRecords().size(), 3u);
  // Tx PDUs: 4,068 bytes are the most; a smaller room gets the first bytes and the length.
  const Bytes pdu(4068, 0x5A);
  ASSERT_EQ(Qor_Cyclor_Com_TxPdu_Write(port_, 0, 7, static_cast<uint32_t>(pdu.size()), pdu.data()), 0u) << lastText();
  EXPECT_EQ(firmware_->txPdu(7), pdu);
  // One byte more than the most is refused.
  EXPECT_EQ(Qor_Cyclor_Com_TxPdu_Write(port_, 0, 7, 4069, pdu.data()), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  firmware_->setTxPdu(8, {1, 2, 3, 4, 5, 6, 7, 8});
  Bytes read(4);
  uint32_t size = 4;
  EXPECT_EQ(Qor_Cyclor_Com_TxPdu_Read(port_, 0, 8, &size, read.data()), QOR_CYCLOR_ERR_BUFFER_TOO_SMALL);
  EXPECT_TRUE(lastTextHas("response data (8 bytes) > buffer size (4 bytes)"));
  // On a too-small room the first four bytes are still copied.
  EXPECT_EQ(read, (Bytes{1, 2, 3, 4}));
  ASSERT_EQ(Qor_Cyclor_Com_TxPdu_Property_SetById(port_, 8, 2, 77), 0u);
  uint32_t value = 0;
  ASSERT_EQ(Qor_Cyclor_Com_TxPdu_Property_GetById(port_, 8, 2, &value), 0u);
  EXPECT_EQ(value, 77u);
  // Property 2 reads back the value that was set; property 3 is refused.
  EXPECT_EQ(Qor_Cyclor_Com_TxPdu_Property_GetById(port_, 8, 3, &value), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  // More ramps than the firmware's one-byte count are refused, not cut.
  std::vector<Qor_Cyclor_Com_TxPdu_RampControl_t> ramps(256);
  // 256 ramps are refused and 255 are accepted.
  EXPECT_EQ(Qor_Cyclor_Com_TxPdu_Ramp_Control(port_, 0, 256, ramps.data()), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  ASSERT_EQ(Qor_Cyclor_Com_TxPdu_Ramp_Control(port_, 0, 255, ramps.data()), 0u) << lastText();
  const Qor_Cyclor_Pdu_GroupControl_t groups[] = {{1, 0x3}, {2, 0x10}};
  // The first group's flags 0x3 pass; 0x10 in the second group is refused.
  EXPECT_EQ(Qor_Cyclor_Pdu_PduGroupControl(port_, 2, groups), QOR_CYCLOR_ERR_UNKNOWN_FLAG);
  EXPECT_TRUE(lastTextHas("unknown flag in group 2"));
}

TEST_F(ConfigurationRoad, ModuleRecordsReachTheirModulesOrAreRefusedBeforeSending) {
  Qor_Cyclor_PduRouter_RoutingPath_Config_t path{};
  path.source = 16;
  path.target = 15;
  path.field8 = 0x42;
  ASSERT_EQ(Qor_Cyclor_PduRouter_RoutingPath_Config(port_, &path), 0u) << lastText();
  // Sent as two little-endian u32 values: 16 as the source and 9 as the number.
  ASSERT_EQ(Qor_Cyclor_PduRouter_SourcePdu_MaxNumber(port_, 16, 9), 0u) << lastText();
  // The same value 16 that passed as a source is refused as a target.
  EXPECT_EQ(Qor_Cyclor_PduRouter_TargetPdu_MaxNumber(port_, 16, 9), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(lastTextHas("target value is unknown"));
  const uint8_t timing[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0};
  // 500000 goes out as 0x0007A120, little endian, followed by the first ten timing bytes, the
  // controller 3 and a 0.
  ASSERT_EQ(Qor_Cyclor_CanIf_BaudRate_Config(port_, 3, 500000, timing), 0u) << lastText();
  // Without timing the ten timing bytes go out as zero; 250000 is 0x0003D090.
  ASSERT_EQ(Qor_Cyclor_CanIf_BaudRate_Config(port_, 1, 250000, nullptr), 0u) << lastText();
  const uint8_t badTiming[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // Only ten timing bytes are sent, and a nonzero twelfth byte is refused.
  EXPECT_EQ(Qor_Cyclor_CanIf_BaudRate_Config(port_, 1, 250000, badTiming), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  Qor_Cyclor_TimeSyncMgr_TimeBase_Config_t timeBase{};
  timeBase.timeBaseId = 128;
  // 128 is one past the highest id allowed.
  EXPECT_EQ(Qor_Cyclor_TimeSyncMgr_TimeBase_Config(port_, &timeBase), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(lastTextHas("TimeBaseId has to be between 0..127"));
  timeBase.timeBaseId = 127;
  timeBase.syncLossTimeout = 1;
  timeBase.timeTupleUpdateInterval = 1;
  // The top id 127 is accepted when both intervals are nonzero.
  ASSERT_EQ(Qor_Cyclor_TimeSyncMgr_TimeBase_Config(port_, &timeBase), 0u) << lastText();
  Qor_Cyclor_Csm_Key_128Bit_t key{};
  key.keyId = 0x0B0A0908;
  for (size_t i = 0; i < sizeof key.key; ++i) key.key[i] = static_cast<uint8_t>(12 + i);
  // The key record reaches the device byte for byte as the structure.
  ASSERT_EQ(Qor_Cyclor_Csm_Key_128Bit(port_, &key), 0u) << lastText();
  Qor_Cyclor_Csm_Job_t job{};
  job.primitiveType = 3;
  // Primitive type 3 is refused.
  EXPECT_EQ(Qor_Cyclor_Csm_Job(port_, &job), QOR_CYCLOR_ERR_INVALID_PARAMETER);
  // CAN interface PDUs: the flags move behind the identifiers; bytes the flags do not ask for go out as zero.
  Qor_Cyclor_CanIf_TxPdu_Config_t txPdu{};
  memcpy(&txPdu.field4, Bytes{4, 5, 6, 7, 8, 9, 10, 11}.data(), 8);
  txPdu.field12 = 12;
  txPdu.field13 = 13;
  txPdu.field14 = 14;
  txPdu.field16 = 16;
  // field16 is set, yet txSent carries 0 in its place, because flags 0x2 does not ask for it.
  txPdu.flags = 0x2;
  txPdu.messageFlags = 0x3;
  ASSERT_EQ(Qor_Cyclor_CanIf_TxPdu_Config(port_, &txPdu), 0u) << lastText();
  txPdu.messageFlags = 0x4;
  EXPECT_EQ(Qor_Cyclor_CanIf_TxPdu_Config(port_, &txPdu), QOR_CYCLOR_ERR_UNKNOWN_FLAG);
  EXPECT_TRUE(lastTextHas("unknown message flag"));
  // messageFlags is still 0x4 here, yet the text names the command flag, so the command flag is
  // checked first.
  txPdu.flags = 0x8;
  EXPECT_EQ(Qor_Cyclor_CanIf_TxPdu_Config(port_, &txPdu), QOR_CYCLOR_ERR_UNKNOWN_FLAG);
  EXPECT_TRUE(lastTextHas("unknown command flag"));
  Qor_Cyclor_CanIf_RxPdu_Config_t rxPdu{};
  memcpy(&rxPdu.field4, Bytes{0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B}.data(), 8);
  rxPdu.field12 = 0x4C;
  rxPdu.field13 = 0x4D;
  rxPdu.field14 = 0x4E;
  rxPdu.field15 = 0x4F;
  // With flags 0x1, field15 goes out after the flags, as rxSent shows.
  rxPdu.flags = 0x1;
  ASSERT_EQ(Qor_Cyclor_CanIf_RxPdu_Config(port_, &rxPdu), 0u) << lastText();
  const Bytes pathSent = {0, 0, 0, 0, 16, 15, 0, 0, 0x42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes txSent = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x2, 0x3, 0, 0, 0};
  const Bytes rxSent = {0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x1, 0x4F, 0, 0, 0};
  const Bytes baudRate = {0x20, 0xA1, 0x07, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 3, 0};
  const Bytes baudRateWithout = {0x90, 0xD0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  // The records come in call order, and none of the refused calls appears.
  EXPECT_EQ(firmware_->configRecords(), (std::vector<Record>{{1, 2, pathSent},
                                                             {1, 0, {16, 0, 0, 0, 9, 0, 0, 0}},
                                                             {2, 4, baudRate},
                                                             {2, 4, baudRateWithout},
                                                             {18, 0, bytesOf(timeBase)},
                                                             {14, 1, bytesOf(key)},
                                                             {2, 2, txSent},
                                                             {2, 3, rxSent}}));
}

}  // namespace
}  // namespace qor::test
