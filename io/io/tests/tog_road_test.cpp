// The TOG channel on the whole road: modes and timings as the firmware gets them, an unknown mode refused before
// anything is sent, and the firmware's refusal returned.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "io_road.hpp"

namespace qor::test {
namespace {

constexpr uint8_t kTogCommand = 0x21;
constexpr uint32_t kFirmwareBusy = 0x1F;

using IoTogRoad = IoRoad;

TEST_F(IoTogRoad, ModesAndTimingsReachTheFirmwareAsGiven) {
  device_->expect(kTogCommand, {0, 3, 0, 0, 4, 0, 0, 0}).answer({0, 3});
  device_->expect(kTogCommand, {0, 3, 0, 0, 0, 0, 0, 0}).fail(kFirmwareBusy, "busy");
  EXPECT_EQ(Qor_Io_Tog_Mode_Set(port_, 3, 4), 0u) << lastText();
  EXPECT_EQ(Qor_Io_Tog_Mode_Set(port_, 3, 0), kFirmwareBusy);

  Qor_Io_Tog_Timings_t timings{};
  for (uint8_t i = 0; i < sizeof timings.bytes; ++i) timings.bytes[i] = static_cast<uint8_t>(0xF0 + i);
  device_->expect(kTogCommand, Bytes{1, 2, 0, 0} + Bytes(timings.bytes, timings.bytes + sizeof timings.bytes))
      .answer({1, 2});
  EXPECT_EQ(Qor_Io_Tog_Timings_Set(port_, 2, &timings), 0u) << lastText();
}

TEST_F(IoTogRoad, AnUnknownModeOrMissingTimingsAreRefusedAndNothingIsSent) {
  EXPECT_EQ(Qor_Io_Tog_Mode_Set(port_, 1, 5), kIoUnknownMode);
  EXPECT_TRUE(lastTextHas("mode value '0x05' is unknown")) << lastText();
  EXPECT_EQ(Qor_Io_Tog_Timings_Set(port_, 1, nullptr), kIoInvalidParameter);
  EXPECT_TRUE(lastTextHas("timings")) << lastText();
  const uint32_t sequencePort = open(kSequenceInterface);
  EXPECT_EQ(Qor_Io_Tog_Mode_Set(sequencePort, 1, 0), kIoWrongInterface);
  EXPECT_EQ(device_->recorder().waitForCommand(kTogCommand, std::chrono::milliseconds(0)), std::nullopt);
}

}  // namespace
}  // namespace qor::test
