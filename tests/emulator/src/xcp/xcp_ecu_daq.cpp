// The DAQ lists of the emulated ECU: the allocation and configuration commands, and the clock that sends DTOs.
#include <algorithm>

#include "qor_emulator/xcp/xcp_ecu.hpp"

namespace qor::emulator {
namespace {

using namespace xcp_protocol;

std::vector<Bytes> error(uint8_t code) { return {{kXcpErrorPacket, code}}; }
std::vector<Bytes> ok() { return {{kXcpPositiveAnswer}}; }

}  // namespace

// Two bytes in the slave's byte order, like fromSlave32.
uint16_t EmulatedEcu::fromSlave16(std::span<const uint8_t> packet, size_t offset) const {
  const uint16_t first = packet[offset];
  const uint16_t second = packet[offset + 1];
  return static_cast<uint16_t>((ecu_.slave.commModeBasic & 1) != 0 ? first << 8 | second : second << 8 | first);
}

void EmulatedEcu::put16(Bytes& packet, uint16_t value) const {
  const auto low = static_cast<uint8_t>(value);
  const auto high = static_cast<uint8_t>(value >> 8);
  const bool big = (ecu_.slave.commModeBasic & 1) != 0;
  packet.push_back(big ? high : low);
  packet.push_back(big ? low : high);
}

// Bytes 2-3 hold the absolute list number, mapped to an index into daqLists_. Numbers below minDaq
// or past the allocated lists give nullopt. For example, minDaq 2 with 3 lists accepts numbers 2
// to 4.
std::optional<size_t> EmulatedEcu::listIndex(std::span<const uint8_t> packet) const {
  const uint16_t number = fromSlave16(packet, 2);
  if (number < ecu_.minDaq || size_t{number} - ecu_.minDaq >= daqLists_.size()) return std::nullopt;
  return size_t{number} - ecu_.minDaq;
}

// A list's first PID is firstPid plus the ODT counts of all earlier lists. For example, firstPid 0
// with lists of 2 and 3 ODTs gives list 2 the PID 5. The cast keeps the sum modulo 256.
uint8_t EmulatedEcu::absoluteOdt(size_t list) const {
  size_t odts = 0;
  for (size_t index = 0; index < list; ++index) odts += daqLists_[index].odts.size();
  return static_cast<uint8_t>(ecu_.firstPid + odts);
}

bool EmulatedEcu::daqRunning() const {
  const std::lock_guard lock(ecuMutex_);
  return daqRunning_;
}

// Builds one cycle's DTOs on demand without sending them.
std::vector<Bytes> EmulatedEcu::daqPackets() const {
  const std::lock_guard lock(ecuMutex_);
  return packetsOfCycle();
}

// Caller holds ecuMutex_. The identification mode is the top two bits of daqKeyByte: 0 uses an
// absolute PID, 1 an ODT byte plus the list number's low byte, 2 an ODT byte plus a 16-bit list
// number, and 3 puts a fill byte before that number.
std::vector<Bytes> EmulatedEcu::packetsOfCycle() const {
  std::vector<Bytes> packets;
  if (!daqRunning_) return packets;
  const uint8_t identification = ecu_.daqKeyByte >> 6;
  for (size_t index = 0; index < daqLists_.size(); ++index) {
    const DaqList& list = daqLists_[index];
    if (!list.running) continue;
    const auto number = static_cast<uint16_t>(ecu_.minDaq + index);
    for (size_t odt = 0; odt < list.odts.size(); ++odt) {
      Bytes packet;
      if (identification == 0) {
        packet.push_back(static_cast<uint8_t>(absoluteOdt(index) + odt));
      } else {
        packet.push_back(static_cast<uint8_t>(odt));
        if (identification == 1) packet.push_back(static_cast<uint8_t>(number));
        if (identification == 3) packet.push_back(0);
        if (identification >= 2) put16(packet, number);
      }
      for (const DaqEntry& entry : list.odts[odt]) {
        Bytes bytes(entry.size, 0);
        // Entries outside the image are sent as zeros of their size.
        if (inImage(entry.address, entry.size)) {
          std::copy_n(image_.begin() + (entry.address - ecu_.memoryBase), entry.size, bytes.begin());
        }
        // An entry with a bit offset other than 0xFF sends only that bit of its first byte, in bit
        // 0, with the rest zero. For example offset 3 on 0x08 sends 1.
        if (entry.bitOffset != 0xFF) {
          const uint8_t byte = bytes[0];
          std::fill(bytes.begin(), bytes.end(), 0);
          bytes[0] = (byte >> (entry.bitOffset & 7)) & 1;
        }
        packet.insert(packet.end(), bytes.begin(), bytes.end());
      }
      packets.push_back(std::move(packet));
    }
  }
  return packets;
}

// Has its own mutex so the clock can send without holding ecuMutex_.
void EmulatedEcu::plugged(XcpSlaveOutlet* outlet) {
  const std::lock_guard lock(outletMutex_);
  outlet_ = outlet;
}

// Wakes every daqPeriod; the predicate turns true only once clockStopping_ is set, which ends the
// loop.
void EmulatedEcu::runDaqClock() {
  std::unique_lock lock(ecuMutex_);
  while (!clockWake_.wait_for(lock, ecu_.daqPeriod, [this] { return clockStopping_; })) {
    std::vector<Bytes> packets = packetsOfCycle();
    if (packets.empty()) continue;
    // ecuMutex_ is released while sending so commands can run; outletMutex_ keeps plugged() from
    // swapping the outlet mid-send.
    lock.unlock();
    {
      const std::lock_guard sending(outletMutex_);
      for (Bytes& packet : packets) {
        // Packets are dropped while no outlet is plugged.
        if (outlet_ != nullptr) outlet_->sendData(std::move(packet));
      }
    }
    lock.lock();
  }
}

void EmulatedEcu::registerDaqCommands() {
  // A DAQ command on a locked DAQ resource, or too short, is refused before it acts.
  const auto daq = [this](size_t length, auto body) {
    return locking([this, length, body](std::span<const uint8_t> packet) -> std::vector<Bytes> {
      if ((locked_ & kResourceDaq) != 0) return error(kErrAccessLocked);
      if (packet.size() < length) return error(kXcpErrorSyntax);
      return body(packet);
    });
  };
  on(kGetDaqProcessorInfo, daq(1, [this](std::span<const uint8_t>) {
       Bytes answer = {kXcpPositiveAnswer, 0x01};  // dynamic configuration
       put16(answer, ecu_.maxDaq);
       put16(answer, 1);  // event channels
       answer.push_back(ecu_.minDaq);
       answer.push_back(ecu_.daqKeyByte);
       return std::vector<Bytes>{answer};
     }));
  on(kGetDaqResolutionInfo, daq(1, [this](std::span<const uint8_t>) {
       return std::vector<Bytes>{{kXcpPositiveAnswer, ecu_.odtEntryGranularity, ecu_.maxOdtEntrySize,
                                  ecu_.odtEntryGranularity, ecu_.maxOdtEntrySize, 0, 0, 0}};
     }));
  on(kFreeDaq, daq(1, [this](std::span<const uint8_t>) {
       daqLists_.clear();
       daqRunning_ = false;
       return ok();
     }));
  on(kAllocDaq, daq(4, [this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       // ALLOC_DAQ is refused while lists exist, so FREE_DAQ must come first.
       if (!daqLists_.empty()) return error(kErrSequence);
       const uint16_t count = fromSlave16(packet, 2);
       // At most maxDaq - minDaq lists can be allocated.
       if (count > ecu_.maxDaq - ecu_.minDaq) return error(kErrMemoryOverflow);
       daqLists_.resize(count);
       return ok();
     }));
  on(kAllocOdt, daq(5, [this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       const auto index = listIndex(packet);
       if (!index) return error(kErrOutOfRange);
       DaqList& list = daqLists_[*index];
       // A list's ODTs can be allocated only once.
       if (!list.odts.empty()) return error(kErrSequence);
       // More than 252 ODTs in a list is refused.
       if (packet[4] > 252) return error(kErrMemoryOverflow);
       list.odts.resize(packet[4]);
       list.written.assign(packet[4], 0);
       return ok();
     }));
  on(kAllocOdtEntry, daq(6, [this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       const auto index = listIndex(packet);
       if (!index) return error(kErrOutOfRange);
       DaqList& list = daqLists_[*index];
       if (packet[4] >= list.odts.size()) return error(kErrOutOfRange);
       // New entries get bit offset 0xFF, size 0 and address 0, so they add no bytes to a DTO
       // until written.
       list.odts[packet[4]].resize(packet[5], DaqEntry{0xFF, 0, 0});
       return ok();
     }));
  on(kSetDaqPtr, daq(6, [this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       const auto index = listIndex(packet);
       if (!index) return error(kErrOutOfRange);
       const DaqList& list = daqLists_[*index];
       if (packet[4] >= list.odts.size() || packet[5] >= list.odts[packet[4]].size()) return error(kErrOutOfRange);
       // The pointer persists across WRITE_DAQ calls.
       daqList_ = *index;
       daqOdt_ = packet[4];
       daqEntry_ = packet[5];
       return ok();
     }));
  on(kWriteDaq, daq(8, [this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       // A sequence error when the lists were freed or shrunk under the pointer.
       if (daqList_ >= daqLists_.size() || daqOdt_ >= daqLists_[daqList_].odts.size()) return error(kErrSequence);
       std::vector<DaqEntry>& entries = daqLists_[daqList_].odts[daqOdt_];
       if (daqEntry_ >= entries.size()) return error(kErrOutOfRange);
       const uint8_t size = packet[2];
       if (size == 0 || size > ecu_.maxOdtEntrySize || size % ecu_.odtEntryGranularity != 0) {
         return error(kErrOutOfRange);
       }
       // Fills the entry at the pointer and advances it, so consecutive WRITE_DAQs fill an ODT in
       // order. Byte 1 is the bit offset, byte 2 the size, and bytes 4-7 the address.
       entries[daqEntry_++] = DaqEntry{packet[1], size, fromSlave32(packet, 4)};
       return ok();
     }));
  on(kSetDaqListMode, daq(8, [this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       const auto index = listIndex(packet);
       if (!index) return error(kErrOutOfRange);
       // Only the event channel is stored; the mode bits and other fields are not read.
       daqLists_[*index].eventChannel = fromSlave16(packet, 4);
       return ok();
     }));
  on(kStartStopDaqList, daq(4, [this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       const auto index = listIndex(packet);
       // Mode 0 stops the list, 1 starts it, and 2 selects it for a later START_STOP_SYNCH; the
       // answer is the list's first PID.
       if (!index || packet[1] > 2) return error(kErrOutOfRange);
       DaqList& list = daqLists_[*index];
       list.selected = packet[1] == 2;
       list.running = packet[1] == 1;
       return std::vector<Bytes>{{kXcpPositiveAnswer, absoluteOdt(*index)}};
     }));
  on(kStartStopSynch, daq(2, [this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       if (packet[1] > 2) return error(kErrOutOfRange);
       // Mode 0 stops every list and keeps the selection; mode 1 starts the selected lists, mode 2
       // stops them, and both clear the selection.
       for (DaqList& list : daqLists_) {
         if (packet[1] == 0) list.running = false;
         if (list.selected) list.running = packet[1] == 1;
         if (packet[1] != 0) list.selected = false;
       }
       // Recomputed so the clock sends only while some list runs.
       daqRunning_ = std::any_of(daqLists_.begin(), daqLists_.end(), [](const DaqList& list) { return list.running; });
       return ok();
     }));
}

}  // namespace qor::emulator
