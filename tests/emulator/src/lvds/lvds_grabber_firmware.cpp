/*
 * Emulates the firmware of an LVDS grabber on a Device. The constructor routes six command codes
 * to answer(), which logs each request, applies any queued or lasting refusal, and then passes the
 * request by command to a handler that reads or changes the shared state. Tests set up that state
 * with the setters and read back what the host sent with the getters; these, like answer(), lock
 * mutex_, so the private handlers run with it held. A captured frame is kept in frame_ and built
 * by captureFrame(). It can leave in three ways: as one chunk per request, as a burst of chunk
 * replies from push(), or written into an attached FrameRing by writeDmaFrames() or by the thread
 * that startDmaEngine() runs.
 */
#include "qor_emulator/lvds/lvds_grabber_firmware.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "lvds_generator_records.hpp"
#include "lvds_settings_records.hpp"

namespace qor::emulator {

namespace {

namespace settings = lvds_settings;

// Used to count the register entries that follow the head of a sub-6 video-settings request.
constexpr size_t kVectorHead = sizeof(settings::RegisterVectorHead);
constexpr size_t kEntryBytes = sizeof(settings::RegisterEntry);
// Capture properties of the DMA capture (the API's ids 11 and 13, plus 25).
constexpr uint16_t kFrameOffset = 36;
constexpr uint16_t kTimeStampOffset = 38;

// resize and copy rather than insert: GCC 12 misreads an insert after a fixed head as an overflow in optimised builds.
void appendBytes(Bytes& answer, std::span<const uint8_t> bytes) {
  // The old size marks where the new bytes go. The copy is skipped for an empty span, because its
  // data() may be null.
  const size_t head = answer.size();
  answer.resize(head + bytes.size());
  if (!bytes.empty()) std::memcpy(answer.data() + head, bytes.data(), bytes.size());
}

// Copies two bytes in host byte order. If the span is too short it returns 0, so a truncated
// request reads as id 0 or length 0 instead of reading past the end.
uint16_t u16At(std::span<const uint8_t> bytes, size_t offset) {
  uint16_t value = 0;
  if (bytes.size() >= offset + 2) std::memcpy(&value, bytes.data() + offset, 2);
  return value;
}

// {sub, channel, 0, 0, u16 id, u16 length, value}: the property answers of 0x62, 0x63 and 0x64.
Bytes valueAnswer(uint8_t sub, uint8_t channel, uint16_t id, const Bytes& value) {
  // Id and length go low byte first and the length is cut to 16 bits. For example, id 0x0102 with
  // a 3-byte value gives {sub, channel, 0, 0, 0x02, 0x01, 3, 0} followed by the three value bytes.
  Bytes answer = {sub, channel, 0, 0, uint8_t(id), uint8_t(id >> 8), uint8_t(value.size()), uint8_t(value.size() >> 8)};
  appendBytes(answer, value);
  return answer;
}

// {sub, channel, 0, 0, u16 length, 0, 0, list}: the interface scan's lists.
Bytes listAnswer(uint8_t sub, uint8_t channel, const Bytes& list) {
  // Same layout idea as valueAnswer, but the length sits at bytes 4 and 5 and bytes 6 and 7 stay
  // zero. An empty list gives just the eight head bytes.
  Bytes answer = {sub, channel, 0, 0, uint8_t(list.size()), uint8_t(list.size() >> 8), 0, 0};
  appendBytes(answer, list);
  return answer;
}

}  // namespace

LvdsGrabberFirmware::LvdsGrabberFirmware(Device& device) {
  // Every command gets the same handler; answer() then picks the handler by command code.
  for (uint8_t command :
       {settings::kControllerCommand, lvds_generator::kDeviceInfoCommand, settings::kVideoSettingsCommand,
        settings::kSyncScanCommand, settings::kCaptureCommand, settings::kGrabberPropertyCommand}) {
    device.onCommand(command, [this](const ReceivedFrame& frame) { return answer(frame); });
  }
}

// Stops and joins the DMA thread before the members it uses are destroyed.
LvdsGrabberFirmware::~LvdsGrabberFirmware() { stopDmaEngine(); }

void LvdsGrabberFirmware::setCaptureState(uint8_t state) {
  std::lock_guard lock(mutex_);
  captureState_ = state;
}

// While the hold is on, the capture sub-commands that would move the state (2, 3, 14 and 15) leave
// captureState_ as it is, so a test can pin a state.
void LvdsGrabberFirmware::holdCaptureState(bool hold) {
  std::lock_guard lock(mutex_);
  holdState_ = hold;
}

// One-shot refusal: the first matching request consumes it. Calling again for the same pair before
// that replaces the code.
void LvdsGrabberFirmware::refuseNext(uint8_t command, uint8_t sub, uint32_t code) {
  std::lock_guard lock(mutex_);
  refusals_[{command, sub}] = code;
}

// A code of 0 clears the lasting refusal; any other code refuses every matching request until it
// is cleared. answer() checks a one-shot refusal for the same pair first.
void LvdsGrabberFirmware::refuseAlways(uint8_t command, uint8_t sub, uint32_t code) {
  std::lock_guard lock(mutex_);
  if (code == 0) {
    lastingRefusals_.erase({command, sub});
  } else {
    lastingRefusals_[{command, sub}] = code;
  }
}

void LvdsGrabberFirmware::setMii(bool present) {
  std::lock_guard lock(mutex_);
  mii_ = present;
}

void LvdsGrabberFirmware::setGrabber(bool grabs) {
  std::lock_guard lock(mutex_);
  grabber_ = grabs;
}

void LvdsGrabberFirmware::setDeviceInformation(uint16_t hardware, uint8_t deserializer) {
  std::lock_guard lock(mutex_);
  hardware_ = hardware;
  deserializer_ = deserializer;
}

void LvdsGrabberFirmware::setVideoState(bool locked, bool clockValid) {
  std::lock_guard lock(mutex_);
  locked_ = locked;
  clockValid_ = clockValid;
}

// Number of sub-1 scan polls after which the scan reports complete. With 0 it never completes.
void LvdsGrabberFirmware::setScanPolls(uint32_t polls) {
  std::lock_guard lock(mutex_);
  scanPolls_ = polls;
}

void LvdsGrabberFirmware::setSyncValue(uint16_t id, Bytes value) {
  std::lock_guard lock(mutex_);
  syncValues_[id] = std::move(value);
}

// When set, permanent-scan sub-commands 3 and 4 both leave state 3 instead of 1 or 2.
void LvdsGrabberFirmware::setPermanentScanFailure(bool fails) {
  std::lock_guard lock(mutex_);
  permanentFails_ = fails;
}

void LvdsGrabberFirmware::setScanList(uint8_t sub, uint8_t selector, Bytes list) {
  std::lock_guard lock(mutex_);
  scanLists_[{sub, selector}] = std::move(list);
}

// Capture-progress and compare polls stay busy until these counts are reached. A count of 0 keeps
// them busy forever.
void LvdsGrabberFirmware::setBusyPolls(uint32_t capturePolls, uint32_t comparePolls) {
  std::lock_guard lock(mutex_);
  capturePolls_ = capturePolls;
  comparePolls_ = comparePolls;
}

void LvdsGrabberFirmware::setCaptureTimedOut(bool timedOut) {
  std::lock_guard lock(mutex_);
  captureTimedOut_ = timedOut;
}

void LvdsGrabberFirmware::setCompareOutcome(uint32_t result, bool triggered) {
  std::lock_guard lock(mutex_);
  compareResult_ = result;
  triggered_ = triggered;
}

void LvdsGrabberFirmware::setTriggerArmed(uint32_t armed) {
  std::lock_guard lock(mutex_);
  triggerArmed_ = armed;
}

// Called with the path taken from a capture sub-7 request. Returning nullopt, or having no source
// at all, makes that request fail with code 0x1F.
void LvdsGrabberFirmware::setReferenceSource(std::function<std::optional<Bytes>(const std::string&)> source) {
  std::lock_guard lock(mutex_);
  referenceSource_ = std::move(source);
}

void LvdsGrabberFirmware::setFrameSize(uint32_t bytes) {
  std::lock_guard lock(mutex_);
  frameSize_ = bytes;
}

void LvdsGrabberFirmware::setChunkSize(uint32_t bytes) {
  std::lock_guard lock(mutex_);
  chunkSize_ = bytes;
}

// The fault is applied only to the second chunk read after each captureFrame().
void LvdsGrabberFirmware::setChunkFault(ChunkFault fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
}

// The content depends only on frame number and position, so a test can rebuild the expected bytes.
// For frame 1: byte 0 is 29, byte 1 is 36, and byte 256 is (1792 + 1 + 29) mod 256 = 30.
Bytes LvdsGrabberFirmware::frameBytes(uint32_t number, uint32_t size) {
  Bytes bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8) + number * 29);
  return bytes;
}

