/*
 * Exposes the LIN trigger output of a port through four C entry points: configure it, deactivate
 * it, and set or read its two properties by id. Each entry point builds a kit::Call for kLin and
 * the port, forwards to an internal function and maps any exception to kLin.failedCall(port).
 * Every internal function checks the LIN interface first and validates its arguments before
 * anything is sent. Configuration travels as one record under command 0x53, while deactivation and
 * the properties share command 0x5F, the properties going through kOutputProperty.
 */
#include <vector>

#include "lin_library.hpp"
#include "qor_kit/property_by_id.hpp"
#include "qor_lin_triggers.h"
#include "trigger_channel.hpp"

namespace qor::lin {
namespace {

constexpr uint8_t kOutputConfigCommand = 0x53;
constexpr uint8_t kOutputControlCommand = 0x5F;
// Trigger types 0 to 23 pass; 24 and above fail with UnknownMode.
constexpr uint8_t kLastTriggerType = 23;
// Caps idCount and also sizes the id area of the configuration record.
constexpr uint8_t kMaxFrameIds = 64;
constexpr uint32_t kDeactivate = 2;
constexpr uint32_t kAnswerCapacity = 12;

// Application ids 1 and 2 map to firmware ids 0 and 1.
enum OutputProperty : uint16_t { kChannelProperty = 1, kSecondProperty = 2 };
enum FirmwareProperty : uint32_t { kFirmwareChannel = 0, kFirmwareSecond = 1 };

constexpr kit::PropertyById kOutputProperty{
    kOutputControlCommand, 0, 1, kit::PropertyById::IdField::HalfWordAndReserved, kAnswerCapacity, 8};

// The first failing check is returned, in this order: interface, trigger type, id count, flags,
// then the pointer, which is only required when idCount is nonzero.
uint32_t configure(const kit::Call& call, uint32_t flags, uint8_t triggerType, uint8_t idCount,
                   const uint8_t* frameIds) {
  if (uint32_t code = checkLinInterface(call)) return code;
  if (triggerType > kLastTriggerType) return call.fail(kit::GeneralError::UnknownMode);
  if (idCount > kMaxFrameIds) {
    return call.fail(kit::GeneralError::InvalidParameter, "maximum number of ids = %u", unsigned{kMaxFrameIds});
  }
  if (uint32_t code = call.checkFlags(flags, 1)) return code;
  if (idCount != 0) {
    if (uint32_t code = call.checkPointer(frameIds, "frameIds")) return code;
  }
  kit::RecordWriter record(4 + kMaxFrameIds);
  // A 4-byte head of type, count, low flag byte and a zero byte, then the ids: type 5, flags 1 and
  // ids 0x10, 0x11 give 05 02 01 00 10 11.
  record.u8(triggerType).u8(idCount).u8(static_cast<uint8_t>(flags)).u8(0).bytes(frameIds, idCount);
  return call.send(kOutputConfigCommand, record);
}

uint32_t deactivate(const kit::Call& call) {
  if (uint32_t code = checkLinInterface(call)) return code;
  kit::RecordWriter record(4);
  record.u32(kDeactivate);
  std::vector<uint8_t> answer;
  // The answer is discarded, so only the status code reaches the caller.
  return call.exchange(kOutputControlCommand, 1, record, answer, kAnswerCapacity);
}

uint32_t setProperty(const kit::Call& call, uint16_t id, uint32_t value) {
  if (uint32_t code = checkLinInterface(call)) return code;
  switch (id) {
    case kChannelProperty: {
      if (uint32_t code = checkChannel(call, value)) return code;
      // The channel is validated in application numbering, then translated with firmwareChannel
      // before it is stored.
      return kOutputProperty.set(call, kFirmwareChannel, firmwareChannel(value));
    }
    case kSecondProperty:
      return kOutputProperty.set(call, kFirmwareSecond, value);
    default:
      return unknownProperty(call);
  }
}

uint32_t readProperty(const kit::Call& call, uint16_t id, uint32_t* value) {
  if (uint32_t code = checkLinInterface(call)) return code;
  if (uint32_t code = call.checkPointer(value, "value")) return code;
  switch (id) {
    case kChannelProperty: {
      uint32_t channel = 0;
      // Reads into a local so *value is written only on success, after converting back with
      // applicationChannel.
      if (uint32_t code = kOutputProperty.read(call, kFirmwareChannel, &channel)) return code;
      *value = applicationChannel(channel);
      return 0;
    }
    case kSecondProperty:
      return kOutputProperty.read(call, kFirmwareSecond, value);
    default:
      return unknownProperty(call);
  }
}

}  // namespace
}  // namespace qor::lin

using qor::kit::Call;
using qor::lin::kLin;

// The function-try-block also catches exceptions thrown while building the Call, so none crosses
// the C interface; the other three entry points follow the same pattern.
uint32_t Qor_Lin_Trigger_Output_Config(uint32_t port, uint32_t flags, uint8_t triggerType, uint8_t idCount,
                                       const uint8_t* frameIds) try {
  return qor::lin::configure(Call(kLin, port), flags, triggerType, idCount, frameIds);
} catch (...) {
  return kLin.failedCall(port);
}

uint32_t Qor_Lin_Trigger_Output_Deactivate(uint32_t port) try {
  return qor::lin::deactivate(Call(kLin, port));
} catch (...) {
  return kLin.failedCall(port);
}

uint32_t Qor_Lin_Trigger_Output_Property_SetById(uint32_t port, uint16_t propertyId, uint32_t value) try {
  return qor::lin::setProperty(Call(kLin, port), propertyId, value);
} catch (...) {
  return kLin.failedCall(port);
}

uint32_t Qor_Lin_Trigger_Output_Property_GetById(uint32_t port, uint16_t propertyId, uint32_t* value) try {
  return qor::lin::readProperty(Call(kLin, port), propertyId, value);
} catch (...) {
  return kLin.failedCall(port);
}
