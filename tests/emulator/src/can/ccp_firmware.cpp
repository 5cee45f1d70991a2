/*
 * Emulates CCP firmware per channel. A CRO sent to a channel goes straight to the plugged slave,
 * and the slave's CRM, or its absence, becomes an outcome. Later state and response reads report
 * that outcome only after a configurable number of stale and running reads. DAQ messages sampled
 * from the slave and raised events queue per channel and are handed out in batches. Channels are
 * created on first use; the slave is called outside the mutex, and all channel state is read and
 * changed under it.
 */
#include <algorithm>
#include <chrono>
#include <deque>

#include "qor_emulator/can/ccp_firmware.hpp"
#include "qor_shared/byte_reader.hpp"

namespace qor::emulator {
namespace {

enum Sub : uint8_t { kReset = 0, kInitialise = 1, kSend = 2, kState = 3, kResponse = 4, kDaq = 7, kEvents = 8 };
enum Flag : uint8_t { kRunning = 0x01, kValid = 0x02, kCounterMismatch = 0x10 };
enum FirmwareClass : uint8_t { kNoError = 0, kNegativeAcknowledge = 1, kResponseTimeout = 4 };
// Queue answer flags: kLost when messages were dropped since the last take, kMore when messages
// remain after it.
constexpr uint8_t kLost = 0x01, kMore = 0x02;
constexpr uint32_t kRefusal = 0x00C80001;
constexpr size_t kHeaderBytes = 4;
constexpr size_t kSendBytes = 20;
// A queue holding this many messages drops further ones and marks itself lost.
constexpr size_t kMaxQueuedMessages = 4096;

void putU32(Bytes& bytes, uint32_t value) {
  for (unsigned index = 0; index < 4; ++index) bytes.push_back(static_cast<uint8_t>(value >> (8 * index)));
}

struct Outcome {
  uint8_t flags = 0;
  Cro crm{};
  uint8_t errorClass = kNoError;
};

struct MessageQueue {
  std::deque<Cro> messages;
  bool lost = false;

  void push(const Cro& message) {
    if (messages.size() == kMaxQueuedMessages) {
      lost = true;
      return;
    }
    messages.push_back(message);
  }

  // Answers a flag byte, three zeros and a count word, then each message followed by four bytes.
  // With most 64 and 70 queued, it gives 64 messages and kMore. Every take clears the lost mark.
  void take(size_t most, Bytes& data) {
    const size_t count = std::min(most, messages.size());
    data.push_back(static_cast<uint8_t>((lost ? kLost : 0) | (messages.size() > count ? kMore : 0)));
    data.insert(data.end(), 3, 0);
    putU32(data, static_cast<uint32_t>(count));
    for (size_t index = 0; index < count; ++index) {
      data.insert(data.end(), messages.front().begin(), messages.front().end());
      data.push_back(0x5A);  // the value byte
      data.insert(data.end(), 3, 0);
      messages.pop_front();
    }
    lost = false;
  }
};

}  // namespace

struct CcpFirmware::Channel {
  std::shared_ptr<CcpSlave> slave;
  unsigned runningReads = 0;
  unsigned staleReads = 0;
  bool keepRunning = false;
  // Default batch size for DAQ and event answers; setMessagesPerAnswer keeps it at one or more.
  size_t messagesPerAnswer = 64;
  std::optional<Bytes> initialisation;
  std::vector<Cro> sent;

  // The CRO in the works.
  Outcome previous;
  // What reads report once the CRO in the works is done.
  Outcome outcome;
  bool active = false;
  unsigned runningLeft = 0;
  unsigned staleLeft = 0;
  std::optional<Cro> crm;
  std::chrono::steady_clock::time_point deadline;

  MessageQueue daq;
  MessageQueue events;

  void send(const Cro& cro, std::optional<Cro> answer, uint32_t timeoutMs, uint8_t retries) {
    sent.push_back(cro);
    // previous takes what a read would have reported just before this CRO; it is served first, for
    // the stale reads.
    previous = current();
    active = true;
    runningLeft = runningReads;
    staleLeft = staleReads;
    crm = answer;
    // The deadline covers every try: 100 ms with 2 retries gives 300 ms.
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(uint64_t{timeoutMs} * (retries + 1u));
    outcome = {};
    if (answer) {
      outcome.crm = *answer;
      // A CRM makes the outcome valid. It flags a counter mismatch when its byte 2 differs from
      // the CRO's byte 1, and it is a negative acknowledge when its byte 1 is non-zero.
      outcome.flags = kValid | ((*answer)[2] != cro[1] ? kCounterMismatch : 0);
      outcome.errorClass = (*answer)[1] != 0 ? kNegativeAcknowledge : kNoError;
    } else {
      // With no CRM, reads show running until the deadline and then report a response timeout.
      outcome.errorClass = kResponseTimeout;
    }
  }

