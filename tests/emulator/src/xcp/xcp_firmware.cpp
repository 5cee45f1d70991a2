/*
 * Emulates the device firmware's XCP command: attachTo registers answer() on a Device, and each
 * request names a sub-function and a channel whose Channel is created on first use. SEND passes a
 * command packet to the plugged slave and keeps its answers, which later POLLs hand back in slices
 * after configurable pending polls. Further answer packets and slave-initiated packets queue in
 * the CTO and DTO receive FIFOs, read out as frames. Transmit-FIFO writes reach the slave as
 * commands or stimuli, and everything is logged for tests. mutex_ guards the channels, but slave
 * calls run without it.
 */
#include "qor_emulator/xcp/xcp_firmware.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "qor_protocol.h"
#include "qor_shared/byte_reader.hpp"
#include "xcp_protocol.hpp"

namespace qor::emulator {
namespace {

using namespace xcp_protocol;
// Status byte of a POLL answer.
enum PollStatus : uint8_t { kPending = 1u << 0, kValid = 1u << 1, kSlaveSilent = 1u << 2 };
// STATE flags telling which receive FIFO holds frames.
enum StateFlag : uint8_t { kDtoWaiting = 1u << 0, kCtoWaiting = 1u << 1 };
// Command state reported in a STATE answer.
enum CommandState : uint32_t { kIdle = 0, kCommandPending = 1, kAnswerReady = 2 };

constexpr size_t kDefaultPartBytes = 4096;
// A frame head is a u16 length, a type byte and a flags byte, followed in type 1 by an 8-byte time
// stamp.
constexpr size_t kPlainHeadBytes = 4;
constexpr size_t kTimeStampedHeadBytes = 12;
// Property ids 0 to 4 exist; property 4 set to 1 turns on time stamps.
constexpr uint16_t kLastProperty = 4;
constexpr uint16_t kTimeStampProperty = 4;

// Least significant byte first, whatever the slave's byte order. For example uint16_t 0x1234 gives
// 34 12.
template <class T>
void put(Bytes& bytes, T value) {
  for (size_t index = 0; index < sizeof value; ++index) bytes.push_back(static_cast<uint8_t>(value >> (8 * index)));
}

struct FifoFrame {
  Bytes packet;
  uint8_t flags = 0;
  std::optional<uint64_t> timeStamp;  // a type-1 frame when set

  // The length counts the head too, so a 3-byte packet with a time stamp is 15.
  size_t size() const { return (timeStamp ? kTimeStampedHeadBytes : kPlainHeadBytes) + packet.size(); }
  void appendTo(Bytes& bytes) const {
    put(bytes, static_cast<uint16_t>(size()));
    bytes.push_back(timeStamp ? 1 : 0);
    bytes.push_back(flags);
    if (timeStamp) put(bytes, *timeStamp);
    bytes.insert(bytes.end(), packet.begin(), packet.end());
  }
};

// The packets of written FIFO frames; empty when a frame's length or type is broken.
std::optional<std::vector<Bytes>> parseWrittenFrames(std::span<const uint8_t> frames) {
  std::vector<Bytes> packets;
  while (!frames.empty()) {
    const std::optional<uint16_t> length = readAt<uint16_t>(frames, 0);
    // The length includes the 4-byte head and must fit the rest of the input, and only type 0
    // frames are accepted. The length checks come first, so frames[2] is read only when at least 4
    // bytes are there.
    if (!length || *length < kPlainHeadBytes || *length > frames.size() || frames[2] != 0) return std::nullopt;
    packets.emplace_back(frames.begin() + kPlainHeadBytes, frames.begin() + *length);
    frames = frames.subspan(*length);
  }
  return packets;
}

}  // namespace

// Per-channel state, kept in channels_ and reached under mutex_.
struct XcpFirmware::Channel {
  ~Channel();

  std::shared_ptr<XcpSlave> slave;
  std::unique_ptr<Outlet> outlet;

  // Largest answer slice one POLL hands out.
  size_t partBytes = kDefaultPartBytes;
  // How many POLLs after each SEND report pending before the answer is given.
  unsigned pendingPolls = 0;
  bool keepPending = false;
  uint8_t extraFlags = 0;

