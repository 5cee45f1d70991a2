/*
 * Turns raw trace records into MDF bus-event records. BusRoot reads each record's head, finds the
 * Bus for its channel and bus type, and passes it the record cut to its stated length with a time
 * relative to the file header. Each Bus decodes CAN, LIN or FlexRay fields through RecordView,
 * builds a fixed-size output record with ByteWriter, and stores it with Record_Store in the
 * channel group picked by its kind. Variable payloads go to a separate signal-data list, and its
 * running byte count is the offset written into the record. BusRoot::Write flushes every data list
 * and then refreshes the cycle counts in the channel-group blocks.
 */
#include "bus.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "bus_generator.hpp"

namespace MDF {
namespace {

// Smallest stated record length that BusRoot::Data_Insert accepts; the head fields it reads
// (length at 0, channel at 4, time at 8, bus type at 24) all lie inside it.
constexpr size_t kHeadLength = 28;

// The fields of a trace record, bounded by its length: a field beyond it reads as 0.
class RecordView {
 public:
  explicit RecordView(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Copies sizeof(T) bytes, so alignment does not matter; with a 40-byte record, At<uint32_t>(38)
  // needs 42 bytes and returns 0 rather than a partial value.
  template <typename T>
  T At(size_t offset) const {
    T value{};
    if (offset + sizeof(T) <= bytes_.size()) std::memcpy(&value, bytes_.data() + offset, sizeof(T));
    return value;
  }
  uint8_t Byte(size_t offset) const { return At<uint8_t>(offset); }
  // At most `count` bytes from `offset`, as many as the record holds.
  std::span<const uint8_t> Bytes(size_t offset, size_t count) const {
    // An offset at or past the end gives an empty span; with 50 bytes held, Bytes(44, 8) returns 6
    // bytes.
    if (offset >= bytes_.size()) return {};
    return bytes_.subspan(offset, std::min(count, bytes_.size() - offset));
  }

 private:
  std::span<const uint8_t> bytes_;
};

// Payload byte count for a DLC code: codes 0 to 8 give themselves, 9 to 15 give the table's larger
// lengths up to 64, and any code from 16 up gives 0.
uint8_t CanDataBytes(uint8_t dlc) {
  static constexpr std::array<uint8_t, 16> kBytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
  return dlc < kBytes.size() ? kBytes[dlc] : 0;
}

// Error-flag bytes of a CAN error frame by error code, received and transmitted.
struct CanErrorFlags {
  std::array<uint8_t, 3> received;
  std::array<uint8_t, 3> transmitted;
};

// Codes 1 to 7 pick their own row; for code 0 or above 7 the overrun flag chooses between the
// overrun pattern and row 0, so overrun only matters outside 1 to 7.
CanErrorFlags CanErrorFlagsOf(uint8_t code, bool overrun) {
  static constexpr std::array<CanErrorFlags, 8> kByCode{{
      {{0xE1, 0xE1, 0x00}, {0xC1, 0xC1, 0x00}},
      {{0xA1, 0xA1, 0x00}, {0x81, 0x81, 0x00}},
      {{0x61, 0x61, 0x00}, {0x41, 0x41, 0x00}},
      {{0xE1, 0xE1, 0x01}, {0xC1, 0xC1, 0x01}},
      {{0x2D, 0x2D, 0x00}, {0x0D, 0x0D, 0x00}},
      {{0x29, 0x29, 0x00}, {0x09, 0x09, 0x00}},
      {{0x30, 0x31, 0x01}, {0x10, 0x11, 0x01}},
      {{0x21, 0x21, 0x00}, {0x01, 0x01, 0x00}},
  }};
  static constexpr CanErrorFlags kOverrun{{0x20, 0x22, 0x02}, {0x00, 0x02, 0x02}};
  if (code >= 1 && code <= 7) return kByCode[code];
  return overrun ? kOverrun : kByCode[0];
}

// Bits of the record's flag byte at offset 40, tested by Can_Insert.
constexpr uint8_t kCanExtended = 0x01;
constexpr uint8_t kCanSent = 0x02;
constexpr uint8_t kCanErrorFrame = 0x04;
constexpr uint8_t kCanFd = 0x08;
constexpr uint8_t kCanTriggerEvent = 0x10;
constexpr uint8_t kCanBitRateSwitch = 0x20;
constexpr uint8_t kCanErrorState = 0x40;
constexpr uint8_t kCanOverrun = 0x80;

// Indices into groups_. Each enum lists its kinds in the same order as the layouts in CanLayouts,
// LinLayouts and FlexRayLayouts, because Bus_Build creates one group per layout in that order;
// reordering either side sends records to the wrong group.
enum CanGroup : size_t { kCanDataFrame, kCanErrorFrameGroup };
enum LinGroup : size_t {
  kLinFrame,
  kLinChecksumError,
  kLinReceiveError,
  kLinSyncError,
  kLinTransmissionError,
  kLinWakeup
};
enum FlexRayGroup : size_t { kFlxFrame, kFlxError, kFlxStartCycle, kFlxState, kFlxSymbol };

}  // namespace

// Only the first group gets a signal-data list; Channel_New always leaves it null, so a
// variable-length payload works only in the first layout of a bus.
Bus::Bus(uint32_t channel, uint32_t type, DGBLOCK* group, CNBLOCK* signalChannel, FileStream& stream)
    : channel_(channel), type_(type) {
  Channel_New(group, stream);
  if (signalChannel != nullptr) {
    groups_.back().signalData = std::make_unique<DLBLOCK>(signalChannel, kBlocksPerList, true, stream);
  }
}

// Appends a group with a new record list and zeroed counters; its position is the kind
// Record_Store takes.
void Bus::Channel_New(DGBLOCK* group, FileStream& stream) {
  groups_.push_back({group, std::make_unique<DLBLOCK>(group, kBlocksPerList, true, stream), nullptr});
}

// Counts every record stored in any group since construction or the last Reset.
uint64_t Bus::CycleCount_Get() const {
  uint64_t total = 0;
  for (const ChannelGroup& group : groups_) total += group.cycleCount;
  return total;
}

// Test buses and unknown types fall to default, so they never store records through this path.
bool Bus::Data_Insert(std::span<const uint8_t> record, uint64_t time) {
  switch (type_) {
    case Info::CAN:
      return Can_Insert(record, time);
    case Info::LIN:
      return Lin_Insert(record, time);
    case Info::FlexRay:
      return FlexRay_Insert(record, time);
    default:
      return false;
  }
}

// A kind with no group fails. With a signal list, the value is stored as a 4-byte length and then
// its bytes, so a 3-byte payload adds 7 to signalBytes; the caller must read signalBytes into the
// record before this call. A group without a signal list ignores signalValue.
bool Bus::Record_Store(size_t kind, const ByteWriter& record, std::span<const uint8_t> signalValue) {
  if (kind >= groups_.size()) return false;
  ChannelGroup& group = groups_[kind];
  if (group.signalData != nullptr) {
    // The value goes first and whole into one signal-data block, so the record never points at a missing value.
    ByteWriter value(4 + signalValue.size());
    value.Put(static_cast<uint32_t>(signalValue.size()));
    for (uint8_t byte : signalValue) value.Put(byte);
    if (!group.signalData->Insert(value.Bytes())) return false;
    group.signalBytes += value.Bytes().size();
  }
  if (!group.records->Insert(record.Bytes())) return false;
  ++group.cycleCount;
  return true;
}

bool Bus::Can_Insert(std::span<const uint8_t> bytes, uint64_t time) {
  const RecordView record(bytes);
  const uint8_t flags = record.Byte(40);
  // Trigger marks are no bus traffic; they must not turn into frames.
  if (flags & kCanTriggerEvent) return false;
  // The raw identifier keeps its low 30 bits and the extended flag becomes bit 31: raw 0x1FFFFFFF
  // with kCanExtended gives 0x9FFFFFFF.
  const uint32_t identifier =
      (record.At<uint32_t>(36) & 0x3FFFFFFF) | (static_cast<uint32_t>(flags & kCanExtended) << 31);
  const bool sent = flags & kCanSent;
  // Error and overrun records become 34-byte CAN_ErrorFrame records: time, identifier, direction
  // 0x80 in byte 13, fixed bytes, then at bytes 31 to 33 the three flag bytes for the frame's
  // direction.
  if (flags & (kCanErrorFrame | kCanOverrun)) {
    const CanErrorFlags errorFlags = CanErrorFlagsOf(record.Byte(44), flags & kCanOverrun);
    const auto& direction = sent ? errorFlags.transmitted : errorFlags.received;
    ByteWriter out(34);
    out.Put(time).Put(identifier).Put(uint8_t{0}).Put(uint8_t{sent ? uint8_t{0x80} : uint8_t{0}}).Put(uint8_t{0});
    for (uint8_t byte : {0, 0, 0, 0, 0, 0, 0xFF, 0xF5}) out.Put(byte);
    out.Zeros(4);
    for (uint8_t byte : {uint8_t{0x05}, uint8_t{0}, uint8_t{0}, uint8_t{0}}) out.Put(byte);
    for (uint8_t byte : direction) out.Put(byte);
    return Record_Store(kCanErrorFrameGroup, out);
  }
  // The raw DLC is kept for the record while the length is derived: a classic frame with DLC 12
  // maps to 20 and is capped to 8; an FD frame with DLC 13 maps to 32, is cut to the count byte at
  // 43, say 20, and then to what the record holds.
  const uint8_t dlc = record.Byte(42);
  uint8_t dataLength = CanDataBytes(dlc);
  if (!(flags & kCanFd) && dataLength > 8) dataLength = 8;
  // Never more bytes than the record says it carries, nor than it holds.
  const std::span<const uint8_t> data = record.Bytes(44, std::min(dataLength, record.Byte(43)));
  // The stored length is what was actually taken from the record, so it matches the signal value.
  dataLength = static_cast<uint8_t>(data.size());
  // Byte 41 and the FD, bit-rate-switch and error-state flags become bits 3 to 6 of byte 13, the
  // r1, EDL, BRS and ESI fields of CAN_DataFrame.
  uint8_t flagsHigh = record.Byte(41) != 0 ? 0x08 : 0;
  if (flags & kCanFd) flagsHigh |= 0x10;
  if (flags & kCanBitRateSwitch) flagsHigh |= 0x20;
  if (flags & kCanErrorState) flagsHigh |= 0x40;
  ByteWriter out(26);
  // 26 bytes: time, identifier, direction 0x40 in byte 12, byte 13, two zero bytes, DLC at 16,
  // length at 17, and at 18 the current signal-data byte count, which is where Record_Store puts
  // this payload.
  out.Put(time).Put(identifier).Put(uint8_t{sent ? uint8_t{0x40} : uint8_t{0}}).Put(flagsHigh).Zeros(2);
  out.Put(dlc).Put(dataLength).Put(groups_[kCanDataFrame].signalBytes);
  return Record_Store(kCanDataFrame, out, data);
}

bool Bus::Lin_Insert(std::span<const uint8_t> bytes, uint64_t time) {
  const RecordView record(bytes);
  const uint16_t status = record.At<uint16_t>(30);
  const bool statusBit6 = status & 0x40;
  size_t kind;
  // Status bits are tested in priority order: 0x08 and 0x40 together mean a transmission error;
  // bits 0 to 2 clear with 0x10 or 0x80 set drops the record; then bits 0, 2, 1 and 5 pick the
  // kind. Status 0x03 is a receive error because bit 0 is tested first, and 0x90 is dropped.
  if ((status & 0x48) == 0x48)
    kind = kLinTransmissionError;
  else if ((status & 0x07) == 0 && (status & 0x90) != 0)
    return false;
  else if (status & 0x01)
    kind = kLinReceiveError;
  else if (status & 0x04)
    kind = kLinSyncError;
  else if (status & 0x02)
    kind = kLinChecksumError;
  else if (status & 0x20)
    kind = kLinWakeup;
  else
    kind = kLinFrame;

  const uint8_t count = record.Byte(32);
  // The count includes the checksum; the data field holds 8 bytes.
  const uint8_t dataLength = count == 0 ? 0 : std::min<uint8_t>(count - 1, 8);
  // Zero-filled, so all 8 data bytes are always written even when the record holds fewer.
  std::array<uint8_t, 8> data{};
  const auto received = record.Bytes(35, dataLength);
  std::copy(received.begin(), received.end(), data.begin());
  // The checksum follows the data: count 9 gives 8 data bytes and the checksum at offset 43; count
  // 1 gives none and the checksum at 35.
  const uint8_t checksum = count == 0 ? 0 : record.Byte(35 + dataLength);
  // The raw value is shifted down three bits and read as nanoseconds per bit: raw 416000 gives
  // 52000 ns and about 19230.8 bits per second; a zero bit time gives 0 rather than dividing by
  // zero.
  const uint32_t bitTime = record.At<uint32_t>(44) >> 3;
  const double baudrate = bitTime == 0 ? 0.0 : 1.0 / (bitTime * 1e-9);
  const uint8_t identifier = record.Byte(33);

  // Each kind writes the byte order of its LIN layout, and every kind writes the timestamp twice,
  // as record time and as SOF.
  ByteWriter out(36);
  out.Put(time);
  switch (kind) {
    case kLinFrame:
    case kLinChecksumError: {
      const bool checksumError = kind == kLinChecksumError;
      // Per the layouts, 0x02 sets ChecksumModel and 0x07 adds Dir and IsSimulated; for checksum
      // errors 0x03 is a two-bit ChecksumModel of 3 and 0x0F adds IsSimulated and Dir.
      const uint8_t flag = checksumError ? (statusBit6 ? 0x0F : 0x03) : (statusBit6 ? 0x07 : 0x02);
      out.Put(identifier).Put(dataLength);
      for (uint8_t byte : data) out.Put(byte);
      out.Put(flag).Put(checksum).Put(time).Put(baudrate);
      break;
    }
    case kLinReceiveError:
      out.Put(identifier).Put(dataLength);
      for (uint8_t byte : data) out.Put(byte);
      // Byte 18 gives ChecksumModel 3; the final 0x13 is State 3 in the low nibble and Reason 1 in
      // the high one.
      out.Put(uint8_t{0x03}).Put(time).Put(baudrate).Put(uint8_t{0x13});
      break;
    case kLinSyncError:
      out.Put(time).Put(baudrate);
      break;
    case kLinTransmissionError:
      // SpecifiedDataByteCount gets the derived data length, and byte 10 sets ChecksumModel.
      out.Put(identifier).Put(dataLength).Put(uint8_t{0x01}).Put(time).Put(baudrate);
      break;
    default:
      // Wakeup: ReceivedByte holds the data length, and 0x04 sets IsExternal when status bit 6 is
      // clear.
      out.Put(time).Put(baudrate).Put(dataLength).Put(uint8_t{statusBit6 ? uint8_t{0x00} : uint8_t{0x04}});
  }
  return Record_Store(kind, out);
}

bool Bus::FlexRay_Insert(std::span<const uint8_t> bytes, uint64_t time) {
  const RecordView record(bytes);
  // The event type picks the group; the selector is a channel choice for frames and symbols, the
  // cycle for start-cycle events and a table index for state events.
  const uint16_t type = record.At<uint16_t>(30);
  const uint8_t selector = record.Byte(40);
  switch (type) {
    case 1:
    case 2: {
      // Reported as accepted although nothing is stored.
      if (selector > 2) return true;
      const uint8_t indicator = record.Byte(41);
      // A payload longer than the length byte can tell, or than the record holds, is cut to what fits both.
      const size_t words = std::min<size_t>({record.Byte(45), 127, (bytes.size() > 48 ? bytes.size() - 48 : 0) / 2});
      // The 127 cap keeps 2 * words within the uint8_t DataLength byte (254); with byte 45 at 10
      // and a 60-byte record, (60 - 48) / 2 gives 6 words, a 12-byte payload.
      const auto payload = record.Bytes(48, 2 * words);
      // Indicator bits 2, 3, 4 and 1 become the Null, Sync, StartUp and PayloadPreamble flags at
      // bits 0, 2, 3 and 4 of FrameFlags.
      uint8_t frameFlags = 0;
      if (indicator & 0x04) frameFlags |= 0x01;
      if (indicator & 0x08) frameFlags |= 0x04;
      if (indicator & 0x10) frameFlags |= 0x08;
      if (indicator & 0x02) frameFlags |= 0x10;
      // Selector 0 stores only channel A, 1 only B, 2 both, so one frame can yield two records and
      // two payload copies; signalBytes is reread on each pass so each record points at its own
      // copy, and a failure on A skips B.
      for (bool channelB : {false, true}) {
        if ((selector == 0 && channelB) || (selector == 1 && !channelB)) continue;
        // Cycle fills bits 0 to 5; bit 6 marks channel B and bit 7 type 2, matching the Cycle,
        // FlxChannel and Dir fields.
        uint8_t cycle = record.Byte(44) & 63;
        if (channelB) cycle |= 0x40;
        if (type == 2) cycle |= 0x80;
        ByteWriter out(27);
        out.Put(time).Put(record.At<uint16_t>(42)).Put(cycle).Put(static_cast<uint8_t>(2 * words));
        out.Put(frameFlags).Put(uint8_t{0}).Put(uint8_t{selector == 2 ? uint8_t{0x88} : uint8_t{0x08}}).Put(uint8_t{0});
        // The header CRC from offset 46 lands at 16, the word count at 18 and the signal-data
        // offset at 19.
        out.Put(record.At<uint16_t>(46)).Put(static_cast<uint8_t>(words)).Put(groups_[kFlxFrame].signalBytes);
        if (!Record_Store(kFlxFrame, out, payload)) return false;
      }
      return true;
    }
    case 0:
    case 7:
    case 8:
    case 9:
    case 10: {
      const uint8_t mask = record.Byte(43);
      // Type 9 sets 0x04, type 10 0x02, type 0 nothing, and types 7 and 8 0x01.
      const uint8_t flag = type == 9 ? 0x04 : type == 10 ? 0x02 : type == 0 ? 0x00 : 0x01;
      std::array<uint8_t, 18> error{};
      // error[0] is the ErrorType field: 6 for type 0, 5 otherwise.
      error[0] = type == 0 ? 6 : 5;
      // Mask 0 sets error byte 6, 1 sets byte 7, 2 sets both, and any other value neither.
      if (mask == 0 || mask == 2) error[6] = flag;
      if (mask == 1 || mask == 2) error[7] = flag;
      ByteWriter out(28);
      out.Put(time).Put(record.Byte(42)).Put(mask);
      for (uint8_t byte : error) out.Put(byte);
      return Record_Store(kFlxError, out);
    }
    case 3: {
      ByteWriter out(9);
      // The selector is stored as the Cycle field.
      out.Put(time).Put(selector);
      return Record_Store(kFlxStartCycle, out);
    }
    case 4: {
      static constexpr std::array<std::pair<uint32_t, uint32_t>, 8> kStates{
          {{2, 15}, {2, 0}, {2, 4}, {1, 2}, {1, 3}, {2, 1}, {2, 32}, {2, 19}}};
      // Selectors past the table fall back to {0, 15}; a and b land at bytes 14 and 18, inside
      // StateData.
      const auto [a, b] = selector < kStates.size() ? kStates[selector] : std::pair<uint32_t, uint32_t>{0, 15};
      ByteWriter out(58);
      out.Put(time).Put(uint8_t{0}).Put(uint8_t{0}).Zeros(4).Put(a).Put(b).Zeros(48 - 12);
      return Record_Store(kFlxState, out);
    }
    case 6: {
      // Selectors 0 to 2 become mask values 1 to 3 in the top two bits of byte 9, others 0; the
      // low bits hold SymbolType 3.
      const uint8_t channelBits = selector <= 2 ? selector + 1 : 0;
      ByteWriter out(27);
      out.Put(time).Put(uint8_t{0}).Put(static_cast<uint8_t>((channelBits << 6) | 3)).Zeros(12);
      for (uint8_t byte : {0x00, 0x00, 0x28, 0xAA}) out.Put(static_cast<uint8_t>(byte));
      out.Zeros(1);
      return Record_Store(kFlxSymbol, out);
    }
    default:
      // Type 5 and unknown types are rejected.
      return false;
  }
}

// BusRoot::Write calls this for every bus before Block_Refresh updates the counts.
void Bus::Write() {
  for (ChannelGroup& group : groups_) {
    group.records->Write();
    if (group.signalData != nullptr) group.signalData->Write();
  }
}

void Bus::Block_Refresh(FileStream& stream) {
  for (ChannelGroup& group : groups_) {
    // Link 1 of each data group is the channel group linked by Channel_CommonStructure; the block
    // is rewritten only when its stored count differs.
    auto* const channels = static_cast<CGBLOCK*>(group.dataGroup->Links_Get(1));
    if (channels == nullptr || channels->CycleCount() == group.cycleCount) continue;
    channels->CycleCount_Set(group.cycleCount);
    channels->Write(stream);
  }
}

// A null event is ignored; otherwise each group's channel group joins the event's scope.
void Bus::Event_ScopeAdd(EVBLOCK* event) const {
  if (event == nullptr) return;
  for (const ChannelGroup& group : groups_) event->ScopedBlock_Add(group.dataGroup->Links_Get(1));
}

// Only the counters are cleared; blocks and data lists stay as they are.
void Bus::Reset() {
  for (ChannelGroup& group : groups_) {
    group.cycleCount = 0;
    group.signalBytes = 0;
  }
}

// The header is the first hierarchy element, so the first bus's data groups hang under it.
BusRoot::BusRoot(HDBLOCK* header, FileStream& stream) : stream_(stream), latest_(header), header_(header) {}

BusRoot::~BusRoot() = default;

// A second bus for the same channel and type, an unknown type or a failed build gives nullptr; the
// map owns each bus it holds.
Bus* BusRoot::Bus_Add(uint32_t channel, uint8_t busType) {
  if (buses_.contains(Key(channel, busType))) return nullptr;
  std::unique_ptr<Bus> bus;
  switch (busType) {
    case Bus::Info::CAN:
      bus = BusGenerator::Get_CAN(channel, *this);
      break;
    case Bus::Info::LIN:
      bus = BusGenerator::Get_LIN(channel, *this);
      break;
    case Bus::Info::FlexRay:
      bus = BusGenerator::Get_FlexRay(channel, *this);
      break;
    case Bus::Info::Test:
      bus = BusGenerator::Get_Test(channel, *this);
      break;
    default:
      return nullptr;
  }
  if (bus == nullptr) return nullptr;
  return buses_.emplace(Key(channel, busType), std::move(bus)).first->second.get();
}

Bus* BusRoot::Bus_Get(uint32_t channel, uint8_t busType) const {
  const auto found = buses_.find(Key(channel, busType));
  return found == buses_.end() ? nullptr : found->second.get();
}

bool BusRoot::Data_Insert(std::span<const uint8_t> record) {
  const RecordView view(record);
  // The channel is read at offset 4 and the bus type at 24; an unknown pair fails in the other
  // overload through the null bus.
  return Data_Insert(Bus_Get(view.At<uint32_t>(4), view.Byte(24)), record);
}

bool BusRoot::Data_Insert(Bus* bus, std::span<const uint8_t> record) {
  const RecordView view(record);
  const uint32_t length = view.At<uint32_t>(0);
  // The length at 0 must cover the 28-byte head and not exceed the bytes given; the bus then sees
  // only those bytes, and the timestamp at 8 is made relative by the header.
  if (bus == nullptr || length < kHeadLength || length > record.size()) return false;
  return bus->Data_Insert(record.first(length), header_->RelativeTime(view.At<uint64_t>(8)));
}

// Returns the stream state after the flush, so a failed write by any bus shows as false.
bool BusRoot::Write() {
  for (auto& [key, bus] : buses_) bus->Write();
  Bus_Write();
  stream_.flush();
  return stream_.good();
}

// Updates the cycle counts of every bus's channel-group blocks.
void BusRoot::Bus_Write() {
  for (auto& [key, bus] : buses_) bus->Block_Refresh(stream_);
}

void BusRoot::Bus_Reset() {
  for (auto& [key, bus] : buses_) bus->Reset();
}

}  // namespace MDF
