/*
 * Emulates AMS firmware for MOST on a device. Application requests for the command are served per
 * interface node. Control messages heard on the ring are joined and then delivered either as the
 * response of a channel awaiting them or into the node's receive buffer. answer runs serve under
 * mutex_; after the lock is released, it transmits any completed outgoing message as telegrams and
 * pushes notification frames to the application that sent the node's last command. Each node has a
 * fixed array of channels, allocated by selector 0 and addressed by 1-based numbers. A channel
 * collects the segments of an outgoing message, may await a reply until a timeout, and hands that
 * reply out as a head answer followed by pieces sized to maxAnswerBytes_.
 */
#include "qor_emulator/most/most_ams_firmware.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <optional>
#include <span>
#include <utility>

namespace qor::emulator {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kAmsCommand = 0x23;
constexpr size_t kHeadBytes = 4;
constexpr size_t kFirstSegmentHead = 28, kNextSegmentHead = 8;
constexpr size_t kResponseHead = 28, kPieceHead = 12;
constexpr size_t kNotificationHead = 8, kBlockHead = 8;
constexpr uint8_t kFirstReportType = 9;  // operation types from here on answer a command

enum Selector : uint8_t {
  kAllocate = 0,
  kFree = 1,
  kFirstSegment = 2,
  kNextSegment = 3,
  kState = 4,
  kResponse = 5,
  kResponsePiece = 6,
  kRxBufferConfig = 7,
  kRxBufferMessages = 8,
  kNotifications = 9,
};
enum Notification : uint8_t { kResponses = 0, kRxBuffer = 1 };

// Flags of the answers of selectors 4 and 5, and of a response piece.
constexpr uint8_t kStateResponseThere = 0x1, kStateAwaited = 0x2;
constexpr uint8_t kResponseThere = 0x1, kResponseWhole = 0x2, kResponseAwaited = 0x4;
constexpr uint8_t kLastPiece = 0x1;
// Flags of a receive buffer block.
constexpr uint8_t kBlockFirst = 0x1, kBlockLast = 0x2, kBlockMoreFollow = 0x4;

// Little-endian read with no bounds check; callers must ensure that offset + 1 lies inside bytes.
uint16_t u16At(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}
uint32_t u32At(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint32_t>(u16At(bytes, offset) | u16At(bytes, offset + 2) << 16);
}

// The four head bytes of a notification frame, matching kHeadBytes: selector, channel number and
// two zeros.
Bytes head(uint8_t selector, uint8_t channel) { return {selector, channel, 0, 0}; }

// The message's fields as a response answer and a received message carry them, up to its data length.
void appendMessageHead(Bytes& bytes, const MostControlMessage& message) {
  appendLittleEndian(bytes, message.sourceAddress, 2);
  bytes.push_back(message.fblockId);
  bytes.push_back(message.instanceId);
  appendLittleEndian(bytes, message.functionId, 2);
  bytes.push_back(message.operationType);
  bytes.push_back(message.messageType);
  appendLittleEndian(bytes, message.data.size(), 4);
}

}  // namespace

struct MostAmsFirmware::Channel {
  // Identifies the expected reply: it must come from the target of the sent command, with the same
  // fblock and function. The instance is not compared. until is the deadline.
  struct Awaited {
    uint16_t from;
    uint8_t fblockId;
    uint16_t functionId;
    Clock::time_point until;
  };

  bool allocated = false;
  std::optional<MostControlMessage> sending;  // the message the application is sending, its data so far
  uint32_t sendingLength = 0;
  uint32_t sendingTimeoutUs = 0;
  std::optional<Awaited> awaited;
  std::optional<MostControlMessage> response;
  size_t responseRead = 0;  // bytes of its data already answered
  bool responseNotifications = false;
  bool rxNotifications = false;

  // Drops the wait lazily once its deadline has passed. It is called before state queries and
  // before matching heard messages.
  void expire() {
    if (awaited && Clock::now() >= awaited->until) awaited.reset();
  }
  // Only operation types from kFirstReportType up count as a reply.
  bool answers(const MostControlMessage& message) const {
    return awaited && message.operationType >= kFirstReportType && message.sourceAddress == awaited->from &&
           message.fblockId == awaited->fblockId && message.functionId == awaited->functionId;
  }
};

