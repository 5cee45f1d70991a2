// Playing an I2C register file into the data channel. The file is read once and played from what was read, so a file
// that changes meanwhile cannot make the count and the writes disagree. Skipped and refused lines are reported on
// standard output, as the register files' users know them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "lvds_library.hpp"
#include "qor_api.h"
#include "qor_lvds_data.h"
#include "qor_lvds_register_file.h"
#include "qor_regular_file.hpp"
#include "serdes/register_file.hpp"

namespace {

using namespace qor;
using namespace qor::lvds;

// Data modes 0 to 2 are accepted.
constexpr uint32_t kLastDataMode = 2;
// Modes above the last data mode but below this count are refused as invalid parameters; larger
// modes are refused as unknown.
constexpr uint32_t kDataPropertyIds = QOR_LVDS_DATA_PROPERTY_LAST + 1;

// The file's lines; empty (with the message) when the file cannot be taken.
std::optional<std::vector<RegisterLine>> readLines(const char* path) {
  if (path == nullptr) {
    std::printf("Error: can not open (null)\n");
    return std::nullopt;
  }
  // The read is capped at kMaxTextFileSize. Each outcome other than Read gets its own message and
  // yields nullopt.
  const RegularFileText file = readRegularFile(path, kMaxTextFileSize);
  switch (file.outcome) {
    case RegularFileOutcome::Read:
      return readRegisterFile(file.text);
    case RegularFileOutcome::CannotOpen:
      std::printf("Error: can not open %s\n", path);
      break;
    case RegularFileOutcome::NotRegular:
      std::printf("Error: %s is no regular file\n", path);
      break;
    case RegularFileOutcome::TooLarge:
      std::printf("Error: %s is larger than %zu bytes\n", path, kMaxTextFileSize);
      break;
    case RegularFileOutcome::CannotRead:
      std::printf("Error: can not read %s\n", path);
      break;
  }
  return std::nullopt;
}

void reportSkipped(const RegisterLine& line) {
  std::printf("unable to parse line %u, wrong #arguments (%u)\n", line.number, line.fields);
}

// Only Write lines count. FieldCount and ParserError lines do not.
uint32_t writableLines(const std::vector<RegisterLine>& lines) {
  return static_cast<uint32_t>(
      std::ranges::count_if(lines, [](const RegisterLine& line) { return line.kind == RegisterLine::Kind::Write; }));
}

Qor_Lvds_Data_RegisterWrite_t recordOf(const RegisterWrite& write) {
  Qor_Lvds_Data_RegisterWrite_t record{};
  record.flags = write.flags;
  record.registerAddress = write.registerIndex;
  record.device = write.device;
  record.dataLength = write.width;
  // Little-endian. Example: value 0x1234 with width 2 gives data[0] = 0x34 and data[1] = 0x12.
  for (uint8_t index = 0; index < write.width; ++index)
    record.data[index] = static_cast<uint8_t>(write.value >> (8 * index));
  return record;
}

// Writes the lines in order up to the first that fails or is refused; *written counts the lines written.
uint32_t play(const kit::Call& call, const char* path, const std::vector<RegisterLine>& lines, uint32_t* written) {
  // Writes before a ParserError line have already gone out when it stops the loop.
  for (const RegisterLine& line : lines) {
    switch (line.kind) {
      case RegisterLine::Kind::Blank:
        break;
      case RegisterLine::Kind::FieldCount:
        reportSkipped(line);
        break;
      case RegisterLine::Kind::ParserError:
        std::printf("parser error in %s at line %u\n", path, line.number);
        return call.fail(kLvds.code(kFileError), "parser error in %s at line %u", path, line.number);
      case RegisterLine::Kind::Write: {
        const Qor_Lvds_Data_RegisterWrite_t record = recordOf(line.write);
        // A failed write returns its code at once and is not counted.
        if (uint32_t code = Qor_Lvds_Common_Data_Register_Write(call.port(), &record)) return code;
        ++*written;
        // The delay follows each write, after the count has been raised.
        if (line.write.delayMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(line.write.delayMs));
        break;
      }
    }
  }
  return 0;
}

uint32_t checkDataMode(const kit::Call& call, uint32_t mode) {
  if (mode <= kLastDataMode) return 0;
  if (mode < kDataPropertyIds) return call.fail(kLvds.code(kInvalidParameter), "'DataMode' is wrong");
  return call.fail(kLvds.code(kUnknownMode), "'DataMode' is unknown");
}

}  // namespace

