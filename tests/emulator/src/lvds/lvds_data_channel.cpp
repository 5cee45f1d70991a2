/*
 * Emulates the device side of the LVDS data command. Each request under that command reaches
 * answer, which logs its sub-function, applies any pending refusal, then serves raw data,
 * properties, slave tables or an asynchronous transfer. Transfers and register accesses compute
 * their result at once in start and park it as the single pending operation. The matching poll
 * sub-function gets a not-ready answer until the configured poll count is reached, then the parked
 * bytes. Tests shape answers through the setters and read logs and state back through the getters,
 * all under one mutex that answer holds for the whole request, including the helpers it calls.
 */
#include "qor_emulator/lvds/lvds_data_channel.hpp"

#include <algorithm>
#include <cstring>

#include "lvds_data_records.hpp"
#include "qor_shared/byte_reader.hpp"

namespace qor::emulator {

namespace {

namespace data = qor::lvds_data;

// Status placed in an I2C poll answer when the addressed slave has not been defined.
constexpr uint8_t kNotAcknowledged = 1;

// Reads a record from the start of the parameters. When readAt yields no value, a
// value-initialized record is used instead, so short requests act on zero fields.
template <class Record>
Record recordOf(std::span<const uint8_t> parameters) {
  return readAt<Record>(parameters, 0).value_or(Record{});
}

// Returns up to count bytes from offset, clamped to what was sent; an offset past the end gives an
// empty span. Example: 10 bytes, offset 8 and count 5 give the last 2 bytes.
std::span<const uint8_t> tail(std::span<const uint8_t> parameters, size_t offset, size_t count) {
  if (offset > parameters.size()) return {};
  return parameters.subspan(offset, std::min(count, parameters.size() - offset));
}

// Appends the record's in-memory bytes as they are, so its declared layout and the host byte order
// are what the client receives.
template <class Record>
void append(Bytes& bytes, const Record& record) {
  const auto* raw = reinterpret_cast<const uint8_t*>(&record);
  bytes.insert(bytes.end(), raw, raw + sizeof record);
}

}  // namespace

// Registers answer as the handler for the data command. The handler captures this, so the channel
// must outlive the device's use of it.
LvdsDataChannel::LvdsDataChannel(Device& device) {
  device.onCommand(data::kCommand, [this](const ReceivedFrame& frame) { return answer(frame); });
}

void LvdsDataChannel::setPollsUntilDone(uint32_t polls) {
  std::lock_guard lock(mutex_);
  pollsUntilDone_ = polls;
}

// Keyed by sub-function, so a second call for the same sub-function replaces the first.
void LvdsDataChannel::refuseNext(uint32_t subFunction, uint32_t code, uint32_t skipping) {
  std::lock_guard lock(mutex_);
  refusals_[subFunction] = {skipping, code};
}

// A nonzero length truncates every later poll answer, ready or not; zero turns truncation off.
void LvdsDataChannel::cutPollAnswers(size_t bytes) {
  std::lock_guard lock(mutex_);
  cutPolls_ = bytes;
}

void LvdsDataChannel::setI2cStatus(uint8_t status, uint8_t statusKind) {
  std::lock_guard lock(mutex_);
  i2cStatus_ = status;
  i2cStatusKind_ = statusKind;
}

// Overrides the count byte of every completed poll answer from now on; see poll.
void LvdsDataChannel::reportCount(uint16_t count) {
  std::lock_guard lock(mutex_);
  reportedCount_ = count;
}

void LvdsDataChannel::setRegister(uint8_t device, uint16_t registerIndex, uint8_t value) {
  std::lock_guard lock(mutex_);
  registers_[{device, registerIndex}] = value;
}

void LvdsDataChannel::setProperty(uint16_t id, Bytes value) {
  std::lock_guard lock(mutex_);
  properties_[id] = std::move(value);
}

std::vector<uint32_t> LvdsDataChannel::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<LvdsDataChannel::RegisterWrite> LvdsDataChannel::registerWrites() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::optional<uint8_t> LvdsDataChannel::registerValue(uint8_t device, uint16_t registerIndex) const {
  std::lock_guard lock(mutex_);
  const auto found = registers_.find({device, registerIndex});
  return found == registers_.end() ? std::nullopt : std::optional<uint8_t>(found->second);
}

std::optional<Bytes> LvdsDataChannel::property(uint16_t id) const {
  std::lock_guard lock(mutex_);
  const auto found = properties_.find(id);
  return found == properties_.end() ? std::nullopt : std::optional<Bytes>(found->second);
}

std::vector<std::pair<uint16_t, Bytes>> LvdsDataChannel::propertySets() const {
  std::lock_guard lock(mutex_);
  return propertySets_;
}

std::map<uint8_t, LvdsDataChannel::SlaveDevice> LvdsDataChannel::slaveDevices() const {
  std::lock_guard lock(mutex_);
  return slaveDevices_;
}

std::map<std::pair<uint8_t, uint16_t>, LvdsDataChannel::SlaveRegister> LvdsDataChannel::slaveRegisters() const {
  std::lock_guard lock(mutex_);
  return slaveRegisters_;
}

Bytes LvdsDataChannel::rawData() const {
  std::lock_guard lock(mutex_);
  return raw_;
}

Reply LvdsDataChannel::answer(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const uint32_t sub = frame.parameterWord(0);
  std::lock_guard lock(mutex_);
  // Every request is logged, refused ones included.
  requests_.push_back(sub);
  // The refusal fires once `skipping` earlier requests of this sub-function have passed, and is
  // then removed. Because of the post-decrement, skipping 2 lets two requests through and refuses
  // the third.
  if (auto refusal = refusals_.find(sub); refusal != refusals_.end() && refusal->second.skipping-- == 0) {
    const uint32_t code = refusal->second.code;
    refusals_.erase(refusal);
    return frame.negativeAcknowledge(code, "refused");
  }
  // Default reply for sub-functions that only change state: the sub-function alone, as a word.
  const Bytes done = words({sub});
  switch (sub) {
    case data::kRawWrite: {
      const auto head = recordOf<data::RawWriteHead>(parameters);
      // Replaces the raw buffer with up to head.count bytes following the head; if fewer bytes
      // were sent, the buffer is shorter.
      const auto bytes = tail(parameters, sizeof head, head.count);
      raw_.assign(bytes.begin(), bytes.end());
      return frame.response(done);
    }
    case data::kRawRead:
      // The reply is built from the sub-function, the stored length, then the stored bytes.
      return frame.response(words({sub, static_cast<uint32_t>(raw_.size())}, raw_));
    case data::kPropertySet: {
      const auto head = recordOf<data::PropertyHead>(parameters);
      const auto value = tail(parameters, sizeof head, head.length);
      properties_[head.id] = Bytes(value.begin(), value.end());
      // Every set is logged in order, repeats of one id included, alongside the latest value per
      // id.
      propertySets_.emplace_back(head.id, properties_[head.id]);
      return frame.response(done);
    }
    case data::kPropertyGet: {
      auto head = recordOf<data::PropertyHead>(parameters);
      // An unknown id gives an empty value, so the reply echoes the request head with length 0.
      const Bytes value = properties_.contains(head.id) ? properties_[head.id] : Bytes{};
      head.length = static_cast<uint16_t>(value.size());
      Bytes answer;
      append(answer, head);
      answer.insert(answer.end(), value.begin(), value.end());
      return frame.response(answer);
    }
    // These start an operation whose result is fetched later by polling.
    case data::kRegisterWrite:
    case data::kRegisterRead:
    case data::kI2cTransfer:
    case data::kSpiTransfer:
    case data::kUartTransfer:
      return start(frame, sub);
    case data::kRegisterPoll:
    case data::kI2cPoll:
    case data::kSpiPoll:
    case data::kUartPoll:
      return poll(frame, sub);
    case data::kSlaveDeviceDefine: {
      const auto record = recordOf<data::SlaveDeviceRecord>(parameters);
      slaveDevices_[record.address] = {record.flags, record.setting};
      return frame.response(done);
    }
    case data::kSlaveDeviceDelete: {
      const uint8_t address = recordOf<data::SlaveDeviceRecord>(parameters).address;
      slaveDevices_.erase(address);
      // Deleting a device also drops every slave register defined under its address.
      std::erase_if(slaveRegisters_, [address](const auto& entry) { return entry.first.first == address; });
      return frame.response(done);
    }
    case data::kSlaveRegisterDefine: {
      const auto record = recordOf<data::SlaveRegisterRecord>(parameters);
      slaveRegisters_[{record.address, record.registerIndex}] = {record.flags, record.value};
      return frame.response(done);
    }
    case data::kSlaveRegisterDelete: {
      const auto record = recordOf<data::SlaveRegisterDeleteRecord>(parameters);
      slaveRegisters_.erase({record.address, record.registerIndex});
      return frame.response(done);
    }
    // Unknown sub-functions are accepted with the plain reply.
    default:
      return frame.response(done);
  }
}

// Builds the result at start time, before any poll. SPI and UART transfers, like I2C, are polled
// through sub + 1, while both register accesses are polled through kRegisterPoll.
Reply LvdsDataChannel::start(const ReceivedFrame& frame, uint32_t sub) {
  const auto parameters = frame.parameters();
  Pending pending;
  pending.pollSubFunction = sub + 1;
  if (sub == data::kRegisterWrite || sub == data::kRegisterRead) {
    pending.pollSubFunction = data::kRegisterPoll;
    pending.answer = registerAccess(sub, parameters);
  } else if (sub == data::kI2cTransfer) {
    pending.answer = i2cTransfer(parameters);
  } else {
    pending.answer = loopBack(sub, parameters);
  }
  // Replacing pending_ drops any unfinished operation and its result. Restarting polls_ makes the
  // new operation wait the full count, so only one operation is ever in flight.
  pending_ = std::move(pending);
  polls_ = 0;
  return frame.response(words({sub}));
}

Reply LvdsDataChannel::poll(const ReceivedFrame& frame, uint32_t sub) {
  // The short-circuit order matters: polls_ counts only polls that match the pending operation,
  // and a zero pollsUntilDone_ never completes. Example: with 3, the first two matching polls get
  // {sub, 0} and the third gets the parked result. The result is then cleared, so a fourth poll is
  // not ready again.
  const bool done = pending_ && pending_->pollSubFunction == sub && pollsUntilDone_ != 0 && ++polls_ >= pollsUntilDone_;
  Bytes answer = done ? pending_->answer : words({sub, 0});
  if (done) pending_.reset();
  // The reported count replaces the count byte of each completed answer. For I2C, a value above
  // 0xFF also puts its high byte in statusKind: 0x0123 gives rxCount 0x23 and statusKind 0x01.
  if (done && reportedCount_) {
    if (sub == data::kI2cPoll) {
      answer[offsetof(data::I2cPollAnswer, rxCount)] = static_cast<uint8_t>(*reportedCount_);
      if (*reportedCount_ > 0xFF) answer[offsetof(data::I2cPollAnswer, statusKind)] = uint8_t(*reportedCount_ >> 8);
    } else {
      answer[offsetof(data::PollAnswer, valueOrCount)] = static_cast<uint8_t>(*reportedCount_);
    }
  }
  // Truncation applies after the count override, so a short cut can remove the overridden byte.
  if (cutPolls_ != 0 && answer.size() > cutPolls_) answer.resize(cutPolls_);
  return frame.response(answer);
}

// Runs the register access against the register map at start time and returns the poll answer,
// followed by any block-read bytes.
Bytes LvdsDataChannel::registerAccess(uint32_t sub, std::span<const uint8_t> parameters) {
  const auto head = recordOf<data::RegisterHead>(parameters);
  data::PollAnswer answer{data::kRegisterPoll, 1, 0, 0};
  Bytes read;
  if (sub == data::kRegisterWrite) {
    // Without the data flag, a write stores the single byte valueOrLength; with it, up to
    // valueOrLength bytes following the head. Bytes go to consecutive registers from
    // registerIndex, with the index wrapping at 16 bits.
    Bytes bytes{head.valueOrLength};
    if ((head.flags & data::kRegisterDataFlags) != 0) {
      const auto sent = tail(parameters, sizeof head, head.valueOrLength);
      bytes.assign(sent.begin(), sent.end());
    }
    for (size_t i = 0; i < bytes.size(); ++i) registers_[{head.device, uint16_t(head.registerIndex + i)}] = bytes[i];
    // Each write is logged with the bytes actually stored.
    writes_.push_back({head.flags, head.device, head.registerIndex, bytes});
  } else if ((head.flags & data::kRegisterBlockFlag) != 0) {
    // Reads use operator[], so unknown registers read as 0 and are added to the map, after which
    // registerValue reports them.
    for (size_t i = 0; i < head.valueOrLength; ++i)
      read.push_back(registers_[{head.device, uint16_t(head.registerIndex + i)}]);
    answer.valueOrCount = head.valueOrLength;
  } else {
    answer.valueOrCount = registers_[{head.device, head.registerIndex}];
  }
  Bytes bytes;
  append(bytes, answer);
  bytes.insert(bytes.end(), read.begin(), read.end());
  return bytes;
}

// Emulates an I2C write-then-read on the slave tables. The first sent byte is the register
// pointer. The remaining sent bytes go to consecutive registers from it, then rxCount bytes are
// read from that same pointer, with undefined registers reading 0. Example: tx {0x10, 0xAA, 0xBB}
// with rxCount 2 stores 0xAA and 0xBB at 0x10 and 0x11 and returns both.
Bytes LvdsDataChannel::i2cTransfer(std::span<const uint8_t> parameters) {
  const auto head = recordOf<data::TransferHead>(parameters);
  const auto tx = tail(parameters, sizeof head, head.txCount);
  data::I2cPollAnswer answer{data::kI2cPoll, 1, i2cStatus_, 0, i2cStatusKind_, 0};
  Bytes rx;
  // An undefined address is not acknowledged and returns no data, whatever was sent.
  if (!slaveDevices_.contains(head.address)) {
    answer.status = kNotAcknowledged;
  } else if (!tx.empty()) {
    const uint16_t first = tx[0];
    for (size_t i = 1; i < tx.size(); ++i) {
      // Writing through operator[] creates registers that were never defined, with default flags.
      slaveRegisters_[{head.address, uint16_t(first + i - 1)}].value = tx[i];
    }
    for (size_t i = 0; i < head.rxCount; ++i) {
      const auto found = slaveRegisters_.find({head.address, uint16_t(first + i)});
      rx.push_back(found == slaveRegisters_.end() ? 0 : static_cast<uint8_t>(found->second.value));
    }
    // The count is narrowed to a byte, so more than 255 received bytes report only the low byte.
    answer.rxCount = static_cast<uint8_t>(rx.size());
  }
  Bytes bytes;
  append(bytes, answer);
  bytes.insert(bytes.end(), rx.begin(), rx.end());
  return bytes;
}

// Answers SPI and UART transfers by repeating the sent bytes cyclically up to rxCount; nothing
// sent means nothing received. Example: tx {1, 2} with rxCount 5 returns 1, 2, 1, 2, 1.
Bytes LvdsDataChannel::loopBack(uint32_t sub, std::span<const uint8_t> parameters) {
  const auto head = recordOf<data::TransferHead>(parameters);
  const auto tx = tail(parameters, sizeof head, head.txCount);
  Bytes rx;
  for (size_t i = 0; i < head.rxCount && !tx.empty(); ++i) rx.push_back(tx[i % tx.size()]);
  data::PollAnswer answer{sub + 1, 1, static_cast<uint8_t>(rx.size()), 0};
  Bytes bytes;
  append(bytes, answer);
  // In UART time-stamp mode, one 8-byte little-endian stamp per received byte is placed before all
  // the data bytes, not interleaved with them.
  if (sub == data::kUartTransfer && (head.address & data::kUartTimeStampMode) != 0) {
    for (uint32_t i = 0; i < rx.size(); ++i) appendLittleEndian(bytes, timeStampOf(i), sizeof(uint64_t));
  }
  bytes.insert(bytes.end(), rx.begin(), rx.end());
  return bytes;
}

}  // namespace qor::emulator
