// The firmware of a rest-bus interface, as an emulated device runs it: a small COM model that the rest-bus library
// configures and drives.
//
//   command  request                                              answer
//   0x20     {u32 0, u8 module, u8 id, u16 length, data}          response {u32 0}; every record is logged; module 0
//            id 20 {u32 0 register / 1 unregister, u32 signal}    registers the signal's updates for the sender
//   0x21     u32 sub-function:                                    response {u32 sub, ...}:
//            0 init, 3 de-init, 4 send {u32 pdu}                  (nothing more)
//            2 read {u32 0, u16 signal, u16 0}                    {u16 0, u16 total, u16 segment, u16 more, bytes}
//                                                                 in segments of at most segmentSize bytes
//            12 property get {u32 pdu, u16 id, u16 0}             {u32 pdu, u16 id, u16 0, u32 value}
//            13 property set {u32 pdu, u16 id, u16 0, u32 value}
//            20 Tx PDU read {u32 flag, u32 pdu}                   {u32 length, bytes}
//            21 Tx PDU write {u32 flag, u32 pdu, u32 n, n bytes}
//            24 block {u32 3, u16 n, u16 0, n ids, n modes}       {u32 block id}
//            25 block delete {u32 0, u32 block}
//            27 block read {u32 block}                            one sample: per signal [u64 time stamp in ns when
//                                                                 mode bit 0][u8 length when mode bit 1] value
//            other sub-functions                                  (nothing more)
//            28 monitor {u32 flag, 3 x u32, u16 n, u16 0,         {u32 monitor}
//              n x {u32 signal, u32 stamp flag}}
//            29 delete {u32 all, u32 monitor}; 30, 31 start, stop {u32 0, u32 monitor}: {u32 monitor, u32 queued, u32
//            0} 32 items {u32 0, u32 monitor}                        {u32 0, u32 0, u32 n, n items}: the oldest queued
//                                                                 items that fit 1,000 bytes; an item is {u16 signal,
//                                                                 u8 0, [u64 stamp], value} queued per change of a
//                                                                 running monitor's signal
//   0x22     {u16 signal, u16 n, n bytes}, no answer              the signal store takes the value; a signal
//                                                                 registered for updates goes to its application as
//                                                                 0x23 {u8 0, u16 signal, u16 n, bytes}, or in
//                                                                 segments {u8 1, u16 signal, u16 total, u16 n,
//                                                                 u16 offset, bytes} when longer than segmentSize
//   0x24     u32 sub-function: 0 {u32 0, u32 user, u8 mode, 3 x 0} response {u32 sub}; 2 and 3 {u32 0, u32 user}:
//                                                                 {u32 sub, u8 mode}
//   0x25     {u32 sub, u32 0, u8 bus, u8 network, u8 node, u8 0}:  response {u32 sub, ...}:
//            0 state                                              {u32 state}
//            1 repeat message (ready sleep or normal operation;   (nothing more); refused in other states
//              enters repeat message)
//            2 local user data {u16 n, u16 0, n bytes}; 8 and 9 communication off and on
//            3 remote user data                                   {u32 n, n bytes} (as seeded, length claimed)
//   0x29     socket adaptor, {u32 sub, ...}: response {u32 sub, u32 word}:
//            0-4 next free id {u32 0}                             the smallest id of the kind that no record of
//                                                                 module 11 (ids 0-4, the id at byte 4) holds
//            5-9 delete {u32 0, u32 id}; 10, 11 open, close       refused when there is no such one; a socket
//              {u32 flag, u32 id}                                 connection is offline (2) until opened (online, 0)
//            12, 13 routing on, off {u32, u32 group, u32}; 14 remote address {u32, u32 id, 16 bytes, u16, u16}
//            15, 16 init, de-init; 17 state {u32 0, u32 id}       {u32 sub, u32 state}
//   0x2A     {u32 0, u32 flag, u32 pdu}                            {u32 0, u32 result, u32 x 3 counters} as seeded
//   0x2B     {u32 sub, u32 0, u32 id}: 0 start, 3 stop, 2 set     {u32 sub}; 1 get: {u32 sub, u32 low, u32 high}
//            {u64 value}; the value counts up by one per get while started
//   0x2C     Ethernet interface: 0 IP address {u32 0, u32 0,    response {u32 sub}; every record is kept
//            u8 x 4, 16 bytes, u16 VLAN, 2 bytes}; 1 VLAN {u32 0,
//            u8, u8, u16 0, u16 VLAN, 2 bytes}
//   0x2E     {u32 sub, u32 flags, u8, u8 0, u16 time base}: response {u32 sub, ...}:
//            1, 2 global time, 3 offset {u64 s, u32 ns, u16 n,     (nothing more); 1 and 2 count the updates
//              u8, u8, n bytes}
//            0 current time, 4 offset                             {u64 s, u32 ns, u16 n, u8, u8, n bytes}
//            5 rate deviation; 6 rate correction {u32}            {u32 deviation}
//            7 time leap {u64}; 8 status, 10 update counter       {4 bytes}; 9 transmission (counted)
//            11 user data {u8 n, u8, u8, u8, n bytes, zeros}      (nothing more)
//            12 initial value {u64, u32, u32, u16 n, u8, u8,      (nothing more)
//              n bytes}; 13 initial value                         {u64, u32, u32, u16 n, u8, u8, n bytes}
// Emulated time advances by the period set per block read (1 ms unless set), so sample streams carry steady stamps.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "qor_emulator/device.hpp"

