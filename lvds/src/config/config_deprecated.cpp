// The deprecated configuration interface's entry points: each checks its port, flags and record before the file
// reader or writer, the apply step or the device reader runs.
#include "config/config_deprecated.hpp"

#include <cstring>

#include "config/config_apply.hpp"
#include "config/config_file.hpp"
#include "config/config_from_device.hpp"
#include "qor_api.h"

namespace {

using namespace qor;
using namespace qor::lvds;
using namespace qor::lvds::config;

// The two models that the interface was made for.
uint32_t checkPort(const kit::Call& call) {
  // Runs the library's general LVDS check of the call first. It then refuses with
  // kWrongHostDeviceType any port whose model lacks the deprecatedConfiguration mark, and returns
  // 0 only when both checks pass.
  if (uint32_t code = checkLvds(call)) return code;
  if (!modelOf(call.port()).deprecatedConfiguration) return call.fail(kLvds.code(kWrongHostDeviceType));
  return 0;
}

// The size is only a lower bound. Any size at or above QOR_LVDS_CONFIG_DEPRECATED_SIZE passes, so
// a caller's larger buffer is accepted, while a smaller one fails with kInvalidParameter and the
// minimum in the message.
uint32_t checkSize(const kit::Call& call, uint32_t size) {
  if (size >= QOR_LVDS_CONFIG_DEPRECATED_SIZE) return 0;
  return call.fail(kLvds.code(kInvalidParameter), "minimum configuration size = %u bytes",
                   QOR_LVDS_CONFIG_DEPRECATED_SIZE);
}

// The deprecated commands define no flags, so any nonzero value fails with kUnknownFlag.
uint32_t checkCommandFlags(const kit::Call& call, uint32_t flags) {
  return flags != 0 ? call.fail(kLvds.code(kUnknownFlag), "unknown command flag") : 0;
}

// The record checked whole, then applied: 0, or a code that ended the apply.
uint32_t apply(const kit::Call& call, const Deprecated& deprecated) {
  // The whole record is checked before it is converted, so a record with flags, nonzero reserved
  // bytes or too many registers never reaches applyDeprecated. The apply step's own code is passed
  // back unchanged.
  if (uint32_t code = checkDeprecated(call, deprecated)) return code;
  return applyDeprecated(call.port(), fromDeprecated(deprecated));
}

}  // namespace

