#include "file_listing.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "fs_library.hpp"
#include "qor_shared/file_operation_records.hpp"

namespace qor::fs {
namespace {

using namespace file_operation;

constexpr uint8_t kOneControlByte = 1;
constexpr uint32_t kAnswerCapacity = 32752;
constexpr uint32_t kHeadBytes = sizeof(InformationHead);
constexpr uint32_t kIndexedHeadBytes = sizeof(IndexedInformationHead);

uint32_t maximumParameterLength(const kit::Call& call, uint32_t* length) { return call.parameterLength(length); }

// The request {sub, root, u16 0, [u16 index, u16 0,] path with NUL}.
uint32_t ask(const kit::Call& call, uint8_t sub, uint8_t root, const uint16_t* index, const std::string& path,
             std::vector<uint8_t>& answer) {
  kit::RecordWriter record(kIndexedHeadBytes + path.size() + 1);
  if (index != nullptr) {
    record.record(IndexedInformationHead{sub, root, 0, *index, 0});
  } else {
    record.record(InformationHead{sub, root, 0});
  }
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
  if (std::strlen(path) >= limit) return call.fail(kFs.code(kInvalidParameter), limitText, limit);
  std::vector<uint8_t> answer;
  if (uint32_t code = ask(call, sub, root, nullptr, path, answer)) return code;
  const kit::AnswerReader reader(answer);
  const uint16_t read = reader.u16(offsetof(CountAnswer, count));
  if (!reader.complete()) return call.shortAnswer(reader);
  *count = read;
  return 0;
}

// The name text of a file-name answer: a trailing newline ends it as a NUL would, and it ends at the answer's end.
std::string fileNameOf(std::vector<uint8_t>& answer) {
  const size_t n = answer.size();
  if (answer[n - 2] == '\n') answer[n - 2] = 0;
  if (answer[n - 1] == '\n') {
    answer[n - 1] = 0;
  } else if (answer[n - 1] != 0) {
    answer.push_back(0);
  }
  const auto first = answer.begin() + kNameOffset;
  return std::string(first, std::find(first, answer.end(), uint8_t{0}));
}

}  // namespace

uint32_t numberOfFiles(const kit::Call& call, uint8_t root, const char* directory, uint32_t* count) {
  return countOf(call, kNumberOfFiles, root, directory, "maximum directory name size = %u bytes", count);
}

uint32_t numberOfDirectories(const kit::Call& call, uint8_t root, const char* parent, uint32_t* count) {
  return countOf(call, kNumberOfDirectories, root, parent, "maximum parent directory name size = %u bytes", count);
}

uint32_t directoryNameByNumber(const kit::Call& call, uint8_t root, const char* parent, uint16_t index,
                               uint32_t* size, char* name) {
  if (uint32_t code = call.checkPointer(parent, "parent")) return code;
  if (uint32_t code = call.checkPointer(size, "size")) return code;
  if (uint32_t code = call.checkPointer(name, "name")) return code;
  uint32_t parameterLength = 0;
  if (uint32_t code = maximumParameterLength(call, &parameterLength)) return code;
  const uint32_t limit = parameterLength - kIndexedHeadBytes;
  if (std::strlen(parent) >= limit) {
    return call.fail(kFs.code(kInvalidParameter), "maximum parent directory name size = %u bytes", limit);
  }
  std::vector<uint8_t> answer;
  if (uint32_t code = ask(call, kDirectoryName, root, &index, parent, answer)) return code;
  // The name with its NUL from +4: a shorter answer or one without the NUL would leave the caller no text.
  const std::span<const uint8_t> text = kit::AnswerReader(answer).rest(kNameOffset);
  const auto end = std::find(text.begin(), text.end(), uint8_t{0});
  if (text.empty() || end == text.end()) {
    return call.fail(kFs.code(kInvalidResponseParameter), "directory name answer of %zu bytes without its end",
                     answer.size());
  }
  const auto copied = static_cast<uint32_t>(text.size());
  if (*size < copied) {
    return call.fail(kFs.code(kResponseBufferTooSmall), "directory name (%u bytes) > directory name buffer (%u bytes)",
                     copied, *size);
  }
  std::memcpy(name, text.data(), copied);
  *size = static_cast<uint32_t>(end - text.begin());
  return 0;
}

uint32_t fileInfoByNumber(const kit::Call& call, uint8_t root, const char* directory, uint16_t index,
                          uint32_t* attributes, uint32_t* nameSize, char* name, Qor_FS_FileInfo_t* info,
                          bool emptyDirectoryAllowed) {
  if (uint32_t code = call.checkPointer(directory, "directory")) return code;
  if (uint32_t code = call.checkPointer(attributes, "attributes")) return code;
  if (uint32_t code = call.checkPointer(nameSize, "nameSize")) return code;
  if (uint32_t code = call.checkPointer(name, "name")) return code;
  if (!emptyDirectoryAllowed && directory[0] == '\0') {
    return call.fail(kFs.code(kInvalidParameter), "invalid directory name");
  }
  uint32_t parameterLength = 0;
  if (uint32_t code = maximumParameterLength(call, &parameterLength)) return code;
  const std::string path(directory);
  if (path.size() >= parameterLength - kIndexedHeadBytes) {
    return call.fail(kFs.code(kInvalidParameter), "maximum directory name size = %u bytes",
                     parameterLength - kIndexedHeadBytes);
  }
  std::vector<uint8_t> answer;
  if (uint32_t code = ask(call, kFileName, root, &index, path, answer)) return code;
  if (answer.size() < kNameOffset) return call.shortAnswer(kit::AnswerReader(answer));
  // An answer of the header alone names no file.
  if (answer.size() == kNameOffset) answer.push_back(0);
  const std::string fileName = fileNameOf(answer);
  const auto length = static_cast<uint32_t>(fileName.size());
  if (*nameSize < length + 1) {
    return call.fail(kFs.code(kResponseBufferTooSmall), "file name (%u bytes) > file name buffer (%u bytes)",
                     length + 1, *nameSize);
  }
  std::memcpy(name, fileName.c_str(), length + 1);
  *nameSize = length;

  const uint32_t pathLimit = parameterLength - kHeadBytes;
  if (length >= pathLimit) {
    return call.fail(kFs.code(kInternalError), "could not query file info because the directory nameis too long");
  }
  std::string fullPath = path;
  if (fullPath.empty() || (fullPath.back() != '/' && fullPath.back() != '\\')) {
    if (fullPath.size() >= pathLimit) {
      return call.fail(kFs.code(kInternalError), "could not query file info because the directory nameis too long");
    }
    fullPath.push_back('/');
  }
  if (fullPath.size() + length >= pathLimit) {
    return call.fail(kFs.code(kInternalError), "could not query file info because the returned file nameis too long");
  }
  fullPath += fileName;
  if (uint32_t code = ask(call, kFileInformation, root, nullptr, fullPath, answer)) return code;
  const kit::AnswerReader reader(answer);
  const uint32_t attributeWord = reader.u32(offsetof(FileInformationAnswer, attributes));
  const std::span<const uint8_t> description = reader.bytes(offsetof(FileInformationAnswer, info), sizeof(Qor_FS_FileInfo_t));
  if (!reader.complete()) return call.shortAnswer(reader);
  *attributes = attributeWord;
  if (info != nullptr) std::memcpy(info->bytes, description.data(), description.size());
  return 0;
}

}  // namespace qor::fs
