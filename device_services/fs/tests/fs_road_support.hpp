// The road of the file-system tests: an emulated device of a chosen model with a file-system interface (1) and a
// user-code interface (2), its device services attached, and the file-system port open.
#pragma once

#include <string>

#include "qor_emulator/device_services/user_code_firmware.hpp"
#include "qor_error_codes.h"
#include "qor_fs.h"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {

inline constexpr uint8_t kFileSystemFirmwareCode = 20;
inline constexpr uint8_t kUserCodeFirmwareCode = 22;
inline constexpr uint8_t kFileSystemInterface = 1;
inline constexpr uint8_t kUserCodeInterface = 2;
inline constexpr uint32_t kTimeout = 2000;
// Models by their maximum parameter length.
inline constexpr uint32_t kModelOf1012 = 11;
inline constexpr uint32_t kModelOf4084 = kEthernetModel;
inline constexpr uint32_t kModelOf32756 = 74;

inline EmulatedModel deviceServicesModel(uint32_t hostType) {
  return {hostType, {{kFileSystemFirmwareCode, kFileSystemInterface}, {kUserCodeFirmwareCode, kUserCodeInterface}}};
}

inline std::string lastError() { return Qor_GetLastErrorDescription(); }

class FileSystemFixture : public InterfaceFixture {
 protected:
  explicit FileSystemFixture(uint32_t hostType = kModelOf4084) : InterfaceFixture(deviceServicesModel(hostType)) {}

  void SetUp() override {
    InterfaceFixture::SetUp();
    services_ = emulator::attachDeviceServices(*device_, kFileSystemInterface, kUserCodeInterface);
    port_ = open(kFileSystemInterface);
  }

  emulator::FileSystemFirmware& files() { return *services_.files; }

  emulator::DeviceServices services_;
  uint32_t port_ = QOR_NO_PORT;
};

}  // namespace qor::test
