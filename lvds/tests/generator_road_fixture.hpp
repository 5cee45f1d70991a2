// An emulated LVDS controller of the frame generator model (1,036-byte queues, parameter length 1012), or of another
// LVDS model, as interface 1 beside a CAN interface (2): its frame generator, data channel and pattern generators
// answer, for the road tests of those functions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qor_api.h"
#include "qor_emulator/lvds/lvds_data_channel.hpp"
#include "qor_emulator/lvds/lvds_generator_firmware.hpp"
#include "qor_emulator/lvds/lvds_pattern_generators.hpp"
#include "qor_lvds.h"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {

inline constexpr uint8_t kLvdsFirmwareCode = 18;
inline constexpr uint32_t kGeneratorModel = 39;
inline constexpr uint32_t kGeneratorParameterLength = 1012;
// The second-generation model that grabs and generates frames (32,780-byte queues, parameter length 32756).
inline constexpr uint32_t kComboModel = 55;
inline constexpr uint32_t kClosedPort = 200;

inline std::string lastError() { return Qor_GetLastErrorDescription(); }
inline bool lastErrorSays(const std::string& text) { return lastError().find(text) != std::string::npos; }

class LvdsGeneratorRoad : public InterfaceFixture {
 protected:
  explicit LvdsGeneratorRoad(uint32_t model = kGeneratorModel)
      : InterfaceFixture({model, {{kLvdsFirmwareCode, 1}, {kCanFirmwareCode, 2}}}) {}

  void SetUp() override {
    InterfaceFixture::SetUp();
    generator_ = std::make_unique<emulator::LvdsGeneratorFirmware>(*device_);
    data_ = std::make_unique<emulator::LvdsDataChannel>(*device_);
    patterns_ = std::make_unique<emulator::LvdsPatternGenerators>(*device_);
  }

  // The parameters of the last request of this command the device received.
  emulator::Bytes lastParameters(uint8_t command) const {
    const auto frames = device_->recorder().frames();
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
      if (frame->command() == command) return {frame->parameters().begin(), frame->parameters().end()};
    }
    return {};
  }
  // How many requests of this command the device received.
  size_t requestsOf(uint8_t command) const {
    size_t count = 0;
    for (const auto& frame : device_->recorder().frames()) count += frame.command() == command;
    return count;
  }

  std::unique_ptr<emulator::LvdsGeneratorFirmware> generator_;
  std::unique_ptr<emulator::LvdsDataChannel> data_;
  std::unique_ptr<emulator::LvdsPatternGenerators> patterns_;
};

}  // namespace qor::test
