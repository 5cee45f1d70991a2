// Signal blocks: configuration, direct reads and writes, and the ring that a poller fills (command 33, sub-functions
// 24 to 27).
#include "signals/signal_block.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "cyclor_library.hpp"
#include "qor_kit/port_table.hpp"
#include "qor_shared/scoped_lock.hpp"
#include "signals/signal_table.hpp"

using namespace qor;
using namespace qor::cyclor;

namespace qor::cyclor {
namespace {

// Sub-function words, each written first into a run-time record: Config sends kConfigure, Delete
// sends kDelete, Write sends kWrite, and readSample sends kRead.
constexpr uint32_t kConfigure = 24;
constexpr uint32_t kDelete = 25;
constexpr uint32_t kWrite = 26;
constexpr uint32_t kRead = 27;

// Bits of a block entry's flags. kRawValue only picks the conversion mode on the host (set gives
// mode 0, clear gives mode 1). Config sends the firmware flags >> 1 & 0x3, so the timestamp bit
// becomes bit 0 and the dynamic bit becomes bit 1. For example, flags 0x7 are sent as 3.
constexpr uint32_t kRawValue = 0x1;
constexpr uint32_t kTimeStamp = 0x2;
constexpr uint32_t kDynamic = 0x4;
// A timestamp is copied unchanged ahead of its value. Every ring sample is prefixed by a u32
// length word, so a sample of n bytes takes 4 + n bytes of ring.
constexpr size_t kTimeStampSize = 8;
constexpr size_t kLengthWord = 4;

// The refusal used when the stream ends before a timestamp, a length prefix or a value that the
// entry needs, or when a value is longer than the value buffer.
uint32_t damaged(const kit::Call& call, uint32_t signalId) {
  return call.fail(kCyclor.code(kConfigurationError), "sample of signal %u is damaged", signalId);
}

// True once the writer has begun a new lap and must stay behind the reader. This is the case when
// the write position lies before the read position, or on it while samples are held, meaning the
// ring is exactly full. For example, in a 100-byte ring with read at 60 and write at 20, the ring
// is wrapped. Equal positions with no samples mean empty, not wrapped.
bool wrapped(const Qor_Cyclor_SignalBlock_t& block) {
  return block.writePosition < block.readPosition ||
         (block.writePosition == block.readPosition && block.sampleCount != 0);
}

// An empty ring starts again at its start, whole.
void restartIfEmpty(Qor_Cyclor_SignalBlock_t& block) {
  // With samples held, the positions must stay where they are. Resetting wrapMark to ringEnd also
  // means no skipped tail is owed back to freeBytes.
  if (block.sampleCount != 0) return;
  block.readPosition = block.writePosition = block.ringStart;
  block.wrapMark = block.ringEnd;
  block.freeBytes = block.bufferSize;
}

// The reader at the end of a lap goes on at the start and frees the tail the writer skipped.
void passWrapMark(Qor_Cyclor_SignalBlock_t& block) {
  // The skipped tail ringEnd - wrapMark is given back. When the reader simply reaches ringEnd
  // without a wrap, wrapMark equals ringEnd and nothing is added. For example, with a 100-byte
  // ring and the mark at 90, a reader at 90 frees 10 bytes and moves to the start.
  if (block.readPosition != block.wrapMark && block.readPosition != block.ringEnd) return;
  block.freeBytes += static_cast<uint32_t>(block.ringEnd - block.wrapMark);
  block.readPosition = block.ringStart;
  block.wrapMark = block.ringEnd;
}

}  // namespace

// bufferSize, ringStart and ringEnd must be set, and sampleCount zeroed, before restartIfEmpty
// runs, because it reads them. It then sets both positions to the start and freeBytes to size.
void ringOpen(Qor_Cyclor_SignalBlock_t& block, uint8_t* storage, uint32_t size) {
  SectionLock lock(block.lock);
  block.bufferSize = size;
  block.ringStart = storage;
  block.ringEnd = storage + size;
  block.sampleCount = 0;
  restartIfEmpty(block);
  block.bufferState = QOR_CYCLOR_SIGNALBLOCK_RING_CONFIGURED;
}

// Clearing runs under the record's lock, so a ringTake after it finds ringStart null and returns
// false. The caller frees the storage only after this returns.
void ringClose(Qor_Cyclor_SignalBlock_t& block) {
  SectionLock lock(block.lock);
  block.bufferState = 0;
  block.bufferSize = block.sampleCount = block.freeBytes = 0;
  block.readPosition = block.writePosition = block.ringEnd = block.wrapMark = block.ringStart = nullptr;
}

void ringPush(Qor_Cyclor_SignalBlock_t& block, std::span<const uint8_t> sample) {
  SectionLock lock(block.lock);
  // Without a ring the sample is discarded and no dropped flag is set.
  if (block.ringStart == nullptr) return;
  // An emptied ring is restarted first, so a sample may use the whole buffer and not just the room
  // left behind the old positions.
  restartIfEmpty(block);
  const size_t need = kLengthWord + sample.size();
  // In the first lap a sample fits if it ends at or before ringEnd. Once wrapped, it must instead
  // fit below the read position.
  const bool fitsBehind = !wrapped(block) && need <= static_cast<size_t>(block.ringEnd - block.writePosition);
  if (!fitsBehind) {
    // Before the read position: at the ring's start for a new lap, or behind the data of the lap begun.
    uint8_t* const from = wrapped(block) ? block.writePosition : block.ringStart;
    // For example, in a 100-byte ring with write at 90 and read at 30, a need of 24 does not fit
    // behind (10 bytes) but fits from the start (30 bytes). A need of 40 fits neither, so the
    // sample is lost and the DROPPED bit is left for the next ringTake to report.
    if (need > static_cast<size_t>(block.readPosition - from)) {
      block.bufferState |= QOR_CYCLOR_SIGNALBLOCK_DROPPED;
      return;
    }
    // Only the first wrap of a lap records the mark and charges the skipped tail to freeBytes. An
    // already wrapped writer just continues in place.
    if (!wrapped(block)) {
      block.freeBytes -= static_cast<uint32_t>(block.ringEnd - block.writePosition);
      block.wrapMark = block.writePosition;
      block.writePosition = block.ringStart;
    }
  }
  // The length word is stored in host byte order and read back the same way by ringTake.
  const auto length = static_cast<uint32_t>(sample.size());
  memcpy(block.writePosition, &length, kLengthWord);
  // An empty sample stores only its length word, and its data pointer is not touched.
  if (!sample.empty()) memcpy(block.writePosition + kLengthWord, sample.data(), sample.size());
  // The write position may land exactly on ringEnd. The next push then does not fit behind and
  // wraps.
  block.writePosition += need;
  block.freeBytes -= static_cast<uint32_t>(need);
  ++block.sampleCount;
}

// Each field of the ring is read and changed under the record's lock, the same lock that ringPush
// and ringClose take.
bool ringTake(Qor_Cyclor_SignalBlock_t& block, std::vector<uint8_t>& out, bool& dropped, bool& more) {
  SectionLock lock(block.lock);
  out.clear();
  dropped = more = false;
  if (block.ringStart == nullptr) return false;
  // The dropped bit is read and cleared under one lock, so each loss is reported to exactly one
  // take.
  dropped = (block.bufferState & QOR_CYCLOR_SIGNALBLOCK_DROPPED) != 0;
  block.bufferState &= ~QOR_CYCLOR_SIGNALBLOCK_DROPPED;
  if (block.sampleCount != 0) {
    // If the reader stands on the wrap mark, the next sample begins at the ring's start, so the
    // reader is moved there before the length is read.
    passWrapMark(block);
    uint32_t length = 0;
    // The sample's length comes from its own length word in the ring, not from the block's signal
    // sizes.
    memcpy(&length, block.readPosition, kLengthWord);
    out.assign(block.readPosition + kLengthWord, block.readPosition + kLengthWord + length);
    block.readPosition += kLengthWord + length;
    block.freeBytes += static_cast<uint32_t>(kLengthWord + length);
    --block.sampleCount;
    // Passing the mark right after the read returns the skipped tail to freeBytes as soon as the
    // reader reaches it, instead of waiting for the next take.
    passWrapMark(block);
    restartIfEmpty(block);
  }
  more = block.sampleCount != 0;
  return true;
}

// Walks the entries in order with at as the stream offset and written as the out offset. A
// timestamp and a dynamic length prefix are copied unchanged, and each value is converted into
// out. For example, an entry with flags 0x2 and an internal size of 4 needs 12 stream bytes and
// writes 8 bytes plus the converted size.
uint32_t convertSample(const kit::Call& call, std::span<const Qor_Cyclor_SignalBlock_Entry_t> signals,
                       std::span<const uint8_t> stream, uint8_t* out, size_t* consumed) {
  size_t at = 0;
  size_t written = 0;
  for (const Qor_Cyclor_SignalBlock_Entry_t& entry : signals) {
    const std::shared_ptr<Signal> signal = findSignal(call.port(), static_cast<uint16_t>(entry.signalId));
    if (!signal) return call.fail(kCyclor.code(kConfigurationError), "invalid signal id '%u'", entry.signalId);
    if ((entry.flags & kTimeStamp) != 0) {
      // at never exceeds stream.size(), because every advance is checked first, so the subtraction
      // cannot wrap.
      if (stream.size() - at < kTimeStampSize) return damaged(call, entry.signalId);
      memcpy(out + written, stream.data() + at, kTimeStampSize);
      at += kTimeStampSize;
      written += kTimeStampSize;
    }
    // A fixed-size signal takes its internal size from the stream. A dynamic one takes the length
    // its prefix encodes, and the prefix's width depends on the signal's length type.
    size_t length = signal->internalSize;
    if ((entry.flags & kDynamic) != 0) {
      const uint16_t width = Qor_Cyclor_Signal_GetSignalLengthTypeSize(signal->signalLengthType);
      if (stream.size() - at < width) return damaged(call, entry.signalId);
      length = Qor_Cyclor_Signal_GetSignalLengthFromDynSignal(signal->signalLengthType, stream.data() + at);
      memcpy(out + written, stream.data() + at, width);
      at += width;
      written += width;
    }
    if (length > QOR_CYCLOR_SIGNAL_VALUE_SIZE || stream.size() - at < length) return damaged(call, entry.signalId);
    // The value is converted in place inside a zeroed buffer of the largest value size.
    // convertAfterReading then rewrites size to the number of bytes it produced.
    uint8_t value[QOR_CYCLOR_SIGNAL_VALUE_SIZE] = {};
    memcpy(value, stream.data() + at, length);
    at += length;
    uint16_t size = static_cast<uint16_t>(length);
    const uint8_t mode = (entry.flags & kRawValue) != 0 ? 0 : 1;
    if (uint32_t code = convertAfterReading(call, *signal, mode, nullptr, &size, value)) return code;
    memcpy(out + written, value, size);
    written += size;
  }
  *consumed = at;
  return 0;
}

std::chrono::milliseconds pollerStopTimeout(uint32_t periodMs) {
  constexpr std::chrono::milliseconds kShortest(2000);
  // The doubling is done in 64 bits. For example, a period of 5 ms gives max(2000, 10) = 2000 ms,
  // and a period of 1500 ms gives 3000 ms.
  return std::max(kShortest, std::chrono::milliseconds(2 * uint64_t{periodMs}));
}

}  // namespace qor::cyclor

