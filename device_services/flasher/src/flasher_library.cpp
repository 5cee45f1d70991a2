/*
 * Formats a failure's printf-style text, cut to QOR_ERROR_TEXT_SIZE by vsnprintf, and records it
 * with the flasher's code for no port.
 */
#include "flasher_library.hpp"

#include <cstdarg>
#include <cstdio>

#include "qor_api.h"
#include "qor_client_state.h"

namespace qor::flasher {

uint32_t fail(FlasherError error, const char* format, ...) {
  char text[QOR_ERROR_TEXT_SIZE];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  // The text goes through "%s", so percent signs in the formatted text are not read as conversions
  // a second time.
  return kFlasher.fail(QOR_NO_PORT, kFlasher.code(error), "%s", text);
}

}  // namespace qor::flasher