extern "C" {

uint32_t Qor_Lvds_I2C_Write_Register_From_File(uint32_t port, uint32_t dataMode, const char* path,
                                               uint32_t* count) try {
  // Zeroed before any check, so a caller sees 0 after any early failure.
  if (count != nullptr) *count = 0;
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvds(call)) return code;
  if (uint32_t code = call.checkPointer(path, "path")) return code;
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  const std::optional<std::vector<RegisterLine>> lines = readLines(path);
  // A file without a single write line fails with kFileError before the data mode is checked or
  // changed. A parser-error line gets no message on this path.
  if (!lines || writableLines(*lines) == 0) {
    if (lines)
      std::ranges::for_each(*lines, [](const RegisterLine& line) {
        if (line.kind == RegisterLine::Kind::FieldCount) reportSkipped(line);
      });
    return call.fail(kLvds.code(kFileError));
  }
  if (uint32_t code = checkDataMode(call, dataMode)) return code;

  // The data mode is read as a single byte. Any other returned length is refused before anything
  // is changed.
  uint8_t previous = 0;
  uint16_t length = sizeof previous;
  if (uint32_t code =
          Qor_Lvds_Common_Data_Property_GetById(port, QOR_LVDS_DATA_PROPERTY_DATA_MODE, &length, &previous)) {
    return code;
  }
  if (length != sizeof previous) {
    return call.fail(kLvds.code(kResponseBufferUndersized), "the data mode has %u bytes, 1 expected", unsigned{length});
  }
  const uint8_t wanted = static_cast<uint8_t>(dataMode);
  const bool switched = previous != wanted;
  // The mode is set, and later restored, only when it differs from the current one.
  if (switched) {
    if (uint32_t code = Qor_Lvds_Common_Data_Property_SetById(port, QOR_LVDS_DATA_PROPERTY_DATA_MODE, 1, &wanted)) {
      return code;
    }
  }
  uint32_t code = play(call, path, *lines, count);
  // The mode goes back whatever the playback did; its failure counts only when the playback succeeded.
  if (switched) {
    const uint32_t restored =
        Qor_Lvds_Common_Data_Property_SetById(port, QOR_LVDS_DATA_PROPERTY_DATA_MODE, 1, &previous);
    if (code == 0) code = restored;
  }
  return code;
} catch (...) {
  return kLvds.failedCall(port);
}

// Returns the number of write lines, and 0 when the file cannot be read or an exception is thrown.
uint32_t Check_I2C_RegsiterFile(const char* path) try {
  const std::optional<std::vector<RegisterLine>> lines = readLines(path);
  if (!lines) return 0;
  std::ranges::for_each(*lines, [](const RegisterLine& line) {
    if (line.kind == RegisterLine::Kind::FieldCount) reportSkipped(line);
  });
  return writableLines(*lines);
} catch (...) {
  return 0;
}

uint32_t Write_I2C_Regsiters_From_File(uint32_t port, const char* path, uint32_t* written) try {
  const kit::Call call(kLvds, port);
  // This call has no checkLvds and leaves the data mode as it is.
  if (uint32_t code = call.checkPointer(written, "written")) return code;
  *written = 0;
  const std::optional<std::vector<RegisterLine>> lines = readLines(path);
  // Every read failure, a null path included, becomes QOR_ERR_API_FILE_NOT_FOUND.
  if (!lines) return QOR_ERR_API_FILE_NOT_FOUND;
  // A file without write lines plays to 0 with *written at 0.
  return play(call, path, *lines, written);
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"
