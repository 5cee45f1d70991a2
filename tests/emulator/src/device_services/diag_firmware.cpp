/*
 * Emulates device firmware that relays diagnostic requests from the application to units on
 * transport buses and hands their answers back. attachTo registers one handler per command on the
 * device; each goes through answer and serve, which keep per-channel state in channels_ under
 * mutex_. A request bound for a unit is left in an Outgoing that answer sends only after serve has
 * released the lock. Answers from units come back through the routes into heard, which queues them
 * on the channel that last addressed that interface. When a channel's notification flag is on,
 * scheduleDelivery and deliver push ready answers to the application on the clock instead of
 * waiting for polls.
 */
#include "qor_emulator/device_services/diag_firmware.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "diag_protocol.hpp"
#include "qor_emulator/device_services/recent_log.hpp"
#include "qor_shared/byte_reader.hpp"

namespace qor::emulator {
namespace {

using namespace diag_protocol;

constexpr uint32_t kShortRecord = 0x00EE0002;

// Appends value low byte first whatever the host order: put(bytes, uint16_t{0x1234}) pushes 0x34
// then 0x12.
template <class T>
void put(Bytes& bytes, T value) {
  for (size_t index = 0; index < sizeof value; ++index) bytes.push_back(static_cast<uint8_t>(value >> (8 * index)));
}

}  // namespace

// The caller's shared_ptr owns the firmware; the handlers hold only weak references, so once it is
// gone each command gets an empty Reply instead of reaching a destroyed object.
std::shared_ptr<DiagFirmware> DiagFirmware::attachTo(Device& device) {
  std::shared_ptr<DiagFirmware> firmware(new DiagFirmware(device));
  const std::weak_ptr<DiagFirmware> weak = firmware;
  for (uint8_t command : {kStart, kQueueSegment, kGetResponse, kStop, kGetState, kSessionControl}) {
    device.onCommand(command, [weak](const ReceivedFrame& frame) {
      const auto alive = weak.lock();
      return alive ? alive->answer(frame) : Reply();
    });
  }
  return firmware;
}

DiagFirmware::DiagFirmware(Device& device) : device_(device), routes_(device, kDiagTesterAddresses) {}

// Responses a unit sends back on this bus reach heard with the interface they came in on and the
// channel they belong to; the weak reference drops them once the firmware is gone.
void DiagFirmware::plugInto(uint8_t interfaceNumber, const TransportBus& bus, uint16_t unitAddress) {
  const std::weak_ptr<DiagFirmware> weak = weak_from_this();
  routes_.plug(interfaceNumber, bus, unitAddress, [weak](uint8_t heardOn, uint8_t channel, Bytes response) {
    if (const auto alive = weak.lock()) alive->heard(heardOn, channel, std::move(response));
  });
}

void DiagFirmware::setSegmentBytes(size_t bytes) {
  std::lock_guard lock(mutex_);
  segmentBytes_ = bytes;
}

void DiagFirmware::setConnectTime(std::chrono::milliseconds time) {
  std::lock_guard lock(mutex_);
  connectTime_ = time;
}

void DiagFirmware::neverConnect() {
  std::lock_guard lock(mutex_);
  neverConnect_ = true;
}

void DiagFirmware::neverDisconnect() {
  std::lock_guard lock(mutex_);
  neverDisconnect_ = true;
}

void DiagFirmware::settleAtStateQuery(std::chrono::milliseconds answerDelay) {
  std::lock_guard lock(mutex_);
  settleDelay_ = answerDelay;
}

void DiagFirmware::setState(uint8_t number, uint8_t state) {
  std::lock_guard lock(mutex_);
  channel(number).state = state;
}

void DiagFirmware::setLastError(uint8_t number, uint32_t code) {
  std::lock_guard lock(mutex_);
  channel(number).lastError = code;
}

// The shape applies to one response only: the next one queued by queueResponse or awaited by
// toUnit takes it and resets nextShape_ to its default.
void DiagFirmware::nextResponse(ResponseShape shape) {
  std::lock_guard lock(mutex_);
  nextShape_ = shape;
}

// A queued response is ready at once, and it is pushed to the application straight away when the
// channel has notifications on.
void DiagFirmware::queueResponse(uint8_t number, Bytes data) {
  std::lock_guard lock(mutex_);
  Channel& entry = channel(number);
  entry.responses.push(PendingResponse{std::move(data), EngineClock::now(), std::exchange(nextShape_, {})});
  scheduleDelivery(number, entry);
}

// From now on serve answers every well-formed command with an empty Reply and deliver sends
// nothing; records shorter than four bytes are still refused.
void DiagFirmware::stopAnswering() {
  std::lock_guard lock(mutex_);
  answering_ = false;
}

// Looking up a channel creates it when missing. A started channel turns from kConnecting to
// kConnected lazily, on the first lookup at or after connectedAt, so no timer is needed; with
// connectedAt at its maximum it never does.
DiagFirmware::Channel& DiagFirmware::channel(uint8_t number) {
  Channel& entry = channels_[number];
  if (entry.state == kConnecting && EngineClock::now() >= entry.connectedAt) entry.state = kConnected;
  return entry;
}

// Codes below kExtendedError fit in the state byte as they are; larger ones show only
// kExtendedError, and the full 32-bit code is read with the kLastError session sub-function.
uint8_t DiagFirmware::errorByte(const Channel& entry) const {
  return entry.lastError < kExtendedError ? static_cast<uint8_t>(entry.lastError) : kExtendedError;
}

// routes_.send runs after serve has returned and released mutex_: a unit can answer on the sending
// thread before the send returns, and that answer enters heard, which takes mutex_ itself.
Reply DiagFirmware::answer(const ReceivedFrame& frame) {
  std::optional<Outgoing> outgoing;
  Reply reply = serve(frame, outgoing);
  if (outgoing) routes_.send(outgoing->interfaceNumber, outgoing->channel, std::move(outgoing->request));
  return reply;
}

Reply DiagFirmware::serve(const ReceivedFrame& frame, std::optional<Outgoing>& outgoing) {
  const std::span<const uint8_t> parameters = frame.parameters();
  // Checked before the lock and before counting: every command reads a channel number, and session
  // control its first two bytes, from the first four parameter bytes.
  if (parameters.size() < 4) return frame.negativeAcknowledge(kShortRecord, "short record");
  std::lock_guard lock(mutex_);
  if (!answering_) return Reply();
  ++commands_[frame.command()];
  if (frame.command() == kSessionControl) return sessionControl(frame);
  const uint8_t number = parameters[0];
  Channel& entry = channel(number);
  // The header of the last command on a channel decides which interface toUnit sends on and heard
  // accepts answers from, and deliver reuses it for pushed answers.
  entry.header = frame.header();
  switch (frame.command()) {
    case kStart:
    case kStop: {
      // Start and stop carry a 16-bit payload length at offset 2 and the payload from offset 4; a
      // missing length reads as 0.
      const uint16_t length = readAt<uint16_t>(parameters, 2).value_or(0);
      if (parameters.size() < kStartHeadBytes + length) return frame.negativeAcknowledge(kShortRecord, "short");
      if (frame.command() == kStart) {
        entry.state = kConnecting;
        // With neverConnect_ or a settle delay, connectedAt is set to its maximum so time alone
        // never connects the channel; a settle delay leaves the change to the next kGetState, and
        // the last start or stop before it decides the state.
        const bool byTime = !neverConnect_ && !settleDelay_;
        entry.connectedAt = byTime ? EngineClock::now() + connectTime_ : EngineClock::time_point::max();
      } else if (!neverDisconnect_ && !settleDelay_) {
        entry.state = kNotConnected;
      }
      if (settleDelay_) entry.settlesTo = frame.command() == kStart ? kConnected : kNotConnected;
      if (length != 0) toUnit(number, entry, Bytes(parameters.begin() + 4, parameters.begin() + 4 + length), outgoing);
      return frame.acknowledge();
    }
    case kQueueSegment: {
      // A segment whose byte 3 is 0 starts a new request and one whose byte 2 is non-zero ends it
      // and sends the assembled bytes to the unit; its length is at offset 6. Three segments with
      // byte 3 of 0, 1, 2 and byte 2 set only on the last make one request from their three
      // payloads.
      const uint16_t length = readAt<uint16_t>(parameters, 6).value_or(0);
      if (parameters.size() < kSegmentHeadBytes + length) return frame.negativeAcknowledge(kShortRecord, "short");
      recordRecent(entry.segments, QueuedSegment{parameters[1], parameters[2], parameters[3], length});
      if (parameters[3] == 0) entry.assembling.clear();
      entry.assembling.insert(entry.assembling.end(), parameters.begin() + kSegmentHeadBytes,
                              parameters.begin() + kSegmentHeadBytes + length);
      if (parameters[2] != 0) toUnit(number, entry, std::exchange(entry.assembling, {}), outgoing);
      return frame.acknowledge();
    }
    case kGetResponse:
      return frame.response(responseAnswer(number, entry));
    case kGetState: {
      // A pending settle is applied at this query and its answer held back by the settle delay, so
      // the caller sees the new state only after that wait.
      const bool settling = entry.settlesTo.has_value();
      if (settling) entry.state = *std::exchange(entry.settlesTo, std::nullopt);
      // Eight bytes: channel, error byte, 0, connection state, the response-waiting flag when an
      // answer is ready now, then three zeros.
      Bytes state{number,
                  errorByte(entry),
                  0,
                  entry.state,
                  static_cast<uint8_t>(entry.responses.ready(EngineClock::now()) ? kResponseWaiting : 0),
                  0,
                  0,
                  0};
      if (settling) return Reply().wait(*settleDelay_).send(frame.response(state));
      return frame.response(state);
    }
    default:
      return frame.negativeAcknowledge(0x00EE0003, "unknown command");
  }
}

// Sub-function in byte 0, channel in byte 1, a 16-bit id at offset 4 that reads as 0 when the
// record is too short; every answer starts with sub, channel and two zeros.
Reply DiagFirmware::sessionControl(const ReceivedFrame& frame) {
  const std::span<const uint8_t> parameters = frame.parameters();
  const uint8_t sub = parameters[0];
  const uint8_t number = parameters[1];
  Channel& entry = channel(number);
  entry.header = frame.header();
  Bytes answer{sub, number, 0, 0};
  const uint16_t id = readAt<uint16_t>(parameters, 4).value_or(0);
  switch (sub) {
    case kFlagSet:
      // The flag value is byte 6. Turning on the notification flag schedules delivery of any
      // answer already pending.
      if (parameters.size() < 8) return frame.negativeAcknowledge(kShortRecord, "short");
      entry.flags[id] = parameters[6];
      if (id == kNotificationFlag) scheduleDelivery(number, entry);
      return frame.response(answer);
    case kFlagGet:
      // Flag answer: four zero bytes, the id, the flag value (0 when never set), one zero.
      put(answer, uint32_t{0});
      put(answer, id);
      answer.push_back(entry.flags.contains(id) ? entry.flags[id] : 0);
      answer.push_back(0);
      return frame.response(answer);
    case kLastError:
      put(answer, uint32_t{0});
      put(answer, entry.lastError);
      return frame.response(answer);
    case kPropertySet:
      if (parameters.size() < 12) return frame.negativeAcknowledge(kShortRecord, "short");
      entry.properties[id] = readAt<uint32_t>(parameters, 8).value_or(0);
      return frame.response(answer);
    case kPropertyGet:
      put(answer, uint32_t{0});
      put(answer, id);
      put(answer, uint16_t{0});
      put(answer, entry.properties.contains(id) ? entry.properties[id] : 0u);
      return frame.response(answer);
    // Session reset keeps flags and properties but drops queued answers and counts the reset;
    // kReset forgets the whole channel, which the next lookup recreates empty.
    case kSessionReset:
      ++entry.sessionResets;
      entry.state = kIdle;
      entry.responses.clear();
      return frame.response(answer);
    case kReset:
      channels_.erase(number);
      return frame.response(answer);
    default:
      return frame.negativeAcknowledge(0x00EE0003, "unknown sub-function");
  }
}

// Records the request and drops responses still awaited from an earlier one. Without a plugged
// interface the request is only recorded: nothing is awaited or sent, and the pending shape stays
// for a later request.
void DiagFirmware::toUnit(uint8_t number, Channel& entry, Bytes request, std::optional<Outgoing>& outgoing) {
  recordRecent(entry.requests, request);
  entry.responses.dropAwaited();
  const uint8_t interfaceNumber = entry.header.TPort;
  if (!routes_.plugged(interfaceNumber)) return;
  entry.responses.await(std::exchange(nextShape_, {}));
  outgoing = Outgoing{interfaceNumber, number, std::move(request)};
}

// Answers for a channel that no longer exists, or that has since been addressed through another
// interface, are dropped.
void DiagFirmware::heard(uint8_t interfaceNumber, uint8_t number, Bytes response) {
  std::lock_guard lock(mutex_);
  const auto found = channels_.find(number);
  if (found == channels_.end() || found->second.header.TPort != interfaceNumber) return;
  found->second.responses.arrive(std::move(response));
  scheduleDelivery(number, found->second);
}

// One reply per poll, checked in order for the front answer: a sending poll left is used up and
// reports kRequestSending with no data; else its intermediate part goes out once; else a ready
// answer yields its next segment of at most segmentBytes_; else a pending answer reports waiting.
// With nothing pending the head carries no flags.
Bytes DiagFirmware::responseAnswer(uint8_t number, Channel& entry) {
  ResponseHead head{number, errorByte(entry), 0, entry.state, 0, 0};
  Bytes data;
  bool shortAnswer = false;
  if (!entry.responses.empty() && entry.responses.front().shape.sendingPolls != 0) {
    --entry.responses.front().shape.sendingPolls;
    head.flags = kRequestSending;
  } else if (!entry.responses.empty() && !entry.responses.front().shape.intermediate.empty() &&
             !entry.responses.front().intermediateGiven) {
    entry.responses.front().intermediateGiven = true;
    data = entry.responses.front().shape.intermediate;
    head.flags = kResponseIntermediate | kAnswerFinal;
    head.dataBytes = static_cast<uint16_t>(data.size());
  } else if (entry.responses.ready(EngineClock::now())) {
    const SegmentOut segment = entry.responses.nextSegment(segmentBytes_);
    head.flags = kAnswerFinal;
    head.dataBytes = segment.announced;
    head.more = segment.more ? 1 : 0;
    data = segment.data;
    shortAnswer = segment.shortAnswer;
  } else if (!entry.responses.empty()) {
    head.flags = kWaitingForAnswer;
  }
  // The head is copied as raw bytes in host layout and followed by the data; a short answer keeps
  // only the first half of the head.
  Bytes answer(sizeof head + data.size());
  std::memcpy(answer.data(), &head, sizeof head);
  std::copy(data.begin(), data.end(), answer.begin() + sizeof head);
  if (shortAnswer) answer.resize(sizeof head / 2);
  return answer;
}

// Nothing is scheduled unless notifications are on and some answer has a ready time; each delivery
// reschedules for the next one.
void DiagFirmware::scheduleDelivery(uint8_t number, Channel& entry) {
  if (!entry.flags.contains(kNotificationFlag) || entry.flags[kNotificationFlag] == 0) return;
  const std::optional<EngineClock::time_point> when = entry.responses.nextReady();
  if (!when) return;
  // The clock is the engine's last member: it stops, its running job done, before the rest of the engine goes.
  clock_.at(*when, [this, number] { deliver(number); });
}

// The checks are repeated on the clock's thread because the channel may be gone, notifications off
// or answering stopped since the job was scheduled.
void DiagFirmware::deliver(uint8_t number) {
  Reply reply;
  uint8_t application = 0;
  {
    std::lock_guard lock(mutex_);
    const auto found = channels_.find(number);
    if (found == channels_.end() || !answering_) return;
    Channel& entry = found->second;
    if (!entry.flags.contains(kNotificationFlag) || entry.flags[kNotificationFlag] == 0) return;
    FirmwareMessageHeader header = entry.header;
    header.command = kGetResponse;
    application = header.App;
    // Only answers travel on their own: no "still being sent" ahead of them.
    if (!entry.responses.empty()) entry.responses.front().shape.sendingPolls = 0;
    // Drains every answer ready now, one frame per responseAnswer call, into a single Reply that
    // goes out after the lock is released.
    while (entry.responses.ready(EngineClock::now())) {
      reply.send(answerFrame(header, QOR_FRAME_RESPONSE, responseAnswer(number, entry)));
    }
    scheduleDelivery(number, entry);
  }
  device_.sendToApplication(application, reply);
}

std::vector<DiagFirmware::QueuedSegment> DiagFirmware::segments(uint8_t number) const {
  std::lock_guard lock(mutex_);
  const auto found = channels_.find(number);
  return found == channels_.end() ? std::vector<QueuedSegment>() : found->second.segments;
}

std::vector<Bytes> DiagFirmware::requests(uint8_t number) const {
  std::lock_guard lock(mutex_);
  const auto found = channels_.find(number);
  return found == channels_.end() ? std::vector<Bytes>() : found->second.requests;
}

unsigned DiagFirmware::commands(uint8_t command) const {
  std::lock_guard lock(mutex_);
  const auto found = commands_.find(command);
  return found == commands_.end() ? 0 : found->second;
}

uint8_t DiagFirmware::flag(uint8_t number, uint16_t id) const {
  std::lock_guard lock(mutex_);
  const auto found = channels_.find(number);
  if (found == channels_.end()) return 0;
  const auto value = found->second.flags.find(id);
  return value == found->second.flags.end() ? 0 : value->second;
}

uint32_t DiagFirmware::property(uint8_t number, uint16_t id) const {
  std::lock_guard lock(mutex_);
  const auto found = channels_.find(number);
  if (found == channels_.end()) return 0;
  const auto value = found->second.properties.find(id);
  return value == found->second.properties.end() ? 0 : value->second;
}

unsigned DiagFirmware::sessionResets(uint8_t number) const {
  std::lock_guard lock(mutex_);
  const auto found = channels_.find(number);
  return found == channels_.end() ? 0 : found->second.sessionResets;
}

// Applies the same lazy connect rule as channel without changing the stored state; an unknown
// channel reads as 0.
uint8_t DiagFirmware::state(uint8_t number) const {
  std::lock_guard lock(mutex_);
  const auto found = channels_.find(number);
  if (found == channels_.end()) return 0;
  const Channel& entry = found->second;
  return entry.state == kConnecting && EngineClock::now() >= entry.connectedAt ? uint8_t{kConnected} : entry.state;
}

}  // namespace qor::emulator