extern "C" {

// Clears the recorded deprecated errors of every port. It always returns 0.
uint32_t Qor_Lvds_Deprecated_Init(void) {
  deprecatedErrors().clearAll();
  return 0;
}

uint32_t Qor_Lvds_Common_Config_Set_ByStruct(uint32_t port, uint32_t flags, uint32_t size,
                                             const Qor_Lvds_Common_Config_Parameters_Deprecated_t* record) try {
  // The order matters. The port and flag checks come before the port's recorded errors are
  // cleared, so a call refused there leaves the previous call's errors in place. The size and
  // pointer checks come after the clear.
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkPort(call)) return code;
  if (uint32_t code = checkCommandFlags(call, flags)) return code;
  deprecatedErrors().clear(port);
  if (uint32_t code = checkSize(call, size)) return code;
  if (uint32_t code = call.checkPointer(record, "record")) return code;
  if (uint32_t code = apply(call, *record)) return code;
  // A successful apply can still have recorded non-fatal failures for the port. They become this
  // call's result, which is 0 only when none were recorded.
  return deprecatedErrors().of(port);
} catch (...) {
  // Any exception becomes the library's failed-call code for the port, so none leaves through the
  // C interface.
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Common_Config_Set_ByFile(uint32_t port, uint32_t flags, const char* path, uint32_t size,
                                           Qor_Lvds_Common_Config_Parameters_Deprecated_t* record) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkPort(call)) return code;
  if (uint32_t code = checkCommandFlags(call, flags)) return code;
  // The size describes the caller's record, so it is checked only when a record is to be filled.
  // With a null record the size is ignored.
  if (record != nullptr) {
    if (uint32_t code = checkSize(call, size)) return code;
  }
  Record read;
  if (uint32_t code = readFile(port, path, Schema::V100, Qor_GetHostInterfaceType(port), read)) return code;
  const Deprecated deprecated = toDeprecated(read);
  // The errors are cleared only after the file was read and converted, right before the apply.
  // What the port holds at return therefore comes from this apply.
  deprecatedErrors().clear(port);
  if (uint32_t code = apply(call, deprecated)) return code;
  // The caller's record only from a file that was applied.
  if (record != nullptr) *record = deprecated;
  return deprecatedErrors().of(port);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Common_Config_Get_FromFile(uint32_t port, const char* path,
                                             Qor_Lvds_Common_Config_Parameters_Deprecated_t* record) try {
  const kit::Call call(kLvds, port);
  // This getter checks neither flags nor the port's model, only the record pointer. Host type 0 is
  // passed because a 1.00 read does not consult it.
  if (uint32_t code = call.checkPointer(record, "record")) return code;
  Record read;
  const uint32_t result = readFile(port, path, Schema::V100, 0, read);
  // What was read up to a failure stays in the caller's record.
  *record = toDeprecated(read);
  return result;
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Common_Config_Get_StructFromFile(uint32_t flags, const char* path, uint32_t size,
                                                   Qor_Lvds_Common_Config_Parameters_Deprecated_t* record) try {
  // No device is involved, so the call is made for QOR_NO_PORT. Flags and size are checked here;
  // the pointer check happens in Get_FromFile.
  const kit::Call call(kLvds, QOR_NO_PORT);
  if (uint32_t code = checkCommandFlags(call, flags)) return code;
  if (uint32_t code = checkSize(call, size)) return code;
  return Qor_Lvds_Common_Config_Get_FromFile(QOR_NO_PORT, path, record);
} catch (...) {
  return kLvds.failedCall(QOR_NO_PORT);
}

uint32_t Qor_Lvds_Common_Config_Get_FromDevice(uint32_t port, uint32_t flags, uint32_t size,
                                               Qor_Lvds_Common_Config_Parameters_Deprecated_t* record,
                                               const char* path) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkPort(call)) return code;
  // Unlike the setters, this getter checks the size before the flags.
  if (uint32_t code = checkSize(call, size)) return code;
  if (uint32_t code = checkCommandFlags(call, flags)) return code;
  if (uint32_t code = call.checkPointer(record, "record")) return code;
  // The record's register list says which registers are read; its count is checked before the device is asked.
  if (record->registerCount > kMaxRegisters) {
    return call.fail(kLvds.code(kInvalidParameter), "SerDesDeviceConfig: maximum number of registers = %u",
                     kMaxRegisters);
  }
  // The caller's record is converted so its register list can guide the device reader. The result
  // is copied back even when the read fails, so the caller sees what was read.
  Record device = fromDeprecated(*record);
  const uint32_t result = readDeviceDeprecated(port, device);
  *record = toDeprecated(device);
  // The file is written only after a successful read and only when a path was given.
  if (result != 0 || path == nullptr) return result;
  // Writes with no flags, and the write's code becomes this call's result.
  return Qor_Lvds_Common_Config_WriteToFile(port, 0, record, path);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Common_Config_WriteToFile(uint32_t port, uint32_t flags,
                                            const Qor_Lvds_Common_Config_Parameters_Deprecated_t* record,
                                            const char* path) try {
  const kit::Call call(kLvds, port);
  // The port's model is not checked here. writeFile itself refuses records a 1.00 file cannot
  // hold.
  if (uint32_t code = checkCommandFlags(call, flags)) return code;
  if (uint32_t code = call.checkPointer(record, "record")) return code;
  return writeFile(port, fromDeprecated(*record), Schema::V100, path);
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"