void LvdsGrabberFirmware::setCaptureProperty(uint16_t id, Bytes value) {
  std::lock_guard lock(mutex_);
  captureProperties_[id] = std::move(value);
}

std::optional<Bytes> LvdsGrabberFirmware::captureProperty(uint16_t id) const {
  std::lock_guard lock(mutex_);
  const auto found = captureProperties_.find(id);
  return found == captureProperties_.end() ? std::nullopt : std::optional<Bytes>(found->second);
}

std::optional<Bytes> LvdsGrabberFirmware::grabberProperty(uint8_t channel, uint16_t id) const {
  std::lock_guard lock(mutex_);
  const auto found = grabberProperties_.find({channel, id});
  return found == grabberProperties_.end() ? std::nullopt : std::optional<Bytes>(found->second);
}

uint32_t LvdsGrabberFirmware::framesCaptured() const {
  std::lock_guard lock(mutex_);
  return captured_;
}

uint8_t LvdsGrabberFirmware::captureState() const {
  std::lock_guard lock(mutex_);
  return captureState_;
}

// Every command/sub pair in arrival order, including requests that were refused.
std::vector<std::pair<uint8_t, uint8_t>> LvdsGrabberFirmware::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Every parameter block received for the pair, oldest first. Empty if the pair was never seen.
std::vector<Bytes> LvdsGrabberFirmware::parametersOf(uint8_t command, uint8_t sub) const {
  std::lock_guard lock(mutex_);
  const auto found = parameters_.find({command, sub});
  return found == parameters_.end() ? std::vector<Bytes>{} : found->second;
}

