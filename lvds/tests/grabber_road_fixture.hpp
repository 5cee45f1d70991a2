// An emulated LVDS controller of one grabber (interface 1) beside a CAN interface (2), with the grabber's firmware
// answering, for the road tests of the grabber functions.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qor_api.h"
#include "qor_emulator/lvds/lvds_grabber_firmware.hpp"
#include "qor_lvds.h"
#include "qor_test/interface_fixture.hpp"

namespace qor::test {

using Request = std::pair<uint8_t, uint8_t>;
using Clock = std::chrono::steady_clock;

inline constexpr uint8_t kLvdsFirmwareCode = 18;
inline constexpr uint32_t kComboModel = 55;
inline constexpr uint32_t kGrabberModel = 80;
inline constexpr Request kStart{0x63, 2}, kStop{0x63, 3}, kState{0x63, 4}, kInit{0x63, 14}, kDeInit{0x63, 15};
inline constexpr Request kVectorWrite{0x61, 6};

inline std::string lastError() { return Qor_GetLastErrorDescription(); }

// The requests other than state polls, in order.
inline std::vector<Request> withoutPolls(std::vector<Request> requests) {
  std::erase(requests, kState);
  return requests;
}

inline Qor_Lvds_DeserializerVector_t vectorOf(uint16_t count) {
  Qor_Lvds_DeserializerVector_t vector{};
  vector.count = count;
  for (uint16_t index = 0; index < 512; ++index) vector.entries[index] = {index, 0x40, uint8_t(index)};
  return vector;
}

// The grabber's neighbour on interface 2: a CAN controller unless a fixture asks for another.
inline constexpr uint8_t kNeighbourInterface = 2;

class LvdsGrabberRoad : public InterfaceFixture {
 protected:
  explicit LvdsGrabberRoad(uint32_t model = kComboModel, uint8_t neighbourCode = kCanFirmwareCode)
      : InterfaceFixture({model, {{kLvdsFirmwareCode, 1}, {neighbourCode, kNeighbourInterface}}}) {}

  void SetUp() override {
    InterfaceFixture::SetUp();
    grabber_ = std::make_unique<emulator::LvdsGrabberFirmware>(*device_);
  }

  // The grabber's port, with what its open sent forgotten.
  uint32_t openGrabber() {
    const uint32_t port = open(1);
    mark_ = grabber_->requests().size();
    return port;
  }
  // The parameters the grabber received with this command and sub-function since the port was opened.
  std::vector<emulator::Bytes> parametersSinceOpen(uint8_t command, uint8_t sub) const {
    const auto requests = grabber_->requests();
    const size_t before =
        static_cast<size_t>(std::count(requests.begin(), requests.begin() + long(mark_), Request{command, sub}));
    auto all = grabber_->parametersOf(command, sub);
    return {all.begin() + long(std::min(before, all.size())), all.end()};
  }
  std::vector<Request> sinceOpen() const {
    auto requests = grabber_->requests();
    return {requests.begin() + long(mark_), requests.end()};
  }

  std::unique_ptr<emulator::LvdsGrabberFirmware> grabber_;
  size_t mark_ = 0;
};

class LvdsSecondGenerationRoad : public LvdsGrabberRoad {
 protected:
  LvdsSecondGenerationRoad() : LvdsGrabberRoad(kGrabberModel) {}
};

}  // namespace qor::test
