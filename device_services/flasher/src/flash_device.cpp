// The entry: which model the descriptor names, which of its controllers answer, and the procedure for the model.
#include <algorithm>
#include <mutex>
#include <variant>

#include "flash_model.hpp"
#include "flasher_library.hpp"
#include "progress.hpp"
#include "qor_api.h"
#include "qor_error_codes.h"
#include "qor_flasher.h"
#include "qor_interface_list.h"
#include "qor_kit/open_port.hpp"

namespace {

using namespace qor::flasher;

// One operation at a time: the progress record is the process's.
std::mutex operationMutex;

// The model and descriptor of the device, from a port opened on it and closed again.
uint32_t identifyDevice(uint32_t flags, const Qor_InterfaceInfo_t& given, Qor_InterfaceInfo_t& device,
                        uint32_t& hostType) {
  // device starts as a copy of given, so the open without the flag works from the given fields. In
  // both branches the info read from the open port then replaces it.
  device = given;
  qor::kit::OpenPort port;
  const uint32_t opened = (flags & QOR_FLASHER_FLAG_OPEN_AS_GIVEN) != 0
                              ? Qor_OpenInterface2(kOpenAsGiven, &given, port.receive())
                              : Qor_Interface_OpenFirstAvailableInterface(&device, port.receive());
  if (opened != 0) return opened;
  if (uint32_t code = Qor_GetInterfaceInfo(port.get(), &device)) return code;
  hostType = Qor_GetHostInterfaceType(port.get());
  // The close's code is the result, so a failing close fails identification after both reads.
  return port.close();
}

// The controllers of the device that open, in ascending order, as many as the record holds.
uint32_t findControllers(uint32_t hostType, Qor_InterfaceInfo_t device, Qor_Flasher_Flash_t& flash) {
  uint8_t maximum = 0;
  // Its result is dropped: on failure maximum stays 0, no controller is tried, and the
  // no-controllers error follows.
  Qor_Interface_GetMaxNumberOfControllers(hostType, &maximum);
  flash.count = 0;
  for (uint8_t controller = 1; controller <= maximum && flash.count < QOR_FLASHER_MAX_CONTROLLERS; ++controller) {
    device.controllerNumber = controller;
    qor::kit::OpenPort port;
    // A controller counts when its interface opens. The open's error is dropped, and the list is
    // bounded by QOR_FLASHER_MAX_CONTROLLERS.
    if (Qor_OpenInterface2(kOpenKeepingBootLoader, &device, port.receive()) == 0) {
      flash.controllers[flash.count++] = controller;
    }
  }
  if (flash.count == 0) return fail(kInvalidController, "no controllers for flash operation were found");
  return 0;
}

uint32_t flashDevice(uint32_t flags, const Qor_InterfaceInfo_t& given, const char* path) {
  Qor_InterfaceInfo_t device{};
  uint32_t hostType = 0;
  if (uint32_t code = identifyDevice(flags, given, device, hostType)) return code;
  const auto model = flashModelOf(hostType);
  if (const auto* refusal = std::get_if<Refusal>(&model)) {
    return Qor_ErrorHandler(QOR_NO_PORT, refusal->code, "%s", refusal->text);
  }
  const qor::FlasherFacts& flashModel = std::get<qor::FlasherFacts>(model);
  // The file name is checked before any controller is probed.
  if (uint32_t code = checkFlashFileName(flashModel, path)) return code;

  Qor_Flasher_Flash_t flash{};
  flash.kind = flashKind(flashModel);
  flash.loaderVariant = flashModel.loaderVariant;
  if (uint32_t code = findControllers(hostType, device, flash)) return code;
  // With one controller, the given one must have opened: if {1, 3} were found, a given 2 fails and
  // a given 3 leaves the record as {3}.
  if ((flags & QOR_FLASHER_FLAG_ALL_CONTROLLERS) == 0) {
    const uint8_t* begin = flash.controllers;
    const uint8_t* end = begin + flash.count;
    if (std::find(begin, end, given.controllerNumber) == end) return fail(kInvalidController);
    flash.controllers[0] = given.controllerNumber;
    flash.count = 1;
  }

  // The FPGA path takes no record. Every kind other than FPGA and firmware goes to the
  // update-package flash.
  switch (flash.kind) {
    case QOR_FLASHER_KIND_FPGA:
      return Qor_Flasher_Fpga_Flash(&device, path);
    case QOR_FLASHER_KIND_FIRMWARE:
      return Qor_Flasher_Firmware_Flash(&device, path, &flash);
    default:
      return Qor_Flasher_FileSystem_Flash(hostType, &device, path, &flash);
  }
}

}  // namespace

uint32_t Qor_Flasher_FlashDevice(uint32_t flags, const Qor_InterfaceInfo_t* descriptor, const char* path,
                                 Qor_Flasher_ProgressCallback_t callback) try {
  // Flags and pointers are checked before the lock, so bad arguments fail without waiting for a
  // running operation.
  if ((flags & ~QOR_FLASHER_FLAGS_VALID) != 0) return fail(kUnknownFlag);
  if (descriptor == nullptr || path == nullptr) {
    return Qor_ErrorHandler(QOR_NO_PORT, QOR_ERR_API_INVALID_PARAMETER, "no descriptor or file given");
  }
  const std::lock_guard operation(operationMutex);
  // The session is made only once the lock is held, and it lives until flashDevice returns.
  const ProgressSession progress(callback);
  return flashDevice(flags, *descriptor, path);
} catch (...) {
  // Any exception, from the lock or the procedure, becomes the library's failed-call code.
  return kFlasher.failedCall(QOR_NO_PORT);
}
