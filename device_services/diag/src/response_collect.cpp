#include "response_collect.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "diag_library.hpp"
#include "qor_api.h"
#include "qor_diag.h"
#include "qor_kit/poll.hpp"

namespace qor::diag {
namespace {

using Clock = std::chrono::steady_clock;
using namespace diag_protocol;

struct Answer {
  ResponseHead head;
  std::span<const uint8_t> data;
};

// The answers of the port's firmware.
class FirmwareAnswers : public ResponseAnswers {
 public:
  FirmwareAnswers(const kit::Call& call, uint8_t channel) : call_(call), channel_(channel) {}

  uint32_t next(std::vector<uint8_t>& bytes) override {
    kit::RecordWriter record(4);
    record.u8(channel_).zeros(3);
    return call_.exchange(kGetResponse, 0, record, bytes, kResponseAnswerCapacity);
  }

 private:
  const kit::Call& call_;
  uint8_t channel_;
};

class ResponsePoll {
 public:
  ResponsePoll(const kit::Call& call, ResponseAnswers& answers) : call_(call), answers_(answers) {}

  // One answer of 0xA3, checked: "invalid response length" when shorter than its head or than the data it announces.
  uint32_t next(Answer& answer) {
    if (uint32_t code = answers_.next(bytes_)) return code;
    if (bytes_.size() < sizeof(ResponseHead)) {
      return call_.fail(kit::GeneralError::InvalidResponseLength, "%u", static_cast<unsigned>(bytes_.size()));
    }
    std::memcpy(&answer.head, bytes_.data(), sizeof answer.head);
    const std::span<const uint8_t> rest = std::span<const uint8_t>(bytes_).subspan(sizeof(ResponseHead));
    if (answer.head.dataBytes > rest.size()) {
      if (answer.head.more != 0) drainRest();
      return call_.fail(kit::GeneralError::InvalidResponseLength, "%u", static_cast<unsigned>(bytes_.size()));
    }
    answer.data = rest.first(answer.head.dataBytes);
    return 0;
  }

  // Reads and drops what follows of a response whose last answer said that more follow, within the port's response
  // time-out.
  void drainRest() {
    const auto deadline = Clock::now() + std::chrono::milliseconds(Qor_GetResponseTimeout(call_.port()));
    while (Clock::now() <= deadline) {
      if (answers_.next(bytes_) != 0) return;
      if (bytes_.size() < sizeof(ResponseHead)) return;
      ResponseHead head;
      std::memcpy(&head, bytes_.data(), sizeof head);
      if (head.more == 0) return;
      if (head.dataBytes == 0) std::this_thread::sleep_for(kit::kRepollPause);
    }
  }

 private:
  const kit::Call& call_;
  ResponseAnswers& answers_;
  std::vector<uint8_t> bytes_;
};

}  // namespace

// The firmware's flags decide when a response is whole (none of bits 0, 1 and 3) and whether a following one is
// appended to it (bit 0, its first byte skipped). Beyond the flags: an answer is asked again after a short pause when
// it brought no data, every round counts against the time-out (a firmware that never says "whole" cannot hold the
// caller), a response cut by the time-out is never handed out as whole, and one that does not fit is drained first.
uint32_t collectResponse(const kit::Call& call, uint8_t channel, uint32_t timeout, std::span<uint8_t> buffer,
                         CollectedResponse& response) {
  FirmwareAnswers answers(call, channel);
  return collectResponse(call, answers, channel, timeout, buffer, response);
}

uint32_t collectResponse(const kit::Call& call, ResponseAnswers& answers, uint8_t channel, uint32_t timeout,
                         std::span<uint8_t> buffer, CollectedResponse& response) {
  response = CollectedResponse{};
  ResponsePoll poll(call, answers);
  const auto start = Clock::now();
  const auto limit = std::chrono::milliseconds(timeout);
  uint32_t received = 0;
  uint32_t total = 0;
  bool previousIntermediate = false;
  for (;;) {
    Answer answer;
    if (uint32_t code = poll.next(answer)) return code;
    if ((answer.head.flags & kAnswerFinal) == 0 && Clock::now() - start > limit) {
      if (uint32_t code = poll.next(answer)) return code;
    }
    if (!answer.data.empty()) {
      const uint32_t skip = previousIntermediate ? 1 : 0;
      const uint32_t length = static_cast<uint32_t>(answer.data.size());
      if (uint64_t{received} + length - skip > buffer.size()) {
        if (answer.head.more != 0) poll.drainRest();
        return call.fail(kit::GeneralError::ResponseBufferUndersized);
      }
      std::memcpy(buffer.data() + received, answer.data.data() + skip, length - skip);
      received += length - skip;
      total = received;
    }
    if (uint32_t code = resolveError(call, channel, answer.head.error, response.lastError)) return code;
    response.state = answer.head.state;
    const uint8_t flags = answer.head.flags;
    const bool more = answer.head.more != 0;
    previousIntermediate = !more && (flags & kResponseIntermediate) != 0;
    if (!more && (flags & kResponseIntermediate) == 0) received = 0;
    const bool inTime = Clock::now() - start < limit;
    if (!more && (flags & (kResponseIntermediate | kWaitingForAnswer | kRequestSending)) == 0 && inTime) {
      response.size = total;
      return 0;
    }
    if (!inTime) {
      response.size = total;
      if (more) {
        poll.drainRest();
        return call.fail(kit::GeneralError::UserTimeout, "Timed out while waiting for response!");
      }
      if (total == 0 || (flags & kResponseIntermediate) != 0) {
        return call.fail(kit::GeneralError::UserTimeout, "Timed out while waiting for response!");
      }
      return 0;
    }
    if (answer.data.empty()) std::this_thread::sleep_for(kit::kRepollPause);
  }
}

uint32_t collectForCaller(const kit::Call& call, uint8_t channel, uint32_t timeout, uint8_t* state, uint32_t* lastError,
                          uint8_t* buffer, uint32_t* size) {
  if (size == nullptr) return 0;
  if (lastError != nullptr) *lastError = 0;
  CollectedResponse response;
  const uint32_t code = collectResponse(call, channel, timeout, std::span<uint8_t>(buffer, *size), response);
  *size = response.size;
  if (state != nullptr) *state = response.state;
  if (lastError != nullptr) *lastError = response.lastError;
  return code;
}

}  // namespace qor::diag

using namespace qor;
using namespace qor::diag;

uint32_t Qor_Diag_GetResponse(uint32_t port, uint8_t channel, uint32_t timeout, uint8_t* state, uint32_t* lastError,
                              uint8_t* buffer, uint32_t* size) try {
  const kit::Call call(kDiag, port);
  if (uint32_t code = checkDiag(call)) return code;
  if (size != nullptr && *size != 0) {
    if (uint32_t code = call.checkPointer(buffer, "buffer")) return code;
  }
  return collectForCaller(call, channel, timeout, state, lastError, buffer, size);
} catch (...) {
  return kDiag.failedCall(port);
}
