/*
 * Emulates a device file system and the command protocol that works on it. Files and directories
 * live in nodes_, keyed by root number and normalised path, with file contents held as shared
 * immutable buffers. A start request opens an operation under a new handle; after an optional
 * number of state polls, begin checks the paths and either finishes it at once or leaves it ready
 * for write or read requests, and state polls report progress until a stop drops the handle.
 * Information requests read nodes_ directly, and the test setters and queries share the same
 * mutex_.
 */
#include "qor_emulator/device_services/file_system_firmware.hpp"

#include <algorithm>
#include <cstring>

#include "file_operation_records.hpp"
#include "qor_shared/byte_reader.hpp"

namespace qor::emulator {
namespace {

using namespace file_operation;
using Clock = std::chrono::steady_clock;

// Attribute values that file information reports for a file and for a directory.
constexpr uint32_t kFileAttribute = 0x20;
constexpr uint32_t kDirectoryAttribute = 0x10;
// 256 MiB, the most a write operation reserves in advance.
constexpr size_t kLargestReservation = size_t{256} << 20;

// "/a//b\\c/" and "a/b/c" name the same entry; the root directory is "".
std::string normalised(const std::string& path) {
  std::string result;
  std::string part;
  const auto flush = [&] {
    if (part.empty()) return;
    if (!result.empty()) result.push_back('/');
    result += part;
    part.clear();
  };
  for (char c : path) {
    if (c == '/' || c == '\\') {
      flush();
    } else {
      part.push_back(c);
    }
  }
  flush();
  return result;
}

// The parent of "a/b/c" is "a/b"; a single name such as "a" has the root "" as its parent.
std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The last part: "a/b/c" gives "c", and a name without a slash comes back whole.
std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Appends the record's bytes as they lie in memory, so fields go out in host order and layout.
template <class Record>
void append(Bytes& data, const Record& record) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  data.insert(data.end(), bytes, bytes + sizeof record);
}

// The NUL-terminated texts of a name field; empty when one lacks its NUL.
std::optional<std::vector<std::string>> namesIn(std::span<const uint8_t> field, size_t count) {
  // Each name is consumed through its NUL; with a count of 2, "x\0y\0z" gives {"x", "y"} and the
  // rest is ignored.
  std::vector<std::string> names;
  for (size_t index = 0; index < count; ++index) {
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    if (end == field.end()) return std::nullopt;
    names.emplace_back(field.begin(), end);
    field = field.subspan(static_cast<size_t>(end - field.begin()) + 1);
  }
  return names;
}

}  // namespace

// Each read reply carries a DataHead followed by the data, so a piece is at most the parameter
// limit less that head.
FileSystemFirmware::FileSystemFirmware(uint32_t maxParameterLength)
    : pieceBytes_(maxParameterLength - sizeof(DataHead)) {}

Reply FileSystemFirmware::answer(const ReceivedFrame& frame) {
  if (frame.command() == kCommand) return fileOperation(frame);
  if (frame.command() == kInformationCommand) return information(frame);
  return frame.negativeAcknowledge(kBadFileRequestCode, "no file-system command");
}

// Every ancestor is marked a directory, creating missing ones. The entry itself becomes a file
// even if it was a directory, and a new content buffer replaces the old, so a read already holding
// the old buffer keeps it.
void FileSystemFirmware::putFile(uint8_t root, const std::string& path, Bytes content, uint32_t timeStamp) {
  std::lock_guard lock(mutex_);
  const std::string name = normalised(path);
  for (std::string parent = parentOf(name); !parent.empty(); parent = parentOf(parent)) {
    nodes_[{root, parent}].directory = true;
  }
  Node& node = nodes_[{root, name}];
  node.directory = false;
  node.file = FileEntry{std::make_shared<const Bytes>(std::move(content)), timeStamp};
}

