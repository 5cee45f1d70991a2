// The version of the programming interface, and the firmware package functions, which this platform does not
// offer: the dedicated firmware of an interface is therefore never installed from here.
#include "ports/port_table.hpp"
#include "qor_api.h"
#include "qor_interface_config.h"
#include "startup/error_store.hpp"
#include "startup/exported_call.hpp"

using namespace qor::client;

namespace {

constexpr uint32_t kApiMajor = 2;
constexpr uint32_t kApiMinor = 0;
constexpr uint32_t kApiBuild = 8457;

// Each firmware package function ends here: it records QOR_ERR_API_FUNCTION_NOT_AVAILABLE with no
// port and an empty text, and returns what storeError returns.
uint32_t notAvailable() { return storeError(nullptr, QOR_ERR_API_FUNCTION_NOT_AVAILABLE, ""); }

}  // namespace

extern "C" {

// All three pointers are checked before any is written, so one null pointer leaves the other two
// untouched.
uint32_t Qor_InterfaceConfig_GetApiVersion(uint32_t* major, uint32_t* minor, uint32_t* build) try {
  if (major == nullptr || minor == nullptr || build == nullptr) {
    return Qor_Client_ErrorHandler(nullptr, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  }
  *major = kApiMajor;
  *minor = kApiMinor;
  *build = kApiBuild;
  return 0;
} catch (...) {
  return failedCall(QOR_NO_PORT);
}

// Forwards, so both names report the same version and share its null check.
uint32_t Qor_GetApiVersion(uint32_t* major, uint32_t* minor, uint32_t* build) try {
  return Qor_InterfaceConfig_GetApiVersion(major, minor, build);
} catch (...) {
  return failedCall(QOR_NO_PORT);
}

// The pointers are neither read nor written.
uint32_t Qor_InterfaceConfig_GetFirmwarePackageVersion_Installed(uint32_t*, uint32_t*, uint32_t*) try {
  return notAvailable();
} catch (...) {
  return failedCall(QOR_NO_PORT);
}

uint32_t Qor_InterfaceConfig_GetFirmwarePackageVersion_Tested(uint32_t*, uint32_t*, uint32_t*) try {
  return notAvailable();
} catch (...) {
  return failedCall(QOR_NO_PORT);
}

uint32_t Qor_InterfaceConfig_GetFirmwarePackageFilename(char*, uint32_t*) try { return notAvailable(); } catch (...) {
  return failedCall(QOR_NO_PORT);
}

uint32_t Qor_InterfaceConfig_GetFirmwarePackageBinPath(char*, uint32_t*) try { return notAvailable(); } catch (...) {
  return failedCall(QOR_NO_PORT);
}

// The two Qor_ names forward to the InterfaceConfig ones and so return the same error.
uint32_t Qor_GetFirmwarePackageVersion_Installed(uint32_t* major, uint32_t* minor, uint32_t* build) try {
  return Qor_InterfaceConfig_GetFirmwarePackageVersion_Installed(major, minor, build);
} catch (...) {
  return failedCall(QOR_NO_PORT);
}

uint32_t Qor_GetFirmwarePackageVersion_Tested(uint32_t* major, uint32_t* minor, uint32_t* build) try {
  return Qor_InterfaceConfig_GetFirmwarePackageVersion_Tested(major, minor, build);
} catch (...) {
  return failedCall(QOR_NO_PORT);
}

// After the port check, the result is always that of the installed-version query, which is the
// not-available error. No command goes to the device, and the version values are discarded.
uint32_t Qor_UpdateToDedicatedFirmware(uint32_t port) try {
  if (!checkedPort(port)) return QOR_ERR_API_INVALID_PORT_HANDLE;
  uint32_t major = 0, minor = 0, build = 0;
  return Qor_GetFirmwarePackageVersion_Installed(&major, &minor, &build);
} catch (...) {
  return failedCall(port);
}

}  // extern "C"
