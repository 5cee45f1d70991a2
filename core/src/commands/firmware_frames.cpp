// The firmware buffer's exported functions and raw frames.
#include <cstring>

#include "async/firmware_buffer_state.hpp"
#include "commands/command_exchange.hpp"
#include "commands/command_state.hpp"
#include "commands/firmware_frames.hpp"
#include "commands/unmatched_frames.hpp"
#include "ports/port_table.hpp"
#include "qor_api.h"
#include "qor_shared/scoped_lock.hpp"
#include "startup/error_store.hpp"
#include "startup/exported_call.hpp"

using namespace qor::client;

// Stores one frame. A port without a buffer drops it silently; the section shared with disable and
// read keeps the write from reaching a freed buffer.
void Qor_Fw_Buffer_Write(Qor_PortInfo_t& entry, uint8_t command, uint8_t type, uint32_t length, const uint8_t* data) {
  FirmwareFrames& frames = firmwareBufferState(entry);
  qor::SectionLock buffer(frames.section);
  if (frames.buffer) frames.buffer->write(command, type, data, length);
}

namespace qor::client {
namespace {

// Disables the buffer at close or on request; the response thread writes only under the same section.
void disableFirmwareBuffer(Qor_PortInfo_t& entry) {
  {
    // The flag goes off before the buffer is freed. Writes test frames.buffer under the buffer
    // section, so none reaches the buffer after the reset.
    qor::SectionLock general(portState(entry).general);
    setPortFlag(entry, PortFlag::FirmwareBufferEnabled, false);
  }
  FirmwareFrames& frames = firmwareBufferState(entry);
  qor::SectionLock buffer(frames.section);
  frames.buffer.reset();
}

}  // namespace

Teardown firmwareBufferTeardown() {
  // Runs before the daemon is told of the close; it reports 0 so that it never stops the teardown.
  return {.beforeDisconnect = [](Qor_PortInfo_t& entry) -> uint32_t {
    disableFirmwareBuffer(entry);
    return 0;
  }};
}

}  // namespace qor::client

extern "C" {

uint32_t Qor_Fw_Buffer_Enable(uint32_t port, uint32_t size) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  Qor_PortInfo_t& entry = ref.entry();
  PortState& context = ref.state();
  // A second enable is refused rather than replacing the buffer and the frames in it.
  if (portFlag(entry, PortFlag::FirmwareBufferEnabled)) {
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_OPERATION_NOT_ALLOWED, "fw buffer already enabled");
  }
  // Size 0 means one queue message's size, which must still reach FirmwareBuffer::kMinimumSize.
  if (size == 0) size = context.queueMessageSize;
  if (size < FirmwareBuffer::kMinimumSize) {
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PARAMETER,
                                   "buffer size (%u byte) < minimum buffer size (%u byte)", size,
                                   static_cast<unsigned>(FirmwareBuffer::kMinimumSize));
  }
  std::unique_ptr<FirmwareBuffer> buffer;
  // An allocation failure is reported as not enough memory instead of reaching failedCall.
  try {
    buffer = std::make_unique<FirmwareBuffer>(size);
  } catch (const std::bad_alloc&) {
    return storeError(&entry, QOR_ERR_API_NOT_ENOUGH_MEMORY, "");
  }
  {
    FirmwareFrames& state = firmwareBufferState(entry);
    qor::SectionLock section(state.section);
    // The buffer is installed before the flag is set, so a Disable that sees the flag finds it.
    state.buffer = std::move(buffer);
  }
  setPortFlag(entry, PortFlag::FirmwareBufferEnabled, true);
  return 0;
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_Fw_Buffer_Disable(uint32_t port) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  // Disabling a buffer that is not enabled succeeds without doing anything.
  if (portFlag(ref.entry(), PortFlag::FirmwareBufferEnabled)) disableFirmwareBuffer(ref.entry());
  return 0;
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_Fw_Read(uint32_t port, uint8_t* command, uint8_t* dataLost, uint8_t* type, uint32_t* length,
                     void* buffer) try {
  // Each output pointer may be null, and its value then goes to a local. The incoming length is
  // the capacity, and all outputs are zeroed before any check, so a failure leaves them 0.
  uint8_t ignoredByte = 0;
  uint32_t ignoredLength = 0;
  uint8_t& commandOut = command ? *command : ignoredByte;
  uint8_t& lostOut = dataLost ? *dataLost : ignoredByte;
  uint8_t& typeOut = type ? *type : ignoredByte;
  uint32_t& lengthOut = length ? *length : ignoredLength;
  const uint32_t capacity = lengthOut;
  commandOut = lostOut = typeOut = 0;
  lengthOut = 0;
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  Qor_PortInfo_t& entry = ref.entry();
  if (buffer == nullptr && capacity != 0) {
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  }
  FirmwareFrames& state = firmwareBufferState(entry);
  qor::SectionLock section(state.section);
  if (!state.buffer) {
    // The section is left before the error handler runs.
    section.unlock();
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_OPERATION_NOT_ALLOWED, "fw buffer not enabled");
  }
  FirmwareBuffer& frames = *state.buffer;
  // An empty buffer succeeds with every output left zero.
  if (frames.empty()) return 0;
  const FirmwareBuffer::Record record = frames.oldest();
  // A buffer too small for the oldest record leaves it in place, so a retry with a larger buffer
  // can still take it.
  if (record.length > capacity) {
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_RESPONSE_BUFFER_TOO_SMALL,
                                   "response (%u byte) > buffer (%u byte)", static_cast<unsigned>(record.length),
                                   capacity);
  }
  frames.takeOldest(static_cast<uint8_t*>(buffer));
  commandOut = record.command;
  lostOut = record.dataLost ? 1 : 0;
  // Types other than response and acknowledge are reported as 0.
  typeOut = record.type == QOR_FRAME_RESPONSE || record.type == QOR_FRAME_ACKNOWLEDGE ? record.type : 0;
  lengthOut = static_cast<uint32_t>(record.length);
  return 0;
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_Fw_Write(uint32_t port, uint8_t mode, uint8_t command, uint32_t length, const void* data) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  Qor_PortInfo_t& entry = ref.entry();
  // Modes up to QOR_REQUEST_NO_ACKNOWLEDGE pass on unchanged as the request kind. No record is
  // armed here, so any answer is routed as unmatched.
  if (mode > QOR_REQUEST_NO_ACKNOWLEDGE) {
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_UNKNOWN_MODE, "mode '0x%02x' is unknown", mode);
  }
  if (data == nullptr && length != 0) {
    return Qor_Client_ErrorHandler(&entry, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  }
  qor::SectionLock commandLock(commandState(ref.entry()).lock);
  return Qor_Client_SendFwCommand(entry, mode, command, data, length);
} catch (...) {
  return failedCall(port);
}

}  // extern "C"
