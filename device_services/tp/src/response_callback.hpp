// Responses handed to the application's callback: the firmware sends the segments on its own (notification on), the
// relay on the port's callback thread puts them together in the entry's user data and calls the application once the
// last one came.
#pragma once

#include <cstdint>
#include <span>

#include "qor_kit/async_family.hpp"
#include "qor_tp.h"

namespace qor::tp {

// The relay's collection, in the entry's user data behind the application's callback. Zeroed when registered.
struct AsyncResponse {
  uint32_t received;
  uint32_t value;
  uint8_t cut;         // bytes beyond the buffer were dropped
  uint8_t discarding;  // the rest of a broken response is dropped up to its last segment
  uint8_t reserved[2];
  uint8_t buffer[QOR_TP_ASYNC_RESPONSE_BYTES];
};

// The registration of a channel's responses: command 0x8F, control bytes {6, channel}.
kit::AsyncFamily responseFamily(uint8_t channel);

// One unsolicited segment answer for the collection; calls callback when the response is complete. Failures go to
// the port's asynchronous error callback.
void relaySegment(uint32_t port, Qor_Tp_Direct_ResponseCallback_t callback, AsyncResponse& collection,
                  std::span<const uint8_t> answer);

}  // namespace qor::tp