struct MostAmsFirmware::Node {
  uint16_t address;
  std::array<Channel, kMostAmsChannels> channels{};
  MostTelegramJoiner joiner{};
  std::deque<MostControlMessage> rxBuffer{};
  std::optional<FirmwareMessageHeader> application{};  // of the last command: where notifications go

  // Number 0, numbers past the array and unallocated channels all yield nullptr, which serve turns
  // into a refusal.
  Channel* channel(uint8_t number) {
    if (number == 0 || number > channels.size()) return nullptr;
    Channel& channel = channels[number - 1];
    return channel.allocated ? &channel : nullptr;
  }
};

// What serving a request leads to, done once the firmware's lock is released.
struct MostAmsFirmware::Outcome {
  Bytes reply{};
  std::optional<MostControlMessage> toSend{};
  std::vector<Bytes> notifications{};  // frames' data for the node's application
};

MostAmsFirmware::MostAmsFirmware(Device& device, MostRing& ring, size_t maxAnswerBytes)
    : device_(device), ring_(ring), maxAnswerBytes_(maxAnswerBytes) {}

std::shared_ptr<MostAmsFirmware> MostAmsFirmware::attachTo(Device& device, MostRing& ring,
                                                           std::vector<uint8_t> interfaces, size_t maxAnswerBytes) {
  // Callbacks registered below capture this shared_ptr, so they keep the firmware alive as long as
  // the device and ring hold them.
  std::shared_ptr<MostAmsFirmware> firmware(new MostAmsFirmware(device, ring, maxAnswerBytes));
  for (uint8_t number : interfaces) {
    // Nodes are keyed by interface number, and each takes its own ring address from the ring.
    firmware->nodes_[number] = std::make_unique<Node>(Node{.address = ring.addressOf(device, number)});
    ring.listen(
        device, number,
        [firmware, number](const MostControlMessage& telegram, uint64_t) { firmware->heard(number, telegram); },
        MostListenerRole::kApplication);
  }
  device.onCommand(kAmsCommand, [firmware](const ReceivedFrame& frame) { return firmware->answer(frame); });
  return firmware;
}

Reply MostAmsFirmware::answer(const ReceivedFrame& frame) {
  // TPort selects the interface and therefore the node.
  const uint8_t interfaceNumber = frame.header().TPort;
  Outcome outcome;
  {
    std::lock_guard lock(mutex_);
    // Transmitting and notifying happen after the lock is released, so ring or device callbacks
    // reached from them do not run with mutex_ held; heard and notify take mutex_ themselves.
    outcome = serve(frame);
  }
  if (outcome.toSend) {
    for (const MostControlMessage& telegram : toTelegrams(*outcome.toSend)) {
      ring_.transmit(device_, interfaceNumber, telegram);
    }
  }
  notify(interfaceNumber, std::move(outcome.notifications));
  return Reply(std::move(outcome.reply));
}