std::vector<uint8_t> LvdsGrabberFirmware::deserializerEntries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

uint8_t LvdsGrabberFirmware::vectorFlags() const {
  std::lock_guard lock(mutex_);
  return vectorFlags_;
}

std::optional<Bytes> LvdsGrabberFirmware::reference() const {
  std::lock_guard lock(mutex_);
  return reference_;
}

// sub is the first parameter byte, or 0xFF when there are no parameters; it keys the log and the
// refusals. The request is logged before the refusals are checked, so refused requests still show
// up. Any command not listed here, which is the capture command, falls to capture().
Reply LvdsGrabberFirmware::answer(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const uint8_t sub = parameters.empty() ? 0xFF : parameters[0];
  std::lock_guard lock(mutex_);
  requests_.emplace_back(frame.command(), sub);
  parameters_[{frame.command(), sub}].emplace_back(parameters.begin(), parameters.end());
  if (auto refusal = refusals_.find({frame.command(), sub}); refusal != refusals_.end()) {
    const uint32_t code = refusal->second;
    refusals_.erase(refusal);
    return frame.negativeAcknowledge(code, "refused");
  }
  if (auto refusal = lastingRefusals_.find({frame.command(), sub}); refusal != lastingRefusals_.end()) {
    return frame.negativeAcknowledge(refusal->second, "refused");
  }
  switch (frame.command()) {
    case settings::kControllerCommand:
      return parts(frame);
    case lvds_generator::kDeviceInfoCommand:
      return deviceInformation(frame);
    case settings::kVideoSettingsCommand:
      return videoSettings(frame);
    case settings::kSyncScanCommand:
      return scans(frame);
    case settings::kGrabberPropertyCommand:
      return grabberProperties(frame);
    default:
      return capture(frame);
  }
}

