// Collecting a response from the firmware's segments (command 0xA3), for the exported call and for the whole
// exchanges, which drain stale responses and fetch their own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qor_kit/call.hpp"

namespace qor::diag {

struct CollectedResponse {
  uint8_t state = 0;
  uint32_t lastError = 0;
  uint32_t size = 0;  // bytes in the buffer
};

// Collects within timeout ms into buffer; the result's size holds the response's length. A response that does not fit
// or breaks off is read to its end before the failure returns.
uint32_t collectResponse(const kit::Call& call, uint8_t channel, uint32_t timeout, std::span<uint8_t> buffer,
                         CollectedResponse& response);

// Where a collection's answers of 0xA3 come from: the port's firmware, or a test's.
class ResponseAnswers {
 public:
  virtual ~ResponseAnswers() = default;
  // The next answer's bytes; 0 or the exchange's code.
  virtual uint32_t next(std::vector<uint8_t>& bytes) = 0;
};

// The same collection over the answers given.
uint32_t collectResponse(const kit::Call& call, ResponseAnswers& answers, uint8_t channel, uint32_t timeout,
                         std::span<uint8_t> buffer, CollectedResponse& response);

// Qor_Diag_GetResponse's collection for a caller: with a null size nothing, at once; else into buffer (*size bytes in,
// the response's length out), with the state and the last error (0 first) where their pointers are given.
uint32_t collectForCaller(const kit::Call& call, uint8_t channel, uint32_t timeout, uint8_t* state, uint32_t* lastError,
                          uint8_t* buffer, uint32_t* size);

// The room of the library's own collections: a whole response, whatever is drained.
inline constexpr uint32_t kInternalResponseBytes = 65535;

}  // namespace qor::diag
