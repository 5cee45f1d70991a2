/*
 * Emulates CAN transmit firmware per interface. It keeps a slotted FIFO, fed by single messages
 * and by chunks of classic or extended records, plus stored traces that can be downloaded and
 * played. Each interface's node is created on first use, together with a sender thread that takes
 * queued frames one per bus period and hands them to the bus. FIFO frames hold slots from queueing
 * until the sender takes them, a frame that finds too few free slots is counted as lost, and trace
 * frames hold no slots. Commands, queries and senders share state under one mutex; a condition
 * variable wakes senders and waiters when the queue or the rate changes, and the destructor stops
 * and joins every sender.
 */
#include "qor_emulator/can/can_tx_fifo_firmware.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "qor_shared/byte_reader.hpp"

namespace qor::emulator {
namespace {

using Clock = std::chrono::steady_clock;

// Data length for each DLC value from 0 to 15; for example, DLC 9 gives 12 bytes and DLC 15 gives
// 64.
constexpr std::array<uint8_t, 16> kDataBytesOfDlc = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
constexpr uint8_t kMaxDlc = 15;
// Classic messages and classic chunk records take one FIFO slot, extended chunk records two.
constexpr uint32_t kClassicSlots = 1;
constexpr uint32_t kExtendedSlots = 2;
constexpr size_t kMessageHeadBytes = 8;
constexpr size_t kClassicRecordBytes = 16;
constexpr size_t kClassicDataBytes = 8;
constexpr size_t kTraceRecordHeadBytes = 12;
// Bit 30 of a trace record's identifier marks data longer than eight bytes; it is cleared before
// the frame is sent.
constexpr uint32_t kLongDataMarker = 1u << 30;
constexpr uint32_t kAppendFlag = 1u << 0;
constexpr uint16_t kTracePropertyCount = 2;
constexpr size_t kTraceAnswerBytes = 20;
// An idle wait of the drain wakes this often to look for a stop.
constexpr auto kIdleWake = std::chrono::milliseconds(100);
// A drain that fell behind by more than this starts its period afresh rather than sending a burst.
constexpr auto kLongestCatchUp = std::chrono::milliseconds(10);

enum TraceSubFunction : uint32_t { kAllocate, kFree, kDownload, kPlay, kState, kSetProperty, kGetProperty };
enum TraceState : uint32_t { kEmpty, kLoaded, kPlaying, kPlayed };

// Appends value little-endian in sizeof value bytes, so a uint32_t gives four bytes.
template <class T>
void put(Bytes& bytes, T value) {
  for (size_t index = 0; index < sizeof value; ++index) bytes.push_back(static_cast<uint8_t>(value >> (8 * index)));
}

bool allZero(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte == 0; });
}

// Rounds up to a multiple of four: 9 becomes 12, and 20 stays 20.
size_t paddedTo4(size_t length) { return (length + 3) & ~size_t{3}; }

}  // namespace

struct CanTxFifoFirmware::Trace {
  std::vector<TraceRecord> records;
  std::vector<Download> downloads;
  std::array<uint32_t, kTracePropertyCount> properties{};
  uint32_t extraBits = 0;
  // Frames of the latest play already transmitted; each play resets it.
  uint32_t played = 0;
  uint32_t waiting = 0;  // frames of a play not yet on the bus
  bool playStarted = false;

  // Playing while frames wait, played once a play has drained, loaded when records exist and no
  // play has started since the last download, else empty; the bits set by setTraceStateBits are
  // OR'd on top.
  uint32_t state() const {
    uint32_t state = kEmpty;
    if (waiting > 0) {
      state = kPlaying;
    } else if (playStarted) {
      state = kPlayed;
    } else if (!records.empty()) {
      state = kLoaded;
    }
    return state | extraBits;
  }
};

struct CanTxFifoFirmware::Node {
  struct Outgoing {
    CanFrame frame;
    uint32_t slots;        // of the FIFO; 0 for a trace's frame
    uint32_t traceHandle;  // 0 for the FIFO's
  };

  explicit Node(uint32_t slots) : freeSlots(slots) {}

  // A message of the FIFO, or lost when its slots are not free.
  void queue(CanFrame frame, uint32_t slotsTaken) {
    // A lost message leaves the queue and the free slots untouched; only the lost counter grows.
    if (slotsTaken > freeSlots) {
      ++lost;
      return;
    }
    freeSlots -= slotsTaken;
    outgoing.push_back(Outgoing{std::move(frame), slotsTaken, 0});
  }