// Echoes the query, cut or zero-padded to the size of PartsAnswer, then sets present. It is 1 only
// for the grabber part while grabber_ is set, or for the MII part while mii_ is set.
Reply LvdsGrabberFirmware::parts(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  Bytes data(parameters.begin(), parameters.end());
  data.resize(sizeof(settings::PartsAnswer));
  const uint32_t part = frame.parameterWord(offsetof(settings::PartsQuery, part));
  data[offsetof(settings::PartsAnswer, present)] =
      (part == settings::kGrabberPart && grabber_) || (part == settings::kMiiPart && mii_) ? 1 : 0;
  return frame.response(data);
}

// Sends a zeroed DeviceInfoAnswer carrying only the hardware and deserializer codes, copied as raw
// bytes.
Reply LvdsGrabberFirmware::deviceInformation(const ReceivedFrame& frame) {
  lvds_generator::DeviceInfoAnswer answer{};
  answer.value36 = hardware_;
  answer.displayCode = deserializer_;
  Bytes data(sizeof answer);
  std::memcpy(data.data(), &answer, sizeof answer);
  return frame.response(data);
}

// Sub 3 stores the whole request as the init record. Sub 4 returns that record, padded to at least
// 44 bytes, with bytes 0 and 1 replaced by 4 and the channel; before any sub 3 this is 44 zero
// bytes apart from those two. Sub 5 reports lock and clock, and sub 6 takes a register vector.
Reply LvdsGrabberFirmware::videoSettings(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const uint8_t sub = parameters.empty() ? 0 : parameters[0];
  const uint8_t channel = parameters.size() > 1 ? parameters[1] : 0;
  switch (sub) {
    case 3:
      initRecord_.assign(parameters.begin(), parameters.end());
      break;
    case 4: {
      Bytes record = initRecord_;
      record.resize(std::max<size_t>(record.size(), 44));
      record[0] = 4;
      record[1] = channel;
      return frame.response(record);
    }
    case 5:
      return frame.response(Bytes{5, channel, 0, 0, uint8_t(locked_ ? 1 : 0), uint8_t(clockValid_ ? 1 : 0)});
    case 6: {
      // Only whole entries after the head count as arrived, and the declared count is clipped to
      // them. For example, a head declaring 10 entries followed by three and a half entries stores
      // 3 entries.
      const size_t arrived = parameters.size() > kVectorHead ? (parameters.size() - kVectorHead) / kEntryBytes : 0;
      const size_t count = std::min<size_t>(u16At(parameters, offsetof(settings::RegisterVectorHead, count)), arrived);
      // The flags byte reads as 0 when the request ends before it.
      vectorFlags_ = parameters.size() > offsetof(settings::RegisterVectorHead, flags)
                         ? parameters[offsetof(settings::RegisterVectorHead, flags)]
                         : 0;
      entries_.assign(parameters.begin() + kVectorHead, parameters.begin() + kVectorHead + count * kEntryBytes);
      return frame.response(Bytes{6});
    }
    default:
      break;
  }
  // Sub 3 and every unknown sub answer by echoing {sub, channel}.
  return frame.response(Bytes{sub, channel});
}

