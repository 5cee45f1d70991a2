// The stand-in core's APIX functions, which go to a test's handler; without one they answer as the real system does.
#include <cstdarg>
#include <cstring>

#include "qor_api.h"
#include "standin_ports.hpp"

using namespace qor::test;
using namespace qor::test::standin;

namespace {

uint32_t apix(uint32_t port, std::span<const uint8_t> request, std::vector<uint8_t>& answer, uint32_t unserved) {
  if (uint32_t code = Qor_CheckPortHandle(port)) return code;
  const ApixHandler handler =
      StandinCore::instance().withNeighbours([](StandinCore::Neighbours& neighbours) { return neighbours.apix; });
  if (!handler) return record(port, unserved, "");
  const uint32_t code = handler(port, request, answer);
  return code != 0 ? record(port, code, "APIX operation refused") : 0;
}

}  // namespace

extern "C" {

// The APIX operations reach a test's handler as {u8 operation, u8 command, data}: operation 0 a command, 1 a command
// with response, 2 a register write, 3 a register read. Without a handler they answer as the real system does.
uint32_t Qor_Apix_Command(uint32_t port, ...) {
  va_list arguments;
  va_start(arguments, port);
  va_arg(arguments, uint32_t);  // mode
  const auto command = static_cast<uint8_t>(va_arg(arguments, unsigned));
  const uint32_t length = va_arg(arguments, uint32_t);
  const auto* data = va_arg(arguments, const uint8_t*);
  va_end(arguments);
  std::vector<uint8_t> request = {0, command};
  if (data != nullptr) request.insert(request.end(), data, data + length);
  std::vector<uint8_t> answer;
  return apix(port, request, answer, QOR_ERR_LVDS_FEATURE_NOT_AVAILABLE);
}

uint32_t Qor_Apix_CommandWithResponse(uint32_t port, ...) {
  va_list arguments;
  va_start(arguments, port);
  va_arg(arguments, uint32_t);  // mode
  const auto command = static_cast<uint8_t>(va_arg(arguments, unsigned));
  const uint32_t length = va_arg(arguments, uint32_t);
  const auto* data = va_arg(arguments, const uint8_t*);
  auto* response = va_arg(arguments, uint8_t*);
  auto* size = va_arg(arguments, uint32_t*);
  va_end(arguments);
  std::vector<uint8_t> request = {1, command};
  if (data != nullptr) request.insert(request.end(), data, data + length);
  std::vector<uint8_t> answer;
  if (uint32_t code = apix(port, request, answer, QOR_ERR_LVDS_FEATURE_NOT_AVAILABLE)) return code;
  if (size == nullptr || answer.size() > *size) return record(port, QOR_ERR_API_RESPONSE_BUFFER_TOO_SMALL, "");
  if (!answer.empty()) std::memcpy(response, answer.data(), answer.size());
  *size = static_cast<uint32_t>(answer.size());
  return 0;
}

uint32_t Qor_Apix_Write(uint32_t port, uint32_t length, const uint8_t* data) {
  std::vector<uint8_t> request = {2, 0};
  if (data != nullptr) request.insert(request.end(), data, data + length);
  std::vector<uint8_t> answer;
  return apix(port, request, answer, QOR_ERR_SERVER_UNKNOWN_COMMAND);
}

uint32_t Qor_Apix_Read(uint32_t port, uint32_t mode, uint32_t* size, void* buffer) {
  if (mode != 0) return record(port, QOR_ERR_API_UNKNOWN_FLAG, "");
  std::vector<uint8_t> answer;
  if (uint32_t code = apix(port, std::vector<uint8_t>{3, 0}, answer, QOR_ERR_SERVER_UNKNOWN_COMMAND)) return code;
  if (size == nullptr || answer.size() > *size) return record(port, QOR_ERR_API_RESPONSE_BUFFER_TOO_SMALL, "");
  if (!answer.empty()) std::memcpy(buffer, answer.data(), answer.size());
  *size = static_cast<uint32_t>(answer.size());
  return 0;
}

}  // extern "C"
