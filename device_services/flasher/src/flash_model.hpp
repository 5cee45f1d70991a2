// Which procedure updates a model, and what its files look like: the dispatcher's reading of the host-type table.
#pragma once

#include <cstdint>
#include <variant>

#include "qor_shared/host_types.hpp"

namespace qor::flasher {

// A model that the flasher does not update: the code and text of the refusal.
struct Refusal {
  uint32_t code;
  const char* text;
};

std::variant<FlasherFacts, Refusal> flashModelOf(uint32_t hostType);

// The flash record's kind (QOR_FLASHER_KIND_*) of a model that the flasher updates.
uint32_t flashKind(const FlasherFacts& model);

// 0 when path suits a firmware or FPGA model (its model word, then its extension anywhere in it); otherwise the
// failure, recorded. Update packages pass whatever their path.
uint32_t checkFlashFileName(const FlasherFacts& model, const char* path);

}  // namespace qor::flasher
