/*
 * Keeps one process-wide progress record behind a recursive mutex. A ProgressSession creates the
 * record with the caller's callback and drops it when the session ends. The exported step, finish
 * and warning functions update the record's step counter and text and pass the percentage to the
 * callback. Each of them returns quietly when no session exists. SetNumberOfSteps must come before
 * the UpdateStep calls, since each step's share of the percentage is derived from that count.
 */
#include "progress.hpp"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

namespace qor::flasher {
namespace {

// The text field's size, and the part of it that one step's text may take.
constexpr size_t kTextSize = 1029;
// A step's text is cut at this size, well inside the field, while Finish and warnings may use the
// whole field.
constexpr size_t kStepTextSize = 256;

struct ProgressRecord {
  StepCounter counter;
  std::array<char, kTextSize> text{};
  Qor_Flasher_ProgressCallback_t callback = nullptr;

  void report() const {
    if (callback != nullptr) callback(counter.percent, text.data());
  }
};

// Recursive: a callback may call the progress functions again.
std::recursive_mutex progressMutex;
std::optional<ProgressRecord> progress;

void formatInto(char* text, size_t size, const char* format, va_list arguments) {
  if (format == nullptr) {
    text[0] = '\0';
    return;
  }
  std::vsnprintf(text, size, format, arguments);
}

}  // namespace

ProgressSession::ProgressSession(Qor_Flasher_ProgressCallback_t callback) {
  const std::lock_guard lock(progressMutex);
  // emplace replaces any record still present, so counter, text and callback all start afresh.
  progress.emplace();
  progress->callback = callback;
  std::snprintf(progress->text.data(), kTextSize - 5, "%s", "Initializing ...");
  progress->report();
}

ProgressSession::~ProgressSession() {
  const std::lock_guard lock(progressMutex);
  // Later progress calls, from any thread, find no record and do nothing.
  progress.reset();
}

}  // namespace qor::flasher

using qor::flasher::progress;
using qor::flasher::progressMutex;

void Qor_Flasher_Progress_SetNumberOfSteps(uint8_t steps) {
  const std::lock_guard lock(progressMutex);
  if (progress) progress->counter.steps = steps;
}

// The sum is computed as int, so 250 + 10 gives 260 before min caps it at 255.
void Qor_Flasher_Progress_AddNumberOfSteps(uint8_t steps) {
  const std::lock_guard lock(progressMutex);
  // Saturated: a count that wrapped would report the steps of a long script as nearly done.
  if (progress) progress->counter.steps = static_cast<uint8_t>(std::min(progress->counter.steps + steps, 255));
}

void Qor_Flasher_Progress_UpdateStep(const char* format, ...) {
  const std::lock_guard lock(progressMutex);
  if (!progress) return;
  va_list arguments;
  va_start(arguments, format);
  // A null format gives an empty text, but the step still advances and is reported.
  qor::flasher::formatInto(progress->text.data(), qor::flasher::kStepTextSize, format, arguments);
  va_end(arguments);
  // With 4 steps the percentages go 25, 50, 75, 100, each adding (100 - percent) / (steps left);
  // calls beyond the count leave the percentage unchanged.
  progress->counter.advance();
  progress->report();
}

void Qor_Flasher_Progress_Finish(void) {
  const std::lock_guard lock(progressMutex);
  if (!progress) return;
  progress->counter.finish();
  std::snprintf(progress->text.data(), progress->text.size(), "%s", "Finished");
  progress->report();
}

uint32_t Qor_Flasher_WarningHandler(uint32_t code, const char* format, ...) {
  std::array<char, qor::flasher::kTextSize> text{};
  Qor_Flasher_ProgressCallback_t callback = nullptr;
  uint8_t percent = 0;
  {
    const std::lock_guard lock(progressMutex);
    if (!progress) return code;
    constexpr char kPrefix[] = "WARNING: ";
    std::memcpy(text.data(), kPrefix, sizeof kPrefix);
    va_list arguments;
    va_start(arguments, format);
    // The formatted text starts on the prefix's terminator, right after "WARNING: ", and is
    // bounded by the space left in the field.
    qor::flasher::formatInto(text.data() + sizeof kPrefix - 1, text.size() - (sizeof kPrefix - 1), format, arguments);
    va_end(arguments);
    // The warning replaces the record's text without advancing the counter; the next step or
    // Finish overwrites it.
    progress->text = text;
    callback = progress->callback;
    percent = progress->counter.percent;
  }
  // Without the lock, as callers of the warning handler have always had it.
  if (callback != nullptr) callback(percent, text.data());
  // The caller's code comes back unchanged, whether or not a session exists.
  return code;
}
