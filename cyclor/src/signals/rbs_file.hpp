// The RBS configuration file, read whole:
//   header (36 bytes, integers little endian): 0 major, 1 minor, 2 patch version (1.0.0); 12 u32 XML offset;
//     16 u32 XML size; 28 u32 command-section offset
//   command section, from its offset to the end: records of {4 bytes not examined, u32 N big endian, an N-byte
//     firmware frame (FirmwareMessageHeader, qor_protocol.h) whose length is N}
//   XML section: the signals, users and PDUs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qor::cyclor {

// A refusal: the library's error number and its text.
struct RbsRefusal {
  uint16_t error = 0;
  std::string text;
  explicit operator bool() const { return error != 0; }
};

struct RbsCommand {
  uint8_t command;
  std::span<const uint8_t> parameters;
};

// The command section as the replay meets it, record by record: the commands of the records that pass their checks,
// in order, up to the first that fails, and why that one fails (no refusal when every record passes). The replay
// sends the commands and then reports the refusal, so the records before a failing one stay applied. A record that
// runs past the end of the file is checked by the bytes it has; a file whose header fails has no commands.
struct RbsCommands {
  std::vector<RbsCommand> commands;
  RbsRefusal refusal;
};

inline constexpr size_t kRbsHeaderSize = 36;
// Files beyond this size are refused rather than read.
inline constexpr size_t kMaxRbsFileSize = 64u * 1024 * 1024;

// The file's bytes: a regular file only, opened without waiting, of at most kMaxRbsFileSize bytes. A file that
// cannot be opened is 0x20A0004; one that is no regular file, too large or unreadable 0x20A000B.
RbsRefusal readRbsFile(const char* path, std::string& bytes);
inline std::span<const uint8_t> bytesOf(const std::string& file) {
  return {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
}
// The header's version.
RbsRefusal checkVersion(std::span<const uint8_t> file);
// The command section, each frame at most maxFrame bytes.
RbsCommands commandsOf(std::span<const uint8_t> file, size_t maxFrame);
// The XML section.
RbsRefusal xmlSectionOf(std::span<const uint8_t> file, std::span<const uint8_t>& xml);

}  // namespace qor::cyclor
