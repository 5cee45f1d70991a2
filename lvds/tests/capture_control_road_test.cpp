// The grabbers' capture control end to end against an emulated grabber: start, stop, initialisation and their bounded
// waits, and the deserializer vector's write, which pauses a running capture and leaves it running, also when the
// write is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "grabber_road_fixture.hpp"
#include "qor_api.h"
#include "qor_lvds.h"
#include "qor_test/refused_calls.hpp"

namespace qor::test {
namespace {

// Each refusal here is decided from what the core already knows about the port. A CAN port
// (interface 2) is the wrong interface for both the first- and second-generation start. Handle 201
// names no open port. An LVDS port on a device that does not grab is the wrong host device type,
// with a message naming the frame grabber it expected.
TEST_F(LvdsGrabberRoad, OnlyAnLvdsPortThatGrabsIsControlled) {
  const uint32_t can = open(2);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_StartCapturing(can), QOR_ERR_LVDS_WRONG_INTERFACE_TYPE);
  EXPECT_EQ(Qor_Lvds_FrameGrabber2_Capture_Start(can), QOR_ERR_LVDS_WRONG_INTERFACE_TYPE);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_StartCapturing(201), QOR_ERR_API_INVALID_PORT_HANDLE);
  // The emulated device is told it does not grab before the port is opened, so the port opened
  // next belongs to a device that does not grab.
  grabber_->setGrabber(false);
  const uint32_t generator = openGrabber();
  EXPECT_EQ(Qor_Lvds_FrameGrabber_StartCapturing(generator), QOR_ERR_LVDS_WRONG_HOST_DEVICE_TYPE);
  EXPECT_NE(lastError().find("LVDS Frame Grabber device expected"), std::string::npos);
  // An empty list of requests since open shows the refusal was decided without asking the device
  // anything.
  EXPECT_TRUE(sinceOpen().empty());
}

// Every grabber, property and DMA function given a CAN port, or a handle of no port: each refuses it before anything
// else (its other arguments are all zero or null) and sends nothing.
template <class... Args>
uint32_t withZeroArguments(uint32_t (*function)(uint32_t, Args...), uint32_t port) {
  // Args is deduced from the function pointer, and Args{}... value-initialises every remaining
  // parameter: integers become zero and pointers null, whatever the signature. One helper can thus
  // call every entry of the table below with only its port set.
  return function(port, Args{}...);
}

