// Analog curves on the whole road: recorded on the sequence controller through a port of the library's own, played
// on the I/O controller's output as the device clock advances. The second port lives exactly as long as the I/O
// port has curves, and no longer than either port.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "io_road.hpp"
#include "qor_sequence.h"

namespace qor::test {
namespace {

// The analog output every curve here drives; kIoChannels gives the I/O controller six analog
// outputs, so 3 is in range.
constexpr uint16_t kOutput = 3;

// Builds curve values from (value, delay) pairs; the two leading fields, which the validation case
// sets one at a time, stay zero so each value passes as it is.
std::vector<Qor_Io_Curve_Value_t> rampOf(std::initializer_list<std::pair<uint32_t, uint32_t>> points) {
  std::vector<Qor_Io_Curve_Value_t> values;
  for (const auto& [value, delayMs] : points) values.push_back({0, 0, value, delayMs});
  return values;
}

class IoCurvesRoad : public IoRoad {
 protected:
  // The ports this process had open before the curves: the I/O port alone.
  void SetUp() override {
    // portsBefore_ is read after IoRoad::SetUp has opened port_, so a curve's second port shows as
    // portsBefore_ + 1 and closing port_ shows as portsBefore_ - 1.
    IoRoad::SetUp();
    portsBefore_ = openPorts();
  }

  // Every curve goes to output kOutput with flags 0; an empty vector passes a count of 0, which
  // the 256-handle case relies on.
  uint32_t init(const std::vector<Qor_Io_Curve_Value_t>& values, uint32_t* curve) {
    return Qor_Io_Outputs_Analog_Curve_Init(port_, 0, kOutput, static_cast<uint32_t>(values.size()), values.data(),
                                            curve);
  }

