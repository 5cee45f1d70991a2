/*
 * Emulates firmware that lends transport channels to an application and carries its requests to
 * control units. Pool commands hand out and free channel numbers. Direct commands set up a
 * channel, collect request segments and, on the last segment, pass the whole request through
 * UnitRoutes, either at once or after the sending time by way of the DeliveryClock. Responses
 * heard from the unit fill the channel's ResponseQueue. The application then polls kNextSegment
 * for them, or with notification on, deliver pushes them. One mutex guards all channel state, and
 * nothing is sent on a bus while it is held. Tests shape responses with nextResponse and read back
 * what the channel recorded.
 */
#include "qor_emulator/device_services/tp_firmware.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "qor_emulator/device_services/recent_log.hpp"
#include "qor_shared/byte_reader.hpp"
#include "tp_protocol.hpp"

namespace qor::emulator {
namespace {

using namespace tp_protocol;

// The prefix each sub-command's answer echoes: sub-function, channel and two zero bytes.
Bytes head(uint8_t subFunction, uint8_t channel) { return Bytes{subFunction, channel, 0, 0}; }

// Copies the raw bytes of the DirectAnswer record and appends data after it.
Bytes directAnswer(const DirectAnswer& answer, std::span<const uint8_t> data = {}) {
  Bytes bytes(sizeof answer + data.size());
  std::memcpy(bytes.data(), &answer, sizeof answer);
  std::copy(data.begin(), data.end(), bytes.begin() + sizeof answer);
  return bytes;
}

}  // namespace

// The handlers hold only weak pointers, so once the firmware is gone the device's handlers return
// an empty Reply. Ownership by a shared_ptr is also what lets plugInto get weak_from_this.
std::shared_ptr<TpFirmware> TpFirmware::attachTo(Device& device, uint8_t channels) {
  std::shared_ptr<TpFirmware> firmware(new TpFirmware(device, channels));
  const std::weak_ptr<TpFirmware> weak = firmware;
  device.onCommand(kPoolCommand, [weak](const ReceivedFrame& frame) {
    const auto alive = weak.lock();
    return alive ? alive->answerPool(frame) : Reply();
  });
  device.onCommand(kDirectCommand, [weak](const ReceivedFrame& frame) {
    const auto alive = weak.lock();
    return alive ? alive->answerDirect(frame) : Reply();
  });
  return firmware;
}

TpFirmware::TpFirmware(Device& device, uint8_t channels)
    : device_(device), routes_(device, kTpTesterAddresses), channelCount_(channels) {}

void TpFirmware::plugInto(uint8_t interfaceNumber, const TransportBus& bus, uint16_t unitAddress) {
  const std::weak_ptr<TpFirmware> weak = weak_from_this();
  // Responses heard on the bus go to heard, and only while the firmware is still alive.
  routes_.plug(interfaceNumber, bus, unitAddress, [weak](uint8_t heardOn, uint8_t channel, Bytes response) {
    if (const auto alive = weak.lock()) alive->heard(heardOn, channel, std::move(response));
  });
}

void TpFirmware::setSegmentBytes(size_t bytes) {
  std::lock_guard lock(mutex_);
  segmentBytes_ = bytes;
}

void TpFirmware::setSendingTime(std::chrono::milliseconds time) {
  std::lock_guard lock(mutex_);
  sendingTime_ = time;
}

// Stored until the next response takes it, whether queueResponse queues it or completeRequest
// awaits it. Taking it resets it to the default shape.
void TpFirmware::nextResponse(ResponseShape shape) {
  std::lock_guard lock(mutex_);
  nextShape_ = shape;
}

void TpFirmware::queueResponse(uint8_t number, Bytes data) {
  std::lock_guard lock(mutex_);
  Channel& channel = channels_[number];
  // Pushes a response that is ready at once without any bus; channels_[number] creates the channel
  // if it is new.
  channel.responses.push(PendingResponse{std::move(data), EngineClock::now(), std::exchange(nextShape_, {})});
  scheduleDelivery(number, channel);
}

void TpFirmware::stopAnswering() {
  std::lock_guard lock(mutex_);
  // From here on, pool and direct commands get an empty Reply and deliver sends nothing.
  answering_ = false;
}

Reply TpFirmware::answerPool(const ReceivedFrame& frame) {
  const std::span<const uint8_t> parameters = frame.parameters();
  if (parameters.size() < 4) return frame.negativeAcknowledge(0x00EE0002, "short record");
  std::lock_guard lock(mutex_);
  if (!answering_) return Reply();
  const uint8_t channel = parameters[1];
  switch (parameters[0]) {
    case kPoolGet: {
      Bytes answer = head(kPoolGet, channel);
      // Hands out the lowest free number in 1..channelCount_ and answers {1, number, 0, 0}. For
      // example, with 3 channels and 1 in use, it gives 2. With all in use it answers {0, 0, 0,
      // 0}.
      for (uint8_t candidate = 1; candidate <= channelCount_; ++candidate) {
        if (inUse_.insert(candidate).second) {
          answer.insert(answer.end(), {1, candidate, 0, 0});
          return frame.response(answer);
        }
      }
      answer.insert(answer.end(), {0, 0, 0, 0});
      return frame.response(answer);
    }
    case kPoolFree:
    case kPoolReset:
      // Free and reset forget the allocation and all channel state, including queued responses and
      // records.
      inUse_.erase(channel);
      channels_.erase(channel);
      return frame.response(head(parameters[0], channel));
    default:
      return frame.negativeAcknowledge(0x00EE0003, "unknown sub-function");
  }
}

Reply TpFirmware::answerDirect(const ReceivedFrame& frame) {
  std::optional<Outgoing> outgoing;
  Reply reply = serveDirect(frame, outgoing);
  // The send happens after serveDirect has released the lock, so heard can take that lock if the
  // send produces a response on this thread.
  if (outgoing) routes_.send(outgoing->interfaceNumber, outgoing->channel, std::move(outgoing->request));
  return reply;
}

Reply TpFirmware::serveDirect(const ReceivedFrame& frame, std::optional<Outgoing>& outgoing) {
  const std::span<const uint8_t> parameters = frame.parameters();
  if (parameters.size() < 4) return frame.negativeAcknowledge(0x00EE0002, "short record");
  std::lock_guard lock(mutex_);
  if (!answering_) return Reply();
  const uint8_t sub = parameters[0];
  const uint8_t number = parameters[1];
  // Creates the channel on first use, even for a number the pool never handed out. The header is
  // kept because completeRequest takes the interface from TPort and deliver addresses its frames
  // with it.
  Channel& channel = channels_[number];
  channel.header = frame.header();
  // Counts every direct call by sub-function, including unknown ones; polls reads these counts.
  ++channel.polls[sub];
  // Reads a 16-bit length at the offset, or 0 when the record is too short for it.
  const auto lengthAt = [&](size_t offset) { return readAt<uint16_t>(parameters, offset).value_or(0); };
  switch (sub) {
    case kDirectReset:
      channels_.erase(number);
      return frame.response(head(sub, number));
    case kInitialise:
      if (parameters.size() < 28) return frame.negativeAcknowledge(0x00EE0002, "short record");
      // Keeps the 16 bytes at offsets 12 to 27.
      channel.initialisation = Bytes(parameters.begin() + 12, parameters.begin() + 28);
      return frame.response(head(sub, number));
    case kStart:
    case kStop: {
      const uint16_t length = lengthAt(6);
      if (parameters.size() < kStartHeadBytes + length) return frame.negativeAcknowledge(0x00EE0002, "short record");
      Bytes data(parameters.begin() + kStartHeadBytes, parameters.begin() + kStartHeadBytes + length);
      recordRecent(sub == kStart ? channel.starts : channel.stops, std::move(data));
      return frame.response(head(sub, number));
    }
    case kQueueSegment: {
      const uint16_t length = lengthAt(10);
      if (parameters.size() < kSegmentHeadBytes + length) {
        return frame.negativeAcknowledge(0x00EE0002, "short record");
      }
      const uint32_t flags = readAt<uint32_t>(parameters, 4).value_or(0);
      recordRecent(channel.segments, QueuedSegment{flags, parameters[8], length});
      // A segment without kContinuation starts a new request and drops any partial one. For
      // example, 3 bytes, then 2 bytes flagged kContinuation and kLastSegment, complete a 5-byte
      // request.
      if ((flags & kContinuation) == 0) channel.assembling.clear();
      channel.assembling.insert(channel.assembling.end(), parameters.begin() + kSegmentHeadBytes,
                                parameters.begin() + kSegmentHeadBytes + length);
      if ((flags & kLastSegment) != 0) completeRequest(number, channel, outgoing);
      return frame.response(head(sub, number));
    }
    case kState: {
      DirectAnswer answer{};
      answer.subFunction = sub;
      answer.channel = number;
      // Reports sending until sendingUntil, whether or not the request went onto a bus.
      if (EngineClock::now() < channel.sendingUntil) answer.stateA |= kStateSending;
      return frame.response(directAnswer(answer));
    }
    case kNextSegment:
      return frame.response(segmentAnswer(number, channel));
    case kNotification:
      if (parameters.size() < 12) return frame.negativeAcknowledge(0x00EE0002, "short record");
      channel.notification = parameters[8] != 0;
      scheduleDelivery(number, channel);
      return frame.response(head(sub, number));
    default:
      return frame.negativeAcknowledge(0x00EE0003, "unknown sub-function");
  }
}

Bytes TpFirmware::segmentAnswer(uint8_t number, Channel& channel) {
  DirectAnswer answer{};
  answer.subFunction = kNextSegment;
  answer.channel = number;
  // With no ready response the answer carries no data, and more is set only while a response is
  // still awaited.
  if (!channel.responses.ready(EngineClock::now())) {
    // The control unit has yet to answer: more is to come.
    if (channel.responses.awaiting()) answer.more = 1;
    return directAnswer(answer);
  }
  const SegmentOut segment = channel.responses.nextSegment(segmentBytes_);
  answer.segmentBytes = segment.announced;
  answer.more = segment.more ? 1 : 0;
  answer.value = segment.value;
  Bytes bytes = directAnswer(answer, segment.data);
  // A shortAnswer segment is cut to half the DirectAnswer size, which drops its data and the rest
  // of the record.
  if (segment.shortAnswer) bytes.resize(sizeof answer / 2);
  return bytes;
}

void TpFirmware::completeRequest(uint8_t number, Channel& channel, std::optional<Outgoing>& outgoing) {
  Bytes request = std::exchange(channel.assembling, {});
  recordRecent(channel.requests, request);
  channel.sendingUntil = EngineClock::now() + sendingTime_;
  // A placeholder left by an earlier request that was never answered is dropped before the new one
  // is set.
  channel.responses.dropAwaited();
  const uint8_t interfaceNumber = channel.header.TPort;
  // With no route on the channel's interface, the request is only recorded and no response is
  // awaited.
  if (!routes_.plugged(interfaceNumber)) return;
  channel.responses.await(std::exchange(nextShape_, {}));
  // With zero sending time the request goes back to answerDirect through outgoing and is sent once
  // the lock is released. Otherwise the clock sends it at sendingUntil.
  if (sendingTime_.count() == 0) {
    outgoing = Outgoing{interfaceNumber, number, std::move(request)};
    return;
  }
  clock_.at(channel.sendingUntil, [this, interfaceNumber, number, request = std::move(request)] {
    routes_.send(interfaceNumber, number, request);
  });
}

void TpFirmware::heard(uint8_t interfaceNumber, uint8_t number, Bytes response) {
  std::lock_guard lock(mutex_);
  const auto found = channels_.find(number);
  // A response is ignored for an unknown channel or when it was heard on an interface other than
  // the channel's TPort.
  if (found == channels_.end() || found->second.header.TPort != interfaceNumber) return;
  found->second.responses.arrive(std::move(response));
  scheduleDelivery(number, found->second);
}

void TpFirmware::scheduleDelivery(uint8_t number, Channel& channel) {
  if (!channel.notification) return;
  // nextReady gives nothing for an empty queue or an awaited front, so no delivery is scheduled
  // until arrive fills it.
  const std::optional<EngineClock::time_point> when = channel.responses.nextReady();
  if (!when) return;
  // The clock is the engine's last member: it stops, its running job done, before the rest of the engine goes.
  clock_.at(*when, [this, number] { deliver(number); });
}

void TpFirmware::deliver(uint8_t number) {
  Reply reply;
  uint8_t application = 0;
  {
    std::lock_guard lock(mutex_);
    const auto found = channels_.find(number);
    // The job was scheduled earlier, so by now the channel may be freed, notification off or
    // answering stopped.
    if (found == channels_.end() || !found->second.notification || !answering_) return;
    Channel& channel = found->second;
    FirmwareMessageHeader header = channel.header;
    header.command = kDirectCommand;
    application = header.App;
    // Each pass takes one segment, so one reply carries every segment that is ready now, all
    // framed with the channel's last header.
    while (channel.responses.ready(EngineClock::now())) {
      reply.send(answerFrame(header, QOR_FRAME_RESPONSE, segmentAnswer(number, channel)));
    }
    // Schedules a delivery for whatever the queue reports next, if anything.
    scheduleDelivery(number, channel);
  }
  // Sent to the application after the lock is released.
  device_.sendToApplication(application, reply);
}

// This and the accessors below return copies taken under the lock, and give an empty result for an
// unknown channel.
std::vector<TpFirmware::QueuedSegment> TpFirmware::segments(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const auto found = channels_.find(channel);
  return found == channels_.end() ? std::vector<QueuedSegment>() : found->second.segments;
}

std::vector<Bytes> TpFirmware::requests(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const auto found = channels_.find(channel);
  return found == channels_.end() ? std::vector<Bytes>() : found->second.requests;
}

// Empty both for an unknown channel and for one never initialised.
std::optional<Bytes> TpFirmware::initialisation(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const auto found = channels_.find(channel);
  return found == channels_.end() ? std::nullopt : found->second.initialisation;
}

std::vector<Bytes> TpFirmware::starts(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const auto found = channels_.find(channel);
  return found == channels_.end() ? std::vector<Bytes>() : found->second.starts;
}

std::vector<Bytes> TpFirmware::stops(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const auto found = channels_.find(channel);
  return found == channels_.end() ? std::vector<Bytes>() : found->second.stops;
}

// Gives 0 for an unknown channel or a sub-function never called on it.
unsigned TpFirmware::polls(uint8_t channel, uint8_t subFunction) const {
  std::lock_guard lock(mutex_);
  const auto found = channels_.find(channel);
  if (found == channels_.end()) return 0;
  const auto count = found->second.polls.find(subFunction);
  return count == found->second.polls.end() ? 0 : count->second;
}

bool TpFirmware::notification(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  const auto found = channels_.find(channel);
  return found != channels_.end() && found->second.notification;
}

std::set<uint8_t> TpFirmware::channelsInUse() const {
  std::lock_guard lock(mutex_);
  return inUse_;
}

}  // namespace qor::emulator
