// The INIC's report, synchronous and through the asynchronous triple. A report's data must lie whole within the
// answer: the length it announces is checked against the bytes received.
#include "inic_report.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "most_library.hpp"
#include "qor_api.h"
#include "qor_kit/async_family.hpp"
#include "qor_most_inic.h"

namespace qor::most {
namespace {

// The selector written as the first request byte; the asynchronous family is also keyed with it.
constexpr uint8_t kReadReport = 2;
// The answer's fixed part: the fields are read from offsets 4 to 17, and the report data starts at
// byte 20.
constexpr size_t kReportHeadBytes = 20;
// The name passed to reportRelayFailure, so failures seen in the relay are attributed to the
// asynchronous entry point.
constexpr const char* kAsyncFunction = "Qor_Most_Inic_GetReport_Async";

// Built the same way on every call, so request, add and remove all use the same command, selector
// and third argument.
kit::AsyncFamily reportFamily() { return kit::AsyncFamily(kInicCommand, {kReadReport}, 0); }

// A 4-byte request: the selector, a zero byte and a zero u16.
kit::RecordWriter reportRequest() {
  kit::RecordWriter record(4);
  record.u8(kReadReport).u8(0).u16(0);
  return record;
}

// Reads the state byte at offset 4 (masked with QOR_MOST_INIC_STATE_BITS), the status u32 at 8,
// the function id u16 at 12, the operation type at 14, the instance id at 15 and the data length
// u16 at 16. It returns nullopt when fewer than 20 bytes arrived or the announced data runs past
// the end; for example, 25 bytes announcing 8 data bytes would need 28.
std::optional<InicReport> decodeReport(std::span<const uint8_t> bytes) {
  const kit::AnswerReader answer(bytes);
  if (!answer.has(kReportHeadBytes)) return std::nullopt;
  const std::span<const uint8_t> data = answer.bytes(kReportHeadBytes, answer.u16(16));
  if (!answer.complete()) return std::nullopt;
  return InicReport{
      answer.u8(4) & QOR_MOST_INIC_STATE_BITS, answer.u32(8), answer.u16(12), answer.u8(14), answer.u8(15), data};
}

// The data pointer is checked only when *length is nonzero. A null data pointer with length 0
// therefore passes here, and then fails later if the report carries any data.
uint32_t getReport(const kit::Call& call, uint32_t* state, uint32_t* status, uint16_t* functionId,
                   uint8_t* operationType, uint8_t* instanceId, uint8_t* data, uint32_t* length) {
  if (uint32_t code = checkMostInterface(call)) return code;
  for (const auto& [pointer, name] : {std::pair<const void*, const char*>{state, "state"},
                                      {status, "status"},
                                      {functionId, "functionId"},
                                      {operationType, "operationType"},
                                      {instanceId, "instanceId"},
                                      {length, "length"}}) {
    if (uint32_t code = call.checkPointer(pointer, name)) return code;
  }
  if (*length > 0) {
    if (uint32_t code = call.checkPointer(data, "data")) return code;
  }
  // The answer buffer lives in this frame until report.data has been copied out.
  std::vector<uint8_t> answer;
  InicReport report{};
  if (uint32_t code = readInicReport(call, answer, report)) return code;
  // The buffer check comes before any output is written, so an undersized buffer leaves every
  // output as it was; the message gives the size needed.
  if (report.data.size() > *length) {
    return call.fail(kit::GeneralError::ResponseBufferUndersized, "Bytes needed: %zu", report.data.size());
  }
  *state = report.state;
  // If the status cannot be translated, *state has already been written but the later outputs have
  // not.
  if (uint32_t code = translateStatus(call, report.firmwareStatus, status)) return code;
  *functionId = report.functionId;
  *operationType = report.operationType;
  *instanceId = report.instanceId;
  *length = static_cast<uint32_t>(report.data.size());
  std::ranges::copy(report.data, data);
  return 0;
}

// A bad handle too is "wrong interface type" here.
uint32_t requestReport(const kit::Call& call) {
  // Only the low 8 bits of the interface type are compared with QOR_INTERFACE_MOST.
  if ((Qor_GetInterfaceType(call.port()) & 0xFFu) != QOR_INTERFACE_MOST) {
    return call.fail(kit::GeneralError::WrongInterfaceType, "MOST Interface expected");
  }
  // This only sends the request. Answers of this family are decoded by reportRelay once
  // addReportCallback has registered it.
  return reportFamily().request(call, reportRequest());
}

// On the port's callback thread.
void reportRelay(uint32_t port, void* context, const uint8_t* bytes, uint32_t length) {
  // The same decoder as the synchronous path, so asynchronous answers get the same length check
  // against the received bytes.
  const std::optional<InicReport> report = decodeReport(std::span(bytes, length));
  if (!report) {
    // A failure is reported under the asynchronous function's name, and the application callback
    // is not called.
    kit::reportRelayFailure(port, kMost.code(kit::GeneralError::InvalidResponseLength), kAsyncFunction);
    return;
  }
  uint32_t status = 0;
  // A temporary Call for this port is made only so the firmware status can be translated.
  if (uint32_t code = translateStatus(kit::Call(kMost, port), report->firmwareStatus, &status)) {
    kit::reportRelayFailure(port, code, kAsyncFunction);
    return;
  }
  // The context holds the application callback registered in addReportCallback. The data size
  // comes from a u16 field, so narrowing it to uint16_t loses nothing.
  kit::AsyncFamily::applicationCallback<Qor_Most_Inic_GetReportCallback_t>(context)(
      port, report->state, status, report->functionId, report->operationType, report->instanceId, report->data.data(),
      static_cast<uint16_t>(report->data.size()));
}

uint32_t addReportCallback(const kit::Call& call, Qor_Most_Inic_GetReportCallback_t callback) {
  if (uint32_t code = checkMostInterface(call)) return code;
  // The function pointer is cast to a data pointer only so it can be checked for null.
  if (uint32_t code = call.checkPointer(reinterpret_cast<const void*>(callback), "callback")) return code;
  return reportFamily().add(call.port(), reportRelay, callback);
}

uint32_t removeReportCallback(const kit::Call& call) {
  if (uint32_t code = checkMostInterface(call)) return code;
  return reportFamily().remove(call.port());
}

}  // namespace

// Shared by the report getter and the waiting request. The caller owns answer, so its bytes
// outlive this call. An answer that is too short or incomplete becomes shortAnswer with the
// received size.
uint32_t readInicReport(const kit::Call& call, std::vector<uint8_t>& answer, InicReport& report) {
  if (uint32_t code = call.exchange(kInicCommand, 1, reportRequest(), answer)) return code;
  const std::optional<InicReport> decoded = decodeReport(answer);
  if (!decoded) return shortAnswer(call, answer.size());
  report = *decoded;
  return 0;
}

}  // namespace qor::most

using qor::kit::Call;
using qor::most::kMost;

uint32_t Qor_Most_Inic_GetReport(uint32_t port, uint32_t* state, uint32_t* status, uint16_t* functionId,
                                 uint8_t* operationType, uint8_t* instanceId, uint8_t* data, uint32_t* length) try {
  return qor::most::getReport(Call(kMost, port), state, status, functionId, operationType, instanceId, data, length);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Inic_GetReport_Async(uint32_t port) try {
  return qor::most::requestReport(Call(kMost, port));
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Inic_GetReport_Async_AddCallback(uint32_t port, Qor_Most_Inic_GetReportCallback_t callback) try {
  return qor::most::addReportCallback(Call(kMost, port), callback);
} catch (...) {
  return kMost.failedCall(port);
}

uint32_t Qor_Most_Inic_GetReport_Async_RemoveCallback(uint32_t port) try {
  return qor::most::removeReportCallback(Call(kMost, port));
} catch (...) {
  return kMost.failedCall(port);
}
