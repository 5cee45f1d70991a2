/*
 * Builds the firmware's LIN monitor records with RecordWriter and sends them on the port. The
 * buffer and async start paths share configureAndStart: a configure record followed by a start
 * record. Only when both succeed does the monitor stay open. Also exports filter definition and
 * provides the buffer-mode range check and the list switch.
 */
#include "monitor_control.hpp"

#include <vector>

#include "qor_api.h"
#include "qor_lin_monitor.h"
#include "qor_shared/firmware_monitor_commands.hpp"

namespace qor::lin {
namespace {

namespace monitor = firmware::lin_monitor;

constexpr uint8_t kLastBufferMode = 7;
constexpr uint8_t kLastFilterMode = 5;
constexpr uint8_t kConfigureByte = 7;  // the firmware's byte 5 of the configure record

// The answer is received and then discarded. Only the returned code matters.
uint32_t sendParameters(const kit::Call& call, const kit::RecordWriter& record) {
  std::vector<uint8_t> answer;
  return call.exchange(monitor::kCommand, 1, record, answer);
}

uint32_t defineFilter(const kit::Call& call, uint8_t mode, uint8_t valueA, uint8_t valueB) {
  if (uint32_t code = checkLinInterface(call)) return code;
  // Valid filter modes are 0 to 5.
  if (mode > kLastFilterMode) return call.fail(kit::GeneralError::UnknownMode, "filter mode '0x%x' is unknown", mode);
  kit::RecordWriter record(20);
  // The record is 4 + 1 + 1 + 1 + 1 + 12 = 20 bytes, matching its declared size.
  record.u32(monitor::kFilter).u8(mode).u8(0).u8(valueA).u8(valueB).zeros(12);
  return sendParameters(call, record);
}

}  // namespace

uint32_t checkBufferMode(const kit::Call& call, uint8_t bufferMode) {
  return bufferMode > kLastBufferMode
             ? call.fail(kit::GeneralError::UnknownMode, "buffer mode '0x%x' is unknown", bufferMode)
             : 0;
}

uint32_t configureAndStart(const kit::Call& call, uint8_t bufferMode, const ItemFormat& format) {
  kit::RecordWriter configure(16);
  // The record is 4 + 1 + 1 + 2 + 4 + 1 + 3 = 16 bytes. The item kind goes in byte 12, as the
  // format names it.
  configure.u32(monitor::kConfigure).u8(bufferMode).u8(kConfigureByte).u16(0).u32(0).u8(format.firmwareKind).zeros(3);
  kit::RecordWriter start(4);
  start.u32(monitor::kStart);
  uint32_t code = sendParameters(call, configure);
  // The start record is sent only if the configure record was accepted.
  if (code == 0) code = sendParameters(call, start);
  // The monitor is closed on either failure, so callers return the code without closing it
  // themselves.
  if (code != 0) Qor_CloseMonitor(call.port());
  return code;
}

uint32_t switchList(const kit::Call& call, ListSwitch value) {
  kit::RecordWriter record(4);
  record.u32(value);
  // Unlike the monitor records, this uses send, which takes no answer.
  return call.send(monitor::kListSwitchCommand, record);
}

}  // namespace qor::lin

using qor::kit::Call;
using qor::lin::kLin;

uint32_t Qor_Lin_Monitor_DefineFilter(uint32_t port, uint8_t filterMode, uint8_t valueA, uint8_t valueB) try {
  return qor::lin::defineFilter(Call(kLin, port), filterMode, valueA, valueB);
} catch (...) {
  return kLin.failedCall(port);
}
