// Update packages: the archive read and its script parsed whole, then the actions run once per controller inside
// the automatic frame of resets. Actions that write files to the device or run programs there need the file-system
// library, which this build lacks: a script with them is refused before the first controller is touched.
#include <algorithm>
#include <string_view>

#include "flasher_library.hpp"
#include "qor_api.h"
#include "qor_error_codes.h"
#include "qor_flasher.h"
#include "qor_kit/open_port.hpp"
#include "qor_kit/response_timeout.hpp"
#include "update_actions.hpp"
#include "update_archive.hpp"
#include "update_script.hpp"

namespace {

using namespace qor::flasher;

constexpr uint8_t kControllerInterface = 24;
constexpr uint32_t kUpdateTimeoutMs = 30000;
constexpr uint32_t kUserCodeInterface = 11;
// The Ethernet-attached models restart their firmware by themselves: no automatic resets around their actions.
constexpr uint32_t kSelfRestartingModels[] = {58, 59, 60, 61, 62, 63, 75, 76, 77};

// Reports "Finished" however the call ends, as callers of update packages have always been told.
struct FinishedAtEnd {
  ~FinishedAtEnd() { Qor_Flasher_Progress_Finish(); }
};

bool needsFileSystem(ActionType type) {
  return type == ActionType::WriteFile || type == ActionType::ExecuteFile || type == ActionType::ExecuteFile2;
}

uint32_t refuseFileSystemActions(const UpdateScript& script) {
  const auto action =
      std::ranges::find_if(script.actions, [](const UpdateAction& a) { return needsFileSystem(a.type); });
  if (action == script.actions.end()) return 0;
  return Qor_ErrorHandler(QOR_NO_PORT, QOR_ERR_API_FUNCTION_NOT_AVAILABLE,
                          "line %u writes or runs files on the device, which this build cannot", action->line);
}

uint32_t automaticEnd(uint32_t port, uint8_t controller) {
  Qor_Flasher_Progress_UpdateStep("Resetting Controller %u ...", controller);
  if (uint32_t code = Qor_Flasher_ResetController(port, QOR_FLASHER_RESET_START_FIRMWARE, 1)) return code;
  if (uint32_t code = Qor_Flasher_ResetController(port, QOR_FLASHER_RESET_START_BOOT_LOADER, 1)) return code;
  if (uint32_t code = setStartFirmwareFlag(port)) return code;
  return Qor_Flasher_ResetController(port, QOR_FLASHER_RESET_START_FIRMWARE, 1);
}

uint32_t updateController(const UpdateScript& script, uint32_t hostType, Qor_InterfaceInfo_t& descriptor,
                          uint8_t controller) {
  Qor_Flasher_Progress_UpdateStep("Preparing Controller %u ...", controller);
  descriptor.controllerNumber = controller;
  descriptor.interfaceNumber = kControllerInterface;
  qor::kit::OpenPort port;
  if (uint32_t code = Qor_OpenInterface2(kOpenKeepingBootLoader, &descriptor, port.receive())) return code;
  qor::kit::ResponseTimeoutOverride timeout(port.get());
  if (uint32_t code = timeout.raise(kUpdateTimeoutMs)) return code;
  if (Qor_GetInterfaceType(port.get()) == kUserCodeInterface) {
    return Qor_ErrorHandler(QOR_NO_PORT, QOR_ERR_API_FUNCTION_NOT_AVAILABLE,
                            "controller %u runs user programs, which this build cannot stop", controller);
  }
  if (script.automaticActions) {
    if (uint32_t code = Qor_Flasher_ResetController(port.get(), QOR_FLASHER_RESET_START_BOOT_LOADER, 1)) return code;
    if (uint32_t code = clearStartFirmwareFlag(port.get())) return code;
  }
  const ActionContext context{port.get(), controller, hostType};
  for (const UpdateAction& action : script.actions) {
    if (uint32_t code = runAction(action, context)) return code;
  }
  if (script.automaticActions) {
    if (uint32_t code = automaticEnd(port.get(), controller)) return code;
  }
  if (uint32_t code = timeout.restore()) return code;
  return port.close();
}

}  // namespace

uint32_t Qor_Flasher_FileSystem_Flash(uint32_t hostType, Qor_InterfaceInfo_t* descriptor, const char* path,
                                      const Qor_Flasher_Flash_t* flash) try {
  if (descriptor == nullptr || path == nullptr || flash == nullptr) {
    return Qor_ErrorHandler(QOR_NO_PORT, QOR_ERR_API_INVALID_PARAMETER, "no descriptor, file or flash record given");
  }
  if (flash->count == 0 || flash->count > QOR_FLASHER_MAX_CONTROLLERS) {
    return fail(kInvalidController, "%u controllers to flash", flash->count);
  }
  const FinishedAtEnd finished;
  Qor_Flasher_Progress_SetNumberOfSteps(static_cast<uint8_t>(flash->count * 2 + 2));
  Qor_Flasher_Progress_UpdateStep("Reading File Data ...");
  UpdateArchive archive;
  if (uint32_t code = readUpdateArchive(path, archive)) return code;
  const ArchiveItem& scriptItem = *archive.script();
  const std::string_view text(reinterpret_cast<const char*>(scriptItem.data.data()), scriptItem.data.size());
  UpdateScript script;
  if (uint32_t code = parseUpdateScript(text, archive, script)) return code;
  if (uint32_t code = refuseFileSystemActions(script)) return code;
  if (std::ranges::find(kSelfRestartingModels, hostType) != std::end(kSelfRestartingModels)) {
    script.automaticActions = false;
  }
  const auto steps = std::ranges::count_if(script.actions, [](const UpdateAction& a) { return reportsStep(a.type); });
  Qor_Flasher_Progress_AddNumberOfSteps(static_cast<uint8_t>(std::min<std::ptrdiff_t>(steps * flash->count, 255)));
  for (uint8_t i = 0; i < flash->count; ++i) {
    if (uint32_t code = updateController(script, hostType, *descriptor, flash->controllers[i])) return code;
  }
  return 0;
} catch (...) {
  return kFlasher.failedCall(QOR_NO_PORT);
}
