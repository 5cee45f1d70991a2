// Replays kept as named files on the interface: save, load, delete and the list of files.
#include <cstring>
#include <vector>

#include "qor_sequence.h"
#include "sequence_library.hpp"

namespace qor::sequence {
namespace {

// Save and load accept only flag bit 1; checkFlags refuses any other bit before anything is built
// or sent.
constexpr uint32_t kFileFlags = 1;
// Bytes ahead of the name in a save or load record are the sub-function word, the handle and the
// flags. With a parameter length of 4084 this leaves 4072 bytes, so a name of at most 4071
// characters plus its NUL.
constexpr uint32_t kNameHead = 12;
// The delete record holds only the sub-function word and one zero word ahead of the name, so its
// names get four bytes more room than those of save and load.
constexpr uint32_t kDeleteNameHead = 8;
// The name in the file-name answer starts after the sub-function word, one more word and the file
// index at offset 8.
constexpr uint32_t kNameOffset = 12;
// A device code that GetNumberOfFiles reports as the library's own "not supported" code.
constexpr uint8_t kDeviceTypeNotSupported = 0xE9;
constexpr char kNameTooLong[] = "filename is too long";

// Save and load share their record but for its length: save fills the port's maximum parameter length with zeros.
uint32_t transferFile(uint32_t port, ReplaySub sub, uint32_t handle, uint32_t flags, const char* name, bool padded) {
  const kit::Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, kFileFlags)) return code;
  uint32_t room = 0;
  // checkName also refuses a null name. room becomes the parameter length minus the head, or 0,
  // and a room of 0 refuses every name.
  if (uint32_t code = checkName(call, name, kNameHead, kNameTooLong, &room)) return code;
  const size_t nameBytes = strlen(name) + 1;
  // The capacity is the head plus the room, which is the whole parameter length whenever that
  // exceeds the head, so a save's zeros fill the record to exactly that length.
  kit::RecordWriter record = replayRecord(sub, kNameHead + room);
  record.u32(handle).u32(flags).bytes(name, nameBytes);
  // A load sends only as many bytes as its name needs.
  if (padded) record.zeros(record.room());
  return exchangeReplay(call, record);
}

}  // namespace

uint32_t fileNameOf(const kit::Call& call, const std::vector<uint8_t>& answer, uint32_t bufferSize, uint32_t* fileIndex,
                    char* name) {
  const kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, kNameOffset)) return code;
  // The name is copied before *fileIndex is written, so on any failure the caller's index keeps
  // its value.
  if (uint32_t code = copyAnsweredName(call, answer, kNameOffset, bufferSize, name)) return code;
  *fileIndex = reader.u32(8);
  return 0;
}

}  // namespace qor::sequence

using qor::kit::Call;
using qor::sequence::checkSequenceInterface;
using qor::sequence::exchangeReplay;
using qor::sequence::kSequence;
using qor::sequence::replayRecord;
using qor::sequence::ReplaySub;

uint32_t Qor_Sequence_Replay_SaveToFile(uint32_t port, uint32_t handle, uint32_t flags, const char* name) try {
  return qor::sequence::transferFile(port, ReplaySub::SaveToFile, handle, flags, name, true);
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_LoadFromFile(uint32_t port, uint32_t handle, uint32_t flags, const char* name) try {
  return qor::sequence::transferFile(port, ReplaySub::LoadFromFile, handle, flags, name, false);
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_DeleteFile(uint32_t port, const char* name) try {
  const Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  uint32_t room = 0;
  if (uint32_t code =
          qor::sequence::checkName(call, name, qor::sequence::kDeleteNameHead, qor::sequence::kNameTooLong, &room)) {
    return code;
  }
  qor::kit::RecordWriter record = replayRecord(ReplaySub::DeleteFile, qor::sequence::kDeleteNameHead + room);
  // The zero word sits where save and load put the handle, and the name follows with its NUL.
  record.u32(0).bytes(name, strlen(name) + 1);
  // Like a save, a delete is padded with zeros to the full parameter length.
  record.zeros(record.room());
  return exchangeReplay(call, record);
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_GetNumberOfFiles(uint32_t port, uint32_t selector, uint32_t* number) try {
  const Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  if (uint32_t code = call.checkPointer(number, "number")) return code;
  qor::kit::RecordWriter record = replayRecord(ReplaySub::NumberOfFiles, 8);
  record.u32(selector);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeReplay(call, record, answer)) {
    // Only kDeviceTypeNotSupported is translated; every other failure of the exchange is returned
    // unchanged.
    if (code != qor::sequence::kDeviceTypeNotSupported) return code;
    return call.fail(qor::sequence::codeOf(qor::sequence::kNotSupported), "device type not supported");
  }
  const qor::kit::AnswerReader reader(answer);
  // The count sits at offset 8, so the answer must hold 12 bytes.
  if (uint32_t code = call.checkAnswer(reader, 12)) return code;
  *number = reader.u32(8);
  return 0;
} catch (...) {
  return kSequence.failedCall(port);
}

uint32_t Qor_Sequence_Replay_GetFileName(uint32_t port, uint32_t selector, uint32_t bufferSize, uint32_t* fileIndex,
                                         char* name) try {
  const Call call(kSequence, port);
  if (uint32_t code = checkSequenceInterface(call)) return code;
  if (uint32_t code = call.checkPointer(fileIndex, "fileIndex")) return code;
  if (uint32_t code = call.checkPointer(name, "name")) return code;
  qor::kit::RecordWriter record = replayRecord(ReplaySub::FileName, 12);
  // *fileIndex is both input and output: it is sent as the index to ask for, and fileNameOf later
  // overwrites it with the index the controller answers with.
  record.u32(selector).u32(*fileIndex);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeReplay(call, record, answer)) return code;
  return qor::sequence::fileNameOf(call, answer, bufferSize, fileIndex, name);
} catch (...) {
  return kSequence.failedCall(port);
}