  uint32_t portsBefore_ = 0;
};

TEST_F(IoCurvesRoad, AStartedCurveShowsItsValuesAtTheOutputInDeviceTime) {
  const auto values = rampOf({{10, 2}, {20, 3}, {30, 1}});
  // 99 is a sentinel: the check below proves init wrote the first handle, 0.
  uint32_t curve = 99;
  ASSERT_EQ(init(values, &curve), 0u) << lastText();
  EXPECT_EQ(curve, 0u);
  // Init only records on the sequence controller; nothing reaches the output until Start.
  EXPECT_FALSE(io_->analogOutput(kOutput).has_value()) << "recorded, not played";

  ASSERT_EQ(Qor_Io_Outputs_Analog_Curve_Start(port_, 0, 77, curve), 0u) << lastText();
  // Start shows the first value at once; a delay of 2 lasts 2000 clock units, so 20 appears at
  // 2000 and 30 at 2000 + 3000 = 5000.
  EXPECT_EQ(io_->analogOutput(kOutput), 10u);
  clock_.advance(1999);
  EXPECT_EQ(io_->analogOutput(kOutput), 10u);
  clock_.advance(1);
  EXPECT_EQ(io_->analogOutput(kOutput), 20u);
  clock_.advance(3000);
  EXPECT_EQ(io_->analogOutput(kOutput), 30u);
  // The 77 given to Start reaches the sequencer as its curve start value property.
  EXPECT_EQ(sequencer_->property(1, QOR_SEQUENCE_PROPERTY_CURVE_START_VALUE), 77u);

  // A second run stopped right away shows only its first value, so the history holds 10, 20, 30
  // and then 10.
  ASSERT_EQ(Qor_Io_Outputs_Analog_Curve_Start(port_, 0, 0, curve), 0u) << lastText();
  ASSERT_EQ(Qor_Io_Outputs_Analog_Curve_Stop(port_, 0, curve), 0u) << lastText();
  clock_.advance(10000);
  const auto history = io_->analogOutputHistory();
  EXPECT_EQ(history.size(), 4u) << "the second run stopped after its first value";
  // Stop with flags 1 is refused as an unknown flag.
  EXPECT_EQ(Qor_Io_Outputs_Analog_Curve_Stop(port_, 1, curve), kIoUnknownFlag);
}

TEST_F(IoCurvesRoad, OneSecondPortServesEveryCurveAndGoesWithTheLast) {
  uint32_t first = 0;
  uint32_t second = 0;
  ASSERT_EQ(init(rampOf({{1, 1}}), &first), 0u) << lastText();
  // The first curve opens the sequence port; the next curve shares it.
  EXPECT_EQ(openPorts(), portsBefore_ + 1);
  ASSERT_EQ(init(rampOf({{2, 1}}), &second), 0u) << lastText();
  EXPECT_EQ(second, 1u);
  EXPECT_EQ(openPorts(), portsBefore_ + 1);
  // Each curve holds one sequencer slot.
  EXPECT_EQ(sequencer_->slots(), 2u);

  ASSERT_EQ(Qor_Io_Outputs_Analog_Curve_Reset(port_, first), 0u) << lastText();
  EXPECT_EQ(openPorts(), portsBefore_ + 1);
  ASSERT_EQ(Qor_Io_Outputs_Analog_Curve_Reset(port_, second), 0u) << lastText();
  // Resetting the last curve closes the second port and frees every slot.
  EXPECT_EQ(openPorts(), portsBefore_);
  EXPECT_EQ(sequencer_->slots(), 0u);
  EXPECT_EQ(Qor_Io_Outputs_Analog_Curve_Start(port_, 0, 0, second), kIoCurveError);
  EXPECT_TRUE(lastTextHas("curve not initialized")) << lastText();
  // Resetting a handle that is already free is not an error.
  EXPECT_EQ(Qor_Io_Outputs_Analog_Curve_Reset(port_, second), 0u) << "a port without curves";
}

TEST_F(IoCurvesRoad, ClosingTheIoPortFirstFreesItsCurvesAndClosesTheSecondPort) {
  uint32_t curve = 0;
  ASSERT_EQ(init(rampOf({{1, 1}, {2, 1}}), &curve), 0u) << lastText();
  ASSERT_EQ(openPorts(), portsBefore_ + 1);
  ASSERT_EQ(Qor_CloseInterface(port_), 0u) << lastText();
  // The I/O port and the sequence port are both gone, one below the count taken before the curves.
  EXPECT_EQ(openPorts(), portsBefore_ - 1);
  EXPECT_EQ(sequencer_->slots(), 0u);

  // The handle back in use: a fresh port without curves.
  port_ = open(kIoInterface);
  // The reused handle's port has no curves, so the old handle number is not initialized on it.
  EXPECT_EQ(Qor_Io_Outputs_Analog_Curve_Start(port_, 0, 0, curve), kIoCurveError);
  ASSERT_EQ(init(rampOf({{3, 1}}), &curve), 0u) << lastText();
  EXPECT_EQ(openPorts(), portsBefore_ + 1);
}

TEST_F(IoCurvesRoad, ASecondPortTheApplicationClosesTakesItsCurvesAlong) {
  uint32_t curve = 0;
  ASSERT_EQ(init(rampOf({{1, 1}}), &curve), 0u) << lastText();
  uint32_t sequencePort = QOR_NO_PORT;
  // Besides port_, the only open port is the sequence port the library opened for the curve.
  for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) {
    if (port != port_ && Qor_CheckPortHandle(port) == 0) sequencePort = port;
  }
  ASSERT_NE(sequencePort, QOR_NO_PORT);
  ASSERT_EQ(Qor_CloseInterface(sequencePort), 0u);
  // With its port closed by the application, the curve can no longer start.
  EXPECT_EQ(Qor_Io_Outputs_Analog_Curve_Start(port_, 0, 0, curve), kIoCurveError);