Reply LvdsGrabberFirmware::scans(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const uint8_t sub = parameters.empty() ? 0xFF : parameters[0];
  const uint8_t channel = parameters.size() > 1 ? parameters[1] : 0;
  switch (sub) {
    case 0:
      scanPolled_ = 0;
      break;
    case 1: {
      // With scanPolls_ = 3, polls answer 1, 1, 2, and then 2 from then on, because the counter
      // keeps growing. With 0, the short-circuit skips the increment and every poll answers 1.
      // Only sub 0 resets the counter.
      const bool complete = scanPolls_ != 0 && ++scanPolled_ >= scanPolls_;
      return frame.response(Bytes{1, channel, 0, 0, uint8_t(complete ? 2 : 1)});
    }
    case 2: {
      // The id sits at bytes 4 and 5. An id with no seeded value answers with the two-byte value
      // {0, 0}.
      const uint16_t id = u16At(parameters, 4);
      const auto value = syncValues_.find(id);
      return frame.response(valueAnswer(2, channel, id, value == syncValues_.end() ? Bytes{0, 0} : value->second));
    }
    case 3:
      // Sub 5 reports this state: 1 after sub 3, 2 after sub 4, or 3 after either one while
      // permanentFails_ is set.
      permanentState_ = permanentFails_ ? 3 : 1;
      break;
    case 4:
      permanentState_ = permanentFails_ ? 3 : 2;
      break;
    case 5:
      return frame.response(Bytes{5, channel, 0, 0, permanentState_});
    case 8:
    case 9: {
      // Only sub 9 reads a selector, from byte 8; sub 8 always looks up selector 0. An unknown
      // pair answers with an empty list.
      const uint8_t selector = sub == 9 && parameters.size() > 8 ? parameters[8] : 0;
      const auto list = scanLists_.find({sub, selector});
      return frame.response(listAnswer(sub, channel, list == scanLists_.end() ? Bytes{} : list->second));
    }
    default:
      break;
  }
  return frame.response(Bytes{sub, channel});
}

Reply LvdsGrabberFirmware::grabberProperties(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const uint8_t sub = parameters.empty() ? 0xFF : parameters[0];
  const uint8_t channel = parameters.size() > 1 ? parameters[1] : 0;
  const uint16_t id = u16At(parameters, 4);
  // Sub 1 reads. An unknown key gets an empty value through operator[], which stays in the map, so
  // grabberProperty() reports it as present afterwards.
  if (sub == 1) return frame.response(valueAnswer(1, channel, id, grabberProperties_[{channel, id}]));
  // Any other sub writes. The stored length is the smaller of the declared length at bytes 6 and 7
  // and the bytes after the 8-byte head. For example, if 10 bytes are declared but only 4 follow,
  // 4 are stored.
  const size_t length =
      std::min<size_t>(u16At(parameters, 6), parameters.size() - std::min<size_t>(parameters.size(), 8));
  grabberProperties_[{channel, id}] = Bytes(parameters.begin() + 8, parameters.begin() + 8 + long(length));
  return frame.response(Bytes{sub, channel});
}

// The first up to four bytes of the stored value, copied in host order and zero-extended; an
// absent id gives 0. On a little-endian host, the value {16} gives 16.
uint32_t LvdsGrabberFirmware::propertyWord(uint16_t id) const {
  const auto found = captureProperties_.find(id);
  uint32_t value = 0;
  if (found != captureProperties_.end())
    std::memcpy(&value, found->second.data(), std::min<size_t>(4, found->second.size()));
  return value;
}

void LvdsGrabberFirmware::captureFrame() {
  // captured_ is incremented first, so the first frame is number 1. Resetting the offset and the
  // counters restarts chunk reads, the second-chunk fault and the progress polls for the new
  // frame.
  frame_ = frameBytes(++captured_, frameSize_);
  readOffset_ = 0;
  chunksRead_ = 0;
  progressPolled_ = 0;
}