namespace {

// Buffer_Config refuses a nonzero ring size below kMinRingSize. A size of 0 selects
// kDefaultRingSize, and a period of 0 selects kDefaultPeriodMs. kStartTimeout bounds how long the
// poller's start may take.
constexpr uint32_t kMinRingSize = 32752;
constexpr uint32_t kDefaultRingSize = 10485760;
constexpr uint32_t kDefaultPeriodMs = 5;
constexpr auto kStartTimeout = std::chrono::milliseconds(2000);

// What the library keeps of a block beside its record: the record's storage, the ring's (present while the ring is
// configured) and the poller. The record's lock lives as long as the block, not only as its ring: a ring read that
// meets a reset either ends before the ring goes or finds none. The calls that change the ring or the poller take
// turns on control; every call holds its block by shared pointer, so a deletion meanwhile frees it after that call.
struct BlockKeeping {
  // One allocation holds the record followed by room for signalCount entries. The record is
  // zero-initialised and its lock is created here, while the entries are constructed later by
  // Config.
  explicit BlockKeeping(uint32_t signalCount)
      : storage(std::make_unique<uint8_t[]>(sizeof(Qor_Cyclor_SignalBlock_t) +
                                            sizeof(Qor_Cyclor_SignalBlock_Entry_t) * signalCount)) {
    Qor_Cyclor_SignalBlock_t& made = *new (storage.get()) Qor_Cyclor_SignalBlock_t{};
    Qor_InitializeCriticalSection(&made.lock);
  }
  // The poller is stopped before the lock is deleted, because a running poll enters the record's
  // lock through ringPush.
  ~BlockKeeping() {
    poller.stop();
    Qor_DeleteCriticalSection(&record().lock);
  }
  BlockKeeping(const BlockKeeping&) = delete;
  BlockKeeping& operator=(const BlockKeeping&) = delete;

