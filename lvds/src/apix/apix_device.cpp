// The APIX link devices' own functions: their checks, then the core's APIX access. The chip configuration comes from
// a text file, checked whole before its first value is sent.
#include <array>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>

#include "apix/apix_config_file.hpp"
#include "lvds_library.hpp"
#include "qor_api.h"
#include "qor_async.h"
#include "qor_lvds_apix.h"
#include "qor_regular_file.hpp"

namespace {

using namespace qor;
using namespace qor::lvds;

// Every configuration chunk and the closing message go out as APIX command 5, the command number
// apixConfigMessages' messages are built for.
constexpr uint8_t kConfigCommand = 5;
// Room offered for each chunk's response; its contents are not looked at, only the call's return
// code decides whether the next chunk is sent.
constexpr uint32_t kConfigResponseSize = 40;

// Ties each APIX device role to the section line its values come from and to the two bytes sent
// after the last chunk.
struct LinkEnd {
  LvdsRole role;
  const char* section;
  std::array<uint8_t, 2> finish;  // the command that takes the configuration in
};
constexpr LinkEnd kLinkEnds[] = {{LvdsRole::ApixTransmitter, "TX_HEX:", {0xA3, 4}},
                                 {LvdsRole::ApixReceiver, "RX0_HEX:", {0xA6, 1}}};

// Yields nullptr for any role but the two in kLinkEnds; checkApixDevice turns that into the
// wrong-device failure, and the exported functions call it before using the result.
const LinkEnd* linkEndOf(uint32_t port) {
  const LvdsRole role = modelOf(port).role;
  for (const LinkEnd& end : kLinkEnds) {
    if (end.role == role) return &end;
  }
  return nullptr;
}

// The handle, the model, the LVDS interface and the flags (none defined).
uint32_t checkApixDevice(const kit::Call& call, uint32_t flags) {
  // The port is checked first because linkEndOf reads the port's model.
  if (uint32_t code = call.checkPort()) return code;
  if (linkEndOf(call.port()) == nullptr) {
    return call.fail(kLvds.code(kWrongHostDeviceType), "LVDS Apix device expected");
  }
  if (uint32_t code = checkLvds(call)) return code;
  return checkFlags(call, flags);
}

// A length above the limit fails before the pointer is looked at; with length 0 no pointer check
// is made, so data may be null when nothing is sent.
uint32_t checkLength(const kit::Call& call, uint32_t length, const void* data, uint32_t limit) {
  if (length > limit) return call.fail(kLvds.code(kInvalidParameter), "max length is %u bytes", limit);
  return length != 0 ? call.checkPointer(data, "data") : 0;
}

}  // namespace

extern "C" {

// Only size must be non-null here; buffer goes on to the core read unchecked.
uint32_t Qor_Lvds_Apix_Read(uint32_t port, uint32_t flags, uint32_t* size, void* buffer) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkApixDevice(call, flags)) return code;
  if (uint32_t code = call.checkPointer(size, "size")) return code;
  // The flags were checked against the LVDS API; the core read gets 0.
  return Qor_Apix_Read(port, 0, size, buffer);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Apix_Write(uint32_t port, uint32_t flags, uint32_t length, const void* data) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkApixDevice(call, flags)) return code;
  if (uint32_t code = checkLength(call, length, data, QOR_LVDS_APIX_MAX_WRITE)) return code;
  return Qor_Apix_Write(port, length, static_cast<const uint8_t*>(data));
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Apix_Command(uint32_t port, uint32_t flags, uint8_t command, uint32_t length, const void* data) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkApixDevice(call, flags)) return code;
  if (uint32_t code = checkLength(call, length, data, QOR_LVDS_APIX_MAX_COMMAND)) return code;
  return Qor_Apix_Command(port, uint32_t{0}, command, length, data);
} catch (...) {
  return kLvds.failedCall(port);
}

// responseSize is required, while response is handed on as given.
uint32_t Qor_Lvds_Apix_CommandWithResponse(uint32_t port, uint32_t flags, uint8_t command, uint32_t length,
                                           const void* data, void* response, uint32_t* responseSize) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkApixDevice(call, flags)) return code;
  if (uint32_t code = checkLength(call, length, data, QOR_LVDS_APIX_MAX_COMMAND)) return code;
  if (uint32_t code = call.checkPointer(responseSize, "responseSize")) return code;
  return Qor_Apix_CommandWithResponse(port, uint32_t{0}, command, length, data, response, responseSize);
} catch (...) {
  return kLvds.failedCall(port);
}

// The whole file is read and parsed before anything is sent, so a missing section or a bad value
// sends nothing; once sending starts, the first failing chunk ends the call and the chunks already
// sent stay on the chip.
uint32_t Qor_Lvds_Apix_ConfigByFile(uint32_t port, uint32_t flags, const char* path) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkApixDevice(call, flags)) return code;
  if (uint32_t code = call.checkPointer(path, "path")) return code;
  const LinkEnd& end = *linkEndOf(port);
  // The file's failures are the process's, not the port's.
  const auto fileError = [&](const char* why) {
    // File failures are reported with QOR_NO_PORT, so they are the process's errors rather than
    // the port's.
    return kLvds.fail(QOR_NO_PORT, kLvds.code(kFileError), "failed to open file '%s' - %s", path, why);
  };
  RegularFileText file = readRegularFile(path, kMaxTextFileSize);
  switch (file.outcome) {
    case RegularFileOutcome::Read:
      break;
    case RegularFileOutcome::CannotOpen:
    case RegularFileOutcome::CannotRead:
      return fileError(std::strerror(file.error));
    case RegularFileOutcome::NotRegular:
      return fileError("no regular file");
    case RegularFileOutcome::TooLarge:
      // The temporary string lives until the end of the full expression, so its c_str() is valid
      // for the whole fileError call.
      return fileError(("larger than " + std::to_string(kMaxTextFileSize) + " bytes").c_str());
  }
  std::istringstream text(std::move(file.text));
  const ApixConfig config = parseApixConfig(text, end.section);
  switch (config.error) {
    case ApixConfigError::NoSection:
      return kLvds.fail(QOR_NO_PORT, kLvds.code(kFileError), "could not find configuration data in file");
    case ApixConfigError::InvalidFormat:
      return kLvds.fail(QOR_NO_PORT, kLvds.code(kFileError), "invalid data format");
    case ApixConfigError::None:
      break;
  }
  // For 63 values the messages are 0x81 followed by values 0 to 31, then 0xA1 (offset 32 + 1 =
  // 0x21, with bit 7 set) followed by values 32 to 62.
  for (const auto& message : apixConfigMessages(config.values)) {
    std::array<uint8_t, kConfigResponseSize> response{};
    // In: the response buffer's size; the call may change it, so it is reset for every chunk.
    uint32_t responseSize = response.size();
    // Going through the public function repeats its checks with flags 0.
    if (uint32_t code = Qor_Lvds_Apix_CommandWithResponse(port, 0, kConfigCommand, uint32_t(message.size()),
                                                          message.data(), response.data(), &responseSize)) {
      return code;
    }
  }
  // The finish message goes out only after every chunk was accepted; it uses the plain command,
  // with no response read.
  return Qor_Lvds_Apix_Command(port, 0, kConfigCommand, uint32_t(end.finish.size()), end.finish.data());
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"
