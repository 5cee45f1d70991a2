/*
 * Checks a port before any user-code request: a user-code port passes by the low byte of its type,
 * an invalid handle gets its own code, anything else gets wrong interface type.
 */
#include "user_code_library.hpp"

#include "qor_api.h"

namespace qor::user_code {

uint32_t checkUserCode(const kit::Call& call) {
  if ((Qor_GetInterfaceType(call.port()) & 0xFFu) == QOR_INTERFACE_USER_CODE) return 0;
  if (uint32_t code = call.checkPort()) return code;
  return call.fail(kUserCode.code(kWrongInterfaceType), "User Code Interface expected");
}

}  // namespace qor::user_code
