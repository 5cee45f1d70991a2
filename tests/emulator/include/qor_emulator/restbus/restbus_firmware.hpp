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
//   0x22     {u16 signal, u16 n, n bytes}, no answer              the signal store takes the value; a signal
//                                                                 registered for updates goes to its application as
//                                                                 0x23 {u8 0, u16 signal, u16 n, bytes}, or in
//                                                                 segments {u8 1, u16 signal, u16 total, u16 n,
//                                                                 u16 offset, bytes} when longer than segmentSize
//   0x24     u32 sub-function: 0 {u32 0, u32 user, u8 mode, 3 x 0} response {u32 sub}; 2 and 3 {u32 0, u32 user}:
//                                                                 {u32 sub, u8 mode}
// Emulated time advances by the period set per block read (1 ms unless set), so sample streams carry steady stamps.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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

  // ---- what the host did ----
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
  uint32_t nextBlock_ = 1;
  uint16_t segmentSize_ = 1024;
  uint64_t nowNs_ = 0;
  bool comRunning_ = false;
  uint64_t signalWrites_ = 0;
  uint64_t blockReads_ = 0;
};

}  // namespace qor::emulator
