// The names in the device's listing answers, bounded by the bytes that arrived: nothing past an answer is read and
// no name runs past it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qor::fs {

// A file-name answer (information sub-function 3): the text from +4 up to its NUL or the answer's end, where a
// newline in the last two bytes ends it as a NUL would. Empty when the answer is shorter than its head.
std::optional<std::string> fileNameIn(std::span<const uint8_t> answer);

// A subdirectory-name answer (information sub-function 5): the bytes from +4, which must hold the name's NUL.
struct DirectoryName {
  std::span<const uint8_t> bytes;  // all of them, the NUL and what follows it included
  uint32_t length;                 // of the name, without its NUL
};
std::optional<DirectoryName> directoryNameIn(std::span<const uint8_t> answer);

}  // namespace qor::fs
