// libhxusb: the devices of the emulator named in the settings file, or, without one, no device.
#include <algorithm>
#include <cstring>

#include "emulator_link.hpp"
#include "no_device.hpp"

using namespace qor::usb;
using link::Operation;

namespace {

// Views the caller's bytes without copying; the send reads them from the caller's memory.
std::span<const uint8_t> bytesOf(const void* data, uint32_t length) {
  return {static_cast<const uint8_t*>(data), length};
}

// Checks the buffer before asking the emulator, so a null or too small buffer never opens a
// connection.
uint32_t listDevices(const std::string& socket, void* buffer, uint32_t size) {
  if (buffer == nullptr) return QOR_USB_INVALID_PARAMETER;
  if (size < sizeof(QorUSB_DriverInfo_Header_t)) return QOR_USB_MEMORY_UNDERSIZED;
  return fillDeviceList(callEmulator(socket, {Operation::DriverInfo}), buffer, size, QOR_HXUSB_VERSION);
}

// A null data is refused even when length is 0. The settings file is read again on every call.
uint32_t writeFrame(uint32_t type, uint32_t index, const void* data, uint32_t length) {
  if (data == nullptr) return QOR_USB_INVALID_PARAMETER;
  const auto socket = emulatorSocket();
  if (!socket) return QOR_USB_NO_DEVICE;
  return callEmulator(*socket, {Operation::WriteFifo, type, index, 0, 0, bytesOf(data, length)}).code;
}

// One frame, or the monitor bytes that fit, into the room *size gives.
uint32_t readInto(Operation operation, uint32_t type, uint32_t index, void* buffer, uint32_t* size,
                  uint32_t milliseconds) {
  // room is read from *size before *size is cleared, so each failure after this point leaves *size
  // at 0.
  if (buffer == nullptr || size == nullptr) return QOR_USB_INVALID_PARAMETER;
  const uint32_t room = *size;
  *size = 0;
  const auto socket = emulatorSocket();
  if (!socket) return QOR_USB_NO_DEVICE;
  // The room goes as the argument. For example, room 4096 and a 24-byte frame give *size 24 and 24
  // bytes copied.
  const LinkAnswer answer = callEmulator(*socket, {operation, type, index, room, milliseconds});
  if (answer.code != 0) return answer.code;
  // The buffer is not touched and *size stays 0.
  if (answer.data.size() > room) return QOR_USB_MEMORY_UNDERSIZED;
  // An empty answer (no frame waiting) has no bytes to copy, and no valid source address either.
  std::copy(answer.data.begin(), answer.data.end(), static_cast<uint8_t*>(buffer));
  *size = static_cast<uint32_t>(answer.data.size());
  return 0;
}

// Read_FIFO_Timeout, 94xx_ReadData and Read_FIFO all come here; Read_FIFO passes a wait of 0.
uint32_t readFrame(uint32_t type, uint32_t index, void* buffer, uint32_t* size, uint32_t milliseconds) {
  return readInto(Operation::ReadFifo, type, index, buffer, size, milliseconds);
}

// An emulated device answers what the emulator does not play as a driver that lacks the request.
template <class... Pointers>
uint32_t notEmulated(Pointers... required) {
  // Null pointers still give QOR_USB_INVALID_PARAMETER. With settings, the no-device answer
  // becomes QOR_USB_UNKNOWN_IOCTRL; without them it stays QOR_USB_NO_DEVICE.
  const uint32_t code = noDevice(required...);
  return code == QOR_USB_NO_DEVICE && emulatorSocket() ? QOR_USB_UNKNOWN_IOCTRL : code;
}

}  // namespace