  Trace* findTrace(uint32_t handle) {
    const auto found = traces.find(handle);
    return found == traces.end() ? nullptr : &found->second;
  }

  uint32_t freeSlots;
  uint32_t lost = 0;
  uint64_t chunks = 0;
  uint64_t stateQueries = 0;
  std::deque<Outgoing> outgoing;
  bool sending = false;  // a frame taken from outgoing is on its way to the bus
  std::map<uint32_t, Trace> traces;
  // Handles start at 1 and count up, so a freed handle is never given out again.
  uint32_t nextHandle = 1;
  std::thread sender;
};

std::shared_ptr<CanTxFifoFirmware> CanTxFifoFirmware::attachTo(Device& device, CanBus& bus, uint32_t slots,
                                                               uint32_t framesPerSecond) {
  std::shared_ptr<CanTxFifoFirmware> firmware(new CanTxFifoFirmware(device, bus, slots, framesPerSecond));
  const std::weak_ptr<CanTxFifoFirmware> weak = firmware;
  const Handler handler = [weak](const ReceivedFrame& frame) -> Reply {
    if (const auto alive = weak.lock()) return alive->answer(frame);
    return frame.negativeAcknowledge(kCanTxFirmwareRefusal, "no firmware");
  };
  for (uint8_t command : {kTxFifoResetCommand, kTxFifoMessageCommand, kTxFifoClassicChunkCommand, kTxFifoStateCommand,
                          kTxFifoExtendedChunkCommand, kTxTraceCommand}) {
    device.onCommand(command, handler);
  }
  return firmware;
}

CanTxFifoFirmware::CanTxFifoFirmware(Device& device, CanBus& bus, uint32_t slots, uint32_t framesPerSecond)
    : device_(device), bus_(bus), slots_(slots), framesPerSecond_(framesPerSecond) {}

// Setting stopping_ under the lock and notifying ends every drain loop; join also waits for a
// transmit in progress.
CanTxFifoFirmware::~CanTxFifoFirmware() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (auto& [number, node] : nodes_) node->sender.join();
}

// The new rate takes effect on the sender's next pass; a rate of 0 holds every frame until a
// non-zero rate is set.
void CanTxFifoFirmware::setBusRate(uint32_t framesPerSecond) {
  {
    const std::lock_guard lock(mutex_);
    framesPerSecond_ = framesPerSecond;
  }
  changed_.notify_all();
}

// Goes through node(), so an unknown interface gets a node and a sender; an unknown handle is
// ignored.
void CanTxFifoFirmware::setTraceStateBits(uint8_t interfaceNumber, uint32_t handle, uint32_t bits) {
  const std::lock_guard lock(mutex_);
  if (Trace* trace = node(interfaceNumber).findTrace(handle)) trace->extraBits = bits;
}

// True once the queue is empty and no frame is in transmission, false on timeout; it too creates
// the node if needed.
bool CanTxFifoFirmware::waitUntilSent(uint8_t interfaceNumber, uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  Node& entry = node(interfaceNumber);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return entry.outgoing.empty() && !entry.sending; });
}

uint32_t CanTxFifoFirmware::freeSlots(uint8_t interfaceNumber) const {
  const std::lock_guard lock(mutex_);
  const Node* entry = findNode(interfaceNumber);
  // An interface never used reports the full slot count a new node would start with, without
  // creating one.
  return entry ? entry->freeSlots : slots_;
}

uint32_t CanTxFifoFirmware::lostMessages(uint8_t interfaceNumber) const {
  const std::lock_guard lock(mutex_);
  const Node* entry = findNode(interfaceNumber);
  return entry ? entry->lost : 0;
}

uint64_t CanTxFifoFirmware::chunks(uint8_t interfaceNumber) const {
  const std::lock_guard lock(mutex_);
  const Node* entry = findNode(interfaceNumber);
  return entry ? entry->chunks : 0;
}

uint64_t CanTxFifoFirmware::stateQueries(uint8_t interfaceNumber) const {
  const std::lock_guard lock(mutex_);
  const Node* entry = findNode(interfaceNumber);
  return entry ? entry->stateQueries : 0;
}

std::optional<std::vector<CanTxFifoFirmware::TraceRecord>> CanTxFifoFirmware::trace(uint8_t interfaceNumber,
                                                                                    uint32_t handle) const {
  const std::lock_guard lock(mutex_);
  const Node* entry = findNode(interfaceNumber);
  if (!entry || !entry->traces.contains(handle)) return std::nullopt;
  return entry->traces.at(handle).records;
}

