/*
 * Carries TransportMessages over CAN FD, FlexRay or Ethernet, chosen by constructor overload
 * through a Carrier. transmit cuts a message into pieces no longer than the carrier allows, and
 * each piece starts with a TransportPieceHead naming source, target, kind and sequence. The first
 * piece also carries the total length. On the receiving side, each listen call gets its own
 * Joiner, which rebuilds messages for each source and target pair and passes on whole ones only.
 * send counts the sends running on each thread and runs jobs left by afterSending once the
 * outermost send returns.
 */
#include "qor_emulator/device_services/transport_bus.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "qor_shared/byte_reader.hpp"

namespace qor::emulator {

// One kind of bus: how a piece goes into its frames and comes out of them.
class TransportBus::Carrier {
 public:
  using PieceListener = std::function<void(std::span<const uint8_t> piece)>;
  virtual ~Carrier() = default;
  // The bytes of a piece, head included.
  virtual size_t pieceBytes() const = 0;
  // Attaches the node unless it is; the listener hears the pieces of the frames the node hears.
  virtual void listen(const Device& device, uint8_t interfaceNumber, PieceListener listener) const = 0;
  // Sends one piece in one frame, first attaching the node.
  virtual void transmit(const Device& device, uint8_t interfaceNumber, std::span<const uint8_t> piece) const = 0;
};

namespace {

constexpr size_t kCanFdBytes = 64;
// In CAN FD, DLC 15 is the code for 64 data bytes.
constexpr uint8_t kCanFdDlc = 15;

// Zero-fills to size; the piece must not be longer than size, which transmit keeps by filling
// pieces only up to pieceBytes.
Bytes padded(std::span<const uint8_t> piece, size_t size) {
  Bytes bytes(size, 0);
  std::copy(piece.begin(), piece.end(), bytes.begin());
  return bytes;
}

class CanCarrier final : public TransportBus::Carrier {
 public:
  explicit CanCarrier(CanBus& bus) : bus_(bus) {}
  size_t pieceBytes() const override { return kCanFdBytes; }
  void listen(const Device& device, uint8_t interfaceNumber, PieceListener listener) const override {
    bus_.attach(device, interfaceNumber);
    bus_.addListener(device, interfaceNumber, [listener = std::move(listener)](const CanFrame& frame, uint64_t) {
      // Frames with any other identifier are ignored.
      if (frame.identifier == kTransportCanIdentifier) listener(frame.data);
    });
  }
  void transmit(const Device& device, uint8_t interfaceNumber, std::span<const uint8_t> piece) const override {
    bus_.attach(device, interfaceNumber);
    // Every piece is padded to 64 bytes; the Joiner relies on the message length to drop the
    // padding.
    bus_.transmit(device, interfaceNumber, CanFrame{kTransportCanIdentifier, 0, kCanFdDlc, padded(piece, kCanFdBytes)});
  }

 private:
  CanBus& bus_;
};

class FlexRayCarrier final : public TransportBus::Carrier {
 public:
  explicit FlexRayCarrier(FlexRayCluster& cluster) : cluster_(cluster) {}
  size_t pieceBytes() const override { return kFlexRayMaxPayloadBytes; }
  void listen(const Device& device, uint8_t interfaceNumber, PieceListener listener) const override {
    cluster_.attach(device, interfaceNumber);
    cluster_.addListener(device, interfaceNumber,
                         [listener = std::move(listener)](const FlexRayFrame& frame, uint64_t) {
                           // Only the transport slot is heard.
                           if (frame.slot == kTransportFlexRaySlot) listener(frame.payload);
                         });
  }
  void transmit(const Device& device, uint8_t interfaceNumber, std::span<const uint8_t> piece) const override {
    cluster_.attach(device, interfaceNumber);
    cluster_.transmit(device, interfaceNumber,
                      FlexRayFrame{kTransportFlexRaySlot, 0, kFlexRayChannelA, padded(piece, kFlexRayMaxPayloadBytes)});
  }

 private:
  FlexRayCluster& cluster_;
};

class EthernetCarrier final : public TransportBus::Carrier {
 public:
  explicit EthernetCarrier(EthernetLink& link) : link_(link) {}
  // The room a frame leaves after its Ethernet header.
  size_t pieceBytes() const override { return kEthernetMaxFrameBytes - kEthernetHeaderBytes; }
  void listen(const Device& device, uint8_t interfaceNumber, PieceListener listener) const override {
    link_.attach(device, interfaceNumber);
    link_.addListener(device, interfaceNumber,
                      [listener = std::move(listener)](std::span<const uint8_t> frame, uint64_t) {
                        // Bytes 12 and 13 of an Ethernet frame hold the EtherType, high byte
                        // first; what follows the header is the piece.
                        if (frame.size() > kEthernetHeaderBytes && frame[12] == kTransportEtherType >> 8 &&
                            frame[13] == (kTransportEtherType & 0xFF)) {
                          listener(frame.subspan(kEthernetHeaderBytes));
                        }
                      });
  }
  void transmit(const Device& device, uint8_t interfaceNumber, std::span<const uint8_t> piece) const override {
    link_.attach(device, interfaceNumber);
    // The source address names the node: locally administered, the interface number last.
    const MacAddress source{0x02, 0x00, 0x00, 0x00, 0x00, interfaceNumber};
    link_.transmit(device, interfaceNumber, EthernetFrame::make(kBroadcastMac, source, kTransportEtherType, piece));
  }

