/*
 * Emulates an image generator's firmware. One handler serves a set of commands: it logs each
 * request, applies a one-shot refusal and an optional per-command delay, then updates or reports
 * emulated state. Files arrive through chunked uploads and are served back, whole or as a
 * downscaled preview, in chunks whose framing tests can corrupt through chunk faults. Display
 * selection, display properties, per-channel properties and the mux source are stored as sent so
 * tests can inspect them, while device, hardware and memory answers can be replaced by test
 * values. One mutex guards everything; answer holds it while answerNow and its helpers run.
 */
#include "qor_emulator/lvds/lvds_generator_firmware.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "qor_shared/byte_reader.hpp"

namespace qor::emulator {

namespace {

namespace gen = qor::lvds_generator;

constexpr uint32_t kPartsQuery = 4;
// Parts answered as present: the generator part always, and the MII part only when setMii enabled
// it.
constexpr uint32_t kGeneratorPart = 0;
constexpr uint32_t kMiiPart = 2;
// Refusal code for chunks that don't fit their upload or buffer.
constexpr uint32_t kRefusedChunk = 0x2C;
// The preview keeps one pixel out of every 10 in each direction.
constexpr uint32_t kPreviewScale = 10;
// The library's bitmap layout: a 16-byte file header, then the info header.
constexpr size_t kPixelOffsetAt = 12;
constexpr size_t kWidthAt = 20;
constexpr size_t kHeightAt = 24;
constexpr size_t kBitsPerPixelAt = 30;

// Reads a T at offset, giving a value-initialized T when readAt yields no value.
template <class T>
T at(std::span<const uint8_t> bytes, size_t offset) {
  return readAt<T>(bytes, offset).value_or(T{});
}

// Copies the record's in-memory bytes, so its declared layout and the host byte order go out as
// they are.
template <class Record>
Bytes bytesOf(const Record& record) {
  const auto* raw = reinterpret_cast<const uint8_t*>(&record);
  return Bytes(raw, raw + sizeof record);
}

// An offset at or past the end gives an empty span instead of an out-of-range subspan.
std::span<const uint8_t> after(std::span<const uint8_t> bytes, size_t offset) {
  return offset < bytes.size() ? bytes.subspan(offset) : std::span<const uint8_t>();
}

}  // namespace

LvdsGeneratorFirmware::LvdsGeneratorFirmware(Device& device) {
  for (uint8_t command :
       {gen::kDisplayPropertiesCommand, gen::kControllerCommand, gen::kPropertyCommand, gen::kSaveChunkCommand,
        gen::kDeleteFileCommand, gen::kDeleteAllCommand, gen::kInterleaveCommand, gen::kDisplayColourCommand,
        gen::kDisplayFileCommand, gen::kDisplayBufferCommand, gen::kMemoryInfoCommand, gen::kFileInfoCommand,
        gen::kPreviewCommand, gen::kDeviceInfoCommand, gen::kImageCommand}) {
    // Every listed command shares the same handler, which captures this.
    device.onCommand(command, [this](const ReceivedFrame& frame) { return answer(frame); });
  }
}

void LvdsGeneratorFirmware::setChunkSize(uint32_t bytes) {
  std::lock_guard lock(mutex_);
  chunkSize_ = bytes;
}

// Faults are kept per command, so preview and image streams can be faulted separately.
void LvdsGeneratorFirmware::setChunkFault(uint8_t command, ChunkFault fault) {
  std::lock_guard lock(mutex_);
  faults_[command] = fault;
}

void LvdsGeneratorFirmware::delayAnswers(uint8_t command, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delays_[command] = delay;
}

// One refusal per command: a later call replaces the code, and the entry is removed once used.
void LvdsGeneratorFirmware::refuseNext(uint8_t command, uint32_t code) {
  std::lock_guard lock(mutex_);
  refusals_[command] = code;
}

void LvdsGeneratorFirmware::storeFile(uint8_t file, Bytes bytes) {
  std::lock_guard lock(mutex_);
  files_[file] = std::move(bytes);
}

void LvdsGeneratorFirmware::setMii(bool present) {
  std::lock_guard lock(mutex_);
  mii_ = present;
}

void LvdsGeneratorFirmware::setDeviceInfo(const gen::DeviceInfoAnswer& answer) {
  std::lock_guard lock(mutex_);
  deviceInfo_ = answer;
}

void LvdsGeneratorFirmware::setHardwareInfo2(const gen::HardwareInfo2Answer& answer) {
  std::lock_guard lock(mutex_);
  hardwareInfo2_ = answer;
}

void LvdsGeneratorFirmware::setMemoryInfo(const gen::MemoryInfoAnswer& answer) {
  std::lock_guard lock(mutex_);
  memoryInfo_ = answer;
}

// The id override applies to the next property get only.
void LvdsGeneratorFirmware::answerPropertyAs(uint16_t id) {
  std::lock_guard lock(mutex_);
  propertyIdAnswered_ = id;
}

std::optional<Bytes> LvdsGeneratorFirmware::file(uint8_t number) const {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(number);
  return found == files_.end() ? std::nullopt : std::optional<Bytes>(found->second);
}

LvdsGeneratorFirmware::Display LvdsGeneratorFirmware::display() const {
  std::lock_guard lock(mutex_);
  return display_;
}

Bytes LvdsGeneratorFirmware::displayProperties() const {
  std::lock_guard lock(mutex_);
  return displayProperties_;
}

Bytes LvdsGeneratorFirmware::displayProperties2() const {
  std::lock_guard lock(mutex_);
  return displayProperties2_;
}

std::optional<Bytes> LvdsGeneratorFirmware::property(uint8_t channel, uint16_t id) const {
  std::lock_guard lock(mutex_);
  const auto found = properties_.find({channel, id});
  return found == properties_.end() ? std::nullopt : std::optional<Bytes>(found->second);
}

std::pair<uint8_t, uint8_t> LvdsGeneratorFirmware::muxSource() const {
  std::lock_guard lock(mutex_);
  return muxSource_;
}

uint32_t LvdsGeneratorFirmware::muxFlags() const {
  std::lock_guard lock(mutex_);
  return muxFlags_;
}

std::vector<std::pair<uint8_t, uint8_t>> LvdsGeneratorFirmware::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Builds the preview by sampling every 10th pixel of every 10th row, reading the header fields at
// the offsets above; rows are padded to 4 bytes. A positive height means rows are stored bottom
// up, so preview row 0 comes from the last stored row. Example: 640 by 480 at 24 bits has a stride
// of 1920 and yields 64 by 48 pixels, 9216 bytes, starting at stored row 479.
Bytes LvdsGeneratorFirmware::previewOf(const Bytes& bitmap) {
  const uint32_t width = static_cast<uint32_t>(std::abs(at<int32_t>(bitmap, kWidthAt)));
  const int32_t height = at<int32_t>(bitmap, kHeightAt);
  const uint32_t rows = static_cast<uint32_t>(std::abs(height));
  const uint32_t pixelBytes = at<uint16_t>(bitmap, kBitsPerPixelAt) / 8;
  const size_t stride = (size_t{pixelBytes} * 8 * width + 31) / 32 * 4;
  const size_t pixels = at<uint32_t>(bitmap, kPixelOffsetAt);
  Bytes preview;
  for (uint32_t y = 0; y < rows / kPreviewScale; ++y) {
    const uint32_t row = height > 0 ? rows - 1 - y * kPreviewScale : y * kPreviewScale;
    for (uint32_t x = 0; x < width / kPreviewScale; ++x) {
      const size_t offset = pixels + row * stride + size_t{x} * kPreviewScale * pixelBytes;
      // Offsets beyond the bitmap give zero bytes instead of reading past its end.
      const auto pixel = std::span<const uint8_t>(bitmap).subspan(std::min(offset, bitmap.size()));
      for (uint32_t byte = 0; byte < pixelBytes; ++byte) preview.push_back(byte < pixel.size() ? pixel[byte] : 0);
    }
  }
  // Swaps the first and third byte of every three-byte group, whatever the pixel size.
  for (size_t i = 0; i + 3 <= preview.size(); i += 3) std::swap(preview[i], preview[i + 2]);
  return preview;
}

Reply LvdsGeneratorFirmware::answer(const ReceivedFrame& frame) {
  std::lock_guard lock(mutex_);
  Reply reply = answerNow(frame);
  const auto delay = delays_.find(frame.command());
  if (delay == delays_.end()) return reply;
  // A delayed reply is rebuilt as a wait followed by the original's send steps; steps of any other
  // kind are dropped.
  Reply delayed;
  delayed.wait(delay->second);
  for (const Reply::Step& step : reply.steps()) {
    if (step.kind == Reply::Step::Kind::Send) delayed.send(step.bytes);
  }
  return delayed;
}

Reply LvdsGeneratorFirmware::answerNow(const ReceivedFrame& frame) {
  const auto p = frame.parameters();
  // Logs the command with its first parameter byte, or 0 when there is none; refused requests are
  // logged too.
  requests_.emplace_back(frame.command(), p.empty() ? 0 : p[0]);
  // Refusals are one-shot: the entry is erased as it fires.
  if (auto refusal = refusals_.find(frame.command()); refusal != refusals_.end()) {
    const uint32_t code = refusal->second;
    refusals_.erase(refusal);
    return frame.negativeAcknowledge(code, "refused");
  }
  switch (frame.command()) {
    // State-only commands break out to a plain acknowledge, and so do unknown commands.
    case gen::kDisplayPropertiesCommand:
      displayProperties_.assign(p.begin(), p.end());
      break;
    case gen::kControllerCommand:
      return controller(frame);
    case gen::kPropertyCommand:
      return propertyCommand(frame);
    case gen::kSaveChunkCommand:
      return saveChunk(frame);
    case gen::kDeleteFileCommand:
      files_.erase(at<uint8_t>(p, 0));
      break;
    case gen::kDeleteAllCommand:
      files_.clear();
      break;
    case gen::kInterleaveCommand:
      display_ = Display{.kind = Display::Kind::Interleaved, .file = at<uint8_t>(p, 0), .second = at<uint8_t>(p, 1)};
      break;
    case gen::kDisplayColourCommand:
      display_ = Display{.kind = Display::Kind::Colour};
      // The colour is the raw parameter bytes.
      display_.colour.assign(p.begin(), p.end());
      break;
    case gen::kDisplayFileCommand:
      display_ = Display{.kind = Display::Kind::File, .file = at<uint8_t>(p, 0)};
      break;
    case gen::kDisplayBufferCommand:
      return displayBuffer(frame);
    case gen::kMemoryInfoCommand:
      return frame.response(memoryInfo());
    case gen::kFileInfoCommand:
      return frame.response(fileInfo(at<uint8_t>(p, 0)));
    case gen::kDeviceInfoCommand:
      return frame.response(bytesOf(deviceInfo_));
    case gen::kPreviewCommand:
      return chunk(frame, true);
    case gen::kImageCommand:
      return chunk(frame, false);
    default:
      break;
  }
  return frame.acknowledge();
}

Reply LvdsGeneratorFirmware::controller(const ReceivedFrame& frame) {
  const auto p = frame.parameters();
  const uint8_t sub = at<uint8_t>(p, 0);
  if (sub == kPartsQuery) {
    const uint32_t part = frame.parameterWord(4);
    // Echoes the request, padded or cut to 12 bytes, with byte 8 set to 1 when the requested part
    // is present.
    Bytes answer(p.begin(), p.end());
    answer.resize(12);
    answer[8] = part == kGeneratorPart || (part == kMiiPart && mii_) ? 1 : 0;
    return frame.response(answer);
  }
  if (sub == gen::kDisplayProperties2) {
    // Stored whole, sub-function byte included.
    displayProperties2_.assign(p.begin(), p.end());
    return frame.response(Bytes{sub});
  }
  if (sub == gen::kHardwareInfo2) {
    gen::HardwareInfo2Answer answer = hardwareInfo2_;
    // Forces the sub-function field, so a test value need not set it.
    answer.subFunction = gen::kHardwareInfo2;
    return frame.response(bytesOf(answer));
  }
  // Other sub-functions are answered with the sub-function byte alone.
  return frame.response(Bytes{sub});
}

Reply LvdsGeneratorFirmware::propertyCommand(const ReceivedFrame& frame) {
  const auto p = frame.parameters();
  const uint8_t sub = at<uint8_t>(p, 0);
  switch (sub) {
    case gen::kPropertySet: {
      const auto head = at<gen::PropertyHead>(p, 0);
      // The value is the bytes after the head, cut to head.length; if fewer were sent, fewer are
      // stored.
      const auto value = after(p, sizeof head).first(std::min<size_t>(head.length, after(p, sizeof head).size()));
      properties_[{head.channel, head.id}] = Bytes(value.begin(), value.end());
      // Acknowledged by echoing the first two parameter bytes.
      return frame.response(Bytes(p.begin(), p.begin() + 2));
    }
    case gen::kPropertyGet: {
      auto head = at<gen::PropertyHead>(p, 0);
      const Bytes value =
          properties_.contains({head.channel, head.id}) ? properties_[{head.channel, head.id}] : Bytes{};
      // The lookup uses the requested id; only the reply's id is overridden.
      head.id = propertyIdAnswered_.value_or(head.id);
      propertyIdAnswered_.reset();
      head.length = static_cast<uint16_t>(value.size());
      Bytes answer = bytesOf(head);
      answer.insert(answer.end(), value.begin(), value.end());
      return frame.response(answer);
    }
    case gen::kMuxSourceGet: {
      gen::MuxSourceAnswer answer{gen::kMuxSourceGet, {}, muxSource_.first, muxSource_.second};
      Bytes bytes = bytesOf(answer);
      // Byte 1 of the reply echoes byte 1 of the request.
      bytes[1] = at<uint8_t>(p, 1);
      return frame.response(bytes);
    }
    case gen::kMuxSourceSet: {
      const auto record = at<gen::MuxSourceSet>(p, 0);
      muxSource_ = {record.first, record.second};
      muxFlags_ = record.flags;
      return frame.response(Bytes(p.begin(), p.begin() + 2));
    }
    default:
      return frame.response(Bytes(p.begin(), p.begin() + std::min<size_t>(2, p.size())));
  }
}

// Accepts an upload chunk only if it carries exactly chunkLength bytes. An opening chunk
// (continuation 0) must fit its total, and a continuation must match the open upload's file and
// total without overflowing it. Any misfit discards the whole upload in progress and is refused.
Reply LvdsGeneratorFirmware::saveChunk(const ReceivedFrame& frame) {
  const auto p = frame.parameters();
  const auto head = at<gen::SaveChunkHead>(p, 0);
  const auto data = after(p, sizeof head);
  const bool opens = head.continuation == 0;
  const bool fits = data.size() == head.chunkLength &&
                    (opens ? head.chunkLength <= head.totalSize
                           : upload_ && upload_->file == head.file && upload_->total == head.totalSize &&
                                 upload_->bytes.size() + head.chunkLength <= upload_->total);
  if (!fits) {
    upload_.reset();
    return frame.negativeAcknowledge(kRefusedChunk, "chunk does not fit its upload");
  }
  // An opening chunk replaces any unfinished upload.
  if (opens) upload_ = Upload{head.file, head.totalSize, {}};
  upload_->bytes.insert(upload_->bytes.end(), data.begin(), data.end());
  // The file is stored only once the total is reached. Example: a total of 10 sent as 6 then 4
  // stores the file after the second chunk. An opening chunk with total 0 and no data stores an
  // empty file at once.
  if (upload_->bytes.size() == upload_->total) {
    files_[upload_->file] = std::move(upload_->bytes);
    upload_.reset();
  }
  return frame.acknowledge();
}

// A chunk without the following-chunk flag starts a fresh buffer; a following chunk needs a buffer
// already on display. Fields are copied from every chunk, so the last chunk's fields are the ones
// kept.
Reply LvdsGeneratorFirmware::displayBuffer(const ReceivedFrame& frame) {
  const auto p = frame.parameters();
  const auto head = at<gen::DisplayBufferHead>(p, 0);
  const auto data = after(p, sizeof head);
  if (data.size() != head.chunkLength) return frame.negativeAcknowledge(kRefusedChunk, "chunk length differs");
  if ((head.flags & gen::kFollowingChunk) == 0) {
    display_ = Display{.kind = Display::Kind::Buffer};
  } else if (display_.kind != Display::Kind::Buffer) {
    return frame.negativeAcknowledge(kRefusedChunk, "no buffer to continue");
  }
  display_.buffer.insert(display_.buffer.end(), data.begin(), data.end());
  std::copy(std::begin(head.fields), std::end(head.fields), display_.fields.begin());
  ++display_.bufferChunks;
  return frame.acknowledge();
}

// Serves a file, or its preview, in chunks of at most chunkSize_ bytes, each behind a head
// declaring its length and the bytes still remaining. Streams are kept per command, so preview and
// image reads progress independently. Example: chunk size 100 and a 250-byte file give 100 with
// 150 remaining, 100 with 50, then 50 with 0, after which the stream resets.
Reply LvdsGeneratorFirmware::chunk(const ReceivedFrame& frame, bool preview) {
  const uint8_t number = at<uint8_t>(frame.parameters(), 0);
  const ChunkFault fault = faults_.contains(frame.command()) ? faults_[frame.command()] : ChunkFault::None;
  Stream& stream = streams_[frame.command()];
  // A preview fully sent in its first answer leaves the stream closing; the next request gets an
  // empty head and resets the stream.
  if (stream.closing) {
    stream = {};
    return frame.response(bytesOf(gen::ImageChunkHead{number, {}, 0, 0}));
  }
  // A new stream starts on the first request or when another file is asked for; a missing file
  // streams as empty.
  if (stream.answers == 0 || stream.file != number) {
    const auto found = files_.find(number);
    const Bytes bytes = found == files_.end() ? Bytes{} : preview ? previewOf(found->second) : found->second;
    stream = {number, bytes, 0, 0, false};
  }
  const uint32_t size = static_cast<uint32_t>(stream.bytes.size());
  // Repeats rewinds every answer, so the first chunk comes back each time and the stream never
  // finishes.
  if (fault == ChunkFault::Repeats) stream.offset = 0;
  uint32_t length = std::min(chunkSize_, size - stream.offset);
  uint32_t remaining = size - stream.offset - length;
  Bytes data(stream.bytes.begin() + stream.offset, stream.bytes.begin() + stream.offset + length);
  ++stream.answers;
  const bool second = stream.answers == 2;
  // HugeTotal announces 0xFFFFFFFF remaining bytes, in the first answer only.
  if (fault == ChunkFault::HugeTotal && stream.answers == 1) remaining = 0xFFFFFFFF;
  // BeyondAnnounced pads the second answer with 100 zero bytes and counts them in its length.
  // LongerThanSent, below, instead declares 100 bytes it does not send.
  if (fault == ChunkFault::BeyondAnnounced && second) {
    data.resize(data.size() + 100);
    length += 100;
  }
  uint32_t declared = length;
  if (fault == ChunkFault::LongerThanSent && second) declared += 100;
  // The advance is clamped to the real size, so padding never moves the offset past the end.
  stream.offset += std::min(length, size - stream.offset);
  if (stream.offset >= size && fault != ChunkFault::Repeats) {
    stream.closing = preview && stream.answers == 1;
    if (!stream.closing) stream = {};
  }
  Bytes answer = bytesOf(gen::ImageChunkHead{number, {}, declared, remaining});
  answer.insert(answer.end(), data.begin(), data.end());
  return frame.response(answer);
}

Bytes LvdsGeneratorFirmware::fileInfo(uint8_t number) const {
  gen::FileInfoAnswer answer{};
  const auto found = files_.find(number);
  // Only files starting with 'BM' are described; others get an all-zero answer. value4 carries the
  // file's byte count, and width and height are reported without sign.
  if (found != files_.end() && found->second.size() >= 2 && found->second[0] == 'B' && found->second[1] == 'M') {
    const Bytes& bitmap = found->second;
    answer.valid = 1;
    answer.bitsPerPixel = at<uint16_t>(bitmap, kBitsPerPixelAt);
    answer.value4 = static_cast<uint32_t>(bitmap.size());
    answer.width = static_cast<uint32_t>(std::abs(at<int32_t>(bitmap, kWidthAt)));
    answer.height = static_cast<uint32_t>(std::abs(at<int32_t>(bitmap, kHeightAt)));
  }
  return bytesOf(answer);
}

Bytes LvdsGeneratorFirmware::memoryInfo() const {
  // A test-set answer replaces the computed one entirely.
  if (memoryInfo_) return bytesOf(*memoryInfo_);
  gen::MemoryInfoAnswer answer{};
  answer.first = gen::kFileSlots;
  answer.second = static_cast<uint32_t>(gen::kFileSlots - files_.size());
  answer.fileCount = static_cast<uint8_t>(files_.size());
  // One bit per stored file number: file 10 sets bit 2 of slots[1].
  for (const auto& [number, bytes] : files_) answer.slots[number / 8] |= uint8_t(1u << (number % 8));
  return bytesOf(answer);
}

}  // namespace qor::emulator
