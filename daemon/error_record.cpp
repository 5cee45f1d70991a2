/*
 * Formats error texts and keeps the latest code and text under a mutex, so each reader gets a
 * whole copy.
 */
#include "error_record.hpp"

#include <cstdio>

namespace qor::daemon {

std::string formatText(const char* format, va_list arguments) {
  char text[kErrorTextSize];
  vsnprintf(text, sizeof text, format, arguments);
  return text;
}

void ErrorRecord::store(uint32_t code, std::string_view text) {
  std::lock_guard lock(mutex_);
  last_.code = code;
  // Cut to 4095 bytes, as formatText cuts.
  last_.text.assign(text.substr(0, kErrorTextSize - 1));
}

ErrorRecord::Entry ErrorRecord::last() const {
  std::lock_guard lock(mutex_);
  return last_;
}

}  // namespace qor::daemon