 private:
  EthernetLink& link_;
};

// Puts each sender's pieces together, one message at a time per sender and target.
class Joiner {
 public:
  // Gives the whole message when its last byte arrives, and nothing otherwise. A piece too short
  // for a head is ignored.
  std::optional<TransportMessage> take(std::span<const uint8_t> piece) {
    if (piece.size() < sizeof(TransportPieceHead)) return std::nullopt;
    TransportPieceHead head;
    std::memcpy(&head, piece.data(), sizeof head);
    const auto key = std::make_pair(head.source, head.target);
    std::span<const uint8_t> data = piece.subspan(sizeof head);
    if (head.kind == kFirstPiece) {
      // A first piece discards any unfinished message for the same source and target. A missing
      // length, or one over kTransportMessageMax, leaves nothing behind.
      joining_.erase(key);
      const std::optional<uint32_t> length = readAt<uint32_t>(data, 0);
      if (!length || *length > kTransportMessageMax) return std::nullopt;
      Joining& joining = joining_[key];
      joining.message = TransportMessage{head.source, head.target, {}};
      joining.message.data.reserve(*length);
      joining.length = *length;
      data = data.subspan(kTransportLengthBytes);
    } else {
      const auto found = joining_.find(key);
      if (found == joining_.end()) return std::nullopt;
      // A piece with no message under way is dropped. A piece out of sequence drops itself and the
      // partial message; the first piece's own sequence is not checked.
      if (head.kind != kNextPiece || head.sequence != found->second.nextSequence) {
        joining_.erase(found);
        return std::nullopt;
      }
    }
    Joining& joining = joining_[key];
    // Clamps to the bytes still missing, so padding is dropped. For example, with a length of 10
    // and 20 data bytes in a first piece, 10 are taken.
    const size_t taken = std::min(data.size(), joining.length - joining.message.data.size());
    joining.message.data.insert(joining.message.data.end(), data.begin(), data.begin() + static_cast<ptrdiff_t>(taken));
    ++joining.nextSequence;
    // A zero-length message is complete on its first piece.
    if (joining.message.data.size() < joining.length) return std::nullopt;
    TransportMessage whole = std::move(joining.message);
    joining_.erase(key);
    return whole;
  }

 private:
  struct Joining {
    TransportMessage message;
    size_t length = 0;
    uint8_t nextSequence = 0;  // of the piece after the last one taken, counted up as it is taken
  };
  std::map<std::pair<uint16_t, uint16_t>, Joining> joining_;
};

}  // namespace

TransportBus::TransportBus(CanBus& bus) : carrier_(std::make_shared<CanCarrier>(bus)) {}
TransportBus::TransportBus(FlexRayCluster& cluster) : carrier_(std::make_shared<FlexRayCarrier>(cluster)) {}
TransportBus::TransportBus(EthernetLink& link) : carrier_(std::make_shared<EthernetCarrier>(link)) {}

void TransportBus::listen(const Device& device, uint8_t interfaceNumber, Receiver receiver) const {
  // The medium runs one listener at a time: the joiner needs no lock of its own.
  carrier_->listen(
      device, interfaceNumber,
      [joiner = std::make_shared<Joiner>(), receiver = std::move(receiver)](std::span<const uint8_t> piece) {
        if (std::optional<TransportMessage> whole = joiner->take(piece)) receiver(*whole);
      });
}

namespace {

// The sends running on this thread, and what their receivers left for after them.
thread_local unsigned sendsRunning = 0;
thread_local std::vector<std::function<void()>> afterSends;

}  // namespace

// Returns false, leaving job with the caller, when no send is running on this thread. Otherwise it
// takes the job to run once the outermost send is done.
bool TransportBus::afterSending(std::function<void()>& job) {
  if (sendsRunning == 0) return false;
  afterSends.push_back(std::move(job));
  return true;
}

void TransportBus::send(const Device& device, uint8_t interfaceNumber, const TransportMessage& message) const {
  // Rejected before counting, so no queued job is affected.
  if (message.data.size() > kTransportMessageMax) throw std::invalid_argument("transport message too long");
  ++sendsRunning;
  try {
    transmit(device, interfaceNumber, message);
  } catch (...) {
    --sendsRunning;
    // When the outermost send throws, queued jobs are discarded without running.
    if (sendsRunning == 0) afterSends.clear();
    throw;
  }
  // Nested sends return here; only the outermost runs the jobs. The jobs are swapped out before
  // running, so one that queues more does not change the vector in use, and the loop repeats until
  // none remain.
  if (--sendsRunning != 0) return;
  while (!afterSends.empty()) {
    std::vector<std::function<void()>> jobs = std::exchange(afterSends, {});
    for (std::function<void()>& job : jobs) job();
  }
}

// The do-while sends even an empty message as one first piece carrying length 0. Sequences count
// from 0 and wrap with uint8_t, as the Joiner's counter does.
void TransportBus::transmit(const Device& device, uint8_t interfaceNumber, const TransportMessage& message) const {
  const size_t pieceBytes = carrier_->pieceBytes();
  Bytes piece;
  piece.reserve(pieceBytes);
  size_t sent = 0;
  uint8_t sequence = 0;
  do {
    const TransportPieceHead head{message.source, message.target, sent == 0 ? kFirstPiece : kNextPiece, sequence++, 0};
    piece.resize(sizeof head);
    std::memcpy(piece.data(), &head, sizeof head);
    // Only the first piece carries the length, written little-endian in kTransportLengthBytes.
    if (sent == 0) appendLittleEndian(piece, message.data.size(), kTransportLengthBytes);
    // Fills the piece up to pieceBytes, after the head and, on the first piece, the length.
    const size_t count = std::min(pieceBytes - piece.size(), message.data.size() - sent);
    piece.insert(piece.end(), message.data.begin() + static_cast<ptrdiff_t>(sent),
                 message.data.begin() + static_cast<ptrdiff_t>(sent + count));
    carrier_->transmit(device, interfaceNumber, piece);
    sent += count;
  } while (sent < message.data.size());
}

}  // namespace qor::emulator
