// The port's PDUs, as the RBS file describes them.
#pragma once

#include <cstdint>

namespace qor::cyclor {

void clearPdus(uint32_t port);

}  // namespace qor::cyclor