TEST_F(LvdsGrabberRoad, EveryFunctionRefusesAnotherInterfaceBeforeItSendsAnything) {
  const uint32_t can = open(2);
  // Recording starts only after open and is cleared here, so the count checked at the end covers
  // just the listed calls.
  device_->recorder().setEnabled(true);
  device_->recorder().clear();
// Each entry pairs the function's name, spelled out by the preprocessor for failure messages, with
// a lambda that captures nothing and calls the function through withZeroArguments.
#define QOR_LVDS_ENTRY(function)                                         \
  NamedCall {                                                            \
#function, [](uint32_t p) { return withZeroArguments(function, p); } \
  }
  // Every function in the table takes the port as its first argument. A function whose first
  // parameter had another type would not deduce in withZeroArguments, and the table would not
  // compile.
  const NamedCall calls[] = {
      QOR_LVDS_ENTRY(Qor_Lvds_Common_DeserializerVector_Config),
      QOR_LVDS_ENTRY(Qor_Lvds_Common_DeserializerVector_Get),
      QOR_LVDS_ENTRY(Qor_Lvds_Common_Property_GetById),
      QOR_LVDS_ENTRY(Qor_Lvds_Common_Property_SetById),
      QOR_LVDS_ENTRY(Qor_Lvds_Common_VideoSettings_Property_GetById),
      QOR_LVDS_ENTRY(Qor_Lvds_Common_VideoSettings_Property_SetById),
      QOR_LVDS_ENTRY(Qor_Lvds_Common_VideoSettings_ResetExtensionBoard),
      QOR_LVDS_ENTRY(Qor_Lvds_Common_VideoSettings_Routing_Get),
      QOR_LVDS_ENTRY(Qor_Lvds_Common_VideoSettings_Routing_Set),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber1_Capture),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber1_CaptureToBuffer),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber1_Compare),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber1_ExternalTriggerMode_GetState),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber1_ExternalTriggerMode_Start),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber1_ExternalTriggerMode_Stop),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber1_GetHardwareInfo),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber1_GetInitInfo),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber1_GetSyncInfo),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber1_LoadReferenceFromBuffer),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber1_ReadCapturedFrameToBuffer),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber1_ReadCapturedFrameToFile),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber1_ReadReferenceToBuffer),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber1_ReadReferenceToFile),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber1_SetBitMask),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber1_SetClockSource),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_Capture),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_CaptureProperty_GetById),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_CaptureProperty_SetById),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_CaptureToBuffer),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_Capture_DeInit),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_Capture_Init),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_Capture_Start),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_Capture_Stop),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_Compare),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_Config_DeserializerVector),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_ExternalTriggerMode_GetState),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_ExternalTriggerMode_Start),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_ExternalTriggerMode_Stop),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_GetCaptureArea),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_GetHardwareInfo),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_GetInitInfo),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_GetPixelMode),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_GetSyncInfo),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_Init),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_LoadReferenceFromBuffer),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_Property_GetById),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_Property_SetById),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_ReadCapturedFrameToBuffer),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_ReadCapturedFrameToFile),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_SetBitMask),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_SetCaptureArea),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_SetColourTolerance),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_SetCompareArea),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_SetGrabberMode),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_SetPixelMode),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_SyncInfo_GetById),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_SyncInfo_PermanentScan_Start),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_SyncInfo_PermanentScan_Stop),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber2_WaitForCaptureState),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_Capture),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_CaptureProperty_GetById),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_CaptureProperty_SetById),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_CaptureToBuffer),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_CaptureToBuffer2),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_CaptureToFile),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_CaptureToFile2),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_Compare),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_Config_DeserializerVector),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_Config_DeserializerVector2),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_Data_I2cTransfer),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_Data_Property_GetById),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_Data_Property_SetById),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_Data_Register_Read),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_Data_Register_Write),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_DeInitCapturing),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_Dma_Disable),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_Dma_Enable),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_ExternalTriggerMode_GetState),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_ExternalTriggerMode_Start),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_ExternalTriggerMode_Stop),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_GetCaptureArea),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_GetHardwareInfo),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_GetInitInfo),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_GetPixelMode),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_GetSyncInfo),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_GetSyncInfo2),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_Get_DeserializerVector2),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_Init),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_Init2),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_InitCapturing),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_LoadReferenceFromBuffer),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_LoadReferenceFromFile),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_PcieDma_CaptureToBuffer),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_PcieDma_Config),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_PcieDma_Reset),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_PcieDma_WriteLimit_Set),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_PcieDma_WritePosition_Get),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_Property_GetById),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_Property_SetById),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_ReadCapturedFrameToBuffer),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_ReadCapturedFrameToFile),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_ReadReferenceToBuffer),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_ReadReferenceToFile),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_SetBitMask),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_SetCaptureArea),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_SetClockSource),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_SetColourTolerance),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_SetCompareArea),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_SetGrabberMode),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_SetPixelMode),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_StartCapturing),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_StopCapturing),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_SyncInfo_GetById),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_SyncInfo_IfScan_GetDts),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_SyncInfo_IfScan_GetVcs),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_SyncInfo_IfScan_Start),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_SyncInfo_IfScan_Stop),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_SyncInfo_PermanentScan_Start),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_SyncInfo_PermanentScan_Stop),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_VideoSettings_Property_GetById),
      QOR_LVDS_ENTRY(Qor_Lvds_FrameGrabber_VideoSettings_Property_SetById),
  };
#undef QOR_LVDS_ENTRY
  // Each call is made once with the CAN port and once with a handle that names no port. Every call
  // must fail with the wrong-interface code and a message containing the quoted fragment.
  expectEachRefusesOtherPorts(calls, {QOR_ERR_LVDS_WRONG_INTERFACE_TYPE, "LVDS Interface expected"}, can,
                              kHandleOfNoPort);
  // A count of zero proves that not one of the listed calls reached the device, whichever port it
  // was given.
  EXPECT_EQ(device_->recorder().count(), 0u);
}