namespace qor::emulator {

class RestBusFirmware : public std::enable_shared_from_this<RestBusFirmware> {
 public:
  // A ConfigById record as it arrived.
  struct ConfigRecord {
    uint8_t module;
    uint8_t id;
    Bytes data;
    bool operator==(const ConfigRecord&) const = default;
  };

  // Answers the rest-bus commands of the device from now on; the device's handlers keep the firmware alive.
  static std::shared_ptr<RestBusFirmware> attachTo(Device& device);

  // ---- seeding ----
  void setSignal(uint16_t signalId, Bytes value);
  // Values longer than this travel in segments, for reads and updates alike (default 1024).
  void setSegmentSize(uint16_t bytes);
  void setTxPdu(uint32_t pduId, Bytes data);

  // An NM instance: bus type, network, node.
  using NmInstance = std::tuple<uint8_t, uint8_t, uint8_t>;
  // NM states: 1 bus sleep, 2 prepare bus sleep, 3 ready sleep, 4 normal operation, 5 repeat message (1 unless set).
  void setNmState(NmInstance instance, uint32_t state);
  // The remote user data the firmware answers with; claimedLength stands in the answer in place of the data's size.
  void setNmRemoteUserData(NmInstance instance, Bytes data, std::optional<uint32_t> claimedLength = std::nullopt);
  // The next items answer claims this many items more than it carries.
  void claimExtraMonitorItems(uint32_t count);
  void setVerificationStatistics(uint32_t pduId, std::array<uint32_t, 4> words);

  // A time base's time record as the firmware stores and answers it: {u64 s, u32 ns, u16 n, u8, u8, n bytes}.
  void setTimeBaseOffset(uint16_t timeBaseId, Bytes record);
  void setTimeBaseRateDeviation(uint16_t timeBaseId, uint32_t deviation);
  // The initial value as the firmware answers it: {u64, u32, u32, u16 n, u8, u8, n bytes}.
  void setTimeBaseInitValue(uint16_t timeBaseId, Bytes record);

  // ---- what the host did ----
  std::optional<Bytes> nmLocalUserData(NmInstance instance) const;
  bool nmCommunicationEnabled(NmInstance instance) const;
  std::optional<uint64_t> freshness(uint32_t id) const;
  // The global time record last set, the rate correction, and the transmissions triggered.
  Bytes timeBaseGlobalTime(uint16_t timeBaseId) const;
  uint32_t timeBaseRateCorrection(uint16_t timeBaseId) const;
  uint32_t timeBaseTransmissions(uint16_t timeBaseId) const;
  // The user data record as it arrived, from its length byte on (zero padding and all).
  Bytes timeBaseUserData(uint16_t timeBaseId) const;
  // The socket adaptor: a socket connection's state (nullopt when none is configured), a routing group's switch
  // (nullopt until switched), a socket connection's remote address {16 bytes, u16}, whether it runs.
  enum class SocketState : uint32_t { Online = 0, Offline = 2 };
  std::optional<SocketState> socketState(uint32_t soConId) const;
  std::optional<bool> routingEnabled(uint32_t routingGroupId) const;
  std::optional<Bytes> socketRemoteAddress(uint32_t soConId) const;
  bool socketAdaptorRunning() const;
  // The Ethernet interface's run-time records, as they arrived behind their sub-function.
  std::vector<Bytes> ethernetRecords(uint32_t sub) const;
  std::optional<Bytes> signal(uint16_t signalId) const;
  std::optional<Bytes> txPdu(uint32_t pduId) const;
  std::vector<ConfigRecord> configRecords() const;
  // COM's state: initialised by sub-function 0, not by 3.
  bool comRunning() const;
  std::optional<uint8_t> userMode(uint32_t userId) const;
  uint64_t signalWrites() const;
  uint64_t blockReads() const;
  // When the reads of a block arrived (the first 100,000), for the pollers' periods.
  std::vector<std::chrono::steady_clock::time_point> blockReadTimes(uint32_t blockId) const;

