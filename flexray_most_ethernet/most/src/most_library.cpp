/*
 * Shared checks for the MOST functions. Each returns 0 when the check passes, or else the code
 * from the Call's check or fail, so callers can chain them as "if (code) return code" and stop at
 * the first failure.
 */
#include "most_library.hpp"

#include "qor_most_cms.h"

namespace qor::most {

uint32_t checkMostInterface(const kit::Call& call) {
  return call.checkInterface(QOR_INTERFACE_MOST, "MOST Interface expected");
}

uint32_t shortAnswer(const kit::Call& call, size_t received) {
  return call.fail(kit::GeneralError::InvalidResponseLength, "%zu", received);
}

uint32_t checkDataLength(const kit::Call& call, uint32_t headBytes, uint32_t length, uint32_t maximum) {
  uint32_t parameterLength = 0;
  if (uint32_t code = call.parameterLength(&parameterLength)) return code;
  // The sum is widened to 64 bits so that it cannot wrap. For example, a length of 0xFFFFFFF8 with
  // an 8-byte head would wrap to 0 in 32 bits and pass; widened, it exceeds any parameter length.
  // Both limits apply: the maximum given by the caller and the port's parameter length.
  if (length > maximum || uint64_t{length} + headBytes > parameterLength) {
    return call.fail(kit::GeneralError::InvalidDataLength, "%u", length);
  }
  return 0;
}

uint32_t checkOperationType(const kit::Call& call, uint8_t operationType) {
  if (operationType <= QOR_MOST_OPERATION_TYPE_MAX) return 0;
  return call.fail(kMost.code(kUnknownOperationType), "%u", operationType);
}

}  // namespace qor::most