// On the combined model, start sets the emulated capture state to 1 and stop sets it back to 0.
// InitCapturing and DeInitCapturing succeed without sending a command.
TEST_F(LvdsGrabberRoad, CaptureStartsAndStopsAndTheCombinedModelNeedsNoInitialisation) {
  const uint32_t port = openGrabber();
  ASSERT_EQ(Qor_Lvds_FrameGrabber_StartCapturing(port), 0u) << lastError();
  EXPECT_EQ(grabber_->captureState(), 1);
  ASSERT_EQ(Qor_Lvds_FrameGrabber_StopCapturing(port), 0u) << lastError();
  EXPECT_EQ(grabber_->captureState(), 0);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_InitCapturing(port), 0u);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_DeInitCapturing(port), 0u);
  // withoutPolls drops the state polls that start and stop make while they wait, so only the
  // commands remain. The two entries show that init and de-init added none.
  EXPECT_EQ(withoutPolls(sinceOpen()), (std::vector<Request>{kStart, kStop}));
}

// On the second generation, initialisation is a command of its own. InitCapturing waits until the
// emulated state reaches 2, and DeInitCapturing until it is back at 0.
TEST_F(LvdsSecondGenerationRoad, InitialisationWaitsForItsState) {
  const uint32_t port = openGrabber();
  ASSERT_EQ(Qor_Lvds_FrameGrabber_InitCapturing(port), 0u) << lastError();
  EXPECT_EQ(grabber_->captureState(), 2);
  ASSERT_EQ(Qor_Lvds_FrameGrabber_DeInitCapturing(port), 0u) << lastError();
  EXPECT_EQ(grabber_->captureState(), 0);
  EXPECT_EQ(withoutPolls(sinceOpen()), (std::vector<Request>{kInit, kDeInit}));
}

// The capture is already running (state 1), and the next start request, command 0x63 sub-function
// 2, is refused with code 28. Start still reports success and polls the state once, finding it
// already at the state it waits for.
TEST_F(LvdsGrabberRoad, AStartTheFirmwareFindsRunningStillWaitsAndOtherRefusalsDoNot) {
  const uint32_t port = openGrabber();
  grabber_->setCaptureState(1);
  grabber_->refuseNext(0x63, 2, 28);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_StartCapturing(port), 0u) << lastError();
  // No withoutPolls here: the exact list proves a single poll, kState, was enough.
  EXPECT_EQ(sinceOpen(), (std::vector<Request>{kStart, kState}));
  // Code 29 on the same request is passed to the caller unchanged and ends the call at once.
  grabber_->refuseNext(0x63, 2, 29);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_StartCapturing(port), 29u);
  EXPECT_EQ(sinceOpen().back(), kStart) << "no state poll after a refused start";
}

// holdCaptureState keeps the emulated state from changing, so the start's wait never sees its
// state. The call ends with the sync error and a timeout message.
TEST_F(LvdsGrabberRoad, AGrabberThatHangsIsGivenUpAfterItsTimeOut) {
  const uint32_t port = openGrabber();
  grabber_->holdCaptureState(true);
  const auto start = Clock::now();
  EXPECT_EQ(Qor_Lvds_FrameGrabber_StartCapturing(port), QOR_ERR_LVDS_SYNC_ERROR);
  const auto waited = Clock::now() - start;
  EXPECT_NE(lastError().find("capture operation did not start (timeout)"), std::string::npos);
  // The wait must last at least 2000 ms and is checked below 4000 ms, which leaves room for
  // scheduling delays.
  EXPECT_GE(waited, std::chrono::milliseconds(2000));
  EXPECT_LT(waited, std::chrono::milliseconds(4000));

  // The request count taken before the call shows that WaitForCaptureState rejects its unknown
  // state argument, 4, before anything is sent.
  const size_t before = grabber_->requests().size();
  EXPECT_EQ(Qor_Lvds_FrameGrabber2_WaitForCaptureState(port, 0, 4), QOR_ERR_LVDS_INVALID_PARAMETER);
  EXPECT_NE(lastError().find("unknown capture state '4'"), std::string::npos);
  EXPECT_EQ(grabber_->requests().size(), before) << "an unknown state is refused before anything is sent";
}