  // Whoever gets the handle next keeps it: the library does not close it again.
  const uint32_t other = open(kSequenceInterface);
  EXPECT_EQ(Qor_Io_Outputs_Analog_Curve_Reset(port_, curve), 0u);
  Qor_Io_Outputs_Analog_Curve_ResetCurveInfo();
  // The application's new sequence port survives the curve reset even if it received the same
  // handle number.
  EXPECT_EQ(Qor_CheckPortHandle(other), 0u);
  ASSERT_EQ(init(rampOf({{1, 1}}), &curve), 0u) << lastText();
  // A new curve opens a sequence port of its own, so two ports are open beside the I/O port.
  EXPECT_EQ(openPorts(), portsBefore_ + 2);
}

TEST_F(IoCurvesRoad, ABadValueIsRefusedBeforeAnythingIsTakenOrSent) {
  auto values = rampOf({{1, 1}, {2, 1}, {3, 1}, {4, 0}});
  uint32_t curve = 0;
  EXPECT_EQ(init(values, &curve), kIoInvalidParameter);
  // Values are numbered from 0 in the messages: #3 is the fourth.
  EXPECT_TRUE(lastTextHas("delay time of value #3 must not be zero")) << lastText();
  values[3].delay = 4294968;  // a thousand times that is beyond 32 bits
  EXPECT_EQ(init(values, &curve), kIoInvalidParameter);
  // The bound holds because 4294967 × 1000 = 4294967000 still fits in 32 bits, while 4294968000
  // does not.
  EXPECT_TRUE(lastTextHas("delay time of value #3 is longer than 4294967")) << lastText();
  values[3].delay = 1;
  values[1].reserved = 1;
  EXPECT_EQ(init(values, &curve), kIoInvalidParameter);
  EXPECT_TRUE(lastTextHas("reserved byte in value #1 must be zero")) << lastText();
  values[1].reserved = 0;
  values[2].flags = 1;
  EXPECT_EQ(init(values, &curve), kIoUnknownFlag);
  EXPECT_TRUE(lastTextHas("unknown value flag")) << lastText();
  // Unknown init flags are refused even with a count of 0 and no values.
  EXPECT_EQ(Qor_Io_Outputs_Analog_Curve_Init(port_, 1, kOutput, 0, nullptr, &curve), kIoUnknownFlag);
  // None of the refused inits opened a port or took a slot.
  EXPECT_EQ(openPorts(), portsBefore_);
  EXPECT_EQ(sequencer_->slots(), 0u);
}

TEST_F(IoCurvesRoad, AValueTheFirmwareExecutesInsteadOfRecordingIsACurveError) {
  // An I/O controller that the sequence controller does not record.
  io_ = emulator::IoControllerFirmware::attachTo(*device_, kIoInterface, kIoChannels, clock_);
  // This I/O firmware is attached without the sequencer, so it executes each value instead of
  // recording it.
  uint32_t curve = 99;
  EXPECT_EQ(init(rampOf({{5, 1}}), &curve), kIoCurveError);
  EXPECT_TRUE(lastTextHas("value #0 was not recorded")) << lastText();
  // On failure the handle is left as it was.
  EXPECT_EQ(curve, 99u) << "no handle of a free slot";
  EXPECT_EQ(openPorts(), portsBefore_);
  EXPECT_EQ(sequencer_->slots(), 0u);
}

TEST_F(IoCurvesRoad, ThePortsCurvesEndAt256AndLargerHandlesAreNone) {
  uint32_t curve = 0;
  for (uint32_t i = 0; i < QOR_IO_CURVES_PER_PORT; ++i) {
    // Empty curves are accepted, so the loop counts handles, not values.
    ASSERT_EQ(init({}, &curve), 0u) << i << ": " << lastText();
  }
  // Handles run from 0 to 255.
  EXPECT_EQ(curve, 255u);
  EXPECT_EQ(init({}, &curve), kIoNotEnoughResources);
  EXPECT_TRUE(lastTextHas("no free curve handle available")) << lastText();
  // 256 lies outside the handle range, so Start reports a curve error.
  EXPECT_EQ(Qor_Io_Outputs_Analog_Curve_Start(port_, 0, 0, 256), kIoCurveError);
  // Resetting a handle outside the range returns 0 without effect.
  EXPECT_EQ(Qor_Io_Outputs_Analog_Curve_Reset(port_, 0xFFFFFFFF), 0u);
  // The failed 257th init took no slot.
  EXPECT_EQ(sequencer_->slots(), 256u);
}

TEST_F(IoCurvesRoad, FirstCurvesOfOnePortFromTwoThreadsShareOneRecordAndOnePort) {
  const auto values = rampOf({{1, 1}, {2, 1}});
  uint32_t curves[2] = {99, 99};
  uint32_t results[2] = {1, 1};
  // Both threads race for the port's first curve; the checks below require one shared sequence
  // port, distinct handles and two slots.
  std::thread other([&] { results[1] = init(values, &curves[1]); });
  results[0] = init(values, &curves[0]);
  other.join();
  EXPECT_EQ(results[0], 0u);
  EXPECT_EQ(results[1], 0u);
  EXPECT_NE(curves[0], curves[1]);
  EXPECT_EQ(openPorts(), portsBefore_ + 1);
  EXPECT_EQ(sequencer_->slots(), 2u);
}

// A device without a sequence controller.
class IoWithoutSequencer : public IoRoad {
 protected:
  // The model lists only the I/O firmware, so the device has no sequence controller.
  IoWithoutSequencer() : IoRoad({kEthernetModel, {{kIoFirmwareCode, kIoInterface}}}) {}
};

TEST_F(IoWithoutSequencer, CurvesAreNotSupportedAndNoPortStaysOpen) {
  const uint32_t before = openPorts();
  const auto values = rampOf({{1, 1}});
  uint32_t curve = 0;
  EXPECT_EQ(Qor_Io_Outputs_Analog_Curve_Init(port_, 0, kOutput, 1, values.data(), &curve), kIoFeatureNotSupported);
  EXPECT_TRUE(lastTextHas("no sequence interface found")) << lastText();
  // Init found no sequence interface and left no port open behind it.
  EXPECT_EQ(openPorts(), before);
}

}  // namespace
}  // namespace qor::test