 private:
  struct Block {
    std::vector<uint16_t> signals;
    std::vector<uint32_t> modes;
    std::vector<std::chrono::steady_clock::time_point> reads;
  };

  explicit RestBusFirmware(Device& device) : device_(device) {}

  Reply configById(const ReceivedFrame& frame);
  Reply runTime(const ReceivedFrame& frame);
  Reply writeSignal(const ReceivedFrame& frame);
  Reply comManager(const ReceivedFrame& frame);
  Reply networkManagement(const ReceivedFrame& frame);
  Reply verificationStatistics(const ReceivedFrame& frame);
  Reply freshnessValues(const ReceivedFrame& frame);
  Reply timeBases(const ReceivedFrame& frame);
  Reply socketAdaptor(const ReceivedFrame& frame);
  Reply ethernetInterface(const ReceivedFrame& frame);
  // With the lock held: a socket adaptor record of module 11 makes its id used.
  void configureSocketAdaptor(const ConfigRecord& record);
  Reply signalMonitor(const ReceivedFrame& frame, uint32_t sub);
  // With the lock held: an item for every running monitor of the signal.
  void queueMonitorItems(uint16_t signalId, const Bytes& value);
  Bytes signalSegment(uint16_t signalId);
  Bytes sample(const Block& block);

  Device& device_;
  mutable std::mutex mutex_;  // guards what follows
  std::map<uint16_t, Bytes> signals_;
  std::map<uint16_t, size_t> readCursors_;  // where the next read of a signal's value goes on
  std::map<uint16_t, uint8_t> registered_;  // signal -> application that gets its updates
  std::map<uint32_t, Bytes> txPdus_;
  std::map<std::pair<uint32_t, uint16_t>, uint32_t> properties_;
  std::map<uint32_t, Block> blocks_;
  std::map<uint32_t, uint8_t> userModes_;
  std::vector<ConfigRecord> records_;
  struct Nm {
    uint32_t state = 1;
    bool communication = true;
    std::optional<Bytes> localUserData;
    Bytes remoteUserData;
    std::optional<uint32_t> claimedLength;
  };
  std::map<NmInstance, Nm> nm_;
  std::map<uint32_t, std::array<uint32_t, 4>> verification_;
  struct Freshness {
    uint64_t value = 0;
    bool started = false;
  };
  std::map<uint32_t, Freshness> freshness_;
  struct TimeBase {
    Bytes globalTime = Bytes(16, 0);
    Bytes offset = Bytes(16, 0);
    uint32_t rateDeviation = 0;
    uint32_t rateCorrection = 0;
    uint32_t updates = 0;
    uint32_t transmissions = 0;
    Bytes userData;
    Bytes initValue = Bytes(20, 0);
  };
  std::map<uint16_t, TimeBase> timeBases_;
  struct SignalMonitor {
    std::map<uint16_t, bool> signals;  // signal -> time stamp
    bool running = false;
    std::deque<Bytes> items;
  };
  std::map<uint32_t, SignalMonitor> monitors_;
  struct SocketAdaptor {
    std::array<std::map<uint32_t, Bytes>, 5> configured;  // per kind (module 11 ids 0-4): id -> record
    std::map<uint32_t, SocketState> states;
    std::map<uint32_t, bool> routing;
    std::map<uint32_t, Bytes> remoteAddresses;
    bool running = false;
  } soAd_;
  std::map<uint32_t, std::vector<Bytes>> ethernet_;
  uint32_t nextMonitor_ = 1;
  uint32_t extraMonitorItems_ = 0;
  uint32_t nextBlock_ = 1;
  uint16_t segmentSize_ = 1024;
  uint64_t nowNs_ = 0;
  bool comRunning_ = false;
  uint64_t signalWrites_ = 0;
  uint64_t blockReads_ = 0;
};

}  // namespace qor::emulator