// move() obeys holdState_. Sub 2 sets state 1, sub 14 sets state 2, and subs 3 and 15 set state 0.
Reply LvdsGrabberFirmware::capture(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const uint8_t sub = parameters.empty() ? 0xFF : parameters[0];
  const uint8_t channel = parameters.size() > 1 ? parameters[1] : 0;
  auto move = [this](uint8_t state) {
    if (!holdState_) captureState_ = state;
  };
  switch (sub) {
    case 2:
      move(1);
      break;
    case 3:
      move(0);
      break;
    case 14:
      move(2);
      break;
    case 15:
      move(0);
      break;
    case 0: {
      const uint16_t id = u16At(parameters, 4);
      // Same clipping as in grabberProperties: the declared length at bytes 6 and 7 is limited to
      // the bytes after the 8-byte head.
      const size_t length =
          std::min<size_t>(u16At(parameters, 6), parameters.size() - std::min<size_t>(parameters.size(), 8));
      captureProperties_[id] = Bytes(parameters.begin() + 8, parameters.begin() + 8 + long(length));
      return frame.response(Bytes{sub, channel});
    }
    case 1: {
      const uint16_t id = u16At(parameters, 4);
      // count() is checked first, so a read here leaves no empty entry behind, unlike grabber
      // property reads.
      const Bytes value = captureProperties_.count(id) ? captureProperties_[id] : Bytes{};
      return frame.response(valueAnswer(1, channel, id, value));
    }
    case 4: {
      Bytes answer = {4, channel, 0, 0, captureState_, 0, 0, 0};
      appendLittleEndian(answer, triggerArmed_, 4);
      return frame.response(answer);
    }
    case 6: {
      // With capturePolls_ = 2 after a captureFrame(), the first poll answers busy (1 < 2) and the
      // second answers done. Only captureFrame() resets this counter.
      const bool busy = capturePolls_ == 0 || ++progressPolled_ < capturePolls_;
      return frame.response(Bytes{6, channel, 0, 0, uint8_t(busy ? 1 : 0), uint8_t(captureTimedOut_ ? 1 : 0)});
    }
    case 7: {
      // The path starts at byte 4 and ends at the first zero byte or at the end of the parameters.
      // If the lookup fails, reference_ keeps its earlier value.
      const auto text = parameters.subspan(std::min<size_t>(4, parameters.size()));
      const std::string path(text.begin(), std::find(text.begin(), text.end(), uint8_t{0}));
      std::optional<Bytes> file = referenceSource_ ? referenceSource_(path) : std::nullopt;
      if (!file) return frame.negativeAcknowledge(0x1F, "no reference file");
      reference_ = std::move(file);
      break;
    }
    case 9:
      comparePolled_ = 0;
      break;
    case 10: {
      // Works like the progress poll above, with its counter reset by sub 9 instead of by
      // captureFrame().
      const bool busy = comparePolls_ == 0 || ++comparePolled_ < comparePolls_;
      Bytes answer = {10, channel, 0, 0, uint8_t(busy ? 1 : 0), uint8_t(triggered_ ? 1 : 0), 0, 0};
      appendLittleEndian(answer, compareResult_, 4);
      return frame.response(answer);
    }
    case 12:
      captureFrame();
      break;
    case 11: {
      // Each read takes the smaller of chunkSize_ and what remains. For a 10-byte frame and 4-byte
      // chunks the reads give 4, 4 and 2 bytes, then empty chunks. The fault, if one is set, falls
      // on the second read.
      const uint32_t chunk = std::min<uint32_t>(chunkSize_, static_cast<uint32_t>(frame_.size()) - readOffset_);
      const bool lie = ++chunksRead_ == 2 && fault_ != ChunkFault::None;
      Bytes answer = chunkAt(channel, readOffset_, chunk, lie);
      readOffset_ += chunk;
      return frame.response(answer);
    }
    case 13:
      return push(frame, channel);
    default:
      break;
  }
  return frame.response(Bytes{sub, channel});
}

// Builds a chunk header with the declared length, the offset and the total frame size, followed by
// the sent bytes of frame_. Under a fault, LongerThanSent declares 100 more bytes than it sends,
// TotalChanges reports a total one larger, EndsEarly declares and sends nothing, and OutOfPlace
// claims offset + 1 while still sending the bytes from the real offset.
Bytes LvdsGrabberFirmware::chunkAt(uint8_t channel, uint32_t offset, uint32_t chunk, bool lie) const {
  uint32_t declared = chunk;
  uint32_t total = static_cast<uint32_t>(frame_.size());
  uint32_t sent = chunk;
  if (lie && fault_ == ChunkFault::LongerThanSent) declared = chunk + 100;
  if (lie && fault_ == ChunkFault::TotalChanges) total += 1;
  if (lie && fault_ == ChunkFault::EndsEarly) declared = sent = 0;
  const uint32_t place = lie && fault_ == ChunkFault::OutOfPlace ? offset + 1 : offset;
  const LvdsFrameChunk head{QOR_LVDS_FRAME_DATA, {channel, 0, 0}, declared, place, total};
  Bytes answer(sizeof head + size_t{sent});
  std::memcpy(answer.data(), &head, sizeof head);
  if (sent != 0) std::memcpy(answer.data() + sizeof head, frame_.data() + offset, sent);
  return answer;
}

