/*
 * Answers the listing questions with one or two requests of the information command. ask builds
 * the request, with or without an index, and exchanges it; countOf serves both counts, and
 * directoryNameByNumber and fileInfoByNumber ask for the n-th entry. fileInfoByNumber needs two
 * requests: first the n-th file's name, then the attribute word and description for the directory
 * joined with that name. Every path is bounded by the maximum parameter length minus the head that
 * request carries, and outputs are written only after the answer was found complete.
 */
#include "file_listing.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "file_operation_records.hpp"
#include "fs_library.hpp"
#include "listing_answers.hpp"

namespace qor::fs {
namespace {

using namespace file_operation;

constexpr uint8_t kOneControlByte = 1;
// Passed to exchange as the capacity for the answer.
constexpr uint32_t kAnswerCapacity = 32752;
constexpr uint32_t kHeadBytes = sizeof(InformationHead);
constexpr uint32_t kIndexedHeadBytes = sizeof(IndexedInformationHead);

uint32_t maximumParameterLength(const kit::Call& call, uint32_t* length) { return call.parameterLength(length); }

// The request {sub, root, u16 0, [u16 index, u16 0,] path with NUL}.
uint32_t ask(const kit::Call& call, uint8_t sub, uint8_t root, const uint16_t* index, const std::string& path,
             std::vector<uint8_t>& answer) {
  // Sized for the larger, indexed head plus the path and its NUL, so both request forms fit.
  kit::RecordWriter record(kIndexedHeadBytes + path.size() + 1);
  // A non-null index selects the indexed head; the counts and the file-information request pass
  // null.
  if (index != nullptr) {
    record.record(IndexedInformationHead{sub, root, 0, *index, 0});
  } else {
    record.record(InformationHead{sub, root, 0});
  }
  // The path goes with its terminating NUL, which c_str supplies.
  record.bytes(path.c_str(), path.size() + 1);
  return call.exchange(kInformationCommand, kOneControlByte, record, answer, kAnswerCapacity);
}

uint32_t countOf(const kit::Call& call, uint8_t sub, uint8_t root, const char* path, const char* limitText,
                 uint32_t* count) {
  if (uint32_t code = call.checkPointer(path, "path")) return code;
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  uint32_t parameterLength = 0;
  if (uint32_t code = maximumParameterLength(call, &parameterLength)) return code;
  const uint32_t limit = parameterLength - kHeadBytes;
  // The path plus its NUL must fit behind the head: with a limit of 100, a path of up to 99
  // characters is accepted and one of 100 is rejected.
  if (std::strlen(path) >= limit) return call.fail(kFs.code(kInvalidParameter), limitText, limit);
  std::vector<uint8_t> answer;
  if (uint32_t code = ask(call, sub, root, nullptr, path, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The count is read before the completeness check; it reaches *count only if the answer held the
  // whole field, so a short answer leaves *count untouched.
  const uint16_t read = reader.u16(offsetof(CountAnswer, count));
  if (!reader.complete()) return call.shortAnswer(reader);
  *count = read;
  return 0;
}

}  // namespace

uint32_t numberOfFiles(const kit::Call& call, uint8_t root, const char* directory, uint32_t* count) {
  return countOf(call, kNumberOfFiles, root, directory, "maximum directory name size = %u bytes", count);
}

uint32_t numberOfDirectories(const kit::Call& call, uint8_t root, const char* parent, uint32_t* count) {
  return countOf(call, kNumberOfDirectories, root, parent, "maximum parent directory name size = %u bytes", count);
}

uint32_t directoryNameByNumber(const kit::Call& call, uint8_t root, const char* parent, uint16_t index, uint32_t* size,
                               char* name) {
  if (uint32_t code = call.checkPointer(parent, "parent")) return code;
  if (uint32_t code = call.checkPointer(size, "size")) return code;
  if (uint32_t code = call.checkPointer(name, "name")) return code;
  uint32_t parameterLength = 0;
  if (uint32_t code = maximumParameterLength(call, &parameterLength)) return code;
  // The limit uses the indexed head because this request carries the index.
  const uint32_t limit = parameterLength - kIndexedHeadBytes;
  if (std::strlen(parent) >= limit) {
    return call.fail(kFs.code(kInvalidParameter), "maximum parent directory name size = %u bytes", limit);
  }
  std::vector<uint8_t> answer;
  if (uint32_t code = ask(call, kDirectoryName, root, &index, parent, answer)) return code;
  const std::optional<DirectoryName> directoryName = directoryNameIn(answer);
  // An answer that directoryNameIn cannot parse is an invalid response, not a short one.
  if (!directoryName) {
    return call.fail(kFs.code(kInvalidResponseParameter), "directory name answer of %zu bytes without its end",
                     answer.size());
  }
  const std::span<const uint8_t> text = directoryName->bytes;
  const auto copied = static_cast<uint32_t>(text.size());
  // The buffer must hold every byte taken from the answer; nothing is copied when it is too small.
  if (*size < copied) {
    return call.fail(kFs.code(kResponseBufferTooSmall), "directory name (%u bytes) > directory name buffer (%u bytes)",
                     copied, *size);
  }
  std::memcpy(name, text.data(), copied);
  *size = directoryName->length;
  return 0;
}

uint32_t fileInfoByNumber(const kit::Call& call, uint8_t root, const char* directory, uint16_t index,
                          uint32_t* attributes, uint32_t* nameSize, char* name, Qor_FS_FileInfo_t* info,
                          bool emptyDirectoryAllowed) {
  if (uint32_t code = call.checkPointer(directory, "directory")) return code;
  if (uint32_t code = call.checkPointer(attributes, "attributes")) return code;
  if (uint32_t code = call.checkPointer(nameSize, "nameSize")) return code;
  if (uint32_t code = call.checkPointer(name, "name")) return code;
  // An empty name is refused unless the caller allows it; the deprecated listing does.
  if (!emptyDirectoryAllowed && directory[0] == '\0') {
    return call.fail(kFs.code(kInvalidParameter), "invalid directory name");
  }
  uint32_t parameterLength = 0;
  if (uint32_t code = maximumParameterLength(call, &parameterLength)) return code;
  const std::string path(directory);
  // Same bound as the counts, but measured against the indexed head.
  if (path.size() >= parameterLength - kIndexedHeadBytes) {
    return call.fail(kFs.code(kInvalidParameter), "maximum directory name size = %u bytes",
                     parameterLength - kIndexedHeadBytes);
  }
  std::vector<uint8_t> answer;
  if (uint32_t code = ask(call, kFileName, root, &index, path, answer)) return code;
  const std::optional<std::string> answeredName = fileNameIn(answer);
  if (!answeredName) return call.shortAnswer(kit::AnswerReader(answer));
  const std::string& fileName = *answeredName;
  const auto length = static_cast<uint32_t>(fileName.size());
  // The name is copied with its NUL, so "a.txt" (5 characters) needs a buffer of at least 6, while
  // *nameSize is then set to 5.
  if (*nameSize < length + 1) {
    return call.fail(kFs.code(kResponseBufferTooSmall), "file name (%u bytes) > file name buffer (%u bytes)",
                     length + 1, *nameSize);
  }
  std::memcpy(name, fileName.c_str(), length + 1);
  *nameSize = length;

  // The second request carries no index, so its path may use the room of the shorter head.
  const uint32_t pathLimit = parameterLength - kHeadBytes;
  if (length >= pathLimit) {
    return call.fail(kFs.code(kInternalError), "could not query file info because the directory nameis too long");
  }
  std::string fullPath = path;
  // A separator is added unless the path already ends in '/' or '\\'; an empty directory becomes
  // "/" followed by the file name.
  if (fullPath.empty() || (fullPath.back() != '/' && fullPath.back() != '\\')) {
    if (fullPath.size() >= pathLimit) {
      return call.fail(kFs.code(kInternalError), "could not query file info because the directory nameis too long");
    }
    fullPath.push_back('/');
  }
  // The joined path plus its NUL must fit: with a limit of 100 and "dir/" (4), a 95-character name
  // passes (99) and a 96-character one fails.
  if (fullPath.size() + length >= pathLimit) {
    return call.fail(kFs.code(kInternalError), "could not query file info because the returned file nameis too long");
  }
  fullPath += fileName;
  // The same answer vector is reused for the information request.
  if (uint32_t code = ask(call, kFileInformation, root, nullptr, fullPath, answer)) return code;
  const kit::AnswerReader reader(answer);
  const uint32_t attributeWord = reader.u32(offsetof(FileInformationAnswer, attributes));
  const std::span<const uint8_t> description =
      reader.bytes(offsetof(FileInformationAnswer, info), sizeof(Qor_FS_FileInfo_t));
  // Attributes and description are read first and stored only if both were fully present.
  if (!reader.complete()) return call.shortAnswer(reader);
  *attributes = attributeWord;
  // With a null info, only the attribute word is returned.
  if (info != nullptr) std::memcpy(info->bytes, description.data(), description.size());
  return 0;
}

}  // namespace qor::fs
