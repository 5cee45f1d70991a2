// The UART FIFO: command 0x29, every answer keyed by the record's first five bytes (the channel and the FIFO
// function).
//
// Writing never offers the firmware more than the room it last reported: the room is asked for (with an empty chunk)
// before the first chunk, as a FIFO smaller than one record would otherwise lose the first chunk's tail. Reading asks
// for no more than the caller's buffer holds; bytes a firmware answers beyond that are already out of its FIFO, so
// they wait in the channel's spill ring and come first in the channel's next read. The firmware is asked only while
// the spill ring is empty, so a surplus (at most one answer) always fits it.
#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "io_library.hpp"
#include "io_serial_protocol.hpp"
#include "qor_io_uart.h"
#include "qor_io_uart_fifo.h"
#include "qor_kit/byte_ring.hpp"
#include "qor_kit/port_table.hpp"

namespace qor::io {
namespace {

using namespace io_serial;

constexpr uint32_t kMostAsked = UINT16_MAX;
constexpr auto kNoRoomPause = std::chrono::milliseconds(10);

// Received bytes of a port's channels that no read has taken yet.
class FifoSpills {
 public:
  // Moves the channel's oldest waiting bytes into out, as many as fit; their number.
  size_t deliver(uint8_t channel, std::span<uint8_t> out) {
    const auto ring = rings_.find(channel);
    if (ring == rings_.end()) return 0;
    const size_t count = std::min(out.size(), ring->second.used());
    ring->second.peek(0, out.first(count));
    ring->second.pop(count);
    if (ring->second.used() == 0) rings_.erase(ring);
    return count;
  }
  size_t waiting(uint8_t channel) const {
    const auto ring = rings_.find(channel);
    return ring == rings_.end() ? 0 : ring->second.used();
  }
  bool keep(uint8_t channel, std::span<const uint8_t> bytes) {
    return rings_.try_emplace(channel, kFifoAnswerCapacity).first->second.push(bytes);
  }
  void clear(uint8_t channel) { rings_.erase(channel); }

 private:
  std::map<uint8_t, kit::ByteRing> rings_;
};

kit::PortTable<FifoSpills>& spills() {
  static kit::PortTable<FifoSpills> table;
  return table;
}

kit::RecordWriter fifoRecord(FifoFunction function, uint8_t channel, size_t length) {
  kit::RecordWriter record(length);
  record.u8(0).u8(channel).u16(0).u8(function).zeros(3);
  return record;
}

uint32_t exchangeFifo(const kit::Call& call, const kit::RecordWriter& record, std::vector<uint8_t>& answer) {
  return call.exchange(kFifoCommand, kFifoKey, record, answer, kFifoAnswerCapacity);
}

// The flags word and the reserved bytes that begin every caller's record.
template <class Record>
uint32_t checkRecord(const kit::Call& call, const Record* record, const char* name) {
  if (uint32_t code = call.checkPointer(record, name)) return code;
  if (uint32_t code = call.checkFlags(record->flags, 0)) return code;
  return call.checkReserved(record->reserved);
}

uint32_t reset(const kit::Call& call, const Qor_Io_Uart_Fifo_Selector_t* fifo) {
  if (uint32_t code = checkRecord(call, fifo, "fifo")) return code;
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeFifo(call, fifoRecord(kFifoReset, fifo->channel, kFifoHeadBytes), answer)) return code;
  spills().ifState(call.port(), [&](FifoSpills& waiting) { waiting.clear(fifo->channel); });
  return 0;
}

uint32_t init(const kit::Call& call, const Qor_Io_Uart_Fifo_Config_t* config, uint32_t result[2]) {
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  result[0] = result[1] = 0;
  if (uint32_t code = checkRecord(call, config, "config")) return code;
  const auto orDefault = [](uint32_t time) { return time != 0 ? time : QOR_IO_UART_FIFO_DEFAULT_TIME; };
  uint32_t parity = 0;
  Qor_Io_Uart_Translate_Parity_Api2Fw(config->parity, &parity);
  kit::RecordWriter record = fifoRecord(kFifoInit, config->channel, kFifoInitBytes);
  record.u32(0).u32(config->settingWord).u32(orDefault(config->firstTime)).u32(orDefault(config->secondTime));
  record.u8(static_cast<uint8_t>(parity)).u16(0).u8(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeFifo(call, record, answer)) return code;
  spills().ifState(call.port(), [&](FifoSpills& waiting) { waiting.clear(config->channel); });
  const kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, kFifoInitResultOffset + 8)) return code;
  result[0] = reader.u32(kFifoInitResultOffset);
  result[1] = reader.u32(kFifoInitResultOffset + 4);
  return 0;
}

// One chunk of data (possibly empty, which asks for the room alone); *room: the room the firmware reports after it.
uint32_t sendChunk(const kit::Call& call, uint8_t channel, std::span<const uint8_t> chunk, uint32_t* room) {
  kit::RecordWriter record = fifoRecord(kFifoTransmit, channel, kChunkHeadBytes + chunk.size());
  record.u16(static_cast<uint16_t>(chunk.size())).u16(0).bytes(chunk);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeFifo(call, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, kRoomOffset + 4)) return code;
  *room = reader.u32(kRoomOffset);
  return 0;
}

