/*
 * Holds scripted expectations for host requests, in one first-in first-out queue per command byte,
 * and answers each incoming frame from the front of its command's queue. Each expectation is a
 * shared row that starts with an acknowledge answer. The Expectation handle can replace that
 * answer after the row is queued. A request for a command with a queue always consumes the front
 * row. An empty queue or a mismatch is recorded as unexpected and gets a negative acknowledge. The
 * two report methods return what is left over for the test to check.
 */
#include "qor_emulator/request_table.hpp"

#include <algorithm>
#include <cstdio>
#include <span>

namespace qor::emulator {
namespace {

// Writes two hex digits and a space per byte, which the four-byte buffer holds with its
// terminator. The trailing space is then dropped.
std::string hex(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return "(none)";
  std::string text;
  char digits[4];
  for (const uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", byte);
    text += digits;
  }
  text.pop_back();
  return text;
}

std::string commandName(uint8_t command) {
  char name[8];
  std::snprintf(name, sizeof name, "0x%02X", command);
  return name;
}

// Exact mode needs equal lengths. Prefix mode needs the request to be at least as long as the
// expected bytes, and ignores any extra bytes.
bool matches(std::span<const uint8_t> parameters, const Bytes& expected, bool prefixOnly) {
  if (prefixOnly ? parameters.size() < expected.size() : parameters.size() != expected.size()) return false;
  return std::equal(expected.begin(), expected.end(), parameters.begin());
}

std::string difference(std::span<const uint8_t> parameters, const Bytes& expected) {
  const auto [mine, theirs] = std::ranges::mismatch(parameters, expected);
  const auto at = static_cast<size_t>(mine - parameters.begin());
  // When neither side ran out, the bytes differ at that index. Otherwise one is a prefix of the
  // other, so the lengths are reported, such as 3 bytes instead of 2.
  if (mine != parameters.end() && theirs != expected.end()) return "first difference at byte " + std::to_string(at);
  return std::to_string(parameters.size()) + " bytes instead of " + std::to_string(expected.size());
}

Reply acknowledgement(const ReceivedFrame& frame) { return Reply(frame.acknowledge()); }

}  // namespace

void RequestTable::Expectation::answer(Bytes data) {
  const std::string description = "response " + hex(data);
  set([data = std::move(data)](const ReceivedFrame& frame) { return Reply(frame.response(data)); }, description);
}

void RequestTable::Expectation::acknowledge() { set(acknowledgement, "acknowledge"); }

void RequestTable::Expectation::fail(uint32_t code, std::string text) {
  char codeText[12];
  std::snprintf(codeText, sizeof codeText, "0x%X", code);
  std::string description = std::string("negative acknowledge ") + codeText + " \"" + text + "\"";
  set([code,
       text = std::move(text)](const ReceivedFrame& frame) { return Reply(frame.negativeAcknowledge(code, text)); },
      std::move(description));
}

void RequestTable::Expectation::silence() {
  set([](const ReceivedFrame&) { return Reply(); }, "silence");
}

void RequestTable::Expectation::reply(Handler handler) { set(std::move(handler), "the test's own reply"); }

// Takes the table mutex because answer copies row_->answer under the same lock.
void RequestTable::Expectation::set(Handler handler, std::string description) {
  std::lock_guard lock(table_.mutex_);
  row_->answer = std::move(handler);
  row_->answerDescription = std::move(description);
}

RequestTable::Expectation RequestTable::expect(uint8_t command, Bytes parameters) {
  return add(command, std::move(parameters), false);
}

RequestTable::Expectation RequestTable::expectStartingWith(uint8_t command, Bytes head) {
  return add(command, std::move(head), true);
}

RequestTable::Expectation RequestTable::add(uint8_t command, Bytes parameters, bool prefixOnly) {
  std::lock_guard lock(mutex_);
  Queue& queue = queues_[command];
  auto row = std::make_shared<Row>(
      Row{command, ++queue.stated, std::move(parameters), prefixOnly, acknowledgement, "acknowledge"});
  queue.pending.push_back(row);
  return Expectation(*this, std::move(row));
}

std::optional<Reply> RequestTable::answer(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    const auto queue = queues_.find(frame.command());
    // The table does not handle a command that never had an expectation; the empty result leaves
    // the frame to the caller.
    if (queue == queues_.end()) return std::nullopt;
    std::string request = commandName(frame.command()) + " request " + hex(parameters);
    if (queue->second.pending.empty()) {
      unexpected_.push_back(request + ": no expectation left");
    } else {
      const std::shared_ptr<Row> row = queue->second.pending.front();
      // The front row is consumed even on a mismatch, so the next request is compared against the
      // following expectation.
      queue->second.pending.pop_front();
      if (matches(parameters, row->parameters, row->prefixOnly)) {
        handler = row->answer;
      } else {
        unexpected_.push_back(request + ": expectation " + std::to_string(row->ordinal) + " was " +
                              (row->prefixOnly ? "parameters starting with " : "parameters ") + hex(row->parameters) +
                              " (" + difference(parameters, row->parameters) + ")");
      }
    }
  }
  // The handler runs after the lock is released, so it can use the table without deadlock.
  if (!handler) return Reply(frame.negativeAcknowledge(kUnexpectedRequestCode, "request the emulator did not expect"));
  return handler(frame);
}

std::string RequestTable::unmetExpectations() const {
  std::lock_guard lock(mutex_);
  std::string report;
  for (const auto& [command, queue] : queues_) {
    for (const auto& row : queue.pending) {
      report += commandName(command) + " expectation " + std::to_string(row->ordinal) + " (" +
                (row->prefixOnly ? "parameters starting with " : "parameters ") + hex(row->parameters) +
                ", answer: " + row->answerDescription + ") was never requested\n";
    }
  }
  return report;
}

std::string RequestTable::unexpectedRequests() const {
  std::lock_guard lock(mutex_);
  std::string report;
  for (const auto& line : unexpected_) report += line + "\n";
  return report;
}

}  // namespace qor::emulator
