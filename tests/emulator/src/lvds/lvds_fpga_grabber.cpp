/*
 * Emulates a grabber FPGA behind a register and FIFO interface. Writes to the capture, compare and
 * control registers start an operation; later reads of the matching register report it finished
 * only after a configured number of reads. A capture or reference read-out queues one block for
 * the next readFifo, which a block fault can corrupt once. Blocks written with writeFifo assemble
 * the stored reference. Tests inject per-register failure codes and read back logs of writes,
 * reads and reconfigurations, all under one mutex.
 */
#include "qor_emulator/lvds/lvds_fpga_grabber.hpp"

#include <algorithm>
#include <cstring>

#include "lvds_grabber_records.hpp"
#include "qor_emulator/lvds/lvds_grabber_firmware.hpp"
#include "qor_error_codes.h"

namespace qor::emulator {

namespace {

using namespace lvds_grabber;

// Pixel clock count reported after sync when the test has set no value for that register.
constexpr uint32_t kDefaultPixelClockCount = 100;
constexpr size_t kHead = sizeof(FifoBlockHeader);

// A needed count of zero means the event never happens, so with a zero read count the operation
// never finishes.
bool reached(uint32_t count, uint32_t needed) { return needed != 0 && count >= needed; }

}  // namespace

// Wraps data in a FIFO block: the header, whose length and offset come from fifoBlockHeader, then
// the bytes.
Bytes LvdsFpgaGrabber::block(std::span<const uint8_t> data, uint32_t offset) {
  Bytes bytes(kHead + data.size());
  const FifoBlockHeader header = fifoBlockHeader(static_cast<uint32_t>(data.size()), offset);
  std::memcpy(bytes.data(), &header, sizeof header);
  if (!data.empty()) std::memcpy(bytes.data() + kHead, data.data(), data.size());
  return bytes;
}

uint32_t LvdsFpgaGrabber::readRegister(uint8_t number, uint32_t* value) {
  std::lock_guard lock(mutex_);
  // An injected failure returns before the read is counted and leaves *value untouched.
  if (const auto failure = failures_.find(number); failure != failures_.end()) return failure->second;
  // Counts every successful read per register. The compare register's ready bit uses this total,
  // which no write resets.
  const uint32_t reads = ++reads_[number];
  switch (number) {
    case kCaptureRegister:
      *value = 0;
      // Reads after a capture start are counted, so done appears on the captureReads_-th read. It
      // stays on for later reads until the next capture write restarts the count.
      if (capturing_ && reached(++sinceCapture_, captureReads_))
        *value = kCaptureDone | (syncError_ ? kSyncErrorFound : 0);
      return 0;
    case kReferenceRegister:
      *value = reference_ ? kReferenceStored : 0;
      return 0;
    case kCompareRegister:
      *value = reached(reads, readyReads_) ? kComparatorReady : 0;
      if (comparing_ && reached(++compareReadsSoFar_, doneReads_)) *value |= kCompareDone;
      return 0;
    case kPixelClockRegister:
      *value = 0;
      // After a sync start, the count appears on the syncReads_-th read; before that, it reads 0.
      if (measuring_ && reached(++sinceSync_, syncReads_)) {
        *value = registers_.count(kPixelClockRegister) ? registers_[kPixelClockRegister] : kDefaultPixelClockCount;
      }
      return 0;
    case kSyncErrorPlaceRegister:
      *value = syncError_ ? uint32_t{syncError_->first} << 16 | syncError_->second : 0;
      return 0;
    default:
      *value = registers_.count(number) ? registers_[number] : 0;
      return 0;
  }
}

uint32_t LvdsFpgaGrabber::writeRegister(uint8_t number, uint32_t value) {
  std::lock_guard lock(mutex_);
  // A failing register rejects the write before it is logged or acted on.
  if (const auto failure = failures_.find(number); failure != failures_.end()) return failure->second;
  written_[number] = value;
  writes_.emplace_back(number, value);
  switch (number) {
    case kCaptureRegister:
      // Each capture builds the next frame's content from the capture counter and the frame size.
      // A read-out write only queues the frame, replacing any queued reference read-out.
      if (value == kCaptureFrame) {
        capturing_ = true;
        sinceCapture_ = 0;
        frame_ = LvdsGrabberFirmware::frameBytes(++captured_, frameSize_);
      } else if (value == kReadOut) {
        pending_ = Pending::Frame;
      }
      return 0;
    case kReferenceRegister:
      if (value == kReadOut) pending_ = Pending::Reference;
      return 0;
    case kCompareRegister:
      if (value == kStartCompare) {
        comparing_ = true;
        compareReadsSoFar_ = 0;
      }
      return 0;
    // The control register both starts sync measurement and keeps the written value for plain
    // reads.
    case kControlRegister:
      if ((value & kStartSync) != 0) {
        measuring_ = true;
        sinceSync_ = 0;
      }
      registers_[number] = value;
      return 0;
    case kTriggerRegister:
      return 0;  // its read gives the state the test set
    default:
      registers_[number] = value;
      return 0;
  }
}

uint32_t LvdsFpgaGrabber::readFifo(std::vector<uint8_t>& out) {
  std::lock_guard lock(mutex_);
  // The queued read-out is consumed, so a second read without a new read-out returns an empty
  // buffer.
  const Pending pending = std::exchange(pending_, Pending::None);
  if (pending == Pending::None) {
    out.clear();
    return 0;
  }
  static const Bytes kNothing;
  // A reference read-out with no reference yields a header-only block declaring zero bytes.
  const Bytes& data = pending == Pending::Frame ? frame_ : reference_ ? *reference_ : kNothing;
  out = block(data, 0);
  // The fault applies to this one block and is then cleared.
  switch (std::exchange(fault_, BlockFault::None)) {
    case BlockFault::None:
      break;
    case BlockFault::Marker:
      out[offsetof(FifoBlockHeader, endMarker)] = 0x1E;
      break;
    case BlockFault::LongerThanSent: {
      // Claims 100 more bytes than the block carries.
      const uint32_t length = static_cast<uint32_t>(data.size() + 100);
      std::memcpy(out.data() + offsetof(FifoBlockHeader, length), &length, sizeof length);
      break;
    }
    case BlockFault::Offset: {
      const uint32_t offset = 4;
      std::memcpy(out.data() + offsetof(FifoBlockHeader, offset), &offset, sizeof offset);
      break;
    }
    // Keeps the header, whose length still counts the dropped data.
    case BlockFault::HeadOnly:
      out.resize(kHead);
      break;
  }
  return 0;
}

uint32_t LvdsFpgaGrabber::writeFifo(std::span<const uint8_t> data) {
  std::lock_guard lock(mutex_);
  // Every write is logged, even one too short to hold a header, which is otherwise ignored.
  fifoWrites_.emplace_back(data.begin(), data.end());
  if (data.size() < kHead) return 0;
  FifoBlockHeader header;
  std::memcpy(&header, data.data(), sizeof header);
  const uint32_t offset = header.offset;
  // Copies no more than the bytes actually carried, whatever the header claims.
  const size_t count = std::min<size_t>(header.length, data.size() - kHead);
  Bytes assembled = reference_.value_or(Bytes{});
  // Offset 0 starts a new reference; other offsets patch the existing one, growing it with zeros
  // as needed. Example: a 10-byte reference and a 4-byte block at offset 8 give 12 bytes.
  if (offset == 0) assembled.clear();
  if (assembled.size() < size_t{offset} + count) assembled.resize(size_t{offset} + count);
  std::copy_n(data.begin() + kHead, count, assembled.begin() + offset);
  reference_ = std::move(assembled);
  return 0;
}

uint32_t LvdsFpgaGrabber::reconfigure(const std::string& path) {
  // The loadability check runs before locking, and a rejected path is not recorded.
  if (!designFileLoadable(path)) return QOR_ERR_USB_FPGA_READ;
  std::lock_guard lock(mutex_);
  reconfigurations_.push_back(path);
  return 0;
}

void LvdsFpgaGrabber::setRegister(uint8_t number, uint32_t value) {
  std::lock_guard lock(mutex_);
  registers_[number] = value;
}

void LvdsFpgaGrabber::setFrameSize(uint32_t bytes) {
  std::lock_guard lock(mutex_);
  frameSize_ = bytes;
}

void LvdsFpgaGrabber::setCaptureReads(uint32_t reads) {
  std::lock_guard lock(mutex_);
  captureReads_ = reads;
}

void LvdsFpgaGrabber::setSyncError(std::optional<std::pair<uint16_t, uint16_t>> lineAndColumn) {
  std::lock_guard lock(mutex_);
  syncError_ = lineAndColumn;
}

void LvdsFpgaGrabber::setSyncReads(uint32_t reads) {
  std::lock_guard lock(mutex_);
  syncReads_ = reads;
}

void LvdsFpgaGrabber::setCompareReads(uint32_t readyReads, uint32_t doneReads) {
  std::lock_guard lock(mutex_);
  readyReads_ = readyReads;
  doneReads_ = doneReads;
}

void LvdsFpgaGrabber::setReference(Bytes reference) {
  std::lock_guard lock(mutex_);
  reference_ = std::move(reference);
}

void LvdsFpgaGrabber::setBlockFault(BlockFault fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
}

void LvdsFpgaGrabber::failRegister(uint8_t number, uint32_t code) {
  std::lock_guard lock(mutex_);
  // Zero clears the injected failure, since a zero return means success.
  if (code == 0) {
    failures_.erase(number);
  } else {
    failures_[number] = code;
  }
}

std::optional<uint32_t> LvdsFpgaGrabber::written(uint8_t number) const {
  std::lock_guard lock(mutex_);
  const auto found = written_.find(number);
  return found == written_.end() ? std::nullopt : std::optional<uint32_t>(found->second);
}

std::vector<std::pair<uint8_t, uint32_t>> LvdsFpgaGrabber::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

uint32_t LvdsFpgaGrabber::registerReads(uint8_t number) const {
  std::lock_guard lock(mutex_);
  const auto found = reads_.find(number);
  return found == reads_.end() ? 0 : found->second;
}

uint32_t LvdsFpgaGrabber::framesCaptured() const {
  std::lock_guard lock(mutex_);
  return captured_;
}

std::vector<Bytes> LvdsFpgaGrabber::fifoWrites() const {
  std::lock_guard lock(mutex_);
  return fifoWrites_;
}

std::vector<std::string> LvdsFpgaGrabber::reconfigurations() const {
  std::lock_guard lock(mutex_);
  return reconfigurations_;
}

Bytes LvdsFpgaGrabber::reference() const {
  std::lock_guard lock(mutex_);
  return reference_.value_or(Bytes{});
}

}  // namespace qor::emulator
