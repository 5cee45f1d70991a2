// A message FIFO's messages as the firmware answers a read (and as it sends them after notification is on):
// {u32 4, u32 FIFO id, u8 flags, 3 x 0, u32 length, data}, the length bounded by the bytes that arrived.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "qor_kit/call.hpp"

namespace qor::user_code {

struct FifoMessage {
  uint32_t fifoId;
  uint8_t flags;
  std::span<const uint8_t> data;
};

// The message of an answer; empty when its length runs past the bytes that came.
std::optional<FifoMessage> messageIn(std::span<const uint8_t> answer);

// A read answer's message into the caller's buffer of room bytes, with its flags (bits 0 and 1) and size. A message
// larger than the room is cut to it, loses flag bit 0 and gives "response buffer too small" (the data are lost).
uint32_t readMessage(const kit::Call& call, std::span<const uint8_t> answer, uint32_t room, void* buffer,
                     uint32_t* messageFlags, uint32_t* size);

}  // namespace qor::user_code
