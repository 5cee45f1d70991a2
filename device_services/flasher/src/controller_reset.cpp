// Resetting a controller into its boot loader or its firmware. FPGA models know only their FPGA's reset.
#include "flasher_library.hpp"
#include "qor_api.h"
#include "qor_common_controller.h"
#include "qor_error_codes.h"
#include "qor_flasher.h"
#include "qor_fpga.h"
#include "qor_kit/response_timeout.hpp"
#include "qor_shared/host_types.hpp"

namespace {

using namespace qor::flasher;

// Command bytes sent with Qor_Command: the first for mode 0, the second for mode 1, and the third
// after it to start the firmware.
constexpr uint8_t kStartBootLoader = 0x08;
constexpr uint8_t kResetController = 0x10;
constexpr uint8_t kStartFirmware = 0x03;
constexpr uint8_t kFpgaResetRegister = 2;
constexpr uint32_t kResetTimeoutMs = 5000;

// The response time-out override holds only for this call. A model marked slowReset gets one retry
// when the first attempt has no response.
uint32_t sendReset(uint32_t port, const qor::FlasherFacts& model, uint8_t command) {
  qor::kit::ResponseTimeoutOverride timeout(port);
  if (uint32_t code = timeout.raise(kResetTimeoutMs)) return code;
  uint32_t code = Qor_Command(port, command, nullptr, 0);
  if (code == QOR_ERR_API_NO_RESPONSE && model.slowReset) code = Qor_Command(port, command, nullptr, 0);
  return code;
}

// Mode 1 must leave the boot loader stopped and mode 0 must leave it running; otherwise the
// flasher's error is returned.
uint32_t checkBootLoaderState(uint32_t port, uint8_t mode) {
  Qor_Common_ControllerInfo_t info{};
  if (uint32_t code = Qor_Common_GetControllerInfo(port, &info)) return code;
  const bool bootLoaderRunning = info.bootLoaderRunning != 0;
  if (mode == QOR_FLASHER_RESET_START_FIRMWARE && bootLoaderRunning) {
    return fail(kFlasherError, "software reset not successfull");
  }
  if (mode == QOR_FLASHER_RESET_START_BOOT_LOADER && !bootLoaderRunning) {
    return fail(kFlasherError, "boot loader not started");
  }
  return 0;
}

}  // namespace

uint32_t Qor_Flasher_ResetController(uint32_t port, uint8_t mode, uint8_t check) try {
  const qor::HostType* host = qor::findHostType(Qor_GetHostInterfaceType(port));
  if (host == nullptr) return fail(kUnknownDeviceType);
  const uint32_t interfaceHost = host->sizeGroup->interfaceHost;
  // The FPGA test comes before mode validation, so FPGA models get their register reset even with
  // an invalid mode.
  if (interfaceHost == QOR_INTERFACE_HOST_FPGA) return Qor_Fpga_WriteRegister(port, kFpgaResetRegister, 1);
  if (interfaceHost == QOR_INTERFACE_HOST_NONE) return fail(kInvalidDeviceType, "reset not supported");
  if (mode != QOR_FLASHER_RESET_START_BOOT_LOADER && mode != QOR_FLASHER_RESET_START_FIRMWARE) {
    return fail(kFlasherError, "internal - invalid reset mode");
  }
  const uint8_t command = mode == QOR_FLASHER_RESET_START_BOOT_LOADER ? kStartBootLoader : kResetController;
  if (uint32_t code = sendReset(port, host->flasher, command)) return code;
  if (check != 0) {
    if (uint32_t code = checkBootLoaderState(port, mode)) return code;
  }
  // For mode 1 the state check above runs after the reset and before the firmware is started.
  if (mode == QOR_FLASHER_RESET_START_FIRMWARE) return Qor_Command(port, kStartFirmware, nullptr, 0);
  return 0;
} catch (...) {
  // Any exception becomes the flasher's failure code, recorded for no port.
  return kFlasher.failedCall(QOR_NO_PORT);
}
