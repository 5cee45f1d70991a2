// Transport-protocol and diagnostic messages on an emulated bus: between the engines of a device's bus controllers and
// the control units on the same bus (control_unit.hpp). A message of up to kTransportMessageMax bytes goes from one
// address to another as pieces, each in one frame of the bus, heard by every other node like any frame (monitors
// included); the receiving node puts them together.
//
//   bus      frames                                                 data bytes per frame
//   CAN      CAN FD, identifier kTransportCanIdentifier, 64 bytes   52 in the first, 56 in the others
//   FlexRay  slot kTransportFlexRaySlot on channel A, 254 bytes     242 / 246
//   Ethernet broadcast, EtherType kTransportEtherType, 1500 bytes   1488 / 1492
//
// Every piece begins with TransportPieceHead; the first one carries the message's length behind it. A piece that
// does not continue its sender's message in order drops that message.
//
//   CanBus can;
//   const TransportBus bus(can);
//   bus.listen(*device_, 1, [&](const TransportMessage& message) { ... });
//   bus.send(*device_, 2, TransportMessage{0x0E01, 0x0E00, {0x22, 0xF1, 0x90}});
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "qor_emulator/can/can_bus.hpp"
#include "qor_emulator/ethernet/ethernet_link.hpp"
#include "qor_emulator/flexray/flexray_cluster.hpp"
#include "qor_emulator/frame.hpp"

namespace qor::emulator {

inline constexpr size_t kTransportMessageMax = 1u << 20;
inline constexpr uint32_t kTransportCanIdentifier = 0x6F0;
inline constexpr uint16_t kTransportFlexRaySlot = 61;
inline constexpr uint16_t kTransportEtherType = 0x88B5;  // local experimental

enum TransportPieceKind : uint8_t { kFirstPiece = 1, kNextPiece = 2 };

#pragma pack(push, 1)
struct TransportPieceHead {
  uint16_t source;    // +0
  uint16_t target;    // +2
  uint8_t kind;       // +4 TransportPieceKind
  uint8_t sequence;   // +5 0 in the first piece, then counting, wrapping at 256
  uint16_t reserved;  // +6 0
};
static_assert(sizeof(TransportPieceHead) == 8);
static_assert(offsetof(TransportPieceHead, kind) == 4 && offsetof(TransportPieceHead, sequence) == 5);
inline constexpr size_t kTransportLengthBytes = 4;  // u32 behind the first piece's head
#pragma pack(pop)

struct TransportMessage {
  uint16_t source = 0;
  uint16_t target = 0;
  Bytes data;
};

class TransportBus {
 public:
  using Receiver = std::function<void(const TransportMessage& message)>;
  class Carrier;

  explicit TransportBus(CanBus& bus);
  explicit TransportBus(FlexRayCluster& cluster);
  explicit TransportBus(EthernetLink& link);

  // Attaches the node unless it is, and hands the receiver every whole message the node hears, whatever its target.
  // Receivers run one at a time, on the sending thread, and must not send themselves.
  void listen(const Device& device, uint8_t interfaceNumber, Receiver receiver) const;
  // Sends the message from the node, attached unless it is. Throws std::invalid_argument for a message longer than
  // kTransportMessageMax.
  void send(const Device& device, uint8_t interfaceNumber, const TransportMessage& message) const;

  // For a receiver that answers at once: the job runs on the sending thread as soon as the message it hears is out,
  // and may send. False, and the job is not taken, when the receiver was not called from a send on this thread.
  static bool afterSending(std::function<void()>& job);

 private:
  void transmit(const Device& device, uint8_t interfaceNumber, const TransportMessage& message) const;

  std::shared_ptr<const Carrier> carrier_;
};

}  // namespace qor::emulator
