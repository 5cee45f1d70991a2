// Rebuilding the interface list of the interface configuration file from the interfaces connected now.
#include <cstring>
#include <vector>

#include "enumeration/connected_interfaces.hpp"
#include "qor_api.h"
#include "qor_interface_config.h"
#include "qor_xml.h"
#include "startup/exported_call.hpp"

namespace {

// Room for the path including its terminator, so the longest accepted path has 511 characters.
constexpr uint32_t kPathRoom = 512;
// The most interfaces asked of the enumeration; a larger connected set makes the whole update fail
// with buffer too small.
constexpr uint32_t kListRoom = 128;

uint32_t invalidPointer() { return Qor_ErrorHandler(QOR_NO_PORT, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer"); }

}  // namespace

// options[0] chooses the file: 0 takes the configured path and 1 takes `path`. options[1] is
// reserved and must be zero.
extern "C" uint32_t Qor_Interface_UpdateAllInterfaces(const char* path, const uint32_t options[2]) try {
  if (options == nullptr) return invalidPointer();
  if (options[0] > 1) return Qor_ErrorHandler(QOR_NO_PORT, QOR_ERR_API_UNKNOWN_FLAG, "%s", "");
  if (options[1] != 0) {
    return Qor_ErrorHandler(QOR_NO_PORT, QOR_ERR_API_INVALID_PARAMETER, "reserved bytes have to be zero");
  }
  // The file first: the list takes an open of every interface.
  char file[kPathRoom];
  if (options[0] == 1) {
    if (path == nullptr) return invalidPointer();
    // A result equal to kPathRoom means no terminator was found in the first 512 bytes.
    const size_t length = strnlen(path, kPathRoom);
    if (length == kPathRoom) {
      return Qor_ErrorHandler(QOR_NO_PORT, QOR_ERR_API_INVALID_PARAMETER,
                              "path of the configuration file is longer than %u bytes", kPathRoom - 1);
    }
    memcpy(file, path, length + 1);
  } else {
    uint32_t room = kPathRoom;
    if (uint32_t result = Qor_InterfaceConfig_GetConfigFilePath(file, &room)) return result;
  }
  std::vector<Qor_InterfaceData_t> connected;
  if (uint32_t result = qor::client::connectedInterfaces(kListRoom, connected)) return result;
  // The file's layout is the XML library's, shared with the configuration tool.
  const auto count = static_cast<uint32_t>(connected.size());
  // The file is updated first; only a file error leads to creating it anew from the same list, and
  // any other failure is reported with the XML library's text.
  uint32_t result = Qor_Xml_InterfaceConfig_UpdateConfigFile(file, nullptr, count, connected.data());
  if (result == QOR_XML_ERR_FILE) {
    result = Qor_Xml_InterfaceConfig_CreateConfigFile2(file, nullptr, count, connected.data());
  }
  return result == 0 ? 0 : Qor_ErrorHandler(QOR_NO_PORT, result, "%s", Qor_Xml_GetLastErrorDescription());
} catch (...) {
  return qor::client::failedCall(QOR_NO_PORT);
}
