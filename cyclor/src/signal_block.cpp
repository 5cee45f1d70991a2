// Signal blocks: configuration, direct reads and writes, and the ring that a poller fills (command 33, sub-functions
// 24 to 27).
#include "signal_block.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "cyclor_library.hpp"
#include "signal_table.hpp"

using namespace qor;
using namespace qor::cyclor;

namespace qor::cyclor {
namespace {

// Manages signal blocks on the firmware. Config checks the caller's signals, sends the configure
// record and keeps the firmware's block id; Write converts each signal's value and sends the
// values in order; Read fetches one sample and converts it with convertSample. Buffer_Config gives
// a block a SampleRing and may start a poller that calls poll every period, pushing each sample's
// stream into the ring, and Buffer_Read takes one sample back out and converts it. SampleRing
// keeps its bytes, sample count and dropped flag under one mutex because the poller thread and
// reader calls meet there; stopPolling always stops the poller before it drops the ring.
constexpr uint32_t kConfigure = 24;
constexpr uint32_t kDelete = 25;
constexpr uint32_t kWrite = 26;
constexpr uint32_t kRead = 27;

// Bit 0 selects conversion mode 0 instead of 1, bit 1 puts an 8-byte stamp before the value in the
// stream, and bit 2 puts a length prefix before it.
constexpr uint32_t kRawValue = 0x1;
constexpr uint32_t kTimeStamp = 0x2;
constexpr uint32_t kDynamic = 0x4;
constexpr size_t kTimeStampSize = 8;
// Size of the length that each ring entry carries before its bytes.
constexpr size_t kLengthHead = 4;

// Used wherever the stream runs short or a length would overrun the value room.
uint32_t damaged(const kit::Call& call, uint16_t signalId) {
  return call.fail(kCyclor.code(kConfigurationError), "sample of signal %u is damaged", signalId);
}

}  // namespace

void SampleRing::push(std::span<const uint8_t> sample) {
  const auto length = static_cast<uint32_t>(sample.size());
  std::lock_guard lock(mutex_);
  // All or nothing: a 100-byte sample needs 104 free bytes, so the ring never holds a length
  // without its bytes.
  if (ring_.free() < kLengthHead + sample.size()) {
    // Stays set until take reports and clears it.
    dropped_ = true;
    return;
  }
  // The length is written in host byte order and only ever read back by take in this process.
  ring_.push(std::span(reinterpret_cast<const uint8_t*>(&length), kLengthHead));
  ring_.push(sample);
  ++samples_;
}

void SampleRing::take(std::vector<uint8_t>& out, bool& dropped, bool& more) {
  std::lock_guard lock(mutex_);
  out.clear();
  // Drops are reported even when no sample is waiting.
  dropped = std::exchange(dropped_, false);
  if (samples_ != 0) {
    uint32_t length = 0;
    // The length is peeked first, then the body behind it, and both are popped together so the
    // next entry starts at the head.
    ring_.peek(0, std::span(reinterpret_cast<uint8_t*>(&length), kLengthHead));
    out.resize(length);
    ring_.peek(kLengthHead, out);
    ring_.pop(kLengthHead + length);
    --samples_;
  }
  // Reflects the state after this take.
  more = samples_ != 0;
}

size_t SampleRing::freeBytes() {
  std::lock_guard lock(mutex_);
  return ring_.free();
}

size_t SampleRing::samples() {
  std::lock_guard lock(mutex_);
  return samples_;
}

uint32_t convertSample(const kit::Call& call, std::span<const BlockSignal> signals, std::span<const uint8_t> stream,
                       uint8_t* out, size_t* consumed) {
  // at walks the stream and written walks out; they differ because conversion may change a value's
  // size.
  size_t at = 0;
  size_t written = 0;
  for (const BlockSignal& entry : signals) {
    // Signals are looked up again for every sample, so one that has left the port's table fails
    // the conversion.
    const std::shared_ptr<Signal> signal = findSignal(call.port(), entry.signalId);
    if (!signal) return call.fail(kCyclor.code(kConfigurationError), "invalid signal id '%u'", entry.signalId);
    if ((entry.flags & kTimeStamp) != 0) {
      // at never passes stream.size() because every advance is checked first, so this subtraction
      // cannot wrap.
      if (stream.size() - at < kTimeStampSize) return damaged(call, entry.signalId);
      // The stamp is copied as it stands, without conversion.
      memcpy(out + written, stream.data() + at, kTimeStampSize);
      at += kTimeStampSize;
      written += kTimeStampSize;
    }
    size_t length = signal->internalSize;
    if ((entry.flags & kDynamic) != 0) {
      // The prefix goes to out as it stands, and the length it encodes replaces internalSize for
      // this value.
      const uint16_t width = Qor_Cyclor_Signal_GetSignalLengthTypeSize(signal->signalLengthType);
      if (stream.size() - at < width) return damaged(call, entry.signalId);
      length = Qor_Cyclor_Signal_GetSignalLengthFromDynSignal(signal->signalLengthType, stream.data() + at);
      memcpy(out + written, stream.data() + at, width);
      at += width;
      written += width;
    }
    // The cap keeps the copy into value inside its room: a prefix announcing more than
    // QOR_CYCLOR_SIGNAL_VALUE_SIZE is refused.
    if (length > QOR_CYCLOR_SIGNAL_VALUE_SIZE || stream.size() - at < length) return damaged(call, entry.signalId);
    uint8_t value[QOR_CYCLOR_SIGNAL_VALUE_SIZE] = {};
    memcpy(value, stream.data() + at, length);
    at += length;
    // size is passed by pointer, and its value after the conversion decides how many bytes go to
    // out.
    uint16_t size = static_cast<uint16_t>(length);
    const uint8_t mode = (entry.flags & kRawValue) != 0 ? 0 : 1;
    if (uint32_t code = convertAfterReading(call, *signal, mode, nullptr, &size, value)) return code;
    memcpy(out + written, value, size);
    written += size;
  }
  *consumed = at;
  return 0;
}

}  // namespace qor::cyclor

