// What the FlexRay road tests share: the library's codes, its answer to a port of another bus and the fixture on the
// FlexRay model (port_ on interface 1; interface 2 is a CAN one).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "qor_api.h"
#include "qor_emulator/frame.hpp"
#include "qor_flexray.h"
#include "qor_test/interface_fixture.hpp"
#include "road_basics.hpp"

namespace qor::test {

using emulator::Bytes;
using Record = emulator::RecordBytes;

inline constexpr uint8_t kController = 0x20;
inline constexpr uint32_t kWrongInterface = 0x02070001, kInvalidResponseLength = 0x02070003, kUnknownFlag = 0x02070004,
                          kUnknownMode = 0x02070005, kBufferUndersized = 0x02070006, kInvalidParameter = 0x02070007,
                          kInvalidResponseParameter = 0x02070009, kUnknownType = 0x0207000B, kFirmwareBusy = 0x1F;
// What every function answers a port of another bus.
inline constexpr WrongPort kFlexRayExpected{kWrongInterface, "FlexRay Interface expected!!!"};

// A command 0x20 answer's head: the sub-function that it is matched on.
inline Record subFunction(uint32_t number) { return std::move(Record().u32(number)); }

class FlexRayRoad : public InterfaceFixture {
 protected:
  explicit FlexRayRoad(EmulatedModel model = flexRayController()) : InterfaceFixture(std::move(model)) {}
  void SetUp() override {
    InterfaceFixture::SetUp();
    port_ = open(1);
  }

  uint32_t port_ = 0;
};

}  // namespace qor::test