  // What a response read reports now.
  Outcome current() {
    if (!active) return outcome;
    if (staleLeft > 0) {
      --staleLeft;
      return previous;
    }
    // After the stale reads come running reads: while forced to run, while running reads are left,
    // or, without a CRM, until the deadline. For example, 1 stale and 2 running reads give
    // previous, running, running, then the outcome.
    if (keepRunning || runningLeft > 0 || (!crm && std::chrono::steady_clock::now() < deadline)) {
      if (runningLeft > 0) --runningLeft;
      return Outcome{kRunning, {}, kNoError};
    }
    active = false;
    return outcome;
  }
};

std::shared_ptr<CcpFirmware> CcpFirmware::attachTo(Device& device) {
  std::shared_ptr<CcpFirmware> firmware(new CcpFirmware());
  device.onCommand(kCcpCommand, [firmware](const ReceivedFrame& frame) { return firmware->answer(frame); });
  return firmware;
}

CcpFirmware::Channel& CcpFirmware::channel(uint8_t number) {
  std::unique_ptr<Channel>& entry = channels_[number];
  if (!entry) entry = std::make_unique<Channel>();
  return *entry;
}

void CcpFirmware::plugSlave(uint8_t number, std::shared_ptr<CcpSlave> slave) {
  const std::lock_guard lock(mutex_);
  channel(number).slave = std::move(slave);
}

void CcpFirmware::setRunningReads(uint8_t number, unsigned reads) {
  const std::lock_guard lock(mutex_);
  channel(number).runningReads = reads;
}

void CcpFirmware::setStaleReads(uint8_t number, unsigned reads) {
  const std::lock_guard lock(mutex_);
  channel(number).staleReads = reads;
}

void CcpFirmware::keepRunning(uint8_t number, bool forever) {
  const std::lock_guard lock(mutex_);
  channel(number).keepRunning = forever;
}

void CcpFirmware::setMessagesPerAnswer(uint8_t number, size_t messages) {
  const std::lock_guard lock(mutex_);
  channel(number).messagesPerAnswer = std::max<size_t>(messages, 1);
}

void CcpFirmware::raiseEvent(uint8_t number, const Cro& message) {
  const std::lock_guard lock(mutex_);
  channel(number).events.push(message);
}

void CcpFirmware::loseMessages(uint8_t number) {
  const std::lock_guard lock(mutex_);
  channel(number).daq.lost = true;
  channel(number).events.lost = true;
}

std::vector<Cro> CcpFirmware::sentCros(uint8_t number) const {
  const std::lock_guard lock(mutex_);
  const auto found = channels_.find(number);
  // Queries on an unknown channel give empty results without creating the channel.
  return found == channels_.end() ? std::vector<Cro>{} : found->second->sent;
}

std::optional<Bytes> CcpFirmware::initialisation(uint8_t number) const {
  const std::lock_guard lock(mutex_);
  const auto found = channels_.find(number);
  return found == channels_.end() ? std::nullopt : found->second->initialisation;
}

Reply CcpFirmware::answer(const ReceivedFrame& frame) {
  const std::span<const uint8_t> parameters = frame.parameters();
  // Every request starts with a four-byte head whose first two bytes are the sub-command and the
  // channel; every answer echoes all four bytes.
  if (parameters.size() < kHeaderBytes) return frame.negativeAcknowledge(kRefusal, "short request");
  const uint8_t sub = parameters[0];
  const uint8_t number = parameters[1];
  Bytes data(parameters.begin(), parameters.begin() + kHeaderBytes);
  std::shared_ptr<CcpSlave> slave;
  {
    const std::lock_guard lock(mutex_);
    // The slave pointer is copied under the lock so the slave can be called without holding it.
    slave = channel(number).slave;
  }
  std::optional<Cro> crm;
  std::vector<Cro> sampled;
  Cro cro{};
  if (sub == kSend) {
    // A send carries a timeout word at offset 4, the CRO from byte 8 and the retry count at byte
    // 16.
    if (parameters.size() < kSendBytes) return frame.negativeAcknowledge(kRefusal, "short CRO");
    std::copy_n(parameters.begin() + 8, cro.size(), cro.begin());
    if (slave) crm = slave->command(cro);
  }
  // Every DAQ read samples the slave first, so new messages join the queue before the take.
  if (sub == kDaq && slave) sampled = slave->sampleDaq();

  const std::lock_guard lock(mutex_);
  Channel& entry = channel(number);
  for (const Cro& dto : sampled) entry.daq.push(dto);
  switch (sub) {
    case kReset:
      // Reset drops the outcome and both queues but keeps the slave, the settings, the sent CROs
      // and the initialisation.
      entry.active = false;
      entry.outcome = {};
      entry.daq = {};
      entry.events = {};
      break;
    case kInitialise:
      entry.initialisation = Bytes(parameters.begin() + kHeaderBytes, parameters.end());
      break;
    case kSend:
      entry.send(cro, crm, *readAt<uint32_t>(parameters, 4), parameters[16]);
      break;
    case kState: {
      const Outcome now = entry.current();
      // Only the low three flag bits are reported here, so a counter mismatch shows only in
      // response reads.
      data.push_back(now.flags & 0x07);
      data.insert(data.end(), 3, 0);
      data.insert(data.end(), {0xA1, 0xB2, now.errorClass, 0});
      break;
    }
    case kResponse: {
      const Outcome now = entry.current();
      data.push_back(now.flags);
      data.insert(data.end(), 3, 0);
      data.insert(data.end(), now.crm.begin(), now.crm.end());
      data.insert(data.end(), {0x77, now.errorClass, 0, 0});
      break;
    }
    case kDaq:
      entry.daq.take(entry.messagesPerAnswer, data);
      break;
    case kEvents:
      entry.events.take(entry.messagesPerAnswer, data);
      break;
    default:
      return frame.negativeAcknowledge(kRefusal, "unknown sub-command");
  }
  return frame.response(data);
}

}  // namespace qor::emulator
