/*
 * Maps a host interface type to the way the flasher updates it. The Ethernet type, types past the
 * count and those listed as not supported get a refusal. A type listed in a row gets that row's
 * firmware or FPGA model. Any other type gets an update package with no file-name rule.
 * checkFlashFileName then checks a chosen path against the model word and extension by substring
 * search.
 */
#include "model_table.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "flasher_library.hpp"
#include "qor_error_codes.h"
#include "qor_flasher.h"
#include "qor_shared/host_types.hpp"

namespace qor::flasher {
namespace {

constexpr uint8_t kNone = 0xFF;  // an unused slot of a row's types

struct ModelRow {
  // Up to three host types share one model; slots past the used ones hold kNone.
  std::array<uint8_t, 3> hostTypes;
  FlashModel model;
};

constexpr uint32_t kFirmware = QOR_FLASHER_KIND_FIRMWARE;
constexpr uint32_t kFpga = QOR_FLASHER_KIND_FPGA;

// Searched in order, and the first row listing the type wins; no host type appears in two rows
// here. Firmware rows carry a loader variant of 1, 2 or 3, and FPGA rows carry 0.
constexpr ModelRow kModelRows[] = {
    {{0, 1, kNone}, {kFirmware, "PXI7120", ".hex", 1}},
    {{2, 3, kNone}, {kFirmware, "PXI7130", ".hex", 1}},
    {{4, 5, 12}, {kFirmware, "PXI7140", ".hex", 3}},
    {{6, 7, kNone}, {kFirmware, "PXI7150", ".hex", 1}},
    {{8, 9, kNone}, {kFirmware, "PXI7160", ".hex", 2}},
    {{10, 11, kNone}, {kFirmware, "USB7130", ".hex", 1}},
    {{13, 14, kNone}, {kFirmware, "USB7150", ".hex", 1}},
    {{15, 16, 28}, {kFirmware, "USB7160", ".hex", 2}},
    {{17, kNone, kNone}, {kFirmware, "KaloCRX", ".hex", 3}},
    {{20, 21, kNone}, {kFirmware, "PXI7170", ".hex", 3}},
    {{35, kNone, kNone}, {kFirmware, "PXI7155", ".hex", 3}},
    {{39, kNone, kNone}, {kFirmware, "RIZ8330", ".hex", 3}},
    {{52, kNone, kNone}, {kFirmware, "Quadlink", ".hex", 3}},
    {{19, kNone, kNone}, {kFpga, "DOZ8340", ".dld", 0}},
    {{56, kNone, kNone}, {kFpga, "PXI8310", ".bin", 0}},
    {{57, kNone, kNone}, {kFpga, "PXI8320", ".bin", 0}},
    {{64, kNone, kNone}, {kFpga, "PXI7320", ".bin", 0}},
    {{65, kNone, kNone}, {kFpga, "PXI7330", ".bin", 0}},
    {{66, kNone, kNone}, {kFpga, "PXI7350", ".bin", 0}},
    {{67, kNone, kNone}, {kFpga, "PXI7360", ".bin", 0}},
    {{68, kNone, kNone}, {kFpga, "PXI73400", ".bin", 0}},
};

// Models without a way to update them here.
constexpr uint8_t kNotSupported[] = {33, 36, 37, 42, 43, 53, 54, 69, 70, 71, 73};

}  // namespace

std::variant<FlashModel, Refusal> flashModelOf(uint32_t hostType) {
  // Checked before the lists, so an out-of-range type is reported as unknown rather than
  // unsupported; that refusal has an empty text.
  if (hostType == kEthernetHostType || hostType >= QOR_HOST_INTERFACE_TYPE_COUNT) {
    return Refusal{QOR_ERR_API_UNKNOWN_DEVICE_TYPE, ""};
  }
  if (std::ranges::find(kNotSupported, hostType) != std::end(kNotSupported)) {
    return Refusal{QOR_ERR_API_INVALID_DEVICE_TYPE, "device type not supported"};
  }
  for (const ModelRow& row : kModelRows) {
    if (std::ranges::find(row.hostTypes, hostType) != row.hostTypes.end()) return row.model;
  }
  // Every in-range type found in neither list falls here: an update package whose null model word
  // makes checkFlashFileName pass any path.
  return FlashModel{QOR_FLASHER_KIND_UPDATE_PACKAGE, nullptr, nullptr, 0};
}

uint32_t checkFlashFileName(const FlashModel& model, const char* path) {
  if (model.modelWord == nullptr) return 0;
  // Plain substring searches anywhere in the path, not anchored to the file name or its end:
  // "x/PXI7120/fw.hex" passes for the PXI7120 row. Path must not be null for firmware and FPGA
  // models.
  if (std::strstr(path, model.modelWord) == nullptr) {
    return fail(kFileError, "invalid flash file - '*%s*%s' file expected", model.modelWord, model.extension);
  }
  if (std::strstr(path, model.extension) == nullptr) {
    return fail(kFileError, "invalid flash file - '*%s' file expected", model.extension);
  }
  return 0;
}

}  // namespace qor::flasher
