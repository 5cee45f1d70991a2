/*
 * Carries out one parsed update-script action on a controller. Each kind except DisableAutoActions
 * first reports a progress step with its text. It then calls the reset, memory, property or file
 * functions on the run's port and returns their code. It also reads and writes the start-firmware
 * property and builds the controller-control record that reloads an FPGA. reportsStep names the
 * same set of actions that report a step.
 */
#include "update_actions.hpp"

#include <algorithm>
#include <vector>

#include "file_actions.hpp"
#include "flasher_library.hpp"
#include "qor_common_memory.h"
#include "qor_common_properties.h"
#include "qor_flasher.h"
#include "qor_kit/call.hpp"
#include "qor_shared/firmware_records.hpp"

namespace qor::flasher {
namespace {

constexpr uint32_t kReloadFpgaSub = 15;
constexpr uint8_t kFlashBank = 0;

uint32_t reloadFpga(uint32_t port, uint8_t fpga) {
  const kit::Call call(kFlasher, port);
  // An 8-byte record: the 32-bit sub-command, the FPGA number, then three zero bytes.
  kit::RecordWriter record(8);
  record.u32(kReloadFpgaSub).u8(fpga).zeros(3);
  std::vector<uint8_t> answer;
  // The answer is received into a local vector and not examined; only the exchange's code is
  // returned.
  return call.exchange(firmware::kControllerControlCommand, 1, record, answer);
}

}  // namespace

bool reportsStep(ActionType type) { return type != ActionType::DisableAutoActions; }

uint32_t clearStartFirmwareFlag(uint32_t port) {
  uint8_t flag[4] = {};
  // length is passed by pointer and afterwards bounds the zero check, so only the bytes the
  // property call leaves counted are examined.
  uint16_t length = sizeof flag;
  if (uint32_t code =
          Qor_Common_ControllerControl_Property_GetById(port, QOR_COMMON_PROPERTY_START_FIRMWARE, &length, flag)) {
    return code;
  }
  // A flag whose bytes are all 0 is left alone without a write; a set one is cleared by writing a
  // single 0 byte.
  if (std::all_of(flag, flag + length, [](uint8_t b) { return b == 0; })) return 0;
  const uint8_t cleared = 0;
  return Qor_Common_ControllerControl_Property_SetById(port, QOR_COMMON_PROPERTY_START_FIRMWARE, 1, &cleared);
}

uint32_t setStartFirmwareFlag(uint32_t port) {
  const uint8_t set = 1;
  return Qor_Common_ControllerControl_Property_SetById(port, QOR_COMMON_PROPERTY_START_FIRMWARE, 1, &set);
}

uint32_t runAction(const UpdateAction& action, ControllerRun& run) {
  const uint32_t port = run.port();
  switch (action.type) {
    case ActionType::Target:
      Qor_Flasher_Progress_UpdateStep("Scanning Target ...");
      // Fails unless the run's host type is among those the Target line listed; an empty list
      // therefore always fails.
      if (std::ranges::find(action.hostTypes, run.hostType()) == action.hostTypes.end()) {
        return fail(kUpdateActionTarget, "hardware target not supported");
      }
      return 0;
    case ActionType::StartFirmware:
      Qor_Flasher_Progress_UpdateStep("Starting Firmware on Controller %u ...", run.controller());
      return Qor_Flasher_ResetController(port, QOR_FLASHER_RESET_START_FIRMWARE, 1);
    case ActionType::StartBootLoader:
      Qor_Flasher_Progress_UpdateStep("Starting Boot Loader on Controller %u ...", run.controller());
      return Qor_Flasher_ResetController(port, QOR_FLASHER_RESET_START_BOOT_LOADER, 1);
    case ActionType::ReloadFpga:
      Qor_Flasher_Progress_UpdateStep("Reloading FPGA %u ...", action.fpga);
      return reloadFpga(port, action.fpga);
    case ActionType::WriteFlash:
      Qor_Flasher_Progress_UpdateStep("Transferring Data to Flash ...");
      // parseWriteFlash refuses a line without a found file, so a parsed WriteFlash always has an
      // item; all of its data go to flash bank 0 at the line's offset.
      return Qor_Common_Memory_Flash_Write(port, kFlashBank, action.offset, action.item->data.data(),
                                           static_cast<uint32_t>(action.item->data.size()), action.timeoutMs);
    case ActionType::ResetStartFirmwareFlag:
      Qor_Flasher_Progress_UpdateStep("Reset 'Start Firmware Flag' ...");
      return clearStartFirmwareFlag(port);
    case ActionType::SetStartFirmwareFlag:
      Qor_Flasher_Progress_UpdateStep("Set 'Start Firmware Flag' ...");
      return setStartFirmwareFlag(port);
    case ActionType::WriteFile:
      Qor_Flasher_Progress_UpdateStep("Transferring Data to Controller %u ...", run.controller());
      return writeFile(action, run);
    case ActionType::ExecuteFile:
    case ActionType::ExecuteFile2:
      Qor_Flasher_Progress_UpdateStep("Executing Data on Controller %u ...", run.controller());
      return executeFile(action, run);
    case ActionType::DisableAutoActions:  // it acted while the script was parsed
      return 0;
  }
  // Reached for an action type that none of the cases above handles.
  return fail(kFlasherError, "internal - action %u cannot run", static_cast<unsigned>(action.type));
}

}  // namespace qor::flasher
