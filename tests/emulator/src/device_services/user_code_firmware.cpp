/*
 * Emulates a device's user-code service: command 0x20 starts, stops and auto-starts programs, 0x21
 * sets or clears a debugger parameter, and 0x22 manages FIFOs between the host and running
 * programs. answer dispatches on the command, and each handler takes mutex_ before changing runs_,
 * autoStart_, debugger_ or fifos_. A message a program writes is either queued in its FIFO's
 * toHost list for host reads or, when an application asked for notification, built into an
 * unrequested read answer. deliver makes that choice under the lock, and send posts the answer
 * only after the lock is released. attachDeviceServices builds the file-system model and, when the
 * user-code interface number is nonzero, this firmware, then routes the three commands by target
 * port.
 */
#include "qor_emulator/device_services/user_code_firmware.hpp"

#include <algorithm>
#include <stdexcept>

#include "qor_shared/host_types.hpp"

namespace qor::emulator {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kProgramCommand = 0x20;
constexpr uint8_t kDebuggerCommand = 0x21;
constexpr uint8_t kFifoCommand = 0x22;
constexpr uint32_t kReadSub = 4;
const std::string kOutputFifo = "stdout";

// The NUL-terminated text from offset; empty when it lacks its NUL.
std::optional<std::string> textAt(std::span<const uint8_t> bytes, size_t offset) {
  // An offset beyond the end returns nothing before an out-of-range iterator is formed; an offset
  // equal to the size gives an empty range, which then fails the NUL search.
  if (offset > bytes.size()) return std::nullopt;
  const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
  const auto end = std::find(first, bytes.end(), uint8_t{0});
  if (end == bytes.end()) return std::nullopt;
  return std::string(first, end);
}

// After the two words come one flags byte, three zero bytes, the message length as 4 little-endian
// bytes and then the message itself.
Bytes readAnswer(uint32_t id, const Bytes& message, uint8_t flags) {
  Bytes data = words({kReadSub, id});
  data.push_back(flags);
  data.insert(data.end(), 3, 0);
  appendLittleEndian(data, message.size(), 4);
  data.insert(data.end(), message.begin(), message.end());
  return data;
}

}  // namespace

UserCodeFirmware::UserCodeFirmware(Device& device, std::shared_ptr<FileSystemFirmware> files, uint8_t programRoot)
    : device_(device), files_(std::move(files)), programRoot_(programRoot) {}

Reply UserCodeFirmware::answer(const ReceivedFrame& frame) {
  switch (frame.command()) {
    case kProgramCommand:
      return programs(frame);
    case kDebuggerCommand:
      return debugger(frame);
    case kFifoCommand:
      return fifos(frame);
    default:
      return frame.negativeAcknowledge(kUserCodeRefusal, "no user-code command");
  }
}

// A nonzero code makes stop-all (program sub-function 4) refuse with that code; zero lets stop-all
// clear every run.
void UserCodeFirmware::refuseStopAll(uint32_t code) {
  std::lock_guard lock(mutex_);
  stopAllRefusal_ = code;
}

// The device is called only after the lock is released, so mutex_ is not held during
// sendToApplication.
void UserCodeFirmware::programWrites(uint32_t fifo, Bytes message, uint8_t flags) {
  std::optional<std::pair<uint8_t, Bytes>> unrequested;
  {
    std::lock_guard lock(mutex_);
    unrequested = deliver(fifo, std::move(message), flags);
  }
  send(unrequested);
}

// runs_ is pruned only when a program command arrives, so expired entries can still be present;
// the time test filters them out here.
std::vector<std::string> UserCodeFirmware::running() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  const auto now = Clock::now();
  for (const auto& [name, run] : runs_) {
    if (now < run.until) names.push_back(name);
  }
  return names;
}

std::optional<std::string> UserCodeFirmware::autoStart() const {
  std::lock_guard lock(mutex_);
  return autoStart_;
}

std::optional<uint16_t> UserCodeFirmware::debuggerParameter() const {
  std::lock_guard lock(mutex_);
  return debugger_;
}

std::vector<Bytes> UserCodeFirmware::messagesFromHost(uint32_t fifo) const {
  std::lock_guard lock(mutex_);
  const auto found = fifos_.find(fifo);
  return found == fifos_.end() ? std::vector<Bytes>() : found->second.fromHost;
}

bool UserCodeFirmware::hasFifo(uint32_t fifo) const {
  std::lock_guard lock(mutex_);
  return fifos_.contains(fifo);
}