// If bit 0 of the word at byte 4 is set, an 8-byte time stamp goes in front of the frame. frame_
// is swapped for this block for a moment, so that chunkAt reads from it and the headers report the
// block's size. Each chunk is sent as an extra response after the {13} reply, and then the
// captured frame is put back.
Reply LvdsGrabberFirmware::push(const ReceivedFrame& frame, uint8_t channel) {
  Bytes block;
  if ((frame.parameterWord(4) & 1) != 0) {
    const uint64_t stamp = timeStampOf(captured_);
    block.resize(sizeof stamp);
    std::memcpy(block.data(), &stamp, sizeof stamp);
  }
  appendBytes(block, frame_);
  const Bytes captured = std::exchange(frame_, block);
  Reply reply(frame.response(Bytes{13}));
  for (uint32_t offset = 0; offset < frame_.size();) {
    const uint32_t chunk = std::min<uint32_t>(chunkSize_, static_cast<uint32_t>(frame_.size()) - offset);
    reply.send(frame.response(chunkAt(channel, offset, chunk, false)));
    offset += chunk;
  }
  frame_ = captured;
  return reply;
}

// Passing nullptr makes both DMA writers write nothing.
void LvdsGrabberFirmware::attachRing(FrameRing* ring) {
  std::lock_guard lock(mutex_);
  ring_ = ring;
}

// With mutex_ held: the captured frame into the buffer at the write position, unless that is the limit.
bool LvdsGrabberFirmware::writeDmaFrame() {
  if (ring_ == nullptr || ring_->bufferCount() == 0) return false;
  const uint32_t position = ring_->writePosition();
  if (position == ring_->writeLimit()) return false;
  // After writing, the position wraps at the buffer count; with 4 buffers, position 3 moves to 0.
  // The time stamp comes from the current frame number.
  const uint64_t stamp = timeStampOf(captured_);
  const auto* stampBytes = reinterpret_cast<const uint8_t*>(&stamp);
  ring_->write(position, propertyWord(kFrameOffset), frame_);
  ring_->write(position, propertyWord(kTimeStampOffset), std::span<const uint8_t>(stampBytes, sizeof stamp));
  ring_->setWritePosition((position + 1) % ring_->bufferCount());
  return true;
}

// The limit is checked before captureFrame(), so a full ring uses up no frame number. Returns how
// many frames were written, which is 0 without a ring.
uint32_t LvdsGrabberFirmware::writeDmaFrames(uint32_t count) {
  std::lock_guard lock(mutex_);
  uint32_t written = 0;
  for (; written < count; ++written) {
    if (ring_ == nullptr || ring_->bufferCount() == 0 || ring_->writePosition() == ring_->writeLimit()) break;
    captureFrame();
    writeDmaFrame();
  }
  return written;
}

// Any running engine is stopped first, so only one thread writes. With a zero interval the loop
// writes without pausing and sleeps 100 µs only when nothing fit. A nonzero interval sleeps after
// every pass. Each pass locks mutex_ through writeDmaFrames, so writes interleave with the command
// handlers.
void LvdsGrabberFirmware::startDmaEngine(std::chrono::microseconds interval) {
  stopDmaEngine();
  engineRunning_ = true;
  engine_ = std::thread([this, interval] {
    while (engineRunning_) {
      if (writeDmaFrames(1) == 0 || interval.count() != 0) {
        std::this_thread::sleep_for(interval.count() != 0 ? interval : std::chrono::microseconds(100));
      }
    }
  });
}

// The thread notices the cleared flag only after its current pass, sleep included, so this can
// block for up to one interval.
void LvdsGrabberFirmware::stopDmaEngine() {
  engineRunning_ = false;
  if (engine_.joinable()) engine_.join();
}

}  // namespace qor::emulator