namespace {

// Smallest accepted ring size in bytes; 0 selects kDefaultRingSize instead (10 × 1024 × 1024).
constexpr uint32_t kMinRingSize = 32752;
constexpr uint32_t kDefaultRingSize = 10485760;
constexpr uint32_t kDefaultPeriodMs = 5;

uint32_t checkBlock(const kit::Call& call, const Qor_Cyclor_SignalBlock_t* block) {
  if (uint32_t code = checkRestBusInterface(call)) return code;
  return call.checkPointer(block, "block");
}

// One sample from the firmware: the stream from answer offset 4.
uint32_t readSample(const kit::Call& call, uint32_t firmwareId, std::vector<uint8_t>& answer) {
  kit::RecordWriter record = runTimeRecord();
  // Record: sub-function 27 and the block's firmware id.
  record.u32(kRead).u32(firmwareId);
  return runTime(call, kComRunTimeCommand, record, answer);
}

void poll(Qor_Cyclor_SignalBlock_t& block) {
  const kit::Call call(kCyclor, block.port);
  std::vector<uint8_t> answer;
  // A failed poll is skipped; the next one tries again.
  if (readSample(call, block.firmwareId, answer) != 0 || answer.size() <= 4) return;
  // Runs on the poller thread; the ring exists here because the poller only starts after it is
  // made and stopPolling stops the poller before dropping it.
  block.ring->push(std::span(answer).subspan(4));
}

void stopPolling(Qor_Cyclor_SignalBlock_t& block) {
  // The poller is stopped before the reset so that poll never pushes into a freed ring.
  block.poller.stop();
  block.ring.reset();
}

}  // namespace

