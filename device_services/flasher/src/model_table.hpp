// Which procedure updates a model, and what its files look like: the dispatcher's table by host interface type.
#pragma once

#include <cstdint>
#include <variant>

namespace qor::flasher {

struct FlashModel {
  uint32_t kind;           // QOR_FLASHER_KIND_*
  const char* modelWord;   // what a firmware or FPGA file's path must contain; null for update packages
  const char* extension;   // the same, behind the model word's check
  uint32_t loaderVariant;  // QOR_FLASHER_LOADER_* (or 2) for firmware downloads, else 0
};

// A model that the flasher does not update: the code and text of the refusal.
struct Refusal {
  uint32_t code;
  const char* text;
};

std::variant<FlashModel, Refusal> flashModelOf(uint32_t hostType);

// 0 when path suits a firmware or FPGA model (its model word, then its extension anywhere in it); otherwise the
// failure, recorded. Update packages pass whatever their path.
uint32_t checkFlashFileName(const FlashModel& model, const char* path);

}  // namespace qor::flasher