std::vector<CanTxFifoFirmware::Download> CanTxFifoFirmware::downloads(uint8_t interfaceNumber, uint32_t handle) const {
  const std::lock_guard lock(mutex_);
  const Node* entry = findNode(interfaceNumber);
  if (!entry || !entry->traces.contains(handle)) return {};
  return entry->traces.at(handle).downloads;
}

std::optional<uint32_t> CanTxFifoFirmware::traceProperty(uint8_t interfaceNumber, uint32_t handle, uint16_t id) const {
  const std::lock_guard lock(mutex_);
  const Node* entry = findNode(interfaceNumber);
  if (!entry || !entry->traces.contains(handle) || id >= kTracePropertyCount) return std::nullopt;
  return entry->traces.at(handle).properties[id];
}

// Creates the node on first use and starts its sender. The thread gets the node's address, which
// stays put because nodes_ owns the node and the shown code never erases it.
CanTxFifoFirmware::Node& CanTxFifoFirmware::node(uint8_t interfaceNumber) {
  std::unique_ptr<Node>& entry = nodes_[interfaceNumber];
  if (!entry) {
    entry = std::make_unique<Node>(slots_);
    entry->sender = std::thread([this, interfaceNumber, node = entry.get()] { drain(interfaceNumber, *node); });
  }
  return *entry;
}

const CanTxFifoFirmware::Node* CanTxFifoFirmware::findNode(uint8_t interfaceNumber) const {
  const auto found = nodes_.find(interfaceNumber);
  return found == nodes_.end() ? nullptr : found->second.get();
}

// One frame per bus period, in order; the first after an idle spell takes a whole period too.
void CanTxFifoFirmware::drain(uint8_t interfaceNumber, Node& node) {
  std::unique_lock lock(mutex_);
  bool idle = true;
  Clock::time_point due;
  while (!stopping_) {
    if (node.outgoing.empty() || framesPerSecond_ == 0) {
      idle = true;
      // The timed wait lets the loop see stopping_ even without a notify.
      changed_.wait_for(lock, kIdleWake);
      continue;
    }
    // The period is one second divided by the rate: 1000 frames per second gives 1 ms.
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / framesPerSecond_;
    const auto now = Clock::now();
    // After idling, or when more than 10 ms behind, the next frame is due one full period from
    // now. A smaller lag is made up because due advances one period per frame; at 1 ms per frame,
    // a 5 ms lag lets about five frames go back to back.
    if (idle || now - due > kLongestCatchUp) due = now + period;
    idle = false;
    if (now < due) {
      // This wait may end early on any notify; the loop then recomputes the period, so a rate
      // change applies at once.
      changed_.wait_until(lock, due);
      continue;
    }
    Node::Outgoing next = std::move(node.outgoing.front());
    node.outgoing.pop_front();
    // Slots come back when the frame is taken from the queue, before it reaches the bus.
    node.freeSlots += next.slots;
    node.sending = true;
    // The lock is released during transmit so commands and queries are not held up; sending keeps
    // waitUntilSent from returning meanwhile.
    lock.unlock();
    bus_.transmit(device_, interfaceNumber, next.frame);
    lock.lock();
    node.sending = false;
    // Trace frames count as played only after transmit returns.
    if (Trace* trace = next.traceHandle != 0 ? node.findTrace(next.traceHandle) : nullptr) {
      ++trace->played;
      --trace->waiting;
    }
    due += period;
    changed_.notify_all();
  }
}

