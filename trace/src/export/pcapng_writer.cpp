/*
 * Turns the Ethernet records of a trace into pcapng blocks in a byte buffer, and hands that buffer
 * to a FileReplacement whenever it reaches 64 KiB and again at finish. Each block is laid out by
 * the local Block builder, which checks that what it wrote matches the length it declared. The
 * constructor writes the section header. writeEntry asks interfaceOf for the channel's interface,
 * which adds an interface description the first time a channel shows up, ahead of that channel's
 * first packet. It then adds an enhanced packet block or a custom block for the record.
 */
#include "pcapng_writer.hpp"

#include <cstring>
#include <string>
#include <string_view>

#include "trace_library.hpp"

namespace qor::trace {
namespace {

constexpr uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr uint32_t kInterfaceDescriptionBlock = 1;
constexpr uint32_t kEnhancedPacketBlock = 6;
constexpr uint32_t kCustomBlock = 0x40000BAD;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint16_t kEndOfOptions = 0;
constexpr uint16_t kSectionApplicationOption = 4;
constexpr uint16_t kInterfaceNameOption = 2;
constexpr uint16_t kInterfaceTimeResolutionOption = 9;
constexpr uint8_t kNanoseconds = 9;  // the time resolution as a power of ten below the second
constexpr uint16_t kPacketFlagsOption = 2;
constexpr uint16_t kLinkTypeEthernet = 1;
constexpr uint32_t kSnapshotLength = 1522;
constexpr std::string_view kApplication = "Hestor electronic Qor-API Trace Dll";
constexpr uint16_t kItemFrame = 1;
constexpr uint16_t kItemCustom = 2;
constexpr uint32_t kInbound = 1;
constexpr uint32_t kOutbound = 2;
constexpr uint32_t kCrcError = 0x01000000;
constexpr size_t kPendingLimit = 1 << 16;

// Rounds up to a multiple of 4, e.g. 35 gives 36, 36 stays 36 and 0 stays 0.
constexpr size_t padded(size_t length) { return (length + 3) / 4 * 4; }

// One block: its total length is known before its first byte, and stands at both ends. end() closes it; a block
// whose bytes differ from the length it declared, or one left without end(), is taken back whole.
class Block {
 public:
  // The 12 bytes are the type and the length at the front and the length again at the end. So
  // bodyLength must already include every pad the body will get.
  Block(std::vector<uint8_t>& out, uint32_t type, size_t bodyLength)
      : out_(out), start_(out.size()), length_(static_cast<uint32_t>(12 + bodyLength)) {
    u32(type);
    u32(length_);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  // A block that throws partway through a call chain, or fails the check in end(), leaves no bytes
  // behind in out_.
  ~Block() {
    if (!ended_) out_.resize(start_);
  }

  // Values are copied raw in the host's byte order. The byte-order magic in the section header is
  // written the same way, so a reader can tell which order that is.
  Block& u16(uint16_t value) { return raw(&value, sizeof value); }
  Block& u32(uint32_t value) { return raw(&value, sizeof value); }
  Block& u64(uint64_t value) { return raw(&value, sizeof value); }
  // The bytes, then zeros up to a multiple of 4.
  Block& paddedBytes(const void* bytes, size_t count) {
    raw(bytes, count);
    // Adds 0 to 3 zero bytes.
    out_.insert(out_.end(), padded(count) - count, 0);
    return *this;
  }
  // An option's code and length, then its value padded to a multiple of 4.
  Block& option(uint16_t code, const void* value, size_t length) {
    // The option's length field holds the unpadded length, e.g. 1 for the time resolution, while 4
    // value bytes are written.
    return u16(code).u16(static_cast<uint16_t>(length)).paddedBytes(value, length);
  }
  Block& endOfOptions() { return u16(kEndOfOptions).u16(0); }

  void end() {
    u32(length_);
    const size_t written = out_.size() - start_;
    // If this throws, ended_ stays false, so the destructor removes the partial block.
    if (written != length_) {
      throw TraceException(
          kNoPort, kFileError,
          "pcapng block declared " + std::to_string(length_) + " bytes, wrote " + std::to_string(written));
    }
    ended_ = true;
  }

 private:
  Block& raw(const void* bytes, size_t count) {
    const auto* first = static_cast<const uint8_t*>(bytes);
    out_.insert(out_.end(), first, first + count);
    return *this;
  }

  std::vector<uint8_t>& out_;
  size_t start_;
  uint32_t length_;
  bool ended_ = false;
};

}  // namespace

PcapngWriter::PcapngWriter(uint32_t flags, const std::string& fileName, uint64_t startTime)
    : flags_(flags), fileName_(fileName), startTime_(startTime), file_(fileName) {
  if (file_.error() != 0) throw TraceException(kNoPort, kFileError, "error opening file");
  // The 60 bytes are made up as follows: 16 for the magic, the version 1.0 and the section length,
  // 40 for the application option (4 + the name's 35 bytes padded to 36), and 4 for the end of
  // options.
  Block(pending_, kSectionHeaderBlock, 60)
      .u32(kByteOrderMagic)
      .u16(1)
      .u16(0)
      .u64(~uint64_t{0})  // section length not given
      .option(kSectionApplicationOption, kApplication.data(), kApplication.size())
      .endOfOptions()
      .end();
}

uint32_t PcapngWriter::interfaceOf(uint32_t channelId) {
  const auto known = interfaces_.find(channelId);
  if (known != interfaces_.end()) return known->second;
  const std::string name = std::to_string(channelId);
  // The 24 bytes are 8 for link type, reserved and snapshot length, 8 for the time resolution
  // option and 4 each for the name option's head and the end of options. Channel 12 has the name
  // "12", so its body is 28 bytes and the block 40.
  Block(pending_, kInterfaceDescriptionBlock, 24 + padded(name.size()))
      .u16(kLinkTypeEthernet)
      .u16(0)
      .u32(kSnapshotLength)
      .option(kInterfaceNameOption, name.data(), name.size())
      .option(kInterfaceTimeResolutionOption, &kNanoseconds, sizeof kNanoseconds)
      .endOfOptions()
      .end();
  // The map's size before the insert numbers interfaces 0, 1, 2, … in the order their channels
  // first appear.
  const uint32_t id = static_cast<uint32_t>(interfaces_.size());
  interfaces_.emplace(channelId, id);
  return id;
}

void PcapngWriter::writeEntry(const TraceEntry& entry) {
  const bool fromStart = flags_ & kPcapngFromStartTime;
  // The start-time filter comes before the bus check, so records before the start time are dropped
  // whatever their bus.
  if (fromStart && entry.timestamp() < startTime_) return;
  if (entry.busType() != QOR_TRACE_BUS_ETHERNET) return;
  const auto record = entry.record();
  // Called before the item type is read, so every channel with an Ethernet record that passes the
  // filter gets an interface description, whatever the record's item type.
  const uint32_t interface = interfaceOf(entry.channelId());
  const uint16_t itemType = fieldAt<uint16_t>(record, offsetof(Qor_Trace_Entry_Ethernet_t, itemType));
  if (itemType == kItemFrame) {
    const uint16_t frameLength = fieldAt<uint16_t>(record, offsetof(Qor_Trace_Entry_Ethernet_t, frameLength));
    // The captured length written below is the size of these bytes; the original length is the
    // record's frameLength field.
    const auto frame = bytesAt(record, offsets::kEthernetFrame, frameLength);
    const uint8_t direction = fieldAt<uint8_t>(record, offsetof(Qor_Trace_Entry_Ethernet_t, flags));
    const uint64_t time = entry.timestamp() - (fromStart ? startTime_ : 0);
    // Bit 0 of the record's flags picks outbound over inbound, and bit 1 adds the CRC error flag.
    // A value of 3 therefore gives outbound with a CRC error.
    const uint32_t flags = ((direction & 1) ? kOutbound : kInbound) | ((direction & 2) ? kCrcError : 0);
    // The 32 bytes are the five u32 fields (20), the flags option (4 + 4) and the end of options
    // (4).
    Block(pending_, kEnhancedPacketBlock, 32 + padded(frame.size()))
        .u32(interface)
        .u32(static_cast<uint32_t>(time >> 32))
        .u32(static_cast<uint32_t>(time))
        .u32(static_cast<uint32_t>(frame.size()))
        .u32(frameLength)
        .paddedBytes(frame.data(), frame.size())
        .option(kPacketFlagsOption, &flags, sizeof flags)
        .endOfOptions()
        .end();
  } else if (itemType == kItemCustom) {
    // The length field's lower byte counts the custom data.
    const auto data = bytesAt(record, offsets::kEthernetFrame, fieldAt<uint8_t>(record, 42));
    // The 4 bytes are the enterprise number field. This block has no option list, so there is no
    // end-of-options marker.
    Block(pending_, kCustomBlock, 4 + padded(data.size()))
        .u32(0)  // no private enterprise number
        .paddedBytes(data.data(), data.size())
        .end();
  }
  if (pending_.size() >= kPendingLimit) writePending();
}

void PcapngWriter::writePending() {
  // On a failure pending_ is kept and the error is thrown.
  if (const int error = file_.write(pending_.data(), pending_.size())) {
    throwFileError("could not write file '" + fileName_ + "'", error);
  }
  pending_.clear();
}

void PcapngWriter::finish() {
  // Whatever is pending goes out first, even below the limit, and only then is the file finished.
  writePending();
  if (const int error = file_.finish()) throwFileError("could not close file '" + fileName_ + "'", error);
}

}  // namespace qor::trace