// Marks the directory and every one of its ancestors.
void FileSystemFirmware::makeDirectory(uint8_t root, const std::string& path) {
  std::lock_guard lock(mutex_);
  for (std::string name = normalised(path); !name.empty(); name = parentOf(name)) nodes_[{root, name}].directory = true;
}

std::optional<Bytes> FileSystemFirmware::file(uint8_t root, const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = nodes_.find({root, normalised(path)});
  if (found == nodes_.end() || found->second.directory) return std::nullopt;
  return *found->second.file.content;
}

std::optional<uint32_t> FileSystemFirmware::timeStamp(uint8_t root, const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = nodes_.find({root, normalised(path)});
  if (found == nodes_.end() || found->second.directory) return std::nullopt;
  return found->second.file.timeStamp;
}

// The root "" always exists.
bool FileSystemFirmware::hasDirectory(uint8_t root, const std::string& path) const {
  std::lock_guard lock(mutex_);
  const std::string name = normalised(path);
  if (name.empty()) return true;
  const auto found = nodes_.find({root, name});
  return found != nodes_.end() && found->second.directory;
}

void FileSystemFirmware::setCapacity(uint64_t bytes) {
  std::lock_guard lock(mutex_);
  capacity_ = bytes;
}

void FileSystemFirmware::lock(uint8_t root, const std::string& path, bool locked) {
  std::lock_guard guard(mutex_);
  if (const auto found = nodes_.find({root, normalised(path)}); found != nodes_.end()) found->second.locked = locked;
}

// Reads begun after this call fail with not found once afterBytes bytes have been handed out.
void FileSystemFirmware::vanishDuringRead(uint8_t root, const std::string& path, uint32_t afterBytes) {
  std::lock_guard lock(mutex_);
  if (const auto found = nodes_.find({root, normalised(path)}); found != nodes_.end()) {
    found->second.vanishAfter = afterBytes;
  }
}

void FileSystemFirmware::setClock(uint32_t timeStamp) {
  std::lock_guard lock(mutex_);
  clock_ = timeStamp;
}

void FileSystemFirmware::setProgram(const std::string& path, ProgramScript script) {
  std::lock_guard lock(mutex_);
  programs_[normalised(path)] = std::move(script);
}