uint32_t transmit(const kit::Call& call, std::chrono::steady_clock::time_point start,
                  const Qor_Io_Uart_Fifo_TxRequest_t* request, const uint8_t* data) {
  if (uint32_t code = checkRecord(call, request, "request")) return code;
  if (request->count != 0) {
    if (uint32_t code = call.checkPointer(data, "data")) return code;
  }
  uint32_t piece = 0;
  if (uint32_t code = call.pieceLength(kChunkHeadBytes, &piece)) return code;
  piece = std::min(piece, kMostAsked);
  const std::span<const uint8_t> bytes(data, request->count);
  uint32_t room = 0;
  if (uint32_t code = sendChunk(call, request->channel, {}, &room)) return code;
  if (bytes.empty()) return 0;
  const auto limit = std::chrono::milliseconds(request->timeLimitMs);
  size_t written = 0;
  for (;;) {
    if (room == 0) std::this_thread::sleep_for(kNoRoomPause);
    const size_t chunk = std::min<size_t>({bytes.size() - written, room, piece});
    if (uint32_t code = sendChunk(call, request->channel, bytes.subspan(written, chunk), &room)) return code;
    written += chunk;
    if (written == bytes.size()) return 0;
    if (std::chrono::steady_clock::now() - start >= limit) {
      return call.fail(codeOf(kTimeout), "could not write all data within time limit");
    }
  }
}

// What a receive answer brought: the bytes for the caller and the firmware's count of those still waiting.
struct ReceiveAnswer {
  std::vector<uint8_t> answer;
  uint32_t firmwareLeft = 0;
  std::span<const uint8_t> bytes;
};

uint32_t askReceived(const kit::Call& call, uint8_t channel, size_t wanted, ReceiveAnswer* received) {
  kit::RecordWriter record = fifoRecord(kFifoReceive, channel, kReceiveBytes);
  record.u16(static_cast<uint16_t>(std::min<size_t>(wanted, kMostAsked))).u16(0);
  if (uint32_t code = exchangeFifo(call, record, received->answer)) return code;
  const kit::AnswerReader reader(received->answer);
  if (uint32_t code = call.checkAnswer(reader, kReceivedOffset)) return code;
  received->firmwareLeft = reader.u32(kLeftOffset);
  received->bytes = reader.rest(kReceivedOffset);
  return 0;
}

uint32_t receive(const kit::Call& call, const Qor_Io_Uart_Fifo_RxRequest_t* request, uint32_t* received, uint32_t* left,
                 uint8_t* buffer) {
  if (uint32_t code = checkRecord(call, request, "request")) return code;
  if (uint32_t code = call.checkPointer(received, "received")) return code;
  if (uint32_t code = call.checkPointer(left, "left")) return code;
  *received = *left = 0;
  if (request->bufferSize != 0) {
    if (uint32_t code = call.checkPointer(buffer, "buffer")) return code;
  }
  const uint8_t channel = request->channel;
  const std::span<uint8_t> room(buffer, request->bufferSize);
  size_t delivered = 0;
  size_t waiting = 0;
  spills().ifState(call.port(), [&](FifoSpills& spilled) {
    delivered = spilled.deliver(channel, room);
    waiting = spilled.waiting(channel);
  });
  *received = static_cast<uint32_t>(delivered);
  *left = static_cast<uint32_t>(waiting);
  if (waiting != 0) return 0;
  for (;;) {
    const size_t wanted = room.size() - delivered;
    ReceiveAnswer answer;
    if (uint32_t code = askReceived(call, channel, wanted, &answer)) return code;
    const size_t taken = std::min(wanted, answer.bytes.size());
    std::copy_n(answer.bytes.begin(), taken, room.begin() + static_cast<std::ptrdiff_t>(delivered));
    delivered += taken;
    *received = static_cast<uint32_t>(delivered);
    const std::span<const uint8_t> surplus = answer.bytes.subspan(taken);
    bool kept = true;
    if (!surplus.empty()) {
      if (uint32_t code = spills().withState(call.port(), [&](FifoSpills& spilled) {
            kept = spilled.keep(channel, surplus);
            waiting = spilled.waiting(channel);
          })) {
        return code;
      }
    }
    *left = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{answer.firmwareLeft} + waiting, UINT32_MAX));
    if (!kept) {
      return call.fail(codeOf(kBufferTooSmall), "%zu received bytes dropped: no room left on the host", surplus.size());
    }
    if (waiting != 0 || answer.firmwareLeft == 0 || answer.bytes.empty() || delivered == room.size()) return 0;
  }
}

}  // namespace
}  // namespace qor::io

using qor::io::checkIoInterface;
using qor::io::kIo;
using qor::kit::Call;

uint32_t Qor_Io_Uart_Fifo_Reset(uint32_t port, const Qor_Io_Uart_Fifo_Selector_t* fifo) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::reset(call, fifo);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Uart_Fifo_Init(uint32_t port, const Qor_Io_Uart_Fifo_Config_t* config, uint32_t result[2]) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::init(call, config, result);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Uart_Fifo_TxFifo_Write(uint32_t port, const Qor_Io_Uart_Fifo_TxRequest_t* request,
                                       const uint8_t* data) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::transmit(call, std::chrono::steady_clock::now(), request, data);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Uart_Fifo_RxFifo_Read(uint32_t port, const Qor_Io_Uart_Fifo_RxRequest_t* request, uint32_t* received,
                                      uint32_t* left, uint8_t* buffer) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  return qor::io::receive(call, request, received, left, buffer);
} catch (...) {
  return kIo.failedCall(port);
}
