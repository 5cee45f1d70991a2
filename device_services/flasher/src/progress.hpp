// The progress of the one flash operation a process runs at a time. The record exists while a ProgressSession does;
// the exported progress functions act on it and do nothing without it.
#pragma once

#include <cstdint>

#include "qor_flasher.h"

namespace qor::flasher {

// The step counter: each step takes an equal share of the percentage that is left.
struct StepCounter {
  uint8_t steps = 0;
  uint8_t step = 0;
  uint8_t percent = 0;

  void advance() {
    if (percent <= 99 && step < steps) {
      percent = static_cast<uint8_t>(percent + (100 - percent) / (steps - step));
      ++step;
    }
  }
  void finish() {
    step = steps;
    percent = 100;
  }
};

// Creates the record with the caller's callback and reports "Initializing ..." at 0 percent; the record is gone when
// the session ends. Sessions do not nest: Qor_Flasher_FlashDevice holds one per operation.
class ProgressSession {
 public:
  explicit ProgressSession(Qor_Flasher_ProgressCallback_t callback);
  ~ProgressSession();
  ProgressSession(const ProgressSession&) = delete;
  ProgressSession& operator=(const ProgressSession&) = delete;
};

}  // namespace qor::flasher