  Qor_Cyclor_SignalBlock_t& record() {
    // std::launder is needed because the record was created by placement new inside the byte
    // storage.
    return *std::launder(reinterpret_cast<Qor_Cyclor_SignalBlock_t*>(storage.get()));
  }
  Qor_Cyclor_SignalBlock_Entry_t* entries() {
    return reinterpret_cast<Qor_Cyclor_SignalBlock_Entry_t*>(storage.get() + sizeof(Qor_Cyclor_SignalBlock_t));
  }
  // The span's length comes from record().signalCount, which Config sets only after every entry
  // has been constructed.
  std::span<const Qor_Cyclor_SignalBlock_Entry_t> signals() { return {entries(), record().signalCount}; }

  // The storage never moves, so the record's address serves as the handle given to the caller and
  // as the key in Blocks.
  const std::unique_ptr<uint8_t[]> storage;
  std::mutex control;  // guards what follows
  // Set by Delete under control, so a call that found the block but got its turn only after the
  // deletion refuses it.
  bool deleted = false;
  // Owns the ring's storage, while the record's positions only point into it. It is freed only
  // after ringClose.
  std::unique_ptr<uint8_t[]> ring;
  PeriodicWorker poller;
};

using KeptBlock = std::shared_ptr<BlockKeeping>;

// The blocks this library made, by their records' addresses: a pointer that is not one of them is refused instead
// of being followed.
class Blocks {
 public:
  // The record's address is taken before keeping is moved into the map.
  Qor_Cyclor_SignalBlock_t* add(KeptBlock keeping) {
    Qor_Cyclor_SignalBlock_t* record = &keeping->record();
    std::lock_guard lock(mutex_);
    blocks_.emplace(record, std::move(keeping));
    return record;
  }
  // Returns a shared copy, so the block outlives an erase that happens during the caller's call.
  KeptBlock find(const Qor_Cyclor_SignalBlock_t* record) {
    std::lock_guard lock(mutex_);
    const auto found = blocks_.find(record);
    return found == blocks_.end() ? nullptr : found->second;
  }
  void erase(const Qor_Cyclor_SignalBlock_t* record) {
    // erased is declared before the lock_guard, so it is destroyed after the mutex is released. A
    // last reference running ~BlockKeeping, which stops the poller, therefore never holds the
    // map's mutex.
    KeptBlock erased;
    std::lock_guard lock(mutex_);
    const auto found = blocks_.find(record);
    if (found == blocks_.end()) return;
    erased = std::move(found->second);
    blocks_.erase(found);
  }

