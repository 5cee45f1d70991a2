// Programs (command 0x20) and the debugger (0x21): one record each, {u32 sub-function, ...}, with one control byte
// and an answer of the sub-function word.
#include <cstring>
#include <vector>

#include "qor_user_code.h"
#include "user_code_library.hpp"

using qor::kit::Call;
using qor::user_code::kUserCode;

namespace {

// Debugger_Start and Debugger_Stop send kDebuggerCommand; every other function here sends
// kProgramCommand.
constexpr uint8_t kProgramCommand = 0x20;
constexpr uint8_t kDebuggerCommand = 0x21;
constexpr uint8_t kOneControlByte = 1;
// The answer holds only the u32 sub-function word, so four bytes are enough.
constexpr uint32_t kAnswerCapacity = 4;

// Sub-function words of the program command; the debugger uses 0 for start and 1 for stop as plain
// numbers.
enum ProgramSub : uint32_t { kStart = 0, kStop = 1, kAutoStart = 2, kClearAutoStart = 3, kStopAll = 4 };

uint32_t exchange(const Call& call, uint8_t command, const qor::kit::RecordWriter& record) {
  // The answer lands in this local vector and is dropped; only the exchange's code reaches the
  // caller.
  std::vector<uint8_t> answer;
  return call.exchange(command, kOneControlByte, record, answer, kAnswerCapacity);
}

// {sub, [u32 flag,] name with NUL}: the name must fit the port's records.
uint32_t namedProgram(const Call& call, uint32_t sub, const uint32_t* flag, const char* name) {
  if (uint32_t code = qor::user_code::checkUserCode(call)) return code;
  if (uint32_t code = call.checkPointer(name, "name")) return code;
  uint32_t parameterLength = 0;
  if (uint32_t code = call.parameterLength(&parameterLength)) return code;
  // The head is the sub word, plus the flag word when one is given: 4 or 8 bytes.
  const size_t head = flag != nullptr ? 8 : 4;
  // The terminating NUL is sent too, so a name of n characters takes n + 1 bytes.
  const size_t nameBytes = std::strlen(name) + 1;
  // On a port of parameter length 1012: without a flag 1012 - 4 = 1008 bytes are left, so 1007
  // characters fit and 1008 fail; with the flag 1004 are left, so 1003 fit.
  if (nameBytes > parameterLength - head) {
    return call.fail(kUserCode.code(qor::user_code::kFileError), "file name too long");
  }
  // The record is sized to exactly head plus name, the same bytes written below.
  qor::kit::RecordWriter record(head + nameBytes);
  record.u32(sub);
  if (flag != nullptr) record.u32(*flag);
  record.bytes(name, nameBytes);
  return exchange(call, kProgramCommand, record);
}

uint32_t bareCommand(const Call& call, uint8_t command, uint32_t sub) {
  if (uint32_t code = qor::user_code::checkUserCode(call)) return code;
  qor::kit::RecordWriter record(4);
  record.u32(sub);
  return exchange(call, command, record);
}

}  // namespace

uint32_t Qor_UserCode_File_Start(uint32_t port, const char* name) try {
  return namedProgram(Call(kUserCode, port), kStart, nullptr, name);
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_File_Stop(uint32_t port, const char* name) try {
  return namedProgram(Call(kUserCode, port), kStop, nullptr, name);
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_File_StopAll(uint32_t port) try {
  return bareCommand(Call(kUserCode, port), kProgramCommand, kStopAll);
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_File_AutoPlay_Enable(uint32_t port, uint32_t flags, const char* name) try {
  const Call call(kUserCode, port);
  if (uint32_t code = qor::user_code::checkUserCode(call)) return code;
  // Only 0 and 1 are accepted; 2 gives the unknown-flag code, and because the port is checked
  // first, a wrong port is reported before a bad flag.
  if (flags > 1) return call.fail(kUserCode.code(qor::user_code::kUnknownFlag));
  // After the check above the mask leaves flags unchanged, so the word sent is 0 or 1.
  const uint32_t autoStart = flags & 1u;
  return namedProgram(call, kAutoStart, &autoStart, name);
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_File_AutoPlay_Disable(uint32_t port) try {
  return bareCommand(Call(kUserCode, port), kProgramCommand, kClearAutoStart);
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_Debugger_Start(uint32_t port, uint16_t parameter) try {
  const Call call(kUserCode, port);
  if (uint32_t code = qor::user_code::checkUserCode(call)) return code;
  qor::kit::RecordWriter record(8);
  // Eight bytes: sub-function 0, the caller's 16-bit parameter, and a zero 16-bit field.
  record.u32(0).u16(parameter).u16(0);
  return exchange(call, kDebuggerCommand, record);
} catch (...) {
  return kUserCode.failedCall(port);
}

uint32_t Qor_UserCode_Debugger_Stop(uint32_t port) try {
  // Sub-function 1 of the debugger command, sent with no further fields.
  return bareCommand(Call(kUserCode, port), kDebuggerCommand, 1);
} catch (...) {
  return kUserCode.failedCall(port);
}
