// The road of the update-package tests: the daemon and an emulated device of a model whose controller 1 runs a boot
// loader (qor_emulator/device_services/boot_loader.hpp), with a CAN interface 1, a file-system controller 2 and the
// user-code controller 24 that an update opens, the programs an update runs there
// (qor_emulator/device_services/update_programs.hpp) and packages written byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "progress_record.hpp"
#include "qor_api.h"
#include "qor_emulator/device_services/boot_loader.hpp"
#include "qor_emulator/device_services/device_restart.hpp"
#include "qor_emulator/device_services/update_programs.hpp"
#include "qor_emulator/device_services/user_code_firmware.hpp"
#include "qor_flasher.h"
#include "qor_test/interface_fixture.hpp"
#include "zip_builder.hpp"

namespace qor::test {

inline ZipBytes bytesOf(const std::string& text) { return ZipBytes(text.begin(), text.end()); }

// The ports of this process that are open: those with a response time-out.
inline size_t openPorts() {
  size_t open = 0;
  for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) open += Qor_GetResponseTimeout(port) != 0 ? 1 : 0;
  return open;
}

inline constexpr char kPackage[] = "/tmp/qor/update.zip";
inline constexpr uint8_t kStartBootLoader = 0x08, kReset = 0x10, kStartFirmware = 0x03;
inline constexpr uint8_t kFileSystemCode = 20, kUserCodeCode = 22;
inline constexpr uint8_t kFileSystemController = 2, kUpdatedController = 24;

template <uint32_t kModel>
class PackageRoad : public InterfaceFixture {
 protected:
  PackageRoad()
      : InterfaceFixture(
            {kModel,
             {{kCanFirmwareCode, 1}, {kFileSystemCode, kFileSystemController}, {kUserCodeCode, kUpdatedController}}}) {}

  void SetUp() override {
    InterfaceFixture::SetUp();
    if (HasFatalFailure()) return;
    loader_ = emulator::BootLoader::attachTo(*device_, {0x20000000, 0x30000000, 1 << 20});
    services_ = emulator::attachDeviceServices(*device_, kFileSystemController, kUpdatedController);
    restart_ = std::make_shared<emulator::DeviceRestart>(*network_);
    programs_ = emulator::UpdatePrograms::attachTo(*device_, *services_.files, restart_);
    mkdir("/tmp/qor", 0755);
    reports.clear();
  }

  void TearDown() override {
    if (restart_) restart_->end();
    InterfaceFixture::TearDown();
  }

  uint32_t update(const std::vector<ZipEntry>& entries) {
    EXPECT_TRUE(writeZip(kPackage, entries));
    const Qor_InterfaceInfo_t info = ethernetDescriptor(kDeviceAddress, kDevicePort, 1, kModel);
    return Qor_Flasher_FlashDevice(QOR_FLASHER_FLAG_ALL_CONTROLLERS, &info, kPackage, recordProgress);
  }

  emulator::FileSystemFirmware& files() { return *services_.files; }

  std::shared_ptr<emulator::BootLoader> loader_;
  emulator::DeviceServices services_;
  std::shared_ptr<emulator::DeviceRestart> restart_;
  std::shared_ptr<emulator::UpdatePrograms> programs_;
};

}  // namespace qor::test