MostAmsFirmware::Outcome MostAmsFirmware::serve(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const Outcome refused{frame.negativeAcknowledge(kMostAmsRefusal, "MOST AMS request refused")};
  const auto found = nodes_.find(frame.header().TPort);
  if (found == nodes_.end() || parameters.size() < kHeadBytes) return refused;
  Node& node = *found->second;
  // Any request on a known node with a full head records its header as the notification
  // destination, even if the request is refused below.
  node.application = frame.header();
  const uint8_t selector = parameters[0], number = parameters[1];
  const auto answered = [&](const Bytes& data) { return Outcome{frame.response(data, kHeadBytes)}; };

  if (selector == kAllocate) {
    const auto unallocated =
        std::ranges::find_if(node.channels, [](const Channel& channel) { return !channel.allocated; });
    // With no free channel the answer is word 0. Otherwise it is 1 and the channel number; for
    // example, with channels 1 and 2 taken, the answer is {1, 3, 0, 0}.
    if (unallocated == node.channels.end()) return answered(words({0}));
    unallocated->allocated = true;
    return answered({1, static_cast<uint8_t>(unallocated - node.channels.begin() + 1), 0, 0});
  }
  Channel* channel = node.channel(number);
  if (channel == nullptr) return refused;
  switch (selector) {
    // Freeing resets all channel state, including any message being sent, any wait and any unread
    // response.
    case kFree:
      *channel = Channel{};
      return answered({});
    case kFirstSegment:
    case kNextSegment: {
      std::optional<Outcome> sent = takeSegment(parameters, *channel);
      if (!sent) return refused;
      // The reply word is 1 when this segment completed the message and it is being sent, and 0
      // while more segments are expected.
      sent->reply = frame.response(words({sent->toSend ? 1u : 0u}), kHeadBytes);
      return *std::move(sent);
    }
    case kState: {
      channel->expire();
      // expire runs first, so a wait past its deadline reports as not awaited.
      const uint8_t flags = (channel->response ? kStateResponseThere : 0) | (channel->awaited ? kStateAwaited : 0);
      return answered(words({flags, 0}));
    }
    case kResponse:
      return answered(responseHead(*channel));
    case kResponsePiece:
      return answered(responsePiece(*channel));
    case kRxBufferConfig:  // the emulated buffer has no settings
      return parameters.size() < 16 ? refused : answered({});
    case kNotifications: {
      // Byte 4 picks the notification kind and byte 6 switches it on or off.
      if (parameters.size() < 8 || parameters[4] > kRxBuffer) return refused;
      const bool on = parameters[6] != 0;
      Outcome outcome = answered({});
      if (parameters[4] == kResponses) {
        channel->responseNotifications = on;
        // Switching notifications on delivers at once any response or buffered messages already
        // waiting.
        if (on) outcome.notifications = responseFrames(*channel, number);
      } else {
        channel->rxNotifications = on;
        if (on) outcome.notifications = rxBufferFrames(node);
      }
      return outcome;
    }
    default:
      return refused;
  }
}

std::optional<MostAmsFirmware::Outcome> MostAmsFirmware::takeSegment(std::span<const uint8_t> parameters,
                                                                     Channel& channel) {
  // A first segment has a 28-byte head and a next segment an 8-byte one. In both, the chunk length
  // sits in the head's last 4 bytes.
  const bool first = parameters[0] == kFirstSegment;
  const size_t chunkAt = first ? kFirstSegmentHead : kNextSegmentHead;
  if (parameters.size() < chunkAt) return std::nullopt;
  const uint32_t chunkLength = u32At(parameters, chunkAt - 4);
  // The subtraction cannot underflow because the size was checked against chunkAt above. A chunk
  // longer than the remaining bytes is refused.
  if (parameters.size() - chunkAt < chunkLength) return std::nullopt;
  const auto chunk = parameters.subspan(chunkAt, chunkLength);
  if (first) {
    const uint32_t length = u32At(parameters, 20);
    if (length > kMostApplicationMessageMax) return std::nullopt;
    channel.sending = MostControlMessage{.targetAddress = u16At(parameters, 8),
                                         .fblockId = parameters[10],
                                         .instanceId = parameters[11],
                                         .functionId = u16At(parameters, 12),
                                         .operationType = parameters[14],
                                         .messageType = parameters[15],
                                         .data = {}};
    channel.sendingLength = length;
    channel.sendingTimeoutUs = u32At(parameters, 4);
    // Starting a new message drops any earlier wait and any unread response on this channel.
    channel.awaited.reset();
    channel.response.reset();
  }
  // A next segment with no message in progress, or a chunk that overshoots the declared length,
  // discards the message and is refused. For example, with length 300 and 254 bytes held, a
  // 100-byte chunk gives 354, which is over 300.
  if (!channel.sending || channel.sending->data.size() + chunk.size() > channel.sendingLength) {
    channel.sending.reset();
    return std::nullopt;
  }
  Bytes& data = channel.sending->data;
  data.insert(data.end(), chunk.begin(), chunk.end());
  Outcome outcome;
  // An incomplete message yields an empty outcome, whose reply serve fills in.
  if (data.size() < channel.sendingLength) return outcome;
  const MostControlMessage& message = *channel.sending;
  // Only commands, meaning operation types below kFirstReportType, with a nonzero timeout wait for
  // a reply. The deadline is now plus the timeout in microseconds.
  if (message.operationType < kFirstReportType && channel.sendingTimeoutUs != 0) {
    channel.awaited = Channel::Awaited{message.targetAddress, message.fblockId, message.functionId,
                                       Clock::now() + std::chrono::microseconds(channel.sendingTimeoutUs)};
  }
  outcome.toSend = std::move(channel.sending);
  // Moving from an optional leaves it engaged, so the reset is needed to clear the sending state.
  channel.sending.reset();
  return outcome;
}