// Caller holds mutex_. A message for an unknown id is dropped. A FIFO with a notified application
// gets no queued copy; the message goes out as an unrequested answer instead.
std::optional<std::pair<uint8_t, Bytes>> UserCodeFirmware::deliver(uint32_t id, Bytes message, uint8_t flags) {
  const auto found = fifos_.find(id);
  if (found == fifos_.end()) return std::nullopt;
  Fifo& fifo = found->second;
  if (fifo.notifiedApplication) return std::pair(*fifo.notifiedApplication, readAnswer(id, message, flags));
  fifo.toHost.emplace_back(std::move(message), flags);
  return std::nullopt;
}

void UserCodeFirmware::send(const std::optional<std::pair<uint8_t, Bytes>>& unrequested) {
  if (unrequested) device_.sendToApplication(unrequested->first, kFifoCommand, unrequested->second);
}

// Caller holds mutex_; a run whose deadline equals the current time counts as expired.
void UserCodeFirmware::expireRuns() {
  const auto now = Clock::now();
  std::erase_if(runs_, [&](const auto& entry) { return now >= entry.second.until; });
}

// Sub-functions 0 and 1 read the program name at offset 4, and sub-function 2 reads it at offset 8
// after its on/off word. Expired runs are dropped first, so stopping a program whose time has
// passed is refused.
Reply UserCodeFirmware::programs(const ReceivedFrame& frame) {
  const std::span<const uint8_t> parameters = frame.parameters();
  const uint32_t sub = frame.parameterWord(0);
  std::optional<std::pair<uint8_t, Bytes>> unrequested;
  {
    std::lock_guard lock(mutex_);
    expireRuns();
    switch (sub) {
      case 0: {
        const std::optional<std::string> name = textAt(parameters, 4);
        // Start requires the name to exist as a file under programRoot_. A missing script is
        // treated as an empty ProgramScript.
        if (!name || !files_->file(programRoot_, *name)) {
          return frame.negativeAcknowledge(kFileNotFoundCode, "program not found");
        }
        const ProgramScript script = files_->program(*name).value_or(ProgramScript{});
        // A program without a run time runs until it is stopped.
        const auto runTime = script.runTime.count() == 0 ? std::chrono::hours(24) : script.runTime;
        // Starting a name that is already running replaces its deadline.
        runs_[*name] = Run{Clock::now() + runTime};
        // Non-empty script output goes through deliver to FIFOs named stdout, so it is queued or
        // becomes an unrequested answer.
        for (const auto& [id, fifo] : fifos_) {
          if (fifo.name == kOutputFifo && !script.output.empty()) unrequested = deliver(id, script.output, 0);
        }
        break;
      }
      case 1: {
        const std::optional<std::string> name = textAt(parameters, 4);
        if (!name || runs_.erase(*name) == 0) return frame.negativeAcknowledge(kUserCodeRefusal, "not running");
        break;
      }
      case 2: {
        const std::optional<std::string> name = textAt(parameters, 8);
        if (!name) return frame.negativeAcknowledge(kUserCodeRefusal, "name without its end");
        // A nonzero word at offset 4 sets the auto-start name; zero clears it, though the name
        // must still be NUL-terminated.
        if (frame.parameterWord(4) != 0) {
          autoStart_ = *name;
        } else {
          autoStart_.reset();
        }
        break;
      }
      case 3:
        autoStart_.reset();
        break;
      case 4:
        // stopAllRefusal_ lets a test make stop-all fail with a chosen code while the runs stay in
        // place.
        if (stopAllRefusal_ != 0) return frame.negativeAcknowledge(stopAllRefusal_, "programs keep running");
        runs_.clear();
        break;
      default:
        return frame.negativeAcknowledge(kUserCodeRefusal, "unknown sub-function");
    }
  }
  // The send happens outside the lock. Each successful reply carries only the sub-function word.
  send(unrequested);
  return frame.response(words({sub}));
}

Reply UserCodeFirmware::debugger(const ReceivedFrame& frame) {
  const uint32_t sub = frame.parameterWord(0);
  std::lock_guard lock(mutex_);
  // Sub-function 0 needs at least 8 parameter bytes and keeps the low 16 bits of the word at
  // offset 4. A shorter record falls through to the refusal.
  if (sub == 0 && frame.parameters().size() >= 8) {
    debugger_ = static_cast<uint16_t>(frame.parameterWord(4) & 0xFFFFu);
  } else if (sub == 1) {
    debugger_.reset();
  } else {
    return frame.negativeAcknowledge(kUserCodeRefusal, "unknown sub-function");
  }
  return frame.response(words({sub}));
}

