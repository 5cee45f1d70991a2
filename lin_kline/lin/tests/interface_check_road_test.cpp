// Every node, schedule, frame response and event-frame function refuses a port that is not LIN before anything else,
// and a handle that is no port with the core's code; nothing reaches the device.
#include "lin_road.hpp"
#include "qor_lin.h"
#include "qor_test/refused_calls.hpp"

namespace qor::test {
namespace {

// Every call is wrapped as a lambda of the port handle alone, so one helper can try each with the
// K-Line port and with a handle of no port. The other arguments only have to compile, because the
// interface check comes before any check of them.
const NamedCall calls[] = {
    {"InitInterface", [](uint32_t p) { return Qor_Lin_InitInterface(p, 0); }},
    {"Node_Config2",
     [](uint32_t p) {
       // A zeroed configuration is enough: the call must be refused before its content is looked
       // at.
       const Qor_Lin_NodeConfig_t c{};
       return Qor_Lin_Node_Config2(p, &c);
     }},
    {"Node_Config", [](uint32_t p) { return Qor_Lin_Node_Config(p, 1, 19200); }},
    {"Node_SetBaudRate", [](uint32_t p) { return Qor_Lin_Node_SetBaudRate(p, 19200); }},
    {"Node_SetChecksumModel", [](uint32_t p) { return Qor_Lin_Node_SetChecksumModel(p, 1, 0, 0, nullptr); }},
    {"Node_SendWakeUp", [](uint32_t p) { return Qor_Lin_Node_SendWakeUp(p, 1000); }},
    {"Node_SendGoToSleep", [](uint32_t p) { return Qor_Lin_Node_SendGoToSleep(p); }},
    {"Node_Property_Set", [](uint32_t p) { return Qor_Lin_Node_Property_Set(p, 1, 1); }},
    {"Node_Property_Get",
     [](uint32_t p) {
       // Left uninitialized: a refused call must fail before it would write the output.
       uint32_t v;
       return Qor_Lin_Node_Property_Get(p, 1, &v);
     }},
    {"Node_InternalVBat_Enable", [](uint32_t p) { return Qor_Lin_Node_InternalVBat_Enable(p); }},
    {"Node_InternalVBat_Disable", [](uint32_t p) { return Qor_Lin_Node_InternalVBat_Disable(p); }},
    {"Nm_WakeUp_SendImmediately",
     [](uint32_t p) {
       // The outputs only matter on success; here they just give the pointers somewhere to point.
       uint32_t s, r;
       return Qor_Lin_Nm_WakeUp_SendImmediately(p, 0, &s, &r);
     }},
    {"Nm_WakeUp_SendAutomatically",
     [](uint32_t p) {
       // Three outputs, none read, since the call is expected to be refused.
       uint32_t s, r1, r2;
       return Qor_Lin_Nm_WakeUp_SendAutomatically(p, 0, 0, 0, 0, &s, &r1, &r2);
     }},
    {"BusIdleDetection_SetThreshold", [](uint32_t p) { return Qor_Lin_BusIdleDetection_SetThreshold(p, 0, 1); }},
    {"BusIdleDetection_GetState",
     [](uint32_t p) {
       uint32_t s, v;
       return Qor_Lin_BusIdleDetection_GetState(p, &s, &v);
     }},
    {"MasterTask_FillScheduleTable_WithFrameType",
     [](uint32_t p) { return Qor_Lin_MasterTask_FillScheduleTable_WithFrameType(p, 0, 0, 0, nullptr); }},
    {"MasterTask_FillScheduleTable",
     [](uint32_t p) { return Qor_Lin_MasterTask_FillScheduleTable(p, 0, 0, 0, nullptr); }},
    {"MasterTask_ClearScheduleTable", [](uint32_t p) { return Qor_Lin_MasterTask_ClearScheduleTable(p, 0); }},
    {"MasterTask_ChangeScheduleTable", [](uint32_t p) { return Qor_Lin_MasterTask_ChangeScheduleTable(p, 0, 0, 0); }},
    {"MasterTask_GetSchedulerState",
     [](uint32_t p) {
       // One 32-bit and four 16-bit outputs, all left unread.
       uint32_t s;
       uint16_t a, b, c, d;
       return Qor_Lin_MasterTask_GetSchedulerState(p, &s, &a, &b, &c, &d);
     }},
    {"MasterTask_Start", [](uint32_t p) { return Qor_Lin_MasterTask_Start(p, 0); }},
    {"MasterTask_Stop", [](uint32_t p) { return Qor_Lin_MasterTask_Stop(p); }},
    {"MasterTask_SetWakeUpDelimiterTime", [](uint32_t p) { return Qor_Lin_MasterTask_SetWakeUpDelimiterTime(p, 1); }},
    {"MasterTask_SendHeader", [](uint32_t p) { return Qor_Lin_MasterTask_SendHeader(p, 0, 1); }},
    {"SlaveTask_SetSlaveCommunicationState",
     [](uint32_t p) { return Qor_Lin_SlaveTask_SetSlaveCommunicationState(p, 0); }},
    {"SlaveTask_SetBreakDetectionThreshold",
     [](uint32_t p) { return Qor_Lin_SlaveTask_SetBreakDetectionThreshold(p, 0); }},
    {"FrameResponses_DefineFrameResponse",
     [](uint32_t p) { return Qor_Lin_FrameResponses_DefineFrameResponse(p, 1, 0, 0, 0, 0, nullptr); }},
    {"FrameResponses_DeleteFrameResponse", [](uint32_t p) { return Qor_Lin_FrameResponses_DeleteFrameResponse(p, 1); }},
    {"FrameResponses_DeleteAllFrameResponses",
     [](uint32_t p) { return Qor_Lin_FrameResponses_DeleteAllFrameResponses(p); }},
    {"FrameResponses_ChangeProperties",
     [](uint32_t p) { return Qor_Lin_FrameResponses_ChangeProperties(p, 1, 0, 0, 0); }},
    {"FrameResponses_StartGroup", [](uint32_t p) { return Qor_Lin_FrameResponses_StartGroup(p, 1); }},
    {"FrameResponses_StopGroup", [](uint32_t p) { return Qor_Lin_FrameResponses_StopGroup(p, 1); }},
    {"FrameResponses_ChangeData",
     [](uint32_t p) { return Qor_Lin_FrameResponses_ChangeData(p, 1, 0, 0, nullptr, nullptr); }},
    {"FrameResponses_Suspend", [](uint32_t p) { return Qor_Lin_FrameResponses_Suspend(p, 1, 0); }},
    {"FrameResponses_Disturb", [](uint32_t p) { return Qor_Lin_FrameResponses_Disturb(p, 1, 0, 0, nullptr, nullptr); }},
    {"FrameResponses_GetState",
     [](uint32_t p) {
       // Uninitialized state record; the refusal comes before it would be filled.
       Qor_Lin_FrameResponseState_t s;
       return Qor_Lin_FrameResponses_GetState(p, 1, &s);
     }},
    {"FrameResponses_Ramp_Define",
     [](uint32_t p) {
       // A zeroed ramp definition; its fields are never reached on a port that is not LIN.
       const Qor_Lin_Ramp_t r{};
       return Qor_Lin_FrameResponses_Ramp_Define(p, &r);
     }},
    {"FrameResponses_Ramp_Delete",
     [](uint32_t p) {
       // The third argument is passed by value as a braced initializer; its fields do not affect
       // the refusal.
       return Qor_Lin_FrameResponses_Ramp_Delete(p, 1, {8, 0, 0});
     }},
    {"FrameResponses_Ramp_ResetRampSum",
     [](uint32_t p) {
       return Qor_Lin_FrameResponses_Ramp_ResetRampSum(p, 1, {8, 0, 0});
     }},
    {"FrameResponses_Ramp_GetState",
     [](uint32_t p) {
       uint32_t s, v;
       return Qor_Lin_FrameResponses_Ramp_GetState(p, 1, {8, 0, 0}, &s, &v);
     }},
    {"FrameResponses_MultiplexBytes_Define",
     [](uint32_t p) {
       // Eight zero bytes, enough for a call that takes a byte array.
       const uint8_t m[8] = {};
       return Qor_Lin_FrameResponses_MultiplexBytes_Define(p, 1, 0, 0, m, nullptr);
     }},
    {"FrameResponses_MultiplexBytes_Stop",
     [](uint32_t p) {
       const uint8_t m[8] = {};
       // The same zero array is passed as both byte arrays.
       return Qor_Lin_FrameResponses_MultiplexBytes_Stop(p, 1, m, m);
     }},
    {"EventTriggeredFrames_Define",
     [](uint32_t p) { return Qor_Lin_EventTriggeredFrames_Define(p, 1, 0, 0, 0, 0, nullptr); }},
    {"EventTriggeredFrames_Delete", [](uint32_t p) { return Qor_Lin_EventTriggeredFrames_Delete(p, 1); }},
    {"EventTriggeredFrames_Activate", [](uint32_t p) { return Qor_Lin_EventTriggeredFrames_Activate(p, 1, 0); }},
    {"EventTriggeredFrames_Deactivate", [](uint32_t p) { return Qor_Lin_EventTriggeredFrames_Deactivate(p, 1, 0); }},
    {"EventTriggeredFrames_GetState",
     [](uint32_t p) {
       uint32_t s;
       return Qor_Lin_EventTriggeredFrames_GetState(p, 1, 0, &s);
     }},
    {"EventTriggeredFrames_SetCollisionResolvingTable",
     [](uint32_t p) { return Qor_Lin_EventTriggeredFrames_SetCollisionResolvingTable(p, 1, 0); }},
    {"SporadicFrames_Define", [](uint32_t p) { return Qor_Lin_SporadicFrames_Define(p, 1, 0, nullptr); }},
    {"SporadicFrames_Delete", [](uint32_t p) { return Qor_Lin_SporadicFrames_Delete(p, 1); }},
    {"SporadicFrames_Activate", [](uint32_t p) { return Qor_Lin_SporadicFrames_Activate(p, 1, 0); }},
    {"SporadicFrames_Deactivate", [](uint32_t p) { return Qor_Lin_SporadicFrames_Deactivate(p, 1, 0); }},
    {"SporadicFrames_GetState",
     [](uint32_t p) {
       uint32_t s;
       return Qor_Lin_SporadicFrames_GetState(p, 1, 0, &s);
     }},
};

using LinInterfaceCheck = LinRoad;

// The K-Line port gives a real, opened port of the wrong interface, unlike kHandleOfNoPort.
TEST_F(LinInterfaceCheck, OnlyALinPortIsServed) {
  const uint32_t kLinePort = open(3);
  // Each call must return kWrongInterface with that text for the K-Line port, and the core's own
  // code for the handle of no port.
  expectEachRefusesOtherPorts(calls, {kWrongInterface, "LIN interface expected"}, kLinePort, kHandleOfNoPort);
  // Nothing but the opens' serial and identity queries reached the device.
  for (const auto& frame : device_->recorder().frames()) {
    // The command is printed as an int so that a failure names the stray request.
    EXPECT_TRUE(frame.command() == 0x0C || frame.command() == 0xFF) << int{frame.command()};
  }
}

}  // namespace
}  // namespace qor::test