Bytes MostAmsFirmware::responseHead(Channel& channel) {
  channel.expire();
  const uint8_t awaited = channel.awaited ? kResponseAwaited : 0;
  // With no response, the answer carries only the awaited flag and zeros.
  if (!channel.response) return words({awaited, 0, 0, 0, 0, 0});
  const MostControlMessage& response = *channel.response;
  // The first chunk fits after the 28-byte head; maxAnswerBytes_ must exceed it. For example, with
  // 128 and 250 data bytes, the chunk is 100 and whole is false; pieces of up to 116 then follow,
  // here 116 and 34.
  const size_t chunk = std::min(response.data.size(), maxAnswerBytes_ - kResponseHead);
  const bool whole = chunk == response.data.size();
  Bytes data = words({static_cast<uint32_t>(kResponseThere | (whole ? kResponseWhole : 0) | awaited), 0});
  appendMessageHead(data, response);
  appendLittleEndian(data, chunk, 4);
  data.insert(data.end(), response.data.begin(), response.data.begin() + static_cast<ptrdiff_t>(chunk));
  channel.responseRead = chunk;
  // A response is removed once its last byte has been answered, so the next head query reports
  // none.
  if (whole) channel.response.reset();
  return data;
}

Bytes MostAmsFirmware::responsePiece(Channel& channel) {
  // With no response left, a piece reports last with length 0.
  if (!channel.response) return words({kLastPiece, 0});
  const Bytes& all = channel.response->data;
  const size_t piece = std::min(all.size() - channel.responseRead, maxAnswerBytes_ - kPieceHead);
  const bool last = channel.responseRead + piece == all.size();
  Bytes data = words({last ? kLastPiece : 0u, static_cast<uint32_t>(piece)});
  const auto from = all.begin() + static_cast<ptrdiff_t>(channel.responseRead);
  data.insert(data.end(), from, from + static_cast<ptrdiff_t>(piece));
  channel.responseRead += piece;
  if (last) channel.response.reset();
  return data;
}

// Builds the same head-then-pieces sequence a polling application would receive, consuming the
// response as it goes.
std::vector<Bytes> MostAmsFirmware::responseFrames(Channel& channel, uint8_t number) {
  std::vector<Bytes> frames;
  if (!channel.response) return frames;
  frames.push_back(head(kResponse, number));
  const Bytes first = responseHead(channel);
  frames.back().insert(frames.back().end(), first.begin(), first.end());
  while (channel.response) {
    frames.push_back(head(kResponsePiece, number));
    const Bytes piece = responsePiece(channel);
    frames.back().insert(frames.back().end(), piece.begin(), piece.end());
  }
  return frames;
}

