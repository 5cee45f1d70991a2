// Copies of arrays that a library hands to an application, and their release.
#include <cstdlib>
#include <cstring>

#include "qor_api.h"
#include "startup/error_store.hpp"
#include "startup/exported_call.hpp"

using namespace qor::client;

extern "C" {

uint32_t Qor_Array_Duplicate(const uint8_t* data, uint32_t size, void** copy) try {
  if (copy == nullptr || (data == nullptr && size != 0)) {
    return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  }
  // An empty array is a valid copy of no bytes.
  void* duplicate = malloc(size == 0 ? 1 : size);
  if (duplicate == nullptr) return storeError(nullptr, QOR_ERR_API_NOT_ENOUGH_MEMORY, "");
  if (size != 0) memcpy(duplicate, data, size);
  *copy = duplicate;
  return 0;
} catch (...) {
  return failedCall(QOR_NO_PORT);
}

uint32_t Qor_Array_Delete(void* copy) try {
  free(copy);
  return 0;
} catch (...) {
  return failedCall(QOR_NO_PORT);
}

}  // extern "C"