 private:
  std::mutex mutex_;
  std::map<const Qor_Cyclor_SignalBlock_t*, KeptBlock> blocks_;
};

Blocks& blocks() {
  // A function-local static, built on the first call.
  static Blocks made;
  return made;
}

uint32_t unknownBlock(const kit::Call& call) {
  return call.fail(kCyclor.code(kInvalidParameter), "signal block is unknown");
}

// The interface and pointer are checked first. The pointer is looked up only as a map key and is
// never dereferenced unless it is registered.
uint32_t findBlock(const kit::Call& call, const Qor_Cyclor_SignalBlock_t* block, KeptBlock& keeping) {
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(block, "block")) return code;
  keeping = blocks().find(block);
  return keeping ? 0 : unknownBlock(call);
}

// A block found and its control taken: the turn of a call that changes its ring or its poller.
uint32_t controlBlock(const kit::Call& call, const Qor_Cyclor_SignalBlock_t* block, KeptBlock& keeping,
                      std::unique_lock<std::mutex>& turn) {
  if (uint32_t code = findBlock(call, block, keeping)) return code;
  // The turn is taken after the lookup, and deleted is checked only while holding it, so a
  // deletion that ran first is seen.
  turn = std::unique_lock(keeping->control);
  return keeping->deleted ? unknownBlock(call) : 0;
}