std::optional<ProgramScript> FileSystemFirmware::program(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = programs_.find(normalised(path));
  return found == programs_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<Bytes> FileSystemFirmware::lastInput(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = inputs_.find(normalised(path));
  return found == inputs_.end() ? std::nullopt : std::optional(found->second);
}

void FileSystemFirmware::setIntermediatePolls(unsigned polls) {
  std::lock_guard lock(mutex_);
  intermediatePolls_ = polls;
}

void FileSystemFirmware::stallReads(bool stalled) {
  std::lock_guard lock(mutex_);
  readsStalled_ = stalled;
}

// An empty alteration removes the one for that sub-function; file-operation and information
// sub-functions keep separate tables.
void FileSystemFirmware::alter(uint32_t subFunction, Alteration alteration, bool information) {
  std::lock_guard lock(mutex_);
  auto& table = information ? informationAlterations_ : alterations_;
  if (alteration) {
    table[subFunction] = std::move(alteration);
  } else {
    table.erase(subFunction);
  }
}

size_t FileSystemFirmware::openOperations() const {
  std::lock_guard lock(mutex_);
  return operations_.size();
}

unsigned FileSystemFirmware::requests(uint32_t subFunction) const {
  std::lock_guard lock(mutex_);
  const auto found = requests_.find(subFunction);
  return found == requests_.end() ? 0 : found->second;
}

// Sum of file sizes in nodes_; it takes no lock, and its callers in the operation paths already
// hold mutex_.
uint64_t FileSystemFirmware::usedBytes() const {
  uint64_t used = 0;
  for (const auto& [key, node] : nodes_) used += node.directory ? 0 : node.file.content->size();
  return used;
}

// The operation's work once it leaves the intermediate state.
void FileSystemFirmware::begin(Operation& operation) {
  // Only the first name is the operation's subject; rename, copy and move take their target from
  // the second.
  const std::string name = normalised(operation.names.at(0));
  const auto found = nodes_.find({operation.root, name});
  Node* node = found == nodes_.end() ? nullptr : &found->second;
  const bool isFile = node != nullptr && !node->directory;
  const auto parentExists = [&](const std::string& path) {
    const std::string parent = parentOf(path);
    if (parent.empty()) return true;
    const auto entry = nodes_.find({operation.root, parent});
    return entry != nodes_.end() && entry->second.directory;
  };
  // A locked entry refuses every operation type before any other check.
  if (node != nullptr && node->locked) return operation.end(kFileLockedCode);

  switch (operation.type) {
    case kWriteFile:
      if (node != nullptr && node->directory) return operation.end(kFileExistsCode);
      if (!parentExists(name)) return operation.end(kFileNotFoundCode);
      operation.state = kReadyToReceive;
      // Room for what is announced, up to a bound: a size that lies must not exhaust the test's memory.
      operation.data.reserve(std::min<size_t>(operation.size, kLargestReservation));
      // An empty write has nothing to wait for: it completes here and stores an empty file.
      if (operation.size == 0) write(operation, {});
      return;
    case kReadFile:
      if (!isFile) return operation.end(kFileNotFoundCode);
      // The read shares the content buffer, so replacing or deleting the file afterwards leaves
      // the bytes of this read unchanged.
      operation.source = node->file.content;
      operation.fileSize = static_cast<uint32_t>(operation.source->size());
      operation.vanishAfter = node->vanishAfter;
      operation.state = kDataReady;
      return;
    case kDeleteFile:
      if (!isFile) return operation.end(kFileNotFoundCode);
      nodes_.erase(found);
      return operation.end();
    case kExecuteFile:
      if (!isFile) return operation.end(kFileNotFoundCode);
      // An execute with an announced input size waits for that input through write requests;
      // without one it starts running at once.
      if (operation.size != 0) {
        operation.state = kReadyToReceive;
      } else {
        finishRun(operation);
      }
      return;
    case kCreateDirectory:
      if (node != nullptr) return operation.end(kFileExistsCode);
      if (!parentExists(name)) return operation.end(kFileNotFoundCode);
      nodes_[{operation.root, name}].directory = true;
      return operation.end();
    case kDeleteDirectory: {
      if (node == nullptr || !node->directory) return operation.end(kFileNotFoundCode);
      // Empty means no entry in this root has this directory as its direct parent.
      const bool empty = std::none_of(nodes_.begin(), nodes_.end(), [&](const auto& entry) {
        return entry.first.first == operation.root && parentOf(entry.first.second) == name;
      });
      if (!empty) return operation.end(kDirectoryNotEmptyCode);
      nodes_.erase(found);
      return operation.end();
    }
    default: {  // rename, copy, move
      const std::string target = normalised(operation.names.at(1));
      if (node == nullptr) return operation.end(kFileNotFoundCode);
      if (nodes_.contains({operation.root, target})) return operation.end(kFileExistsCode);
      if (!parentExists(target)) return operation.end(kFileNotFoundCode);
      if (operation.type == kCopyFile) {
        if (!isFile) return operation.end(kFileNotFoundCode);
        // Only files can be copied, and only while the copy keeps total file bytes within the
        // capacity, if one is set; the copy takes the current clock as its time stamp.
        if (capacity_ && usedBytes() + node->file.content->size() > *capacity_) return operation.end(kNoSpaceCode);
        Node copy = *node;
        copy.file.timeStamp = clock_;
        nodes_[{operation.root, target}] = std::move(copy);
        return operation.end();
      }
      // A directory takes what lies below it along.
      std::vector<std::pair<std::string, Node>> moved;
      for (auto entry = nodes_.begin(); entry != nodes_.end();) {
        const std::string& path = entry->first.second;
        // Matching name + "/" keeps "ab" out of a move of "a". With name "a" and target "x/b",
        // "a/c" becomes "x/b/c". Entries are erased while collected and inserted afterwards, so
        // the loop never meets an entry it has just moved.
        if (entry->first.first == operation.root && (path == name || path.starts_with(name + "/"))) {
          moved.emplace_back(target + path.substr(name.size()), std::move(entry->second));
          entry = nodes_.erase(entry);
        } else {
          ++entry;
        }
      }
      for (auto& [path, moving] : moved) nodes_[{operation.root, path}] = std::move(moving);
      return operation.end();
    }
  }
}

// Program scripts are keyed by path alone, in any root, and an unknown program runs with a default
// script. The operation stays intermediate until runsUntil; the first state poll after that ends
// it and reports exitStatus.
void FileSystemFirmware::finishRun(Operation& operation) {
  const std::string name = normalised(operation.names.at(0));
  const auto script = programs_.find(name);
  const ProgramScript run = script == programs_.end() ? ProgramScript{} : script->second;
  operation.exitStatus = run.waitStatus;
  operation.state = kIntermediate;
  operation.runsUntil = Clock::now() + run.runTime;
}

// Data for a write or an execute's input; the failure code when it cannot be taken.
std::optional<uint32_t> FileSystemFirmware::write(Operation& operation, std::span<const uint8_t> data) {
  // Data outside the receiving state, or beyond the announced size in total, is refused without
  // ending the operation.
  if (operation.state != kReadyToReceive) return kBadFileRequestCode;
  if (operation.data.size() + data.size() > operation.size) return kBadFileRequestCode;
  const std::string name = normalised(operation.names.at(0));
  // The file being written replaces any old one, so the old bytes are not counted against the
  // capacity. Capacity 100 with 80 used, 30 of them the old file, 10 buffered and 25 arriving: 80
  // - 30 + 10 + 25 = 85, accepted.
  if (operation.type == kWriteFile && capacity_) {
    const auto existing = nodes_.find({operation.root, name});
    const uint64_t replaced = existing == nodes_.end() ? 0 : existing->second.file.content->size();
    if (usedBytes() - replaced + operation.data.size() + data.size() > *capacity_) {
      operation.end(kNoSpaceCode);
      return kNoSpaceCode;
    }
  }
  operation.data.insert(operation.data.end(), data.begin(), data.end());
  // Parts keep arriving until exactly the announced size is held.
  if (operation.data.size() < operation.size) return std::nullopt;
  if (operation.type == kExecuteFile) {
    // An execute's input is kept by program path for lastInput, then the run starts.
    inputs_[name] = operation.data;
    finishRun(operation);
    return std::nullopt;
  }
  Node& node = nodes_[{operation.root, name}];
  node.directory = false;
  // The finished file is stored with the firmware clock as its time stamp, and the operation ends.
  node.file = FileEntry{std::make_shared<const Bytes>(std::move(operation.data)), clock_};
  operation.data = Bytes();
  operation.end();
  return std::nullopt;
}

// Failures go out through *failure with an empty answer. Types from kRename on take a second name,
// the target.
Bytes FileSystemFirmware::start(std::span<const uint8_t> parameters, std::optional<uint32_t>* failure) {
  const std::optional<StartHead> head = readAt<StartHead>(parameters, 0);
  if (!head || head->type > kLastOperationType || head->root > kLastRoot) {
    *failure = kBadFileRequestCode;
    return {};
  }
  const size_t nameCount = head->type >= kRename ? 2 : 1;
  std::optional<std::vector<std::string>> names = namesIn(parameters.subspan(sizeof(StartHead)), nameCount);
  if (!names) {
    *failure = kBadFileRequestCode;
    return {};
  }
  // The handle is taken only once the request is valid. With no intermediate polls configured the
  // work is done here, so the start answer may already stand for an ended operation; begin's
  // outcome stays in the operation instead of refusing the start.
  const uint32_t handle = nextHandle_++;
  Operation& operation = operations_[handle];
  operation.type = head->type;
  operation.root = head->root;
  operation.names = std::move(*names);
  operation.size = head->size;
  operation.intermediateLeft = intermediatePolls_;
  if (operation.intermediateLeft == 0) begin(operation);
  Bytes data;
  append(data, StartAnswer{kStart, 0, handle});
  return data;
}

// The sub-function is the first parameter word and the handle is read at DataHead's handle offset.
// The request is counted and any alteration copied under the lock; the alteration runs after the
// lock is released, and only on answers that were not refused.
Reply FileSystemFirmware::fileOperation(const ReceivedFrame& frame) {
  const std::span<const uint8_t> parameters = frame.parameters();
  const uint32_t sub = frame.parameterWord(0);
  const uint32_t handle = frame.parameterWord(offsetof(DataHead, handle));
  Bytes data;
  std::optional<uint32_t> failure;
  Alteration alteration;
  {
    std::lock_guard lock(mutex_);
    ++requests_[sub];
    if (const auto found = alterations_.find(sub); found != alterations_.end()) alteration = found->second;
    const auto operation = operations_.find(handle);
    if (sub == kStart) {
      data = start(parameters, &failure);
    } else if (parameters.size() < sizeof(DataHead) || sub > kState) {
      failure = kBadFileRequestCode;
    } else if (operation == operations_.end()) {
      failure = kUnknownHandleCode;
    } else {
      Operation& op = operation->second;
      switch (sub) {
        case kStop:
          operations_.erase(operation);
          append(data, sub);
          break;
        case kWrite:
          failure = write(op, parameters.subspan(sizeof(DataHead)));
          append(data, sub);
          break;
        case kRead: {
          if (op.type != kReadFile || op.state != kDataReady) {
            failure = kBadFileRequestCode;
            break;
          }
          // Once the bytes handed out reach vanishAfter, the next read removes the file and fails.
          // File of 1000 bytes, pieceBytes_ 400, vanishAfter 500: reads return 400 and then 100
          // bytes, clipped below, and the third removes the file and fails with not found.
          if (op.vanishAfter && op.transferred >= *op.vanishAfter) {
            nodes_.erase({op.root, normalised(op.names.at(0))});
            op.end(kFileNotFoundCode);
            failure = kFileNotFoundCode;
            break;
          }
          // Stalled reads return a head with no data and never end the operation, even when every
          // byte has been sent.
          uint32_t piece = readsStalled_ ? 0 : std::min(pieceBytes_, op.fileSize - op.transferred);
          if (op.vanishAfter) piece = std::min(piece, *op.vanishAfter - op.transferred);
          append(data, DataHead{kRead, handle});
          data.insert(data.end(), op.source->begin() + op.transferred, op.source->begin() + op.transferred + piece);
          op.transferred += piece;
          if (op.transferred == op.fileSize && !readsStalled_) op.end();
          break;
        }
        case kState: {
          // Each state poll uses up one intermediate poll; with two configured, the second poll
          // starts the work. A running program ends on the first poll at or after its run time.
          if (op.intermediateLeft > 0 && --op.intermediateLeft == 0) begin(op);
          if (op.runsUntil && Clock::now() >= *op.runsUntil) {
            op.runsUntil.reset();
            op.end();
          }
          append(data, StateAnswer{kState, handle, 0, op.firmwareError, op.exitStatus, op.fileSize, op.transferred,
                                   op.type, op.state, 0});
          break;
        }
      }
    }
  }
  if (failure) return frame.negativeAcknowledge(*failure, "file operation refused");
  return alteration ? alteration(frame, std::move(data)) : Reply(frame.response(data));
}

// File name and directory name sub-functions use a longer head with an index, and the
// NUL-terminated path follows whichever head applies. The answer starts with the request's
// InformationHead bytes echoed back.
Reply FileSystemFirmware::information(const ReceivedFrame& frame) {
  const std::span<const uint8_t> parameters = frame.parameters();
  const std::optional<InformationHead> head = readAt<InformationHead>(parameters, 0);
  if (!head) return frame.negativeAcknowledge(kBadFileRequestCode, "short request");
  const bool indexed = head->subFunction == kFileName || head->subFunction == kDirectoryName;
  const std::optional<IndexedInformationHead> indexedHead = readAt<IndexedInformationHead>(parameters, 0);
  if (indexed && !indexedHead) return frame.negativeAcknowledge(kBadFileRequestCode, "short request");
  const size_t pathOffset = indexed ? sizeof(IndexedInformationHead) : sizeof(InformationHead);
  const std::optional<std::vector<std::string>> path = namesIn(parameters.subspan(pathOffset), 1);
  if (!path) return frame.negativeAcknowledge(kBadFileRequestCode, "path without its end");
  const std::string name = normalised(path->front());

  Bytes data(parameters.begin(), parameters.begin() + sizeof(InformationHead));
  std::optional<uint32_t> failure;
  Alteration alteration;
  {
    std::lock_guard lock(mutex_);
    if (const auto found = informationAlterations_.find(head->subFunction); found != informationAlterations_.end()) {
      alteration = found->second;
    }
    // Direct children of the requested directory in this root, files or directories as asked; the
    // root entry "" is never counted as a child.
    const auto children = [&](bool directories) {
      std::vector<std::string> names;
      for (const auto& [key, node] : nodes_) {
        if (key.first == head->root && node.directory == directories && !key.second.empty() &&
            parentOf(key.second) == name) {
          names.push_back(nameOf(key.second));
        }
      }
      return names;
    };
    // The root "" counts as existing without an entry of its own.
    const bool directoryExists =
        name.empty() || (nodes_.contains({head->root, name}) && nodes_.at({head->root, name}).directory);
    switch (head->subFunction) {
      case kFileInformation: {
        const auto found = nodes_.find({head->root, name});
        if (found == nodes_.end()) {
          failure = kFileNotFoundCode;
          break;
        }
        FileInformationAnswer answer{};
        std::memcpy(&answer.head, data.data(), sizeof answer.head);
        answer.attributes = found->second.directory ? kDirectoryAttribute : kFileAttribute;
        const auto size = static_cast<uint32_t>(found->second.file.content->size());
        // Info holds the size at bytes 0 to 3 and the time stamp at bytes 4 to 7, both copied in
        // host order.
        std::memcpy(answer.info, &size, sizeof size);
        std::memcpy(answer.info + 4, &found->second.file.timeStamp, sizeof(uint32_t));
        data.clear();
        append(data, answer);
        break;
      }
      case kNumberOfFiles:
      case kNumberOfDirectories:
        if (!directoryExists) {
          failure = kFileNotFoundCode;
          break;
        }
        // Counts go out as 16 bits.
        append(data, static_cast<uint16_t>(children(head->subFunction == kNumberOfDirectories).size()));
        break;
      case kFileName:
      case kDirectoryName: {
        const std::vector<std::string> names = children(head->subFunction == kDirectoryName);
        // The index picks from the children in nodes_ iteration order; an index past the end is
        // answered as not found.
        if (!directoryExists || indexedHead->index >= names.size()) {
          failure = kFileNotFoundCode;
          break;
        }
        const std::string& entry = names[indexedHead->index];
        data.insert(data.end(), entry.begin(), entry.end());
        // The firmware ends file names with a newline before the NUL.
        if (head->subFunction == kFileName) data.push_back('\n');
        data.push_back(0);
        break;
      }
      default:
        failure = kBadFileRequestCode;
    }
  }
  if (failure) return frame.negativeAcknowledge(*failure, "file information refused");
  return alteration ? alteration(frame, std::move(data)) : Reply(frame.response(data));
}

}  // namespace qor::emulator