extern "C" {

uint32_t Qor_Cyclor_SignalBlock_Config(uint32_t port, uint32_t flags, Qor_Cyclor_SignalBlock_t** block, uint32_t count,
                                       const Qor_Cyclor_SignalBlock_Signal_t* signals) try {
  static_assert(sizeof(Qor_Cyclor_SignalBlock_Signal_t) == 8);
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(block, "block")) return code;
  *block = nullptr;
  if (flags != 0) return call.fail(kCyclor.code(kUnknownFlag), "unknown command flag");
  if (count != 0) {
    if (uint32_t code = call.checkPointer(signals, "signals")) return code;
  }
  uint32_t parameterLength = 0;
  if (uint32_t code = call.parameterLength(&parameterLength)) return code;
  // The record needs a 12-byte head and 8 bytes per signal, computed in 64 bits; a parameter
  // length of 1024 admits (1024 - 12) / 8 = 126 signals, and the u16 count caps at 0xFFFF.
  if (count > 0xFFFF || 12 + 8ull * count > parameterLength) {
    return call.fail(kCyclor.code(kInvalidParameter), "%u signals do not fit one block", count);
  }
  auto made = std::make_unique<Qor_Cyclor_SignalBlock_t>();
  made->port = port;
  for (uint32_t i = 0; i < count; ++i) {
    // Only bits 0..2 are known.
    if ((signals[i].flags & ~0x7u) != 0)
      return call.fail(kCyclor.code(kUnknownFlag), "unknown signal flag in signal with index %u", i);
    if (signals[i].reserved != 0)
      return call.fail(kCyclor.code(kInvalidParameter), "reserved bytes in signal with index %u not zero", i);
    uint8_t mode = 0;
    // A failure code from this lookup ends Config before anything is sent.
    if (uint32_t code = Qor_Cyclor_Signal_GetSignalTransmissionMode(port, signals[i].signalId, &mode)) return code;
    made->signals.push_back(BlockSignal{signals[i].flags, signals[i].signalId});
  }
  kit::RecordWriter record = runTimeRecord();
  // Head: sub-function 24, the word 3, the u16 count and a zero pad.
  record.u32(kConfigure).u32(3).u16(static_cast<uint16_t>(count)).u16(0);
  // All ids first, then all flags in the same order.
  for (const BlockSignal& signal : made->signals) record.u32(signal.signalId);
  // Bits 1..2 shift down to firmware bits 0..1 (flags 0x6 become 3); bit 0 only steers conversion
  // on the host.
  for (const BlockSignal& signal : made->signals) record.u32(signal.flags >> 1 & 0x3);
  std::vector<uint8_t> answer;
  if (uint32_t code = runTime(call, kComRunTimeCommand, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, 8)) return code;
  // The firmware's id for this block, used by every later record.
  made->firmwareId = reader.u32(4);
  *block = made.release();
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_SignalBlock_Write(uint32_t port, Qor_Cyclor_SignalBlock_t* block, const uint8_t* stream) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkBlock(call, block)) return code;
  // A block without signals needs no stream.
  if (!block->signals.empty()) {
    if (uint32_t code = call.checkPointer(stream, "stream")) return code;
  }
  kit::RecordWriter record = runTimeRecord();
  record.u32(kWrite).u32(block->firmwareId);
  size_t at = 0;
  for (const BlockSignal& entry : block->signals) {
    const std::shared_ptr<Signal> signal = findSignal(port, entry.signalId);
    if (!signal) return call.fail(kCyclor.code(kConfigurationError), "invalid signal id '%u'", entry.signalId);
    const bool dynamic = (entry.flags & kDynamic) != 0;
    const uint8_t mode = (entry.flags & kRawValue) != 0 ? 0 : 1;
    // The raw form takes internalSize bytes, the converted form physicalSize.
    uint16_t length = mode == 0 ? signal->internalSize : signal->physicalSize;
    // A dynamic signal's length is instead the single byte before its value in the caller's
    // stream.
    if (dynamic) length = stream[at++];
    Qor_Cyclor_Signal_AssemblyBuffer_Fw_t converted{};
    if (uint32_t code = convertForWriting(call, *signal, mode, false, length, stream + at, converted)) return code;
    at += length;
    // The length byte is sent again, now holding the converted length.
    if (dynamic) record.u8(static_cast<uint8_t>(converted.length));
    record.bytes(converted.value, converted.length);
  }
  return runTime(call, kComRunTimeCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_SignalBlock_Read(uint32_t port, Qor_Cyclor_SignalBlock_t* block, uint8_t* out) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkBlock(call, block)) return code;
  // Direct reads are refused while the poller runs; Buffer_Reset or Delete stops it.
  if (block->poller.running()) {
    return call.fail(kCyclor.code(kConfigurationError),
                     "read operation not possible while signal block buffer is running");
  }
  if (uint32_t code = call.checkPointer(out, "out")) return code;
  std::vector<uint8_t> answer;
  if (uint32_t code = readSample(call, block->firmwareId, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The stream starts at offset 4, so at least 4 bytes must have arrived.
  if (uint32_t code = call.checkAnswer(reader, 4)) return code;
  size_t consumed = 0;
  return convertSample(call, block->signals, reader.rest(4), out, &consumed);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_SignalBlock_Delete(uint32_t port, uint32_t flags, Qor_Cyclor_SignalBlock_t** block) try {
  const kit::Call call(kCyclor, port);
  // A null pointer or an already deleted block is success without any record sent.
  if (block == nullptr || *block == nullptr) return 0;
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (flags != 0) return call.fail(kCyclor.code(kUnknownFlag), "unknown command flag");
  // Polling ends before the delete is sent; if the send fails the block stays with the caller,
  // without a ring.
  stopPolling(**block);
  kit::RecordWriter record = runTimeRecord();
  // Record: sub-function 25, a zero word and the firmware id.
  record.u32(kDelete).u32(0).u32((*block)->firmwareId);
  if (uint32_t code = runTime(call, kComRunTimeCommand, record)) return code;
  // The block is freed only after the firmware accepted the delete.
  delete *block;
  *block = nullptr;
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_SignalBlock_Buffer_Config(uint32_t port, Qor_Cyclor_SignalBlock_t* block,
                                              const Qor_Cyclor_SignalBlock_Buffer_Config_t* config) try {
  static_assert(sizeof(Qor_Cyclor_SignalBlock_Buffer_Config_t) == 12);
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkBlock(call, block)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  if (uint32_t code = call.checkFlags(config->flags, 0x1)) return code;
  // 0 selects the default size; any other value below kMinRingSize, such as 1000, is refused.
  if (config->bufferSize != 0 && config->bufferSize < kMinRingSize) {
    return call.fail(kCyclor.code(kConfigurationError), "minimum buffer size is %u bytes", kMinRingSize);
  }
  // Any earlier poller and ring go first, so samples still waiting in the old ring are lost.
  stopPolling(*block);
  try {
    block->ring = std::make_unique<SampleRing>(config->bufferSize != 0 ? config->bufferSize : kDefaultRingSize);
  } catch (const std::bad_alloc&) {
    return call.fail(kCyclor.code(kNotEnoughMemory), "could not allocate signal block buffer");
  }
  // 0 selects the default period of 5 ms.
  block->pollingPeriodMs = config->pollingPeriodMs != 0 ? config->pollingPeriodMs : kDefaultPeriodMs;
  // Without bit 0 the ring exists but nothing fills it.
  if ((config->flags & 0x1) == 0) return 0;
  try {
    // The lambda keeps the raw block pointer, which stays valid because Delete stops the poller
    // before freeing the block.
    block->poller.start(std::chrono::milliseconds(block->pollingPeriodMs), [block] { poll(*block); });
  } catch (const std::system_error&) {
    // With no ring left, Buffer_Read reports the buffer as not initialized.
    block->ring.reset();
    return call.fail(kCyclor.code(kConfigurationError), "buffer polling thread did not start");
  }
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_SignalBlock_Buffer_Reset(uint32_t port, Qor_Cyclor_SignalBlock_t* block) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkBlock(call, block)) return code;
  // The ring is dropped too, so Buffer_Read fails until Buffer_Config runs again.
  stopPolling(*block);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_SignalBlock_Buffer_Read(uint32_t port, Qor_Cyclor_SignalBlock_t* block, uint32_t flags,
                                            uint32_t* status, uint8_t* out) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkBlock(call, block)) return code;
  if (uint32_t code = call.checkFlags(flags, 0)) return code;
  if (uint32_t code = call.checkPointer(status, "status")) return code;
  if (!block->ring) return call.fail(kCyclor.code(kConfigurationError), "signal block buffer not initialized");
  *status = 0;
  std::vector<uint8_t> sample;
  bool dropped = false;
  bool more = false;
  block->ring->take(sample, dropped, more);
  *status = (dropped ? 0x1u : 0) | (more ? 0x2u : 0);
  // No sample waiting is success with only the status, and out is not needed.
  if (sample.empty()) return 0;
  if (uint32_t code = call.checkPointer(out, "out")) return code;
  // The sample has left the ring whatever its conversion gives, so one bad sample cannot block the rest.
  size_t consumed = 0;
  return convertSample(call, block->signals, sample, out, &consumed);
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // extern "C"
