// The monitor's life: the firmware configured and the host's ring opened, recording started and stopped, entries
// read and the ring closed. Entries reach the ring through the core's bus filter of FlexRay ports.
#include "monitor_commands.hpp"
#include "qor_flexray_monitor.h"
#include "qor_monitor.h"

namespace qor::flexray {
namespace {

// Library code returned by checkMonitorOpen when Qor_IsMonitorEnabled reports that the port's
// monitor is not enabled.
constexpr uint16_t kMonitorNotInitialized = 0x301;
// Mode handed to Qor_Monitor_Init along with bufferSize; the call's other pointer arguments are
// null.
constexpr uint32_t kRingMode = 0;

// API bits 0 to 4 go to bits 1 to 5, 5 and 6 to 8 and 9, 8 to 12 to 10 to 14; bit 7 goes nowhere; bits 6 and 7 of
// the firmware's flags are always set.
constexpr uint32_t firmwareFlags(uint32_t flags) {
  // Example: flags 0x101 (bits 0 and 8) give 0xC0 | 0x02 | 0x400 = 0x4C2.
  return 0xC0u | (flags & 0x1Fu) << 1 | (flags & 0x60u) << 3 | (flags & 0x1F00u) << 2;
}
// Pins the mapping at compile time: all allowed API flags must give 0x7FFE, and no flags must give
// 0xC0.
static_assert(firmwareFlags(QOR_FLEXRAY_MONITOR_FLAGS) == 0x7FFE && firmwareFlags(0) == 0xC0);

uint32_t checkMonitorOpen(const kit::Call& call) {
  return Qor_IsMonitorEnabled(call.port()) ? 0 : call.fail(kFlexRay.code(kMonitorNotInitialized));
}

// Sends a record made of the 4-byte head alone; the answer is read into a local vector and
// dropped.
uint32_t sendHeadOnly(const kit::Call& call, monitor::SubFunction subFunction) {
  std::vector<uint8_t> answer;
  return exchangeMonitor(call, monitorRecord(call, subFunction, 4), answer);
}

// The firmware is configured before the host ring is opened, so a refused configuration opens no
// ring. If Qor_Monitor_Init then fails, the firmware keeps its new configuration.
uint32_t config(const kit::Call& call, uint32_t flags, uint32_t bufferSize) {
  if (uint32_t code = checkFlexRayInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, QOR_FLEXRAY_MONITOR_FLAGS)) return code;
  kit::RecordWriter record = monitorRecord(call, monitor::kConfigure, 8);
  record.u32(firmwareFlags(flags));
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeMonitor(call, record, answer)) return code;
  return Qor_Monitor_Init(call.port(), kRingMode, nullptr, nullptr, bufferSize, nullptr);
}

// Start needs the ring opened by config. Stop needs only the interface, so it can be sent whether
// or not the ring is open.
uint32_t start(const kit::Call& call) {
  if (uint32_t code = checkFlexRayInterface(call)) return code;
  if (uint32_t code = checkMonitorOpen(call)) return code;
  return sendHeadOnly(call, monitor::kStart);
}

uint32_t stop(const kit::Call& call) {
  if (uint32_t code = checkFlexRayInterface(call)) return code;
  return sendHeadOnly(call, monitor::kStop);
}

// Stop comes first: if it fails, Qor_CloseMonitor is not reached and the ring stays open.
uint32_t configOff(const kit::Call& call) {
  if (uint32_t code = stop(call)) return code;
  return Qor_CloseMonitor(call.port());
}

// Needs an open ring. The caller's arguments reach Qor_GetMonitorItems reordered as buffer, size,
// overflow.
uint32_t getData(const kit::Call& call, uint8_t* overflow, uint32_t* size, void* buffer) {
  if (uint32_t code = checkFlexRayInterface(call)) return code;
  if (uint32_t code = checkMonitorOpen(call)) return code;
  return Qor_GetMonitorItems(call.port(), buffer, size, overflow);
}

// Only the event pointer is checked before the core's Qor_Monitor_EnableEvent takes it.
uint32_t enableEvent(const kit::Call& call, ExternalEvent* event) {
  if (uint32_t code = checkFlexRayInterface(call)) return code;
  if (uint32_t code = call.checkPointer(event, "event")) return code;
  return Qor_Monitor_EnableEvent(call.port(), event);
}

uint32_t disableEvent(const kit::Call& call) {
  if (uint32_t code = checkFlexRayInterface(call)) return code;
  return Qor_Monitor_DisableEvent(call.port());
}

}  // namespace

// Asked of the core on every call, so each record addresses the instance that is current at that
// moment.
uint8_t monitorInstance(const kit::Call& call) { return Qor_Monitor_InstanceId_Get(call.port()); }

// recordBytes counts the 4-byte head: config's 8 bytes are the head plus the u32 flags, and the
// head-only records are 4 bytes.
kit::RecordWriter monitorRecord(const kit::Call& call, monitor::SubFunction subFunction, size_t recordBytes) {
  kit::RecordWriter record(recordBytes);
  record.u8(static_cast<uint8_t>(subFunction)).u8(monitorInstance(call)).u16(0);
  return record;
}

uint32_t exchangeMonitor(const kit::Call& call, const kit::RecordWriter& record, std::vector<uint8_t>& answer) {
  return call.exchange(monitor::kCommand, kMonitorControlBytes, record, answer);
}

}  // namespace qor::flexray

using qor::flexray::kFlexRay;
using qor::kit::Call;

// The exported monitor functions wrap these helpers in a Call and turn any exception into
// kFlexRay.failedCall(port).
uint32_t Qor_FlexRay_Monitor_Config(uint32_t port, uint32_t flags, uint32_t bufferSize) try {
  return qor::flexray::config(Call(kFlexRay, port), flags, bufferSize);
} catch (...) {
  return kFlexRay.failedCall(port);
}

uint32_t Qor_FlexRay_Monitor_Start(uint32_t port) try {
  return qor::flexray::start(Call(kFlexRay, port));
} catch (...) {
  return kFlexRay.failedCall(port);
}

uint32_t Qor_FlexRay_Monitor_Stop(uint32_t port) try { return qor::flexray::stop(Call(kFlexRay, port)); } catch (...) {
  return kFlexRay.failedCall(port);
}

uint32_t Qor_FlexRay_Monitor_Config_Off(uint32_t port) try {
  return qor::flexray::configOff(Call(kFlexRay, port));
} catch (...) {
  return kFlexRay.failedCall(port);
}

uint32_t Qor_FlexRay_Monitor_GetData(uint32_t port, uint8_t* overflow, uint32_t* size, void* buffer) try {
  return qor::flexray::getData(Call(kFlexRay, port), overflow, size, buffer);
} catch (...) {
  return kFlexRay.failedCall(port);
}

uint32_t Qor_FlexRay_Monitor_EnableEvent(uint32_t port, ExternalEvent* event) try {
  return qor::flexray::enableEvent(Call(kFlexRay, port), event);
} catch (...) {
  return kFlexRay.failedCall(port);
}

uint32_t Qor_FlexRay_Monitor_DisableEvent(uint32_t port) try {
  return qor::flexray::disableEvent(Call(kFlexRay, port));
} catch (...) {
  return kFlexRay.failedCall(port);
}
