// The card interface the daemon binds: open and close, the rings, the interrupt and its notifications.
#include <cstring>

#include "card_rings.hpp"
#include "cards.hpp"
#include "driver_request.hpp"
#include "qor_protocol.h"

using namespace qor::pxi94xx;

namespace {

// The card number is read from the frame's own header, at the byte position of its Mod field, so
// WriteInstruction needs no separate card argument.
constexpr uint8_t kCardByte = offsetof(FirmwareMessageHeader, Mod);

// Zeroes both counters before checking the card or the buffer, so any refusal after the null
// checks reports total and count as 0. The whole ring size is passed as the capacity, so the
// caller's buffer must hold ring.size bytes.
uint32_t readAll(const RingLayout& ring, uint8_t card, uint8_t* buffer, uint32_t* total, uint32_t* count) {
  if (total == nullptr || count == nullptr) return PXI94XX_ERROR_INVALID_ARGUMENT;
  *total = 0;
  *count = 0;
  if (const uint32_t code = checkCard(card)) return code;
  if (buffer == nullptr) return PXI94XX_ERROR_INVALID_ARGUMENT;
  return readFrames(bar0Of(card), ring, buffer, ring.size, total, count);
}

// The checks run in a fixed order. A null notification gives INVALID_ARGUMENT before the device is
// looked at, and a device that is null or not tagged valid gives DEVICE_OBJECT. A notification
// whose tag is not valid gives NOTIFICATION, as happens once NotificationCancel has cleared it.
uint32_t checkNotification(PlxDeviceObject_t* device, Pxi94xxNotification_t* notification) {
  if (notification == nullptr) return PXI94XX_ERROR_INVALID_ARGUMENT;
  if (device == nullptr || device->tag != PLX_TAG_VALID) return PXI94XX_ERROR_DEVICE_OBJECT;
  if (notification->tag != PLX_TAG_VALID) return PXI94XX_ERROR_NOTIFICATION;
  return 0;
}

}  // namespace

uint32_t Pxi94xx__Init(void) { return openCards(); }

uint32_t Pxi94xx__Close(void) { return closeCards(); }

uint32_t Pxi94xx__WriteInstruction(const uint8_t* frame, uint16_t length) {
  // The frame must be at least a header long, so that the card byte and the length field read
  // below lie inside it.
  if (frame == nullptr || length < QOR_FRAME_HEADER_SIZE) return PXI94XX_ERROR_INVALID_ARGUMENT;
  const uint8_t card = frame[kCardByte];
  if (const uint32_t code = checkCard(card)) return code;
  uint16_t frameLength = 0;
  // memcpy reads the length field without assuming alignment of the caller's bytes; the value is
  // taken in host byte order.
  std::memcpy(&frameLength, frame + offsetof(FirmwareMessageHeader, length), sizeof frameLength);
  // The header's own length must equal the length passed in. A 20-byte frame passed as 19 gives
  // LENGTH_MISMATCH.
  if (frameLength != length) return PXI94XX_ERROR_LENGTH_MISMATCH;
  volatile uint8_t* bar0 = bar0Of(card);
  // A refused write, such as a full ring or out-of-range card indices, returns before the control
  // word is touched.
  if (const uint32_t code = writeFrame(bar0, kCommandRing, frame, length)) return code;
  const uint32_t control = readRegister(bar0, PXI94XX_CONTROL_WORD);
  // The doorbell is raised only when the card has set WAITING. The same write clears WAITING, so
  // another doorbell follows only after the card sets it again; one frame to an idle card gives
  // one doorbell.
  if (control & PXI94XX_CONTROL_WAITING) {
    writeRegister(bar0, PXI94XX_CONTROL_WORD, (control & ~PXI94XX_CONTROL_WAITING) | PXI94XX_CONTROL_DOORBELL);
  }
  return 0;
}

uint32_t Pxi94xx__ReadResponse(uint8_t card, uint8_t* buffer, uint32_t* length) {
  if (length == nullptr) return PXI94XX_ERROR_INVALID_ARGUMENT;
  *length = 0;
  if (const uint32_t code = checkCard(card)) return code;
  if (buffer == nullptr) return PXI94XX_ERROR_INVALID_ARGUMENT;
  // Reads a single frame, with capacity capped at QOR_FRAME_MAX_LENGTH, so the buffer must hold
  // that many bytes.
  return readFrame(bar0Of(card), kResponseRing, buffer, QOR_FRAME_MAX_LENGTH, length);
}

uint32_t Pxi94xx__ReadResponseBlock(uint8_t card, uint8_t* buffer, uint32_t* total, uint32_t* count) {
  return readAll(kResponseRing, card, buffer, total, count);
}