// The mutex stays held through answerTrace and through building every reply.
Reply CanTxFifoFirmware::answer(const ReceivedFrame& frame) {
  const std::span<const uint8_t> parameters = frame.parameters();
  const auto refuse = [&](const char* text) { return Reply(frame.negativeAcknowledge(kCanTxFirmwareRefusal, text)); };
  std::unique_lock lock(mutex_);
  // The node, with its sender, is created by the first command for a TPort.
  Node& entry = node(frame.header().TPort);
  if (frame.command() == kTxTraceCommand) return answerTrace(frame, entry);

  switch (frame.command()) {
    case kTxFifoResetCommand:
      // Every waiting frame's slots are returned, and trace frames add 0. Only FIFO frames are
      // then removed, so a playing trace keeps going, and the lost count is kept.
      for (const Node::Outgoing& waiting : entry.outgoing) entry.freeSlots += waiting.slots;
      std::erase_if(entry.outgoing, [](const Node::Outgoing& waiting) { return waiting.traceHandle == 0; });
      break;
    case kTxFifoStateCommand: {
      ++entry.stateQueries;
      Bytes data;
      put(data, entry.freeSlots);
      put(data, entry.lost);
      // Answers eight bytes, free slots then lost count, without waking the sender.
      return frame.response(data);
    }
    case kTxFifoMessageCommand: {
      // A message is an identifier word, a DLC byte, three zero bytes, then exactly the DLC's data
      // length, so DLC 9 needs 8 + 12 = 20 bytes. It takes one slot whatever its length.
      const uint8_t dlc = parameters.size() >= kMessageHeadBytes ? parameters[4] : 0;
      if (dlc > kMaxDlc || parameters.size() != kMessageHeadBytes + kDataBytesOfDlc[dlc] ||
          !allZero(parameters.subspan(5, 3))) {
        return refuse("broken message");
      }
      const auto data = parameters.subspan(kMessageHeadBytes);
      entry.queue(CanFrame{*readAt<uint32_t>(parameters, 0), 0, dlc, Bytes(data.begin(), data.end())}, kClassicSlots);
      break;
    }
    case kTxFifoClassicChunkCommand: {
      // A classic chunk is a count word followed by exactly that many 16-byte records; 3 records
      // need 52 bytes.
      const uint32_t count = frame.parameterWord(0);
      if (parameters.size() < 4 || (parameters.size() - 4) / kClassicRecordBytes != count ||
          (parameters.size() - 4) % kClassicRecordBytes != 0) {
        return refuse("broken chunk");
      }
      ++entry.chunks;
      for (uint32_t index = 0; index < count; ++index) {
        const auto record = parameters.subspan(4 + index * kClassicRecordBytes, kClassicRecordBytes);
        // A record with non-zero reserved bytes refuses the chunk, but its earlier records stay
        // queued and the chunk has already been counted.
        if (!allZero(record.subspan(5, 3))) return refuse("reserved bytes");
        // At most eight data bytes are taken, while the record's DLC byte is passed on as given.
        const auto data = record.subspan(kMessageHeadBytes, std::min<size_t>(record[4], kClassicDataBytes));
        entry.queue(CanFrame{*readAt<uint32_t>(record, 0), 0, record[4], Bytes(data.begin(), data.end())},
                    kClassicSlots);
      }
      break;
    }
    case kTxFifoExtendedChunkCommand: {
      if (parameters.empty()) return refuse("empty chunk");
      ++entry.chunks;
      // Extended records lie back to back, each made of 8 head bytes plus the DLC's data, padded
      // to four: DLC 1 takes 12 bytes and DLC 9 takes 20. A broken record refuses the rest but
      // leaves earlier records queued.
      for (auto rest = parameters; !rest.empty();) {
        const uint8_t dlc = rest.size() >= kMessageHeadBytes ? rest[4] : 0;
        const size_t length = dlc <= kMaxDlc ? paddedTo4(kMessageHeadBytes + kDataBytesOfDlc[dlc]) : 0;
        // Byte 5 must be 0 or 1, byte 6 at most 3 (it is passed into the frame), and byte 7 must
        // be 0.
        if (length == 0 || rest.size() < length || rest[5] > 1 || rest[6] > 3 || rest[7] != 0) {
          return refuse("broken record");
        }
        const auto data = rest.subspan(kMessageHeadBytes, kDataBytesOfDlc[dlc]);
        entry.queue(CanFrame{*readAt<uint32_t>(rest, 0), rest[6], dlc, Bytes(data.begin(), data.end())},
                    kExtendedSlots);
        rest = rest.subspan(length);
      }
      break;
    }
    default:
      return refuse("unknown command");
  }
  // Unlocks before notifying, so a woken sender can take the lock at once.
  lock.unlock();
  changed_.notify_all();
  return frame.acknowledge();
}

