/*
 * Reads a captured syslog file, found through an environment variable or a given path, and parses
 * each line as "<priority>", an optional timestamp, "ident[pid]: " and the message. lines() reads
 * the whole file again on every call, so contains and waitFor see lines appended since the last
 * call. waitFor polls every 10 ms until a line matches or the timeout passes.
 */
#include "qor_test/syslog_capture.hpp"

#include "qor_test/files.hpp"

#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace qor::test {
namespace {

constexpr int kFacilityMask = 0x03f8;  // LOG_FACMASK
constexpr int kLevelMask = 0x07;       // LOG_PRIMASK
constexpr int kMaxPriority = 1023;

bool parseNumber(std::string_view text, int& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Rejects empty text, text with trailing characters, and negative values, so "12a" or "-1" is no
  // number.
  return !text.empty() && error == std::errc{} && stop == end && value >= 0;
}

// "Mmm dd hh:mm:ss ", fixed width.
bool startsWithTimestamp(std::string_view text) {
  return text.size() >= 16 && text[3] == ' ' && text[6] == ' ' && text[9] == ':' && text[12] == ':' && text[15] == ' ';
}

// Lines come from whatever wrote to /dev/log: anything that does not parse stays in message.
SyslogLine parseLine(std::string_view text) {
  // message starts as the whole line, so a line that does not parse still keeps all of its text.
  SyslogLine line;
  line.message = text;
  const size_t close = text.find('>');
  int priority = 0;
  if (text.empty() || text[0] != '<' || close == std::string_view::npos ||
      !parseNumber(text.substr(1, close - 1), priority) || priority > kMaxPriority) {
    return line;
  }
  // The facility is kept unshifted: priority 14 gives facility 14 & 0x3f8 = 8 and level 14 & 7 =
  // 6.
  line.facility = priority & kFacilityMask;
  line.level = priority & kLevelMask;
  text.remove_prefix(close + 1);
  if (startsWithTimestamp(text)) {
    text.remove_prefix(16);
  }
  line.message = text;
  const size_t tagEnd = text.find(": ");
  // A space before the first ": " means there is no tag, and message stays the text after the
  // priority and the timestamp.
  if (tagEnd == std::string_view::npos || text.substr(0, tagEnd).find(' ') != std::string_view::npos) {
    return line;
  }
  std::string_view tag = text.substr(0, tagEnd);
  const size_t open = tag.find('[');
  int pid = 0;
  // For "prog[42]", open is 4 and size is 8, so the digits are the 2 characters "42": pid is 42
  // and ident is "prog". A tag whose brackets do not hold a number stays whole as ident.
  if (open != std::string_view::npos && tag.back() == ']' &&
      parseNumber(tag.substr(open + 1, tag.size() - open - 2), pid)) {
    line.pid = pid;
    tag = tag.substr(0, open);
  }
  line.ident = tag;
  line.message = text.substr(tagEnd + 2);
  return line;
}

}  // namespace

bool insideSandbox() { return std::getenv(kSyslogCaptureVariable) != nullptr; }

SyslogCapture::SyslogCapture() {
  const char* path = std::getenv(kSyslogCaptureVariable);
  if (path == nullptr) {
    throw std::runtime_error("QOR_SANDBOX_SYSLOG is not set: run the test through qor_sandbox");
  }
  path_ = path;
}

SyslogCapture::SyslogCapture(std::string path) : path_(std::move(path)) {}

std::vector<SyslogLine> SyslogCapture::lines() const {
  std::vector<SyslogLine> result;
  // A file that is missing or unreadable gives no lines.
  const std::string text = readFile(path_).value_or("");
  // Only lines ended by a newline are parsed, so a last line still being written is left for a
  // later call.
  for (size_t start = 0, end = 0; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    result.push_back(parseLine(std::string_view(text).substr(start, end - start)));
  }
  return result;
}

bool SyslogCapture::contains(std::string_view substring) const {
  for (const SyslogLine& line : lines()) {
    if (line.message.find(substring) != std::string::npos) {
      return true;
    }
  }
  return false;
}

bool SyslogCapture::waitFor(const std::function<bool(const SyslogLine&)>& match,
                            std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (const SyslogLine& line : lines()) {
      if (match(line)) {
        return true;
      }
    }
    // The deadline is checked only after a full scan, so even a zero timeout looks at the file
    // once.
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool SyslogCapture::waitFor(std::string_view substring, std::chrono::milliseconds timeout) const {
  return waitFor([substring](const SyslogLine& line) { return line.message.find(substring) != std::string::npos; },
                 timeout);
}

}  // namespace qor::test
