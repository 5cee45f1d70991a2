// Saving an LVDS device's configuration to a file of schema 1.10 and restoring it from one.
#include "config/config_apply.hpp"
#include "config/config_file.hpp"
#include "config/config_from_device.hpp"
#include "lvds_library.hpp"
#include "qor_api.h"
#include "qor_lvds_config.h"

namespace {

using namespace qor;
using namespace qor::lvds;
using namespace qor::lvds::config;

// Runs the checks in a fixed order (LVDS port, firmware host, a model that does more than
// generate, then flags) and returns the first failure's code, or 0 when all pass.
uint32_t checkPort(const kit::Call& call, uint32_t flags) {
  if (uint32_t code = checkLvds(call)) return code;
  if (Qor_GetInterfaceHost(call.port()) != QOR_INTERFACE_HOST_FIRMWARE) {
    return call.fail(kLvds.code(kWrongHostDeviceType), "firmware device expected");
  }
  if (modelOf(call.port()).generatesOnly()) return call.fail(kLvds.code(kWrongHostDeviceType));
  // No flag is defined for these calls, so any nonzero value is refused.
  return flags != 0 ? call.fail(kLvds.code(kUnknownFlag), "unknown command flag") : 0;
}

}  // namespace

extern "C" {

// Reads the whole device state into a Record, then writes it to path as schema 1.10, and returns
// whatever error the port has recorded by then.
uint32_t Qor_Lvds_Common_Config_Get(uint32_t port, uint32_t flags, const char* path) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkPort(call, flags)) return code;
  if (uint32_t code = call.checkPointer(path, "path")) return code;
  Record record;
  if (uint32_t code = readDevice(port, record)) return code;
  if (uint32_t code = writeFile(port, record, Schema::V110, path)) return code;
  return currentErrors().of(port);
} catch (...) {
  // Every exception becomes a failed-call code, so none crosses the C boundary.
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Common_Config_Set(uint32_t port, uint32_t flags, const char* path) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkPort(call, flags)) return code;
  Record record;
  // The file is read completely into record before anything is applied, so a file that fails to
  // read leaves the device untouched.
  if (uint32_t code = readFile(port, path, Schema::V110, Qor_GetHostInterfaceType(port), record)) return code;
  currentErrors().clear(port);
  if (uint32_t code = applyRecord(port, record)) return code;
  return currentErrors().of(port);
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"