// Whether a port is still the one a poller was started on: the flag goes false as the port closes, so a poller never
// sends to whatever interface opens under the same handle later.
struct OpenPort {
  // The flag is shared so that the poller's lambda keeps its own copy after the port's OpenPort is
  // destroyed.
  std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(true);
  ~OpenPort() { *open = false; }
};

kit::PortTable<OpenPort>& openPorts() {
  // One OpenPort per port, kept in a kit::PortTable that is built on first use.
  static kit::PortTable<OpenPort> ports;
  return ports;
}

// One sample from the firmware: the stream from answer offset 4.
uint32_t readSample(const kit::Call& call, uint32_t firmwareId, std::vector<uint8_t>& answer) {
  // The record carries kRead and the block's firmware id. Callers take the sample from answer
  // offset 4 onward.
  kit::RecordWriter record = runTimeRecord();
  record.u32(kRead).u32(firmwareId);
  return runTime(call, restbus::kComRunTimeCommand, record, answer);
}

void poll(uint32_t port, Qor_Cyclor_SignalBlock_t& block) {
  const kit::Call call(kCyclor, port);
  std::vector<uint8_t> answer;
  // A failed poll is skipped; the next one tries again.
  if (readSample(call, block.firmwareId, answer) != 0 || answer.size() <= 4) return;
  // Answers of 4 bytes or fewer carry no sample and are not pushed.
  ringPush(block, std::span(answer).subspan(4));
}

void setState(Qor_Cyclor_SignalBlock_t& block, uint32_t set, uint32_t clear) {
  // bufferState is also changed by ringPush and ringTake, so it is updated under the same record
  // lock.
  SectionLock lock(block.lock);
  block.bufferState = (block.bufferState & ~clear) | set;
}

// In the block's control turn: stops the poller (within twice its period, and 2 s at least, since a poll may wait for
// its answer) and frees the ring once no read is in it. A poller that does not stop in time keeps its ring, which it
// may still write.
uint32_t resetRing(const kit::Call& call, BlockKeeping& keeping) {
  Qor_Cyclor_SignalBlock_t& block = keeping.record();
  // Without a ring there is no poller, because Buffer_Config starts one only after ringOpen.
  if (!keeping.ring) return 0;
  if (keeping.poller.running()) {
    // STOP_REQUESTED is set in bufferState before the stop wait begins.
    setState(block, QOR_CYCLOR_SIGNALBLOCK_STOP_REQUESTED, 0);
    if (!keeping.poller.stop(pollerStopTimeout(block.pollingPeriodMs))) {
      return call.fail(kCyclor.code(kConfigurationError), "buffer polling thread did not stop");
    }
  }
  // The ring is closed under the record's lock before its storage is freed. A ringTake still
  // inside the ring finishes first, and one that comes later finds no ring.
  ringClose(block);
  keeping.ring.reset();
  return 0;
}

}  // namespace

