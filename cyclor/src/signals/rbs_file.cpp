/*
 * Checks and splits the bytes of a whole RBS file. readRbsFile loads them, checkVersion guards the
 * header, and commandsOf and xmlSectionOf find their sections through the header's offsets. Each
 * failure becomes an RbsRefusal carrying the library's error number and formatted text. commandsOf
 * returns its refusal together with the commands it accepted before it.
 */
#include "signals/rbs_file.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cyclor_library.hpp"
#include "qor_protocol.h"
#include "qor_regular_file.hpp"

namespace qor::cyclor {
namespace {

RbsRefusal refuse(uint16_t error, const char* format, ...) __attribute__((format(printf, 2, 3)));
RbsRefusal refuse(uint16_t error, const char* format, ...) {
  // vsnprintf cuts text longer than 511 bytes and always terminates it.
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return RbsRefusal{error, text};
}

// Callers read only offsets 12, 16 and 28, all inside the 36 bytes that checkVersion guarantees.
// memcpy avoids an unaligned load.
uint32_t littleU32(std::span<const uint8_t> bytes, size_t at) {
  uint32_t value = 0;
  memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Record lengths are big endian, unlike the header: bytes 00 00 01 00 give 256.
uint32_t bigU32(std::span<const uint8_t> bytes, size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

RbsRefusal shorterThanAFrameHead() {
  return refuse(kConfigurationError, "invalid command data (command length < %zu)", size_t{QOR_FRAME_HEADER_SIZE});
}

// The head of a frame of at least QOR_FRAME_HEADER_SIZE bytes.
FirmwareMessageHeader headerOf(std::span<const uint8_t> frame) {
  FirmwareMessageHeader header;
  memcpy(&header, frame.data(), sizeof header);
  return header;
}

RbsRefusal inconsistentLength() {
  return refuse(kConfigurationError, "invalid command data (command length is inconsistent)");
}

}  // namespace

// Maps each read outcome to a refusal. Only CannotOpen uses kFileNotFound, which refused() treats
// as belonging to no port.
RbsRefusal readRbsFile(const char* path, std::string& bytes) {
  RegularFileText file = readRegularFile(path, kMaxRbsFileSize);
  switch (file.outcome) {
    case RegularFileText::Outcome::Read:
      bytes = std::move(file.text);
      return {};
    case RegularFileText::Outcome::CannotOpen:
      return refuse(kFileNotFound, "failed to open file '%s'", path);
    case RegularFileText::Outcome::NotRegular:
      return refuse(kFileError, "'%s' is no regular file", path);
    case RegularFileText::Outcome::TooLarge:
      return refuse(kFileError, "'%s' is larger than %zu bytes", path, kMaxRbsFileSize);
    case RegularFileText::Outcome::CannotRead:
      break;
  }
  return refuse(kFileError, "'%s' cannot be read: %s", path, strerror(file.error));
}

RbsRefusal checkVersion(std::span<const uint8_t> file) {
  if (file.size() < kRbsHeaderSize) {
    return refuse(kConfigurationError, "invalid RBS file header (%zu bytes, %zu expected)", file.size(),
                  kRbsHeaderSize);
  }
  if (file[0] != 1 || file[1] != 0 || file[2] != 0) {
    return refuse(kConfigurationError, "invalid RBS file version - file version: %u.%u.%u expected version: %u.%u.%u",
                  file[0], file[1], file[2], 1u, 0u, 0u);
  }
  return {};
}

RbsCommands commandsOf(std::span<const uint8_t> file, size_t maxFrame) {
  RbsCommands section;
  section.refusal = checkVersion(file);
  if (section.refusal) return section;
  // A start equal to the file size is allowed and yields no records.
  const uint32_t start = littleU32(file, 28);
  if (start > file.size()) {
    section.refusal =
        refuse(kConfigurationError, "command section at byte %u lies beyond the file's %zu bytes", start, file.size());
    return section;
  }
  // Stray bytes too few for a record head end the section. A record is read as far as the file goes: a record cut
  // short is checked by the bytes it has, so a cut that still holds a whole frame sends that frame.
  for (size_t at = start; file.size() - at >= 8 && !section.refusal;) {
    const uint32_t length = bigU32(file, at + 4);
    // count is the number of frame bytes actually present. With length 100 and only 60 bytes left
    // after the head, count is 60, which then fails the header's length check unless that header
    // says 60.
    const size_t count = std::min<size_t>(length, file.size() - at - 8);
    if (length == 0) {
      section.refusal = refuse(kConfigurationError, "invalid sequence file data (sequence length is '0')");
    } else if (count > maxFrame) {
      section.refusal = refuse(kConfigurationError, "invalid command data (command length > %zu)", maxFrame);
    } else if (count < QOR_FRAME_HEADER_SIZE) {
      section.refusal = shorterThanAFrameHead();
    } else if (const std::span<const uint8_t> frame = file.subspan(at + 8, count); count != headerOf(frame).length) {
      section.refusal = inconsistentLength();
    } else {
      section.commands.push_back(RbsCommand{headerOf(frame).command, frame.subspan(QOR_FRAME_HEADER_SIZE)});
      // Advances past the 8-byte head and the frame; a refusal ends the loop instead.
      at += 8 + count;
    }
  }
  return section;
}

RbsRefusal xmlSectionOf(std::span<const uint8_t> file, std::span<const uint8_t>& xml) {
  if (RbsRefusal refusal = checkVersion(file)) return refusal;
  const uint32_t offset = littleU32(file, 12);
  const uint32_t size = littleU32(file, 16);
  // An offset at or beyond the end counts as 0 bytes available, so the subtraction cannot wrap:
  // offset 50 in a 40-byte file gives 0.
  const size_t available = offset < file.size() ? file.size() - offset : 0;
  if (size > available) {
    return refuse(kConfigurationError, "file length missmatch - %zu bytes read, %u bytes expected", available, size);
  }
  xml = file.subspan(offset, size);
  return {};
}

}  // namespace qor::cyclor
