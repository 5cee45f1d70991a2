// The firmware of a file-system controller (commands 0x20 and 0x21, records in file_operation_records.hpp)
// over an in-memory tree that a test seeds and inspects: three roots, each with directories and files that have a
// time stamp; a capacity shared by every file's bytes; files that are locked or vanish while they are read; programs
// that an execute runs with a scripted wait-status word and run time.
//
// An operation's life: a write is ready to receive at once and ends (the file stored whole, replacing one of the
// name) when its announced size has arrived; a read has its data ready at once, gives the next piece of at most the
// model's maximum parameter length - 8 bytes per read and ends with the last; an execute takes its input, then ends
// after the program's run time with its wait-status word; the others end at once. A failure ends an operation with
// a firmware code in its state record; requests for an operation that cannot take them (an unknown handle, data
// beyond the announced size, data after the end) get a negative acknowledge.
//
// Every answer can be altered before it leaves (alter): shortened, inflated, replaced by a negative acknowledge or
// silence, so a test makes the firmware lie in any way.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qor_emulator/device.hpp"

namespace qor::emulator {

// Firmware codes of the state record and of negative acknowledges.
inline constexpr uint32_t kFileNotFoundCode = 0x00040005;
inline constexpr uint32_t kFileLockedCode = 0x00040006;
inline constexpr uint32_t kNoSpaceCode = 0x00040007;
inline constexpr uint32_t kFileExistsCode = 0x00040008;
inline constexpr uint32_t kDirectoryNotEmptyCode = 0x00040009;
inline constexpr uint32_t kUnknownHandleCode = 0x0004000A;
inline constexpr uint32_t kBadFileRequestCode = 0x0004000B;

// A file's bytes are shared, never changed in place: a read takes them as they stood when it began, without a copy.
struct FileEntry {
  std::shared_ptr<const Bytes> content = std::make_shared<const Bytes>();
  uint32_t timeStamp = 0;
};

// What an execute of the program's file does.
struct ProgramScript {
  uint32_t waitStatus = 0;  // 0x0300: exited with code 3; 0x000B: ended by signal 11
  std::chrono::milliseconds runTime{0};
  Bytes output;  // what the program writes to its output (the user-code controller's FIFOs)
};

class FileSystemFirmware : public std::enable_shared_from_this<FileSystemFirmware> {
 public:
  // The answer a request would get, altered: returns the reply that leaves in its place.
  using Alteration = std::function<Reply(const ReceivedFrame& request, Bytes answerData)>;

  // A firmware whose reads give pieces of at most maxParameterLength - 8 bytes (the model's). Not attached: a
  // DeviceServices routes its interface's frames to answer().
  explicit FileSystemFirmware(uint32_t maxParameterLength);

  Reply answer(const ReceivedFrame& frame);

  // ---- the tree; paths as the host names them ("/a/b.txt", "a\\b.txt" alike) ----
  void putFile(uint8_t root, const std::string& path, Bytes content, uint32_t timeStamp = 0);
  void makeDirectory(uint8_t root, const std::string& path);
  std::optional<Bytes> file(uint8_t root, const std::string& path) const;
  std::optional<uint32_t> timeStamp(uint8_t root, const std::string& path) const;
  bool hasDirectory(uint8_t root, const std::string& path) const;
  // Bytes all files may hold together; unlimited unless set.
  void setCapacity(uint64_t bytes);
  // Operations on a locked file fail with kFileLockedCode.
  void lock(uint8_t root, const std::string& path, bool locked = true);
  // A read of the file fails with kFileNotFoundCode once it has given this many bytes; the file is gone then.
  void vanishDuringRead(uint8_t root, const std::string& path, uint32_t afterBytes);
  // The time stamp that files written from now on get.
  void setClock(uint32_t timeStamp);

  // ---- programs ----
  void setProgram(const std::string& path, ProgramScript script);
  std::optional<ProgramScript> program(const std::string& path) const;
  // The input an execute of the program received last.
  std::optional<Bytes> lastInput(const std::string& path) const;

  // ---- the firmware's answers ----
  // Operations stay in the intermediate state for this many state queries before they are ready.
  void setIntermediatePolls(unsigned polls);
  // Reads give no data and the transfer does not move, as a device that hangs mid-file.
  void stallReads(bool stalled);
  // Every answer to this sub-function of command 0x20 (or, with information = true, of 0x21) goes through the
  // alteration until cleared (an empty function).
  void alter(uint32_t subFunction, Alteration alteration, bool information = false);

  // ---- what the host did ----
  // Operations started and not stopped.
  size_t openOperations() const;
  // Requests per sub-function of command 0x20.
  unsigned requests(uint32_t subFunction) const;

 private:
  struct Node {
    bool directory = false;
    FileEntry file;
    bool locked = false;
    std::optional<uint32_t> vanishAfter;
  };

  struct Operation {
    uint8_t type = 0;
    uint8_t root = 0;
    std::vector<std::string> names;
    uint32_t size = 0;
    uint8_t state = 1;  // intermediate
    uint32_t firmwareError = 0;
    uint32_t exitStatus = 0;
    uint32_t fileSize = 0;
    uint32_t transferred = 0;
    Bytes data;                           // of a write or an execute's input
    std::shared_ptr<const Bytes> source;  // of a read
    unsigned intermediateLeft = 0;
    std::optional<std::chrono::steady_clock::time_point> runsUntil;
    std::optional<uint32_t> vanishAfter;

    void end(uint32_t error = 0) {
      state = 0;  // ended
      firmwareError = error;
    }
  };

  Reply fileOperation(const ReceivedFrame& frame);
  Reply information(const ReceivedFrame& frame);
  Bytes start(std::span<const uint8_t> parameters, std::optional<uint32_t>* failure);
  std::optional<uint32_t> write(Operation& operation, std::span<const uint8_t> data);
  void begin(Operation& operation);
  void finishRun(Operation& operation);
  uint64_t usedBytes() const;  // with mutex_ held

  const uint32_t pieceBytes_;
  mutable std::mutex mutex_;  // guards what follows
  std::map<std::pair<uint8_t, std::string>, Node> nodes_;
  std::map<std::string, ProgramScript> programs_;
  std::map<std::string, Bytes> inputs_;
  std::map<uint32_t, Operation> operations_;
  std::map<uint32_t, Alteration> alterations_;
  std::map<uint32_t, Alteration> informationAlterations_;
  std::map<uint32_t, unsigned> requests_;
  std::optional<uint64_t> capacity_;
  uint32_t clock_ = 0;
  uint32_t nextHandle_ = 1;
  unsigned intermediatePolls_ = 0;
  bool readsStalled_ = false;
};

}  // namespace qor::emulator
