// The firmware download: the flasher program and the firmware image go into each controller's RAM under its boot
// loader, the program runs and writes the image to flash, and the controller restarts into its new firmware. Both
// files are read and converted before the first controller is touched.
#include <cstdio>
#include <string>

#include "flash_files.hpp"
#include "flasher_library.hpp"
#include "hex_download.hpp"
#include "qor_api.h"
#include "qor_common_memory.h"
#include "qor_error_codes.h"
#include "qor_flasher.h"
#include "qor_interface_config.h"
#include "qor_interface_list.h"
#include "qor_kit/open_port.hpp"
#include "qor_kit/response_timeout.hpp"

namespace {

using namespace qor::flasher;

struct Loader {
  const char* fileName;
  uint32_t loaderAddress;
  uint32_t imageAddress;
};

// A flasher program: its hex file below the installation's bin directory, the address its block is
// built for and started at, and the address the firmware image's block is built for.
constexpr Loader kFlasher32{"Flasher32.hex", 0xC0000000, 0xA1000000};
constexpr Loader kFlasher32B{"Flasher32_TC1796B.hex", 0xD4000000, 0xA2000000};

constexpr uint8_t kDownloadWidth = 32;
constexpr uint32_t kExecuteFlags = 3;
// The response time-out raised on the port for both transfers and the flasher's execution.
constexpr uint32_t kDownloadTimeoutMs = 60000;
constexpr uint32_t kInstallDirSize = 512;
constexpr uint8_t kFirstInterface = 1;

// Variants 1 and 2 share kFlasher32. Any other unlisted variant gives nullptr, which the caller
// reports as an unknown flasher type before any file is read.
const Loader* loaderOf(uint32_t variant) {
  switch (variant) {
    case 1:
    case 2:
      return &kFlasher32;
    case QOR_FLASHER_LOADER_FLASHER32_B:
      return &kFlasher32B;
    default:
      return nullptr;
  }
}

// The loader's path below the installation's bin directory.
uint32_t loaderPath(const Loader& loader, std::string& path) {
  char directory[kInstallDirSize] = {};
  uint32_t size = sizeof directory;
  // A failure here ends the download before any file is read.
  if (uint32_t code = Qor_InterfaceConfig_GetInstallDir(directory, &size)) return code;
  path = std::string(directory) + "/bin/" + loader.fileName;
  return 0;
}

// Steps 4 to 6 on one controller's port, the boot loader running.
uint32_t downloadTo(uint32_t port, uint8_t controller, const Loader& loader, const MemoryBlock& program,
                    const MemoryBlock& image) {
  // Raised for the transfer and the execution. It is restored before the reset, and a failed
  // restore ends the procedure with the controller not yet reset.
  qor::kit::ResponseTimeoutOverride timeout(port);
  if (uint32_t code = timeout.raise(kDownloadTimeoutMs)) return code;
  Qor_Flasher_Progress_UpdateStep("Transferring Data to Controller %u ...", controller);
  // The flasher program goes first, then the image. A failed write or verify of either stops
  // before anything runs.
  if (uint32_t code = writeAndVerify(port, program)) return code;
  if (uint32_t code = writeAndVerify(port, image)) return code;
  Qor_Flasher_Progress_UpdateStep("Executing Flasher on Controller %u ...", controller);
  // Starts the flasher program at the address its block was built for.
  if (uint32_t code = Qor_Common_Memory_Execute(port, kExecuteFlags, loader.loaderAddress, 0)) return code;
  Qor_Flasher_Progress_UpdateStep("Resetting Controller %u ...", controller);
  if (uint32_t code = timeout.restore()) return code;
  return Qor_Flasher_ResetController(port, QOR_FLASHER_RESET_START_FIRMWARE, 1);
}

}  // namespace

uint32_t Qor_Flasher_Firmware_Flash(Qor_InterfaceInfo_t* descriptor, const char* path,
                                    const Qor_Flasher_Flash_t* flash) try {
  if (descriptor == nullptr || path == nullptr || flash == nullptr) {
    return Qor_ErrorHandler(QOR_NO_PORT, QOR_ERR_API_INVALID_PARAMETER, "no descriptor, file or flash record given");
  }
  if (flash->count == 0 || flash->count > QOR_FLASHER_MAX_CONTROLLERS) {
    return fail(kInvalidController, "%u controllers to flash", flash->count);
  }
  // Four steps per controller (preparing, transferring, executing, resetting) plus reading the
  // files and finishing, so three controllers make 14 steps. The count is set before the loader is
  // checked, so an unknown variant fails after it.
  Qor_Flasher_Progress_SetNumberOfSteps(static_cast<uint8_t>(flash->count * 4 + 2));
  const Loader* loader = loaderOf(flash->loaderVariant);
  if (loader == nullptr) return fail(kFlasherError, "unknown flasher type");

  Qor_Flasher_Progress_UpdateStep("Reading File Data ...");
  std::string programPath, programText, imageText;
  if (uint32_t code = loaderPath(*loader, programPath)) return code;
  if (uint32_t code = readFlashFile(programPath.c_str(), programText)) return code;
  if (uint32_t code = readFlashFile(path, imageText)) return code;
  MemoryBlock program, image;
  if (uint32_t code =
          buildHexBlock(programText, programPath.c_str(), loader->loaderAddress, kDownloadWidth, false, program)) {
    return code;
  }
  if (uint32_t code = buildHexBlock(imageText, path, loader->imageAddress, kDownloadWidth, true, image)) return code;

  // Only the controller number changes in the loop below, so the caller's descriptor is left
  // holding the last controller's number.
  descriptor->interfaceNumber = kFirstInterface;
  for (uint8_t i = 0; i < flash->count; ++i) {
    const uint8_t controller = flash->controllers[i];
    Qor_Flasher_Progress_UpdateStep("Preparing Controller %u ...", controller);
    descriptor->controllerNumber = controller;
    qor::kit::OpenPort port;
    if (uint32_t code = Qor_Interface_OpenFirstAvailableInterface(descriptor, port.receive())) return code;
    // Without an answer the boot loader may run all the same: the transfer's read-back tells.
    Qor_Flasher_ResetController(port.get(), QOR_FLASHER_RESET_START_BOOT_LOADER, 0);
    // A failure stops the loop: controllers earlier in the record are already flashed, later ones
    // are untouched, and Finish is not reported.
    if (uint32_t code = downloadTo(port.get(), controller, *loader, program, image)) return code;
    // A failed close also stops before the next controller.
    if (uint32_t code = port.close()) return code;
  }
  Qor_Flasher_Progress_Finish();
  return 0;
} catch (...) {
  return kFlasher.failedCall(QOR_NO_PORT);
}