// A vector written while the capture runs is wrapped in a stop and a start, and the whole call
// takes at least a second.
TEST_F(LvdsGrabberRoad, AVectorWritePausesARunningCaptureForTheWriteAndTheChipToSettle) {
  const uint32_t port = openGrabber();
  grabber_->setCaptureState(1);
  // vectorOf(3) gives three entries, and the emulator keeps each as four bytes: address low,
  // address high, the 0x40 byte, then data. The entries therefore read 0,0,0x40,0 then 1,0,0x40,1
  // then 2,0,0x40,2.
  Qor_Lvds_DeserializerVector_t vector = vectorOf(3);
  vector.flags = 1;
  const auto start = Clock::now();
  ASSERT_EQ(Qor_Lvds_FrameGrabber_Config_DeserializerVector2(port, &vector), 0u) << lastError();
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(withoutPolls(sinceOpen()), (std::vector<Request>{kStop, kVectorWrite, kStart}));
  EXPECT_EQ(grabber_->captureState(), 1);
  EXPECT_EQ(grabber_->deserializerEntries(), (std::vector<uint8_t>{0, 0, 0x40, 0, 1, 0, 0x40, 1, 2, 0, 0x40, 2}));
  // Flag 1 is accepted and reaches the grabber as it was written.
  EXPECT_EQ(grabber_->vectorFlags(), 1);
}

// Each malformed vector is refused before the running capture is touched: 513 entries, flag 2, or
// a non-zero reserved field.
TEST_F(LvdsGrabberRoad, ARefusedVectorLeavesTheCaptureRunning) {
  const uint32_t port = openGrabber();
  grabber_->setCaptureState(1);
  const struct {
    const char* name;
    Qor_Lvds_DeserializerVector_t vector;
    uint32_t code;
  } refusals[] = {
      {"too many registers", vectorOf(513), QOR_ERR_API_INVALID_PARAMETER},
      {"an unknown flag",
       [] {
         auto v = vectorOf(1);
         v.flags = 2;
         return v;
       }(),
       QOR_ERR_LVDS_UNKNOWN_FLAG},
      {"reserved bytes",
       [] {
         auto v = vectorOf(1);
         v.reserved = 1;
         return v;
       }(),
       QOR_ERR_LVDS_INVALID_PARAMETER},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Qor_Lvds_Common_DeserializerVector_Config(port, &r.vector), r.code);
  }
  EXPECT_TRUE(sinceOpen().empty()) << "a refused vector stops nothing";

  // The write itself, command 0x61 sub-function 6, is now refused with 0x55. The call returns that
  // code, yet the capture is still stopped, written and started again, ending in state 1.
  grabber_->refuseNext(0x61, 6, 0x55);
  const Qor_Lvds_DeserializerVector_t vector = vectorOf(2);
  EXPECT_EQ(Qor_Lvds_Common_DeserializerVector_Config(port, &vector), 0x55u);
  EXPECT_EQ(withoutPolls(sinceOpen()), (std::vector<Request>{kStop, kVectorWrite, kStart}));
  EXPECT_EQ(grabber_->captureState(), 1) << "the capture runs again after a failed write";
}

// The second-generation device has no deserializer vector: both the write and the read fail with
// feature not available and send nothing.
TEST_F(LvdsSecondGenerationRoad, OnlyTheCombinedModelHasAVectorToConfigure) {
  const uint32_t port = openGrabber();
  const Qor_Lvds_DeserializerVector_t vector = vectorOf(1);
  Qor_Lvds_DeserializerVector_t result{};
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Config_DeserializerVector2(port, &vector), QOR_ERR_LVDS_FEATURE_NOT_AVAILABLE);
  EXPECT_NE(lastError().find("SerDes device config not available on selected device"), std::string::npos);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_Get_DeserializerVector2(port, &vector, &result), QOR_ERR_LVDS_FEATURE_NOT_AVAILABLE);
  EXPECT_TRUE(sinceOpen().empty());
}