// Runs with the mutex held by answer. Each request starts with a sub-function word and a handle
// word. Each answer is 20 bytes: the sub-function, the handle and three words that are zero unless
// set below.
Reply CanTxFifoFirmware::answerTrace(const ReceivedFrame& frame, Node& node) {
  const auto refuse = [&](const char* text) { return Reply(frame.negativeAcknowledge(kCanTxFirmwareRefusal, text)); };
  const std::span<const uint8_t> parameters = frame.parameters();
  if (parameters.size() < 8) return refuse("short request");
  const uint32_t subFunction = frame.parameterWord(0);
  uint32_t handle = frame.parameterWord(4);
  std::array<uint32_t, 3> words{};  // of the answer, after the sub-function and the handle

  if (subFunction == kAllocate) {
    // An allocate answers with handle 0 and gives the new handle in the first word.
    handle = 0;
    words[0] = node.nextHandle++;
    node.traces.emplace(words[0], Trace{});
  } else {
    Trace* trace = node.findTrace(handle);
    if (trace == nullptr) return refuse("unknown handle");
    switch (subFunction) {
      case kFree:
        // A trace cannot be freed while any of its frames are queued or in transmission.
        if (trace->waiting > 0) return refuse("trace playing");
        node.traces.erase(handle);
        break;
      case kDownload: {
        // The flags word is at offset 8 (bit 0 appends rather than replaces), the record count at
        // 12, and the records start at byte 16.
        if (parameters.size() < 16) return refuse("short download");
        const uint32_t flags = frame.parameterWord(8);
        const uint32_t count = frame.parameterWord(12);
        std::vector<TraceRecord> records;
        auto rest = parameters.subspan(16);
        for (uint32_t index = 0; index < count; ++index) {
          const uint8_t dlc = rest.size() >= kTraceRecordHeadBytes ? rest[8] : 0xFF;
          if (dlc > kMaxDlc) return refuse("broken record");
          const size_t dataBytes = kDataBytesOfDlc[dlc];
          // Each record is a 12-byte head (word 0, identifier word at 4, DLC at byte 8, bytes 9 to
          // 11) plus at least eight data bytes, so DLC 3 takes 20 bytes and DLC 15 takes 76.
          const size_t length = kTraceRecordHeadBytes + std::max(dataBytes, kClassicDataBytes);
          const uint32_t identifier = *readAt<uint32_t>(rest, 4);
          // Bit 30 of the identifier must be set exactly when the data is longer than eight bytes.
          if (rest.size() < length || ((identifier & kLongDataMarker) != 0) != (dataBytes > kClassicDataBytes)) {
            return refuse("broken record");
          }
          const auto data = rest.subspan(kTraceRecordHeadBytes, dataBytes);
          // Bytes 9, 11 and 10 are stored in that order.
          records.push_back(TraceRecord{*readAt<uint32_t>(rest, 0),
                                        identifier,
                                        dlc,
                                        {rest[9], rest[11], rest[10]},
                                        Bytes(data.begin(), data.end())});
          rest = rest.subspan(length);
        }
        // All records are parsed before the trace is touched, so a refusal leaves it as it was;
        // bytes left over after count records are refused as well.
        if (!rest.empty()) return refuse("bytes after the records");
        if ((flags & kAppendFlag) == 0) trace->records.clear();
        trace->records.insert(trace->records.end(), records.begin(), records.end());
        trace->downloads.push_back(Download{flags, count});
        // A new download moves a played trace back to loaded.
        trace->playStarted = false;
        break;
      }
      case kPlay:
        // Play queues every record with bit 30 cleared; the frames take no slots and are never
        // lost. Playing again before the end adds to waiting.
        for (const TraceRecord& record : trace->records) {
          node.outgoing.push_back(
              Node::Outgoing{CanFrame{record.identifier & ~kLongDataMarker, 0, record.dlc, record.data}, 0, handle});
        }
        trace->waiting += static_cast<uint32_t>(trace->records.size());
        trace->played = 0;
        trace->playStarted = true;
        // Needed here because answer returns for trace commands before reaching its own notify.
        changed_.notify_all();
        break;
      case kState:
        words = {trace->state(), static_cast<uint32_t>(trace->records.size()), trace->played};
        break;
      case kSetProperty:
      case kGetProperty: {
        // The property id is the low 16 bits of word 8 and must be 0 or 1; a set also needs its
        // value in word 12.
        const uint32_t id = frame.parameterWord(8) & 0xFFFF;
        if (id >= kTracePropertyCount || parameters.size() < (subFunction == kSetProperty ? 16u : 12u)) {
          return refuse("unknown property");
        }
        if (subFunction == kSetProperty) {
          trace->properties[id] = frame.parameterWord(12);
        } else {
          words = {id, trace->properties[id], 0};
        }
        break;
      }
      default:
        return refuse("unknown sub-function");
    }
  }
  Bytes data;
  put(data, subFunction);
  put(data, handle);
  for (uint32_t word : words) put(data, word);
  data.resize(kTraceAnswerBytes);
  return frame.response(data);
}

}  // namespace qor::emulator
