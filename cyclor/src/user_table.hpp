// The port's ComManager users.
#pragma once

#include <cstdint>

namespace qor::cyclor {

void clearUsers(uint32_t port);

}  // namespace qor::cyclor
