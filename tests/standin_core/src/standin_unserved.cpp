// The core's and neighbour libraries' functions that a library over the stand-in links but that its stand-in tests
// never reach (the flasher's firmware and update-package paths, which run on the road): each records 0x200020B.
#include "qor_api.h"
#include "qor_common_controller.h"
#include "qor_common_memory.h"
#include "qor_common_properties.h"
#include "qor_fs_files.h"
#include "qor_fs_protocol.h"
#include "qor_interface_config.h"
#include "qor_user_code.h"
#include "standin_ports.hpp"

using qor::test::standin::record;

namespace {

// Records QOR_ERR_API_FUNCTION_NOT_AVAILABLE for the port (when open) and for the process, then
// returns that code, so a caller sees the same failure through the last-error functions.
uint32_t unserved(uint32_t port) {
  return record(port, QOR_ERR_API_FUNCTION_NOT_AVAILABLE, "not served by the stand-in core");
}

}  // namespace

extern "C" {

// Every argument besides the port is ignored. No output parameter is written, so callers must not
// read any output after this returns.
uint32_t Qor_Common_ControllerControl_Property_GetById(uint32_t port, uint16_t, uint16_t*, void*) {
  return unserved(port);
}
uint32_t Qor_Common_ControllerControl_Property_SetById(uint32_t port, uint16_t, uint16_t, const void*) {
  return unserved(port);
}
uint32_t Qor_Common_GetControllerInfo(uint32_t port, Qor_Common_ControllerInfo_t*) { return unserved(port); }
uint32_t Qor_Common_Memory_Execute(uint32_t port, uint32_t, uint32_t, uint32_t) { return unserved(port); }
uint32_t Qor_Common_Memory_Flash_Write(uint32_t port, uint8_t, uint32_t, const void*, uint32_t, uint32_t) {
  return unserved(port);
}
uint32_t Qor_Common_Memory_Read(uint32_t port, uint32_t, uint8_t, uint32_t, void*) { return unserved(port); }
uint32_t Qor_Common_Memory_Write(uint32_t port, uint32_t, uint8_t, uint32_t, const void*) { return unserved(port); }
uint32_t Qor_FS_FileOperation_ExecuteFile(uint32_t port, const char*, uint32_t, uint32_t, const void*, uint32_t*) {
  return unserved(port);
}
uint32_t Qor_FS_InternalCmds_File_Delete(uint32_t port, uint32_t, uint8_t, const char*, uint32_t) {
  return unserved(port);
}
uint32_t Qor_FS_Internal_FileOperation_GetFileSizeFromDevice(uint32_t port, uint8_t, uint32_t, const char*, uint32_t*) {
  return unserved(port);
}
uint32_t Qor_FS_Internal_FileOperation_ReadData(uint32_t port, uint8_t, const char*, uint32_t, uint32_t*, void*) {
  return unserved(port);
}
uint32_t Qor_GetErrorDescription2(uint32_t port, uint32_t, uint32_t*, char*) { return unserved(port); }
uint32_t Qor_GetLastErrorByPortHandle(uint32_t port, uint32_t*, uint32_t*, char*) { return unserved(port); }
// With no port to name, these two record the failure for the process only, through QOR_NO_PORT.
uint32_t Qor_InterfaceConfig_GetInstallDir(char*, uint32_t*) { return unserved(QOR_NO_PORT); }
uint32_t Qor_SetConnectionTimeout(uint32_t, uint32_t*) { return unserved(QOR_NO_PORT); }
// Even on an open port nothing is stopped; the port only gets the failure recorded against it.
uint32_t Qor_UserCode_File_StopAll(uint32_t port) { return unserved(port); }

}  // extern "C"