  // The command of the last send.
  bool active = false;
  std::optional<Bytes> answer;
  // Bytes of answer already handed out by POLL.
  size_t given = 0;
  unsigned pendingLeft = 0;
  // An active command with no answer polls as pending until this time, then as slave silent.
  std::chrono::steady_clock::time_point deadline;

  std::deque<FifoFrame> dtoReceive;
  std::deque<FifoFrame> ctoReceive;
  std::array<uint32_t, kLastProperty + 1> properties{};

  // The body of the last INITIALISE.
  std::optional<Bytes> transport;
  unsigned resets = 0;
  std::vector<SentCommand> sent;
  std::vector<Bytes> transmittedData;
  std::vector<Bytes> transmittedCommands;
  // Count of requests per sub-function.
  std::map<uint8_t, unsigned> requests;

  uint32_t commandState() const {
    if (!active) return kIdle;
    // Ready only once an answer exists, its pending polls are used up and keepPending is off; any
    // other active command is pending.
    return answer && pendingLeft == 0 && !keepPending ? kAnswerReady : kCommandPending;
  }

  // A send: the slave's first packet answers it, the others wait in the CTO receive FIFO.
  void begin(SentCommand command, std::vector<Bytes> packets) {
    // The command's timeout is in microseconds.
    deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(command.timeoutUs);
    sent.push_back(std::move(command));
    active = true;
    given = 0;
    pendingLeft = pendingPolls;
    // An empty slave answer leaves answer unset, so polls report pending until the deadline.
    answer = packets.empty() ? std::nullopt : std::optional<Bytes>(std::move(packets.front()));
    for (size_t index = 1; index < packets.size(); ++index) {
      ctoReceive.push_back(FifoFrame{std::move(packets[index]), 0, std::nullopt});
    }
  }

  // Forgets the active command and both receive FIFOs; the logs, properties and settings stay.
  void reset() {
    ++resets;
    active = false;
    answer.reset();
    dtoReceive.clear();
    ctoReceive.clear();
  }

  // {u8 status, 3 x 0, u32 firmware code 0, u16 d, u16 more, d bytes} appended to data.
  void poll(Bytes& data) {
    uint8_t status = 0;
    std::span<const uint8_t> part;
    bool more = false;
    if (!active) {
      status = 0;
    } else if (keepPending || pendingLeft > 0) {
      if (pendingLeft > 0) --pendingLeft;
      status = kPending;
    } else if (!answer) {
      status = std::chrono::steady_clock::now() < deadline ? kPending : kSlaveSilent;
    } else {
      // The next slice of at most partBytes. For example a 10-byte answer with partBytes 4 comes
      // as 4, 4 and 2, with more set on the first two.
      part = std::span<const uint8_t>(*answer).subspan(given, std::min(partBytes, answer->size() - given));
      given += part.size();
      more = given < answer->size();
      status = kValid;
    }
    data.push_back(status);
    data.insert(data.end(), 3, 0);
    put(data, uint32_t{0});
    put(data, static_cast<uint16_t>(part.size()));
    put(data, static_cast<uint16_t>(more ? 1 : 0));
    data.insert(data.end(), part.begin(), part.end());
    // The command ends only after its last slice; pending or silent polls keep it active.
    if (status == kValid && !more) {
      active = false;
      answer.reset();
    }
  }

  // A flags byte, three zero bytes, then the command state as u32.
  void state(Bytes& data) const {
    uint8_t flags = extraFlags;
    if (!dtoReceive.empty()) flags |= kDtoWaiting;
    if (!ctoReceive.empty()) flags |= kCtoWaiting;
    data.push_back(flags);
    data.insert(data.end(), 3, 0);
    put(data, commandState());
  }