extern "C" {

uint32_t Qor_Cyclor_SignalBlock_Config(uint32_t port, uint32_t flags, Qor_Cyclor_SignalBlock_t** block, uint32_t count,
                                       const Qor_Cyclor_SignalBlock_Signal_t* signals) try {
  // The signal records and the stored entries are both expected to be 8 bytes each.
  static_assert(sizeof(Qor_Cyclor_SignalBlock_Signal_t) == 8);
  static_assert(sizeof(Qor_Cyclor_SignalBlock_Entry_t) == 8);
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(block, "block")) return code;
  *block = nullptr;
  // From here on, every failure leaves *block null.
  if (flags != 0) return call.fail(kCyclor.code(kUnknownFlag), "unknown command flag");
  if (count != 0) {
    if (uint32_t code = call.checkPointer(signals, "signals")) return code;
  }
  uint32_t parameterLength = 0;
  if (uint32_t code = call.parameterLength(&parameterLength)) return code;
  // The record takes 12 header bytes plus 8 bytes per signal, computed in 64 bits. For example, a
  // parameter length of 1024 allows 126 signals, since 12 + 8 × 126 = 1020, while 127 would need
  // 1028.
  if (count > 0xFFFF || 12 + 8ull * count > parameterLength) {
    return call.fail(kCyclor.code(kInvalidParameter), "%u signals do not fit one block", count);
  }
  // The block is built before validation. On any failure below it is simply freed, because it is
  // registered only at the end.
  auto keeping = std::make_shared<BlockKeeping>(count);
  Qor_Cyclor_SignalBlock_t& made = keeping->record();
  Qor_Cyclor_SignalBlock_Entry_t* const entries = keeping->entries();
  for (uint32_t i = 0; i < count; ++i) {
    if ((signals[i].flags & ~0x7u) != 0)
      return call.fail(kCyclor.code(kUnknownFlag), "unknown signal flag in signal with index %u", i);
    if (signals[i].reserved != 0)
      return call.fail(kCyclor.code(kInvalidParameter), "reserved bytes in signal with index %u not zero", i);
    uint8_t mode = 0;
    // A failure code from the transmission-mode query of the signal id ends the configuration.
    if (uint32_t code = Qor_Cyclor_Signal_GetSignalTransmissionMode(port, signals[i].signalId, &mode)) return code;
    new (entries + i) Qor_Cyclor_SignalBlock_Entry_t{signals[i].flags, signals[i].signalId};
  }
  // signalCount is set only after every entry is constructed, so signals() never covers unbuilt
  // entries.
  made.signalCount = count;
  kit::RecordWriter record = runTimeRecord();
  // The record holds kConfigure, then 3, then a u16 count and u16 0, which makes the 12-byte
  // header. All signal ids follow, then all firmware flags.
  record.u32(kConfigure).u32(3).u16(static_cast<uint16_t>(count)).u16(0);
  for (const auto& signal : keeping->signals()) record.u32(signal.signalId);
  for (const auto& signal : keeping->signals()) record.u32(signal.flags >> 1 & 0x3);
  std::vector<uint8_t> answer;
  if (uint32_t code = runTime(call, restbus::kComRunTimeCommand, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The answer must be at least 8 bytes long. The firmware's id for the block is at offset 4, and
  // every later command for the block sends it.
  if (uint32_t code = call.checkAnswer(reader, 8)) return code;
  made.firmwareId = reader.u32(4);
  *block = blocks().add(std::move(keeping));
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

// No control turn is taken, because Write touches neither the ring nor the poller. The stream
// holds the signals in order: a dynamic signal as one length byte followed by that many bytes, and
// a fixed one as its internal size (raw) or physical size.
uint32_t Qor_Cyclor_SignalBlock_Write(uint32_t port, Qor_Cyclor_SignalBlock_t* block, const uint8_t* stream) try {
  const kit::Call call(kCyclor, port);
  KeptBlock keeping;
  if (uint32_t code = findBlock(call, block, keeping)) return code;
  if (block->signalCount != 0) {
    if (uint32_t code = call.checkPointer(stream, "stream")) return code;
  }
  kit::RecordWriter record = runTimeRecord();
  record.u32(kWrite).u32(block->firmwareId);
  size_t at = 0;
  for (const Qor_Cyclor_SignalBlock_Entry_t& entry : keeping->signals()) {
    const std::shared_ptr<Signal> signal = findSignal(port, static_cast<uint16_t>(entry.signalId));
    if (!signal) return call.fail(kCyclor.code(kConfigurationError), "invalid signal id '%u'", entry.signalId);
    const bool dynamic = (entry.flags & kDynamic) != 0;
    const uint8_t mode = (entry.flags & kRawValue) != 0 ? 0 : 1;
    // The length is the number of stream bytes this signal's value takes, and stream + at points
    // to them.
    uint16_t length = mode == 0 ? signal->internalSize : signal->physicalSize;
    if (dynamic) length = stream[at++];
    Qor_Cyclor_Signal_AssemblyBuffer_Fw_t converted{};
    if (uint32_t code = convertForWriting(call, *signal, mode, false, length, stream + at, converted)) return code;
    at += length;
    // A dynamic value is sent as its converted length byte followed by the converted bytes.
    if (dynamic) record.u8(static_cast<uint8_t>(converted.length));
    record.bytes(converted.value, converted.length);
  }
  return runTime(call, restbus::kComRunTimeCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_SignalBlock_Read(uint32_t port, Qor_Cyclor_SignalBlock_t* block, uint8_t* out) try {
  const kit::Call call(kCyclor, port);
  KeptBlock keeping;
  std::unique_lock<std::mutex> turn;
  if (uint32_t code = controlBlock(call, block, keeping, turn)) return code;
  // A direct read is refused while the poller runs. The check is made under the control turn, so a
  // poller cannot start in between.
  if (keeping->poller.running()) {
    return call.fail(kCyclor.code(kConfigurationError),
                     "read operation not possible while signal block buffer is running");
  }
  if (uint32_t code = call.checkPointer(out, "out")) return code;
  std::vector<uint8_t> answer;
  if (uint32_t code = readSample(call, block->firmwareId, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The answer must hold at least its first 4 bytes. The sample stream follows them.
  if (uint32_t code = call.checkAnswer(reader, 4)) return code;
  size_t consumed = 0;
  return convertSample(call, keeping->signals(), reader.rest(4), out, &consumed);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_SignalBlock_Delete(uint32_t port, uint32_t flags, Qor_Cyclor_SignalBlock_t** block) try {
  const kit::Call call(kCyclor, port);
  // A null handle or an already null block counts as deleted and succeeds without any lookup.
  if (block == nullptr || *block == nullptr) return 0;
  KeptBlock keeping;
  // turn is declared after keeping, so it unlocks control before the last reference to the block
  // can be dropped.
  std::unique_lock<std::mutex> turn;
  if (uint32_t code = controlBlock(call, *block, keeping, turn)) return code;
  if (flags != 0) return call.fail(kCyclor.code(kUnknownFlag), "unknown command flag");
  // If the poller does not stop, the delete fails and the block stays registered and usable.
  if (uint32_t code = resetRing(call, *keeping)) return code;
  kit::RecordWriter record = runTimeRecord();
  // The record holds kDelete, then 0, then the block's firmware id.
  record.u32(kDelete).u32(0).u32((*block)->firmwareId);
  if (uint32_t code = runTime(call, restbus::kComRunTimeCommand, record)) return code;
  // deleted is set before the erase, while the turn is held, so calls waiting for control refuse
  // the block once they get it.
  keeping->deleted = true;
  blocks().erase(*block);
  *block = nullptr;
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_SignalBlock_Buffer_Config(uint32_t port, Qor_Cyclor_SignalBlock_t* block,
                                              const Qor_Cyclor_SignalBlock_Buffer_Config_t* config) try {
  static_assert(sizeof(Qor_Cyclor_SignalBlock_Buffer_Config_t) == 12);
  const kit::Call call(kCyclor, port);
  KeptBlock keeping;
  std::unique_lock<std::mutex> turn;
  if (uint32_t code = controlBlock(call, block, keeping, turn)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  // Only flag 0x1 is allowed, and it asks for a poller.
  if (uint32_t code = call.checkFlags(config->flags, 0x1)) return code;
  if (config->bufferSize != 0 && config->bufferSize < kMinRingSize) {
    return call.fail(kCyclor.code(kConfigurationError), "minimum buffer size is %u bytes", kMinRingSize);
  }
  // The old ring and poller go first. If that fails, the block keeps its old ring.
  if (uint32_t code = resetRing(call, *keeping)) return code;
  const uint32_t size = config->bufferSize != 0 ? config->bufferSize : kDefaultRingSize;
  try {
    // The storage is left uninitialised, since ringTake only reads bytes that ringPush has
    // written.
    keeping->ring = std::make_unique_for_overwrite<uint8_t[]>(size);
  } catch (const std::bad_alloc&) {
    return call.fail(kCyclor.code(kNotEnoughMemory), "could not allocate signal block buffer");
  }
  block->pollingPeriodMs = config->pollingPeriodMs != 0 ? config->pollingPeriodMs : kDefaultPeriodMs;
  ringOpen(*block, keeping->ring.get(), size);
  // Without flag 0x1 the ring is configured but nothing fills it. Buffer_Read then answers with no
  // sample.
  if ((config->flags & 0x1) == 0) return 0;
  std::shared_ptr<std::atomic<bool>> open;
  // A nonzero code from the port table undoes the ring just opened.
  if (uint32_t code = openPorts().withState(port, [&](OpenPort& state) { open = state.open; })) {
    resetRing(call, *keeping);
    return code;
  }
  bool started = false;
  try {
    // The lambda keeps the block's raw pointer. ~BlockKeeping stops the poller before the block
    // goes away, and the port flag stops sends once the port has closed.
    started =
        keeping->poller.start(std::chrono::milliseconds(block->pollingPeriodMs), kStartTimeout, [port, block, open] {
          if (*open) poll(port, *block);
        });
  } catch (const std::system_error&) {
  }
  // A failed start, including a thread error caught above, leaves no ring behind.
  if (!started) {
    resetRing(call, *keeping);
    return call.fail(kCyclor.code(kConfigurationError), "buffer polling thread did not start");
  }
  // POLLING is set only after the poller has started.
  setState(*block, QOR_CYCLOR_SIGNALBLOCK_POLLING, 0);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_SignalBlock_Buffer_Reset(uint32_t port, Qor_Cyclor_SignalBlock_t* block) try {
  const kit::Call call(kCyclor, port);
  KeptBlock keeping;
  std::unique_lock<std::mutex> turn;
  if (uint32_t code = controlBlock(call, block, keeping, turn)) return code;
  // With no ring this returns 0 and changes nothing.
  return resetRing(call, *keeping);
} catch (...) {
  return kCyclor.failedCall(port);
}

// Only findBlock is used here and control is never taken, so a read does not wait for
// Buffer_Config or Delete.
uint32_t Qor_Cyclor_SignalBlock_Buffer_Read(uint32_t port, Qor_Cyclor_SignalBlock_t* block, uint32_t flags,
                                            uint32_t* status, uint8_t* out) try {
  const kit::Call call(kCyclor, port);
  KeptBlock keeping;
  if (uint32_t code = findBlock(call, block, keeping)) return code;
  if (uint32_t code = call.checkFlags(flags, 0)) return code;
  if (uint32_t code = call.checkPointer(status, "status")) return code;
  std::vector<uint8_t> sample;
  bool dropped = false;
  bool more = false;
  // Under the record's lock alone: a read never waits for a poller to stop, and a reset waits for the read.
  if (!ringTake(*block, sample, dropped, more)) {
    // This is also the answer after Buffer_Reset, because ringTake finds no ring.
    return call.fail(kCyclor.code(kConfigurationError), "signal block buffer not initialized");
  }
  *status = (dropped ? 0x1u : 0) | (more ? 0x2u : 0);
  // When no sample waits, status alone is the answer and out may be null.
  if (sample.empty()) return 0;
  if (uint32_t code = call.checkPointer(out, "out")) return code;
  // The sample has left the ring whatever its conversion gives, so one bad sample cannot block the rest.
  size_t consumed = 0;
  return convertSample(call, keeping->signals(), sample, out, &consumed);
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // extern "C"