uint32_t Pxi94xx__ReadMonitor(uint8_t card, uint8_t* buffer, uint32_t* total, uint32_t* count) {
  return readAll(kMonitorRing, card, buffer, total, count);
}

uint32_t Pxi94xx__SetInterruptSource(uint8_t card) {
  if (const uint32_t code = checkCard(card)) return code;
  volatile uint8_t* bar0 = bar0Of(card);
  // Read-modify-write: sets the response interrupt bit and keeps any other bits already in the
  // interrupt control word.
  writeRegister(bar0, PXI94XX_INTERRUPT_CONTROL_WORD,
                readRegister(bar0, PXI94XX_INTERRUPT_CONTROL_WORD) | PXI94XX_INTERRUPT_RESPONSE);
  return 0;
}

uint32_t Pxi94xx__IsDeviceNumberValid(uint8_t card, uint8_t* index, volatile uint8_t** bar0,
                                      PlxDeviceObject_t** device) {
  if (const uint32_t code = checkCard(card)) return code;
  // Card numbers start at 1, so card 2 yields index 1. Each null out-pointer is skipped, so
  // callers can ask for only the pieces they need.
  if (index != nullptr) *index = static_cast<uint8_t>(card - 1);
  if (bar0 != nullptr) *bar0 = bar0Of(card);
  if (device != nullptr) *device = &deviceOf(card);
  return 0;
}

uint32_t Pxi94xx__MemoryProperties(uint8_t card, Pxi94xxMemoryProperties_t* properties, void*) {
  if (properties == nullptr) return PXI94XX_ERROR_INVALID_ARGUMENT;
  *properties = Pxi94xxMemoryProperties_t{};
  if (const uint32_t code = checkCard(card)) return code;
  PlxBarProperties_t bar;
  // Queries BAR 0. Its address and size are narrowed to 32 bits, and only bit 0 of its flags is
  // kept.
  const int status = PlxPci_PciBarProperties(&deviceOf(card), 0, &bar);
  properties->physicalAddress = static_cast<uint32_t>(bar.physicalAddress);
  properties->size = static_cast<uint32_t>(bar.size);
  properties->flag = bar.flags & 1u;
  return static_cast<uint32_t>(status);
}

uint32_t Pxi94xx__NotificationInit(PlxDeviceObject_t* device, const uint8_t* flags,
                                   Pxi94xxNotification_t* notification) {
  if (flags == nullptr || notification == nullptr) return PXI94XX_ERROR_INVALID_ARGUMENT;
  if (device == nullptr || device->tag != PLX_TAG_VALID) return PXI94XX_ERROR_DEVICE_OBJECT;
  PlxRequest_t record{};
  record.key = device->key;
  // The interrupt-source byte sits at an absolute request offset, turned here into an index within
  // reply. Bit 0 of flags[0] becomes bit 2, so flags 1 gives 4.
  record.reply[PLX_REQUEST_INTERRUPT_SOURCE_OFFSET - offsetof(PlxRequest_t, reply)] =
      static_cast<uint8_t>((flags[0] & 1u) << 2);
  const uint32_t status = static_cast<uint32_t>(requestStatus(device, PLX_REQUEST_NOTIFICATION_REGISTER, &record));
  // The notification is tagged valid and given the handle from value0 only on success; a failed
  // registration leaves it as it was.
  if (status == 0) {
    notification->tag = PLX_TAG_VALID;
    notification->handle = record.value0;
  }
  return status;
}

uint32_t Pxi94xx__NotificationWait(PlxDeviceObject_t* device, Pxi94xxNotification_t* notification, uint32_t timeoutMs) {
  if (const uint32_t code = checkNotification(device, notification)) return code;
  PlxRequest_t record{};
  record.key = device->key;
  record.value0 = notification->handle;
  // The timeout travels in value1, and the driver's status is returned unchanged, e.g. 13 when
  // nothing arrived in time.
  record.value1 = timeoutMs;
  return static_cast<uint32_t>(requestStatus(device, PLX_REQUEST_NOTIFICATION_WAIT, &record));
}

uint32_t Pxi94xx__NotificationCancel(PlxDeviceObject_t* device, Pxi94xxNotification_t* notification) {
  if (const uint32_t code = checkNotification(device, notification)) return code;
  PlxRequest_t record{};
  record.key = device->key;
  record.value0 = notification->handle;
  const uint32_t status = static_cast<uint32_t>(requestStatus(device, PLX_REQUEST_NOTIFICATION_CANCEL, &record));
  // Clearing the tag makes later waits on this notification fail in checkNotification.
  if (status == 0) notification->tag = PLX_TAG_INVALID;
  return status;
}