  // As many frames as one answer holds.
  static void take(std::deque<FifoFrame>& fifo, Bytes& data) {
    // Stops at the first frame that would push the answer past QOR_RESPONSE_CAPACITY, counting the
    // channel header already in data.
    while (!fifo.empty() && data.size() + fifo.front().size() <= QOR_RESPONSE_CAPACITY) {
      fifo.front().appendTo(data);
      fifo.pop_front();
    }
  }
};

// Routes packets a slave sends on its own to its channel. The weak pointer doesn't keep the
// firmware alive, and packets are dropped once it's gone.
class XcpFirmware::Outlet : public XcpSlaveOutlet {
 public:
  Outlet(std::weak_ptr<XcpFirmware> firmware, uint8_t channel) : firmware_(std::move(firmware)), channel_(channel) {}
  void sendData(Bytes packet, uint8_t flags) override {
    if (auto firmware = firmware_.lock()) firmware->receiveData(channel_, std::move(packet), flags);
  }
  void sendCommandPacket(Bytes packet) override {
    if (auto firmware = firmware_.lock()) firmware->receiveCommandPacket(channel_, std::move(packet));
  }

 private:
  std::weak_ptr<XcpFirmware> firmware_;
  uint8_t channel_;
};

// start_ is the zero point for time stamps that aren't given.
XcpFirmware::XcpFirmware() : start_(std::chrono::steady_clock::now()) {}

std::shared_ptr<XcpFirmware> XcpFirmware::attachTo(Device& device) {
  // Created as a shared_ptr so channel() can use weak_from_this; the registered handler's capture
  // keeps the firmware alive.
  std::shared_ptr<XcpFirmware> firmware(new XcpFirmware());
  device.onCommand(kXcpCommand, [firmware](const ReceivedFrame& frame) { return firmware->answer(frame); });
  return firmware;
}

XcpFirmware::Channel& XcpFirmware::channel(uint8_t number) {
  // operator[] creates the map entry; each new Channel gets an Outlet bound to its number.
  std::unique_ptr<Channel>& entry = channels_[number];
  if (!entry) {
    entry = std::make_unique<Channel>();
    entry->outlet = std::make_unique<Outlet>(weak_from_this(), number);
  }
  return *entry;
}

// Looks up without creating; null for a channel never used.
const XcpFirmware::Channel* XcpFirmware::findChannel(uint8_t number) const {
  const auto found = channels_.find(number);
  return found == channels_.end() ? nullptr : found->second.get();
}

// A slave that sends on its own lets go of the outlet before it goes.
XcpFirmware::Channel::~Channel() {
  if (slave) slave->plugged(nullptr);
}

// The slave is swapped under the lock, but plugged() is called outside it. A slave sending through
// its outlet reaches receiveData, which takes mutex_.
void XcpFirmware::plugSlave(uint8_t number, std::shared_ptr<XcpSlave> slave) {
  std::shared_ptr<XcpSlave> previous;
  XcpSlaveOutlet* outlet = nullptr;
  {
    const std::lock_guard lock(mutex_);
    Channel& entry = channel(number);
    previous = std::exchange(entry.slave, slave);
    outlet = entry.outlet.get();
  }
  // The old slave is unplugged before the new one gets the outlet.
  if (previous) previous->plugged(nullptr);
  if (slave) slave->plugged(outlet);
}

std::shared_ptr<XcpSlave> XcpFirmware::slaveOf(uint8_t number) {
  const std::lock_guard lock(mutex_);
  return channel(number).slave;
}

// With no slave plugged there are no answer packets.
std::vector<Bytes> XcpFirmware::askSlave(uint8_t number, std::span<const uint8_t> packet) {
  const std::shared_ptr<XcpSlave> slave = slaveOf(number);
  return slave ? slave->command(packet) : std::vector<Bytes>{};
}

void XcpFirmware::setPollPartBytes(uint8_t number, size_t bytes) {
  const std::lock_guard lock(mutex_);
  // Clamped to at least 1 and to 16 below QOR_RESPONSE_CAPACITY, so a slice still fits beside the
  // POLL answer's head.
  channel(number).partBytes = std::clamp<size_t>(bytes, 1, QOR_RESPONSE_CAPACITY - 16);
}

void XcpFirmware::setPendingPolls(uint8_t number, unsigned polls) {
  const std::lock_guard lock(mutex_);
  channel(number).pendingPolls = polls;
}

void XcpFirmware::keepPending(uint8_t number, bool forever) {
  const std::lock_guard lock(mutex_);
  channel(number).keepPending = forever;
}

void XcpFirmware::setStateFlags(uint8_t number, uint8_t flags) {
  const std::lock_guard lock(mutex_);
  channel(number).extraFlags = flags;
}

void XcpFirmware::receiveData(uint8_t number, Bytes packet, uint8_t flags, std::optional<uint64_t> timeStamp) {
  // Checked against the time-stamped head so the frame fits one FIFO read whichever type it
  // becomes.
  if (kChannelHeaderBytes + kTimeStampedHeadBytes + packet.size() > QOR_RESPONSE_CAPACITY) {
    throw std::length_error("DTO packet too long for a FIFO answer");
  }
  const std::lock_guard lock(mutex_);
  Channel& entry = channel(number);
  FifoFrame frame{std::move(packet), flags, std::nullopt};
  // With property 4 set to 1, frames become type 1, stamped with the caller's time or else
  // microseconds since construction.
  if (entry.properties[kTimeStampProperty] == 1) {
    const auto sinceStart = std::chrono::steady_clock::now() - start_;
    frame.timeStamp = timeStamp.value_or(
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(sinceStart).count()));
  }
  entry.dtoReceive.push_back(std::move(frame));
}