extern "C" {

// Nothing to set up: each call finds the emulator through the settings file itself.
uint32_t QorUSB_Platform_Initialize(void) { return 0; }

uint32_t QorUSB_Platform_DLL_Info(uint32_t* version) {
  if (version == nullptr) return QOR_USB_INVALID_PARAMETER;
  *version = QOR_HXUSB_VERSION;
  return 0;
}

uint32_t QorUSB_Platform_Driver_Info(void* buffer, uint32_t size) {
  const auto socket = emulatorSocket();
  // Without settings the buffer gets only a header with a count of 0.
  return socket ? listDevices(*socket, buffer, size) : emptyDeviceList(buffer, size, QOR_HXUSB_VERSION);
}

uint32_t QorUSB_Platform_Write_FIFO(uint32_t type, uint32_t index, const void* data, uint32_t length) {
  return writeFrame(type, index, data, length);
}

uint32_t QorUSB_Platform_94xx_WriteData(uint32_t type, uint32_t index, const void* data, uint32_t length) {
  return writeFrame(type, index, data, length);
}

uint32_t QorUSB_Platform_Read_FIFO_Timeout(uint32_t type, uint32_t index, void* buffer, uint32_t* size,
                                           uint32_t milliseconds) {
  return readFrame(type, index, buffer, size, milliseconds);
}

uint32_t QorUSB_Platform_94xx_ReadData(uint32_t type, uint32_t index, void* buffer, uint32_t* size,
                                       uint32_t milliseconds) {
  return readFrame(type, index, buffer, size, milliseconds);
}

uint32_t QorUSB_Platform_Read_FIFO(uint32_t type, uint32_t index, void* buffer, uint32_t* size) {
  return readFrame(type, index, buffer, size, 0);
}

uint32_t QorUSB_Platform_Xilinx_Read(uint32_t type, uint32_t index, uint8_t reg, uint32_t* value) {
  if (value == nullptr) return QOR_USB_INVALID_PARAMETER;
  const auto socket = emulatorSocket();
  if (!socket) return QOR_USB_NO_DEVICE;
  // reg goes as the argument. *value is written only when the code is 0.
  const LinkAnswer answer = callEmulator(*socket, {Operation::XilinxRead, type, index, reg});
  if (answer.code == 0) *value = answer.value;
  return answer.code;
}

uint32_t QorUSB_Platform_Xilinx_Write(uint32_t type, uint32_t index, uint8_t reg, uint32_t value) {
  const auto socket = emulatorSocket();
  if (!socket) return QOR_USB_NO_DEVICE;
  // The value goes as four data bytes in host byte order.
  return callEmulator(*socket, {Operation::XilinxWrite, type, index, reg, 0, bytesOf(&value, sizeof value)}).code;
}

uint32_t QorUSB_Platform_Xilinx_Version(uint32_t type, uint32_t index, uint32_t* version) {
  if (version == nullptr) return QOR_USB_INVALID_PARAMETER;
  const auto socket = emulatorSocket();
  if (!socket) return QOR_USB_NO_DEVICE;
  const LinkAnswer answer = callEmulator(*socket, {Operation::XilinxVersion, type, index});
  if (answer.code == 0) *version = answer.value;
  return answer.code;
}

uint32_t QorUSB_Platform_Xilinx_Download(uint32_t type, uint32_t index, const char* path, uint32_t* status) {
  if (path == nullptr || status == nullptr) return QOR_USB_INVALID_PARAMETER;
  const auto socket = emulatorSocket();
  if (!socket) return QOR_USB_NO_DEVICE;
  // The path goes without its terminating zero, so the data length is strlen(path).
  const LinkAnswer answer =
      callEmulator(*socket, {Operation::XilinxDownload, type, index, 0, 0, bytesOf(path, strlen(path))});
  if (answer.code == 0) *status = answer.value;
  return answer.code;
}

uint32_t QorUSB_Platform_FPGA_Reconfiguration(uint32_t type, uint32_t index, const char* path, uint32_t* first,
                                              uint32_t* second) {
  if (path == nullptr || first == nullptr || second == nullptr) return QOR_USB_INVALID_PARAMETER;
  const auto socket = emulatorSocket();
  // Without settings the outputs stay untouched. With settings, *first and *second are set to 0
  // whatever the emulator answers, because no reply value is passed on.
  if (!socket) return QOR_USB_NO_DEVICE;
  *first = 0;
  *second = 0;
  return callEmulator(*socket, {Operation::FpgaReconfiguration, type, index, 0, 0, bytesOf(path, strlen(path))}).code;
}

// Only data is checked; the device type, index and length are ignored.
uint32_t QorUSB_Platform_Write_FIFO_Memory(uint32_t, uint32_t, const void* data, uint32_t) { return notEmulated(data); }

uint32_t QorUSB_Platform_Read_FIFO_Extended_Timeout(uint32_t, uint32_t, void* buffer, uint32_t, uint32_t) {
  return notEmulated(buffer);
}

uint32_t QorUSB_Platform_Read_FIFO_Extended_Speed_Timeout(uint32_t, uint32_t, void* buffer, uint32_t, uint32_t) {
  return notEmulated(buffer);
}

uint32_t QorUSB_Platform_7140_Read_FIFO_Extended_Packet_Timeout(uint32_t index, void* buffer, uint32_t* size,
                                                                uint32_t milliseconds) {
  // The device type is fixed to the 7140 model's. The monitor bytes follow readInto's rules for
  // room and *size.
  return readInto(Operation::ReadMonitor, link::k7140DriverType, index, buffer, size, milliseconds);
}

}  // extern "C"
