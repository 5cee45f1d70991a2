// The model names an update script's Target line may give, with the host interface type each stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qor::flasher {

// The host type of the first row whose text the name starts with ("PXI9420X" is a PXI9420); none for no row.
std::optional<uint32_t> targetHostType(std::string_view name);

}  // namespace qor::flasher