void XcpFirmware::receiveCommandPacket(uint8_t number, Bytes packet) {
  if (kChannelHeaderBytes + kPlainHeadBytes + packet.size() > QOR_RESPONSE_CAPACITY) {
    throw std::length_error("CTO packet too long for a FIFO answer");
  }
  const std::lock_guard lock(mutex_);
  channel(number).ctoReceive.push_back(FifoFrame{std::move(packet), 0, std::nullopt});
}

std::optional<Bytes> XcpFirmware::transport(uint8_t number) const {
  const std::lock_guard lock(mutex_);
  const Channel* entry = findChannel(number);
  return entry ? entry->transport : std::nullopt;
}

unsigned XcpFirmware::resets(uint8_t number) const {
  const std::lock_guard lock(mutex_);
  const Channel* entry = findChannel(number);
  return entry ? entry->resets : 0;
}

std::vector<XcpFirmware::SentCommand> XcpFirmware::sentCommands(uint8_t number) const {
  const std::lock_guard lock(mutex_);
  const Channel* entry = findChannel(number);
  return entry ? entry->sent : std::vector<SentCommand>{};
}

uint32_t XcpFirmware::property(uint8_t number, uint16_t id) const {
  const std::lock_guard lock(mutex_);
  const Channel* entry = findChannel(number);
  return entry && id <= kLastProperty ? entry->properties[id] : 0;
}

std::vector<Bytes> XcpFirmware::transmittedData(uint8_t number) const {
  const std::lock_guard lock(mutex_);
  const Channel* entry = findChannel(number);
  return entry ? entry->transmittedData : std::vector<Bytes>{};
}

std::vector<Bytes> XcpFirmware::transmittedCommands(uint8_t number) const {
  const std::lock_guard lock(mutex_);
  const Channel* entry = findChannel(number);
  return entry ? entry->transmittedCommands : std::vector<Bytes>{};
}

unsigned XcpFirmware::requests(uint8_t number, uint8_t subFunction) const {
  const std::lock_guard lock(mutex_);
  const Channel* entry = findChannel(number);
  if (!entry) return 0;
  const auto found = entry->requests.find(subFunction);
  return found == entry->requests.end() ? 0 : found->second;
}

