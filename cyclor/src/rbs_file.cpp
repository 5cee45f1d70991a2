/*
 * Reads an RBS file into memory and splits it into parts. checkVersion accepts only header version
 * 1.0.0, commandsOf walks the length-prefixed command records from the header's section offset,
 * and xmlSectionOf returns the XML section the header names. Every function reports failure as an
 * RbsRefusal with an error code and a formatted text; an empty RbsRefusal means success. The spans
 * produced point into the caller's buffer, so that buffer must outlive them.
 */
#include "rbs_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cyclor_library.hpp"

namespace qor::cyclor {
namespace {

RbsRefusal refuse(uint16_t error, const char* format, ...) __attribute__((format(printf, 2, 3)));
RbsRefusal refuse(uint16_t error, const char* format, ...) {
  // vsnprintf cuts longer messages to 511 characters.
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return RbsRefusal{error, text};
}

// memcpy reads in host byte order with no alignment demand; callers must keep at + 4 within bytes.
uint32_t littleU32(std::span<const uint8_t> bytes, size_t at) {
  uint32_t value = 0;
  memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

uint32_t bigU32(std::span<const uint8_t> bytes, size_t at) {
  // Most significant byte first: 00 00 01 02 gives 258.
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// Closes the descriptor on every return from readRbsFile; after a failed open it holds -1, and
// nothing is closed.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

RbsRefusal readRbsFile(const char* path, std::vector<uint8_t>& bytes) {
  const Descriptor file{open(path, O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return refuse(kFileNotFound, "failed to open file '%s'", path);
  struct stat status {};
  if (fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
    return refuse(kFileError, "'%s' is no regular file", path);
  // The size is checked before the resize, so an oversized file allocates nothing.
  if (static_cast<uint64_t>(status.st_size) > kMaxRbsFileSize) {
    return refuse(kFileError, "'%s' is larger than %zu bytes", path, kMaxRbsFileSize);
  }
  bytes.resize(static_cast<size_t>(status.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t count = read(file.fd, bytes.data() + got, bytes.size() - got);
    // Interrupted reads are retried; a read of 0 means the file ended early, and the loop stops
    // with what it has.
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    got += static_cast<size_t>(count);
  }
  // Shrinks to the bytes actually read, so a file that got shorter after fstat is returned short
  // without error.
  bytes.resize(got);
  return {};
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

RbsRefusal commandsOf(std::span<const uint8_t> file, size_t maxFrame, std::vector<RbsCommand>& commands) {
  if (RbsRefusal refusal = checkVersion(file)) return refusal;
  // The section start is a little-endian u32 at 28; if it equals the file size, the command list
  // is empty.
  const uint32_t start = littleU32(file, 28);
  if (start > file.size()) {
    return refuse(kConfigurationError, "command section at byte %u lies beyond the file's %zu bytes", start,
                  file.size());
  }
  commands.clear();
  // Stray bytes too few for a record head end the section.
  for (size_t at = start; file.size() - at >= 8;) {
    // Each record is an 8-byte head whose bytes 4 to 7 hold the frame length big-endian, followed
    // by the frame itself.
    const uint32_t length = bigU32(file, at + 4);
    if (length == 0) return refuse(kConfigurationError, "invalid sequence file data (sequence length is '0')");
    if (length > maxFrame) return refuse(kConfigurationError, "invalid command data (command length > %zu)", maxFrame);
    // This is checked before subspan so a frame never runs past the file: with 40 bytes left at
    // at, a length of 32 fits, and the next record starts at at + 40.
    if (length > file.size() - at - 8) {
      return refuse(kConfigurationError, "invalid command data (command length %u exceeds the %zu bytes left)", length,
                    file.size() - at - 8);
    }
    const std::span<const uint8_t> frame = file.subspan(at + 8, length);
    if (length < kFrameHeaderSize) {
      return refuse(kConfigurationError, "invalid command data (command length < %zu)", kFrameHeaderSize);
    }
    // The frame's bytes 2 and 3 repeat its length little-endian: a length of 32 needs 0x20 then
    // 0x00.
    if (length != (frame[2] | uint32_t{frame[3]} << 8)) {
      return refuse(kConfigurationError, "invalid command data (command length is inconsistent)");
    }
    // Byte 11 of the frame header goes into the command, and the payload starts after the header.
    commands.push_back(RbsCommand{frame[11], frame.subspan(kFrameHeaderSize)});
    at += 8 + length;
  }
  return {};
}

RbsRefusal xmlSectionOf(std::span<const uint8_t> file, std::span<const uint8_t>& xml) {
  if (RbsRefusal refusal = checkVersion(file)) return refusal;
  const uint32_t offset = littleU32(file, 12);
  const uint32_t size = littleU32(file, 16);
  // An offset at or past the end leaves 0 bytes available, so any non-zero size is refused.
  const size_t available = offset < file.size() ? file.size() - offset : 0;
  if (size > available) {
    return refuse(kConfigurationError, "file length missmatch - %zu bytes read, %u bytes expected", available, size);
  }
  xml = file.subspan(offset, size);
  return {};
}

}  // namespace qor::cyclor
