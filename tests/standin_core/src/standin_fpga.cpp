// The stand-in core's host-side FPGA functions: each operation goes to the port's FPGA model; the first-generation
// grabber's set-up is the core's own list of register writes.
#include <cstring>
#include <string>

#include "open/bus_records.hpp"
#include "qor_api.h"
#include "standin_ports.hpp"

using namespace qor;
using namespace qor::test::standin;

namespace {

// The port's FPGA model, or the core's code for a port without one.
emulator::FpgaModel* fpgaOf(uint32_t port, uint32_t* code) {
  // An unknown or closed port goes through Qor_CheckPortHandle, which records the invalid-handle
  // failure and hands back its code, so the caller can return it unchanged.
  const auto state = find(port);
  if (!state) {
    *code = Qor_CheckPortHandle(port);
    return nullptr;
  }
  // A port whose host is FPGA but that has no model attached is refused the same way as a port
  // with another host.
  if (state->plugged.interfaceHost != QOR_INTERFACE_HOST_FPGA || state->plugged.fpga == nullptr) {
    *code = record(port, QOR_ERR_API_INVALID_DEVICE_TYPE, "FPGA interface host expected");
    return nullptr;
  }
  *code = 0;
  return state->plugged.fpga;
}

}  // namespace

extern "C" {

// The model's refusal code is recorded with a fixed text and returned. The value is written only
// on success, and a null value pointer still performs the read.
uint32_t Qor_Fpga_ReadRegister(uint32_t port, uint8_t registerNumber, uint32_t* value) {
  uint32_t code = 0;
  emulator::FpgaModel* fpga = fpgaOf(port, &code);
  if (fpga == nullptr) return code;
  uint32_t read = 0;
  if ((code = fpga->readRegister(registerNumber, &read)) != 0) return record(port, code, "register read refused");
  if (value != nullptr) *value = read;
  return 0;
}

uint32_t Qor_Fpga_WriteRegister(uint32_t port, uint8_t registerNumber, uint32_t value) {
  uint32_t code = 0;
  emulator::FpgaModel* fpga = fpgaOf(port, &code);
  if (fpga == nullptr) return code;
  if ((code = fpga->writeRegister(registerNumber, value)) != 0) return record(port, code, "register write refused");
  return 0;
}

// The size is in and out: on entry it is the buffer's capacity, on success it becomes the block's
// length. For example, a capacity of 64 and an 80-byte block give
// QOR_ERR_API_RESPONSE_BUFFER_TOO_SMALL and leave both the buffer and the size unchanged.
uint32_t Qor_Fpga_ReadFifo(uint32_t port, void* buffer, uint32_t* size) {
  uint32_t code = 0;
  emulator::FpgaModel* fpga = fpgaOf(port, &code);
  if (fpga == nullptr) return code;
  std::vector<uint8_t> block;
  if ((code = fpga->readFifo(block)) != 0) return record(port, code, "FIFO read refused");
  // A null size is refused like a too-small buffer and is reported as 0 bytes in the text.
  if (size == nullptr || block.size() > *size) {
    char text[96];
    snprintf(text, sizeof text, "response buffer (%u bytes) < response (%zu bytes)", size ? *size : 0, block.size());
    return record(port, QOR_ERR_API_RESPONSE_BUFFER_TOO_SMALL, text);
  }
  // An empty block copies nothing but still sets the size to 0.
  if (!block.empty()) std::memcpy(buffer, block.data(), block.size());
  *size = static_cast<uint32_t>(block.size());
  return 0;
}

uint32_t Qor_Fpga_WriteFifo(uint32_t port, const void* data, uint32_t length) {
  uint32_t code = 0;
  emulator::FpgaModel* fpga = fpgaOf(port, &code);
  if (fpga == nullptr) return code;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if ((code = fpga->writeFifo(std::span<const uint8_t>(bytes, length))) != 0) {
    return record(port, code, "FIFO write refused");
  }
  return 0;
}

// The port is checked before the path, so a bad port reports its own failure even when path is
// null.
uint32_t Qor_Fpga_Reconfiguration(uint32_t port, const char* path) {
  uint32_t code = 0;
  emulator::FpgaModel* fpga = fpgaOf(port, &code);
  if (fpga == nullptr) return code;
  if (path == nullptr) return record(port, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  if ((code = fpga->reconfigure(path)) != 0)
    return record(port, code, std::string("design file '") + path + "' refused");
  return 0;
}

// The grabber parameters are checked before anything is written. The writes then go out in the
// order client::grabber1Registers lists them, each through Qor_Fpga_WriteRegister, so a non-FPGA
// port fails at the first write.
uint32_t Qor_InterfaceConfig_Lvds_FrameGrabber1_Init(uint32_t port,
                                                     const Qor_Lvds_FrameGrabber_Init_Parameters_t* grabber) {
  if (uint32_t code = Qor_CheckPortHandle(port)) return code;
  if (grabber == nullptr) return record(port, QOR_ERR_LVDS_INVALID_PARAMETER, "no grabber parameters given");
  if (client::Refusal refusal = client::checkGrabber1(*grabber)) return record(port, refusal.code, refusal.text);
  // The first refused write stops the loop, and the registers already written keep their new
  // values.
  for (const client::RegisterWrite& write : client::grabber1Registers(*grabber)) {
    if (uint32_t code = Qor_Fpga_WriteRegister(port, write.reg, write.value)) return code;
  }
  return 0;
}

// This function has no port check of its own; Qor_Fpga_WriteRegister's lookup reports an unknown
// or non-FPGA port.
uint32_t Qor_InterfaceConfig_Lvds_FrameGrabber1_Config_DeserializerVector(uint32_t port, uint8_t a, uint8_t b,
                                                                          uint8_t c, uint8_t d) {
  const client::RegisterWrite write = client::deserializerVector(a, b, c, d);
  return Qor_Fpga_WriteRegister(port, write.reg, write.value);
}

}  // extern "C"