// Parameters start with the sub-function and channel number; every response echoes that channel
// header before its data.
Reply XcpFirmware::answer(const ReceivedFrame& frame) {
  const std::span<const uint8_t> parameters = frame.parameters();
  if (parameters.size() < kChannelHeaderBytes) return frame.negativeAcknowledge(kXcpFirmwareRefusal, "short request");
  const uint8_t subFunction = parameters[0];
  const uint8_t number = parameters[1];
  const std::span<const uint8_t> body = parameters.subspan(kChannelHeaderBytes);
  Bytes data(parameters.begin(), parameters.begin() + kChannelHeaderBytes);
  const auto refuse = [&](const char* text) { return Reply(frame.negativeAcknowledge(kXcpFirmwareRefusal, text)); };
  {
    const std::lock_guard lock(mutex_);
    // Counted once the header is read, even when the request is later refused.
    ++channel(number).requests[subFunction];
  }

  // These hand packets to the slave, which runs without the lock.
  if (subFunction == kSend) return sendCommand(number, body) ? Reply(frame.response(data)) : refuse("short command");
  if (subFunction == kWriteDtoTransmit || subFunction == kWriteCtoTransmit) {
    return writeFifo(number, subFunction == kWriteCtoTransmit, body) ? Reply(frame.response(data))
                                                                     : refuse("broken frame");
  }

  const std::lock_guard lock(mutex_);
  Channel& entry = channel(number);
  switch (subFunction) {
    case kReset:
      entry.reset();
      break;
    case kInitialise:
      entry.transport = Bytes(body.begin(), body.end());
      break;
    case kPoll:
      entry.poll(data);
      break;
    case kState:
      entry.state(data);
      break;
    case kReadProperty:
    case kWriteProperty: {
      const std::optional<uint16_t> id = readAt<uint16_t>(body, 0);
      // Ids past 4 are refused; a read answers the id, a zero u16, then the u32 value.
      if (!id || *id > kLastProperty) return refuse("unknown property");
      if (subFunction == kReadProperty) {
        put(data, *id);
        put(data, uint16_t{0});
        put(data, entry.properties[*id]);
        break;
      }
      // The value written sits at body offset 4.
      const std::optional<uint32_t> value = readAt<uint32_t>(body, 4);
      if (!value) return refuse("short property");
      entry.properties[*id] = *value;
      break;
    }
    case kReadDtoReceive:
      Channel::take(entry.dtoReceive, data);
      break;
    case kReadCtoReceive:
      Channel::take(entry.ctoReceive, data);
      break;
    default:
      return refuse("unknown sub-function");
  }
  return frame.response(data);
}

// Body layout: a u32 timeout at 0, byte 5 kept in SentCommand, a u16 packet length at 6, then the
// packet from 8; a shorter body gives false. The unchecked u32 read is in range because the body
// holds at least 8 bytes. The slave is asked before the lock is taken.
bool XcpFirmware::sendCommand(uint8_t number, std::span<const uint8_t> body) {
  const std::optional<uint16_t> length = readAt<uint16_t>(body, 6);
  if (!length || body.size() < size_t{8} + *length) return false;
  const std::span<const uint8_t> packet = body.subspan(8, *length);
  std::vector<Bytes> packets = askSlave(number, packet);
  const std::lock_guard lock(mutex_);
  channel(number).begin(SentCommand{*readAt<uint32_t>(body, 0), body[5], Bytes(packet.begin(), packet.end())},
                        std::move(packets));
  return true;
}

bool XcpFirmware::writeFifo(uint8_t number, bool commands, std::span<const uint8_t> frames) {
  // All frames are parsed before any reach the slave, so a broken frame changes nothing.
  std::optional<std::vector<Bytes>> packets = parseWrittenFrames(frames);
  if (!packets) return false;
  const std::shared_ptr<XcpSlave> slave = slaveOf(number);
  for (const Bytes& packet : *packets) {
    if (!commands) {
      if (slave) slave->stimulus(packet);
      continue;
    }
    std::vector<Bytes> answers = slave ? slave->command(packet) : std::vector<Bytes>{};
    // receiveCommandPacket takes mutex_ itself, so this loop runs unlocked.
    for (Bytes& answer : answers) receiveCommandPacket(number, std::move(answer));
  }
  const std::lock_guard lock(mutex_);
  // Both logs are filled only after the slave has seen every packet.
  std::vector<Bytes>& log = commands ? channel(number).transmittedCommands : channel(number).transmittedData;
  log.insert(log.end(), packets->begin(), packets->end());
  return true;
}

}  // namespace qor::emulator
