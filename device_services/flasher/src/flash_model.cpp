/*
 * Looks up a host type's flasher facts or a refusal, turns the facts' kind into the API's number,
 * and checks a flash file's name against the model's word and extension.
 */
#include "flash_model.hpp"

#include <cstring>

#include "flasher_library.hpp"
#include "qor_error_codes.h"
#include "qor_flasher.h"

namespace qor::flasher {

// The asserts let flashKind cast the enum straight to the API constants, so a renumbering breaks
// the build.
static_assert(static_cast<uint32_t>(FlashKind::FirmwareDownload) == QOR_FLASHER_KIND_FIRMWARE);
static_assert(static_cast<uint32_t>(FlashKind::FpgaReconfiguration) == QOR_FLASHER_KIND_FPGA);
static_assert(static_cast<uint32_t>(FlashKind::UpdatePackage) == QOR_FLASHER_KIND_UPDATE_PACKAGE);

std::variant<FlasherFacts, Refusal> flashModelOf(uint32_t hostType) {
  const HostType* host = findHostType(hostType);
  // An unlisted host type and one marked unknown get the same refusal, with empty text.
  if (host == nullptr || host->flasher.kind == FlashKind::RefusedAsUnknown) {
    return Refusal{QOR_ERR_API_UNKNOWN_DEVICE_TYPE, ""};
  }
  if (host->flasher.kind == FlashKind::RefusedAsUnsupported) {
    return Refusal{QOR_ERR_API_INVALID_DEVICE_TYPE, "device type not supported"};
  }
  return host->flasher;
}

uint32_t flashKind(const FlasherFacts& model) { return static_cast<uint32_t>(model.kind); }

uint32_t checkFlashFileName(const FlasherFacts& model, const char* path) {
  if (model.modelWord == nullptr) return 0;
  // Both are plain substring tests anywhere in the path, with the word checked first.
  if (std::strstr(path, model.modelWord) == nullptr) {
    return fail(kFileError, "invalid flash file - '*%s*%s' file expected", model.modelWord, model.extension);
  }
  if (std::strstr(path, model.extension) == nullptr) {
    return fail(kFileError, "invalid flash file - '*%s' file expected", model.extension);
  }
  return 0;
}

}  // namespace qor::flasher