std::vector<Bytes> MostAmsFirmware::rxBufferFrames(Node& node) {
  // Receive buffer notifications go to the lowest-numbered channel that has them switched on. If
  // no channel has, the messages stay buffered until one does.
  std::vector<Bytes> frames;
  const auto listening =
      std::ranges::find_if(node.channels, [](const Channel& channel) { return channel.rxNotifications; });
  if (listening == node.channels.end()) return frames;
  const uint8_t number = static_cast<uint8_t>(listening - node.channels.begin() + 1);
  // The largest piece for which one block, with its head, fits in a frame after the notification
  // head.
  const size_t maxPiece = maxAnswerBytes_ - kNotificationHead - kBlockHead;
  Bytes blocks;
  const auto flush = [&] {
    if (blocks.empty()) return;
    frames.push_back(head(kRxBufferMessages, number));
    // Each frame holds the head, a 4-byte count of block bytes, and the blocks.
    appendLittleEndian(frames.back(), blocks.size(), 4);
    frames.back().insert(frames.back().end(), blocks.begin(), blocks.end());
    blocks.clear();
  };
  while (!node.rxBuffer.empty()) {
    Bytes message;
    appendMessageHead(message, node.rxBuffer.front());
    message.insert(message.end(), node.rxBuffer.front().data.begin(), node.rxBuffer.front().data.end());
    node.rxBuffer.pop_front();
    // The more-follow flag is set on every block of a message that has further messages queued
    // behind it.
    const uint8_t more = node.rxBuffer.empty() ? 0 : kBlockMoreFollow;
    for (size_t at = 0; at < message.size();) {
      const size_t piece = std::min(message.size() - at, maxPiece);
      // Block size is rounded up to 4 bytes; for example, an 8-byte head plus a 5-byte piece takes
      // 16.
      const size_t blockBytes = (kBlockHead + piece + 3) & ~size_t{3};
      // The collected blocks are sent as a frame before a block that would push it past
      // maxAnswerBytes_.
      if (kNotificationHead + blocks.size() + blockBytes > maxAnswerBytes_) flush();
      const uint8_t flags = (at == 0 ? kBlockFirst : 0) | (at + piece == message.size() ? kBlockLast : 0) | more;
      appendLittleEndian(blocks, piece, 2);
      blocks.push_back(0);
      blocks.push_back(flags);
      // A message's first block carries its total length; later blocks carry their offset into the
      // message.
      appendLittleEndian(blocks, at == 0 ? message.size() : at, 4);
      blocks.insert(blocks.end(), message.begin() + static_cast<ptrdiff_t>(at),
                    message.begin() + static_cast<ptrdiff_t>(at + piece));
      blocks.resize((blocks.size() + 3) & ~size_t{3}, 0);
      at += piece;
    }
  }
  flush();
  return frames;
}

void MostAmsFirmware::heard(uint8_t interfaceNumber, const MostControlMessage& telegram) {
  std::vector<Bytes> frames;
  {
    std::lock_guard lock(mutex_);
    Node& node = *nodes_.at(interfaceNumber);
    // Telegrams addressed to other nodes are ignored.
    if (telegram.targetAddress != node.address) return;
    std::optional<MostControlMessage> message = node.joiner.take(telegram);
    if (!message) return;
    for (Channel& channel : node.channels) channel.expire();
    // Waits are expired first, so a reply arriving after its deadline goes to the receive buffer
    // instead of the channel.
    const auto awaiting =
        std::ranges::find_if(node.channels, [&](const Channel& channel) { return channel.answers(*message); });
    if (awaiting == node.channels.end()) {
      node.rxBuffer.push_back(*std::move(message));
      frames = rxBufferFrames(node);
    } else {
      awaiting->awaited.reset();
      // A new response replaces any unread one on the channel.
      awaiting->response = *std::move(message);
      if (awaiting->responseNotifications) {
        frames = responseFrames(*awaiting, static_cast<uint8_t>(awaiting - node.channels.begin() + 1));
      }
    }
  }
  notify(interfaceNumber, std::move(frames));
}

void MostAmsFirmware::notify(uint8_t interfaceNumber, std::vector<Bytes> frames) {
  if (frames.empty()) return;
  std::optional<FirmwareMessageHeader> application;
  {
    std::lock_guard lock(mutex_);
    // The header is read under the lock because serve writes it; the frames are then sent without
    // the lock.
    application = nodes_.at(interfaceNumber)->application;
  }
  if (!application) return;
  FirmwareMessageHeader header = *application;
  // Notifications reuse the header of the node's last request, with the command set to the AMS
  // command.
  header.command = kAmsCommand;
  for (const Bytes& data : frames) {
    device_.sendToApplication(header.App, Reply(answerFrame(header, QOR_FRAME_RESPONSE, data)));
  }
}

}  // namespace qor::emulator