// SetCaptureArea with flags 0 and the values 10, 20, 1079 and 1919 pauses the running capture. It
// writes each value as its own 0x63 sub-function 0 request, then starts the capture again.
TEST_F(LvdsGrabberRoad, TheCaptureAreaAndPixelModeChangeWhileThePausedCaptureRunsOn) {
  const uint32_t port = openGrabber();
  grabber_->setCaptureState(1);
  ASSERT_EQ(Qor_Lvds_FrameGrabber_SetCaptureArea(port, 0, 10, 20, 1079, 1919), 0u) << lastError();
  EXPECT_EQ(withoutPolls(sinceOpen()),
            (std::vector<Request>{kStop, {0x63, 0}, {0x63, 0}, {0x63, 0}, {0x63, 0}, kStart}));
  // Capture property 5 holds the last value in two little-endian bytes: 0x7F + 0x07 × 256 = 1919.
  EXPECT_EQ(grabber_->captureProperty(5), (emulator::Bytes{0x7F, 0x07}));
  EXPECT_EQ(grabber_->captureState(), 1);
  uint32_t area[4] = {};
  // Reading the area back returns the four values in the order they were set.
  ASSERT_EQ(Qor_Lvds_FrameGrabber_GetCaptureArea(port, &area[0], &area[1], &area[2], &area[3]), 0u) << lastError();
  EXPECT_EQ(std::vector<uint32_t>(area, area + 4), (std::vector<uint32_t>{10, 20, 1079, 1919}));

  // Pixel mode 8 reads back as 8. Once the emulator puts 9 into capture property 24, the read maps
  // that value to 255.
  ASSERT_EQ(Qor_Lvds_FrameGrabber_SetPixelMode(port, 8), 0u) << lastError();
  uint8_t mode = 0;
  ASSERT_EQ(Qor_Lvds_FrameGrabber_GetPixelMode(port, &mode), 0u);
  EXPECT_EQ(mode, 8);
  grabber_->setCaptureProperty(24, {9});
  ASSERT_EQ(Qor_Lvds_FrameGrabber_GetPixelMode(port, &mode), 0u);
  EXPECT_EQ(mode, 255) << "a mode this library does not know";
  // The capture is still running after the area change and both mode reads.
  EXPECT_EQ(grabber_->captureState(), 1);
}

// Flags 1, a value of 65536 and pixel mode 9 are each refused from their arguments alone. The
// running capture is neither stopped nor written.
TEST_F(LvdsGrabberRoad, ARefusedAreaOrModeStopsNothingAndAFailedWriteRestartsTheCapture) {
  const uint32_t port = openGrabber();
  grabber_->setCaptureState(1);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_SetCaptureArea(port, 1, 0, 0, 1, 1), QOR_ERR_LVDS_UNKNOWN_FLAG);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_SetCaptureArea(port, 0, 0, 0, 65536, 1), QOR_ERR_LVDS_INVALID_PARAMETER)
      << "a value the grabber would cut to 16 bits";
  EXPECT_EQ(Qor_Lvds_FrameGrabber_SetPixelMode(port, 9), QOR_ERR_LVDS_UNKNOWN_MODE);
  EXPECT_NE(lastError().find("pixel mode is unknown"), std::string::npos);
  EXPECT_TRUE(sinceOpen().empty()) << "nothing stopped, nothing written";

  // The first of the four area writes is refused with 0x66. The call returns that code, skips the
  // other three writes and still restarts the capture.
  grabber_->refuseNext(0x63, 0, 0x66);
  EXPECT_EQ(Qor_Lvds_FrameGrabber_SetCaptureArea(port, 0, 1, 2, 3, 4), 0x66u);
  EXPECT_EQ(withoutPolls(sinceOpen()), (std::vector<Request>{kStop, {0x63, 0}, kStart}))
      << "no write after the first failure";
  EXPECT_EQ(grabber_->captureState(), 1);
}

}  // namespace
}  // namespace qor::test
