// Update packages: the archive read and its script parsed whole before the first controller is touched, then the
// actions run once per controller inside the automatic frame of resets.
#include <algorithm>
#include <string_view>

#include "controller_run.hpp"
#include "flasher_library.hpp"
#include "qor_api.h"
#include "qor_error_codes.h"
#include "qor_flasher.h"
#include "qor_shared/host_types.hpp"
#include "qor_user_code.h"
#include "update_actions.hpp"
#include "update_archive.hpp"
#include "update_script.hpp"

namespace {

using namespace qor::flasher;

constexpr uint8_t kControllerInterface = 24;
constexpr uint32_t kNoProgramsRunning = 0xE8;

// Reports "Finished" however the call ends, as callers of update packages have always been told.
struct FinishedAtEnd {
  ~FinishedAtEnd() { Qor_Flasher_Progress_Finish(); }
};

uint32_t automaticEnd(uint32_t port, uint8_t controller) {
  Qor_Flasher_Progress_UpdateStep("Resetting Controller %u ...", controller);
  if (uint32_t code = Qor_Flasher_ResetController(port, QOR_FLASHER_RESET_START_FIRMWARE, 1)) return code;
  if (uint32_t code = Qor_Flasher_ResetController(port, QOR_FLASHER_RESET_START_BOOT_LOADER, 1)) return code;
  if (uint32_t code = setStartFirmwareFlag(port)) return code;
  return Qor_Flasher_ResetController(port, QOR_FLASHER_RESET_START_FIRMWARE, 1);
}

// The controller's user programs are stopped before its update. The firmware's 0xE8 and a controller without the
// user-code functions (0x2000009) leave none running.
uint32_t stopUserPrograms(uint32_t port) {
  const uint32_t code = Qor_UserCode_File_StopAll(port);
  return code == kNoProgramsRunning || code == QOR_ERR_API_INVALID_INTERFACE ? 0 : code;
}

uint32_t runOn(ControllerRun& run, const UpdateScript& script) {
  if (uint32_t code = run.open()) return code;
  if (Qor_GetInterfaceType(run.port()) == QOR_INTERFACE_USER_CODE) {
    if (uint32_t code = stopUserPrograms(run.port())) return code;
  }
  if (script.automaticActions) {
    if (uint32_t code = Qor_Flasher_ResetController(run.port(), QOR_FLASHER_RESET_START_BOOT_LOADER, 1)) return code;
    if (uint32_t code = clearStartFirmwareFlag(run.port())) return code;
  }
  for (const UpdateAction& action : script.actions) {
    if (uint32_t code = runAction(action, run)) return code;
  }
  if (script.automaticActions) {
    if (uint32_t code = automaticEnd(run.port(), run.controller())) return code;
  }
  return run.finish();
}

uint32_t updateController(const UpdateScript& script, uint32_t hostType, Qor_InterfaceInfo_t& descriptor,
                          uint8_t controller) {
  Qor_Flasher_Progress_UpdateStep("Preparing Controller %u ...", controller);
  descriptor.controllerNumber = controller;
  descriptor.interfaceNumber = kControllerInterface;
  ControllerRun run(descriptor, controller, hostType);
  return runOn(run, script);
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
  // Models that restart their firmware by themselves get no automatic resets around their actions.
  const qor::HostType* host = qor::findHostType(hostType);
  if (host != nullptr && host->flasher.restartsItself) script.automaticActions = false;
  const auto steps = std::ranges::count_if(script.actions, [](const UpdateAction& a) { return reportsStep(a.type); });
  Qor_Flasher_Progress_AddNumberOfSteps(static_cast<uint8_t>(std::min<std::ptrdiff_t>(steps * flash->count, 255)));
  for (uint8_t i = 0; i < flash->count; ++i) {
    if (uint32_t code = updateController(script, hostType, *descriptor, flash->controllers[i])) return code;
  }
  return 0;
} catch (...) {
  return kFlasher.failedCall(QOR_NO_PORT);
}
