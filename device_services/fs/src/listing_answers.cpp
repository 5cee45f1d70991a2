/*
 * Pulls names out of the device's listing answers without reading past the bytes received. A file
 * name is copied with one NUL added, so the search for its end stops inside the copy. A directory
 * name is referenced in place and refused when its NUL did not arrive.
 */
#include "listing_answers.hpp"

#include <algorithm>
#include <vector>

#include "file_operation_records.hpp"

namespace qor::fs {

std::optional<std::string> fileNameIn(std::span<const uint8_t> answer) {
  using file_operation::kNameOffset;
  if (answer.size() < kNameOffset) return std::nullopt;
  // A copy one byte longer than the answer, so the name always has its end.
  std::vector<uint8_t> bytes(answer.begin(), answer.end());
  bytes.push_back(0);
  const size_t n = answer.size();
  // Only newlines past the head are cut. With the head of 4, a 6-byte answer ending in "a\n"
  // leaves bytes[5] as NUL and yields "a".
  if (n >= kNameOffset + 2 && bytes[n - 2] == '\n') bytes[n - 2] = 0;
  if (n > kNameOffset && bytes[n - 1] == '\n') bytes[n - 1] = 0;
  const auto first = bytes.begin() + kNameOffset;
  return std::string(first, std::find(first, bytes.end(), uint8_t{0}));
}

std::optional<DirectoryName> directoryNameIn(std::span<const uint8_t> answer) {
  using file_operation::kNameOffset;
  if (answer.size() <= kNameOffset) return std::nullopt;
  const std::span<const uint8_t> bytes = answer.subspan(kNameOffset);
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  if (end == bytes.end()) return std::nullopt;
  return DirectoryName{bytes, static_cast<uint32_t>(end - bytes.begin())};
}

}  // namespace qor::fs