Reply UserCodeFirmware::fifos(const ReceivedFrame& frame) {
  const std::span<const uint8_t> parameters = frame.parameters();
  const uint32_t sub = frame.parameterWord(0);
  const uint32_t id = frame.parameterWord(4);
  std::lock_guard lock(mutex_);
  // Creation gives a fresh id from nextFifo_, takes the name from offset 16 and stores the words
  // at offsets 8 and 12.
  if (sub == 1) {
    const std::optional<std::string> name = textAt(parameters, 16);
    if (!name) return frame.negativeAcknowledge(kUserCodeRefusal, "name without its end");
    const uint32_t created = nextFifo_++;
    fifos_[created] = Fifo{*name, frame.parameterWord(8), frame.parameterWord(12), {}, {}, std::nullopt};
    return frame.response(words({1, 0, created}));
  }
  // Sub-function 0 registers a FIFO under the caller's id. An existing FIFO with that id is
  // replaced, together with its queues and its notification.
  if (sub == 0) {
    fifos_[id] = Fifo{"", frame.parameterWord(8), 0, {}, {}, std::nullopt};
    return frame.response(words({0, id}));
  }
  // Every other sub-function needs an existing id.
  const auto found = fifos_.find(id);
  if (found == fifos_.end()) return frame.negativeAcknowledge(kUserCodeRefusal, "unknown FIFO");
  Fifo& fifo = found->second;
  switch (sub) {
    case 2:
      fifos_.erase(found);
      return frame.response(words({2, id}));
    case 3: {
      const uint32_t length = frame.parameterWord(12);
      // The word at offset 12 must equal the number of bytes after offset 16. For example, 20
      // parameter bytes need a length of 4.
      if (parameters.size() < 16 || parameters.size() - 16 != length) {
        return frame.negativeAcknowledge(kUserCodeRefusal, "length differs from the data");
      }
      fifo.fromHost.emplace_back(parameters.begin() + 16, parameters.end());
      return frame.response(words({3, id}));
    }
    case 4: {
      // Reading an empty queue is not refused; it answers a zero-length message with flags 0.
      if (fifo.toHost.empty()) return frame.response(readAnswer(id, {}, 0));
      auto [message, flags] = std::move(fifo.toHost.front());
      fifo.toHost.pop_front();
      return frame.response(readAnswer(id, message, flags));
    }
    case 5:
      // A nonzero word at offset 12 makes later writes go to the requesting application instead of
      // toHost. Messages already queued stay in toHost.
      if (frame.parameterWord(12) != 0) {
        fifo.notifiedApplication = frame.header().App;
      } else {
        fifo.notifiedApplication.reset();
      }
      return frame.response(words({5, id}));
    case 6: {
      // Property 0 is the number of messages queued for the host; properties 1 and 2 are the words
      // stored at creation. Any property above 2 is refused.
      const uint32_t property = frame.parameterWord(8) & 0xFFFFu;
      const uint32_t values[] = {static_cast<uint32_t>(fifo.toHost.size()), fifo.sizeValue, fifo.flag};
      if (property > 2) return frame.negativeAcknowledge(kUserCodeRefusal, "unknown property");
      return frame.response(words({6, id, property, values[property]}));
    }
    default:
      return frame.negativeAcknowledge(kUserCodeRefusal, "unknown sub-function");
  }
}

// Throws when the host type has no size group, because the file-system model is sized by
// maxParameterLength. The router captures copies of the shared pointers, so both models outlive
// the returned DeviceServices.
DeviceServices attachDeviceServices(Device& device, uint8_t fileSystemInterface, uint8_t userCodeInterface,
                                    uint8_t programRoot) {
  const std::optional<SizeGroup> sizes = sizeGroupOf(device.config().hostType);
  if (!sizes) throw std::invalid_argument("a device services' model needs a size group");
  DeviceServices services;
  services.files = std::make_shared<FileSystemFirmware>(sizes->maxParameterLength);
  if (userCodeInterface != 0) {
    services.userCode = std::make_shared<UserCodeFirmware>(device, services.files, programRoot);
  }
  const auto route = [services, fileSystemInterface, userCodeInterface](const ReceivedFrame& frame) -> Reply {
    const uint8_t interfaceNumber = frame.header().TPort;
    // The file-system interface is checked first, so when both numbers are equal the file-system
    // model answers all three commands.
    if (interfaceNumber == fileSystemInterface) return services.files->answer(frame);
    // userCode is only created when userCodeInterface is nonzero, and this test guards the
    // dereference.
    if (userCodeInterface != 0 && interfaceNumber == userCodeInterface) return services.userCode->answer(frame);
    return frame.negativeAcknowledge(kUserCodeRefusal, "no device service on this interface");
  };
  for (uint8_t command : {uint8_t{0x20}, uint8_t{0x21}, uint8_t{0x22}}) device.onCommand(command, route);
  return services;
}

}  // namespace qor::emulator
