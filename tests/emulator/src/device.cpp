/*
 * Emulates a device that answers firmware frames. receive parses each frame and counts any that
 * fail to parse or carry trailing bytes as malformed. For a good frame it remembers the route back
 * to the frame's application and the last sink used, records the frame, and plays the answer to
 * the frame's origin. answer offers frames to the request expectations first, then to a
 * per-command handler, and otherwise sends a plain default. The constructor installs built-in
 * handlers for the serial number, identity and error text queries; onCommand may replace them.
 * sendToApplication and responseFrame reuse the stored routes to push unsolicited frames.
 */
#include "qor_emulator/device.hpp"

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#include "qor_shared/firmware_records.hpp"
#include "qor_shared/host_types.hpp"

namespace qor::emulator {
namespace {

using firmware::ErrorTextHead;
using firmware::IdentityEntry;
using firmware::IdentityHead;

// Keeps a given identity. Otherwise it builds one from the host type's first firmware device code,
// with the boot loader flag false, word8 set to 0 and no interfaces. It throws if the host type is
// unknown or that code is 0.
DeviceConfig withIdentity(DeviceConfig config) {
  if (config.identity) return config;
  const HostType* host = findHostType(config.hostType);
  if (host == nullptr || host->firmwareDeviceCodes[0] == 0) {
    throw std::invalid_argument("host type " + std::to_string(config.hostType) +
                                " has no firmware device code: give the identity");
  }
  config.identity = Identity{host->firmwareDeviceCodes[0], false, 0, {}};
  return config;
}

// Copies the record's raw bytes, so the layout and byte order are those of the struct on this
// host.
template <class Record>
void append(Bytes& data, const Record& record) {
  const size_t at = data.size();
  data.resize(at + sizeof record);
  std::memcpy(data.data() + at, &record, sizeof record);
}

// A serial number query is the control command with the serial sub-function word at that field's
// offset.
bool isSerialNumberQuery(const ReceivedFrame& frame) {
  return frame.command() == firmware::kControllerControlCommand &&
         frame.parameterWord(offsetof(firmware::SerialNumberQuery, subFunction)) == firmware::kSerialNumberSubFunction;
}

// The first word selects what is asked; 0 (or nothing) is the identity.
bool isIdentityQuery(const ReceivedFrame& frame) {
  return frame.command() == firmware::kIdentityCommand && frame.parameterWord(0) == 0;
}

// What the library and the daemon ask of every device: it keeps its built-in answers whatever a test expects.
bool isHousekeeping(const ReceivedFrame& frame) {
  return isSerialNumberQuery(frame) || isIdentityQuery(frame) || frame.command() == firmware::kErrorTextCommand;
}

// Acknowledges only when the sender asked for an acknowledge. Otherwise it returns an empty Reply.
Reply byDefault(const ReceivedFrame& frame) {
  return frame.header().requestKind == QOR_REQUEST_ACKNOWLEDGE ? Reply(frame.acknowledge()) : Reply();
}

}  // namespace

// The interface count comes from the vector's size, and one entry follows the head per interface.
// Two interfaces give the head plus two entries.
Bytes identityAnswer(const Identity& identity) {
  IdentityHead head{};
  head.bootLoader = identity.bootLoaderRunning ? firmware::kBootLoaderRunning : 0;
  head.controllerKind = identity.word8;
  head.deviceCode = identity.deviceCode;
  head.interfaceCount = static_cast<uint32_t>(identity.interfaces.size());
  Bytes data;
  append(data, head);
  for (const auto& entry : identity.interfaces) append(data, IdentityEntry{entry.firmwareCode, entry.number});
  return data;
}

// withIdentity runs in the initialiser, so a missing device code throws before any handler is
// installed.
Device::Device(DeviceConfig config) : config_(withIdentity(std::move(config))) { installBuiltIns(); }

void Device::installBuiltIns() {
  // Other control frames fall back to byDefault. BootLoader::attachTo replaces both this handler
  // and the identity handler through onCommand.
  handlers_[firmware::kControllerControlCommand] = [this](const ReceivedFrame& frame) {
    if (!isSerialNumberQuery(frame)) return byDefault(frame);
    Bytes serial;
    append(serial, firmware::SerialNumberAnswer{firmware::kSerialNumberSubFunction, config_.serialNumber});
    return Reply(frame.response(serial));
  };
  handlers_[firmware::kIdentityCommand] = [this](const ReceivedFrame& frame) {
    if (!isIdentityQuery(frame)) return byDefault(frame);
    return Reply(frame.response(identityAnswer(identity())));
  };
  // The answer is the code head, then the stored text if there is one, then always a zero byte. An
  // unknown code gives the head plus a single zero.
  handlers_[firmware::kErrorTextCommand] = [this](const ReceivedFrame& frame) {
    const uint32_t code = frame.parameterWord(offsetof(firmware::ErrorTextQuery, code));
    Bytes data;
    append(data, ErrorTextHead{code});
    {
      std::lock_guard lock(mutex_);
      const auto text = errorTexts_.find(code);
      if (text != errorTexts_.end()) data.insert(data.end(), text->second.begin(), text->second.end());
    }
    data.push_back(0);
    return Reply(frame.response(data));
  };
}

void Device::onCommand(uint8_t command, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[command] = std::move(handler);
}

// Returns a copy of the handler. It is empty when the command has none.
Handler Device::handlerOf(uint8_t command) const {
  std::lock_guard lock(mutex_);
  const auto found = handlers_.find(command);
  return found != handlers_.end() ? found->second : Handler();
}

void Device::setErrorText(uint32_t code, std::string text) {
  std::lock_guard lock(mutex_);
  errorTexts_[code] = std::move(text);
}

// The parsed frame must span every input byte. A valid frame with trailing data counts as
// malformed and gets no answer.
bool Device::receive(std::span<const uint8_t> bytes, const std::shared_ptr<FrameSink>& origin) {
  const auto frame = ReceivedFrame::parse(bytes, origin->id());
  if (!frame || frame->bytes().size() != bytes.size()) {
    std::lock_guard lock(mutex_);
    ++malformed_;
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    const FirmwareMessageHeader& header = frame->header();
    routes_[header.App] = Route{origin, header};
    // Keyed by the frame's TAddr and TPort, so lastApplicationOn reports the latest application
    // per controller and interface.
    lastApplications_[{header.TAddr, header.TPort}] = header.App;
    lastSink_ = origin;
  }
  // Recorded once routed: a test that waits for the frame may at once send to its application.
  recorder_.add(*frame);
  // The answer is computed without mutex_ held, so handlers may call back into the device.
  origin->play(answer(*frame));
  return true;
}

// Housekeeping frames skip the expectations, so they always get the built-in or installed answers.
// The handler is copied under mutex_ and run under handlerMutex_ only. Handlers therefore run one
// at a time and may still call methods that take mutex_.
Reply Device::answer(const ReceivedFrame& frame) {
  if (!isHousekeeping(frame)) {
    std::lock_guard serialised(handlerMutex_);
    if (auto reply = requests_.answer(frame)) return std::move(*reply);
  }
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    const auto found = handlers_.find(frame.command());
    if (found != handlers_.end()) handler = found->second;
  }
  if (!handler) return byDefault(frame);
  std::lock_guard serialised(handlerMutex_);
  return handler(frame);
}

// If the route's own sink has expired or closed, it falls back to the sink of the last received
// frame. It returns nullptr when neither is open.
std::shared_ptr<FrameSink> Device::sinkFor(uint8_t application, FirmwareMessageHeader* header) {
  std::lock_guard lock(mutex_);
  const auto route = routes_.find(application);
  if (route == routes_.end()) return nullptr;
  if (header != nullptr) *header = route->second.header;
  auto sink = route->second.sink.lock();
  if (!sink || !sink->isOpen()) sink = lastSink_.lock();
  return sink && sink->isOpen() ? sink : nullptr;
}

// Returns false when the application has never sent a frame or no open sink is left.
bool Device::sendToApplication(uint8_t application, const Reply& reply) {
  const auto sink = sinkFor(application, nullptr);
  if (!sink) return false;
  sink->play(reply);
  return true;
}

bool Device::sendToApplication(uint8_t application, uint8_t command, std::span<const uint8_t> data) {
  std::optional<Bytes> frame = responseFrame(application, command, data);
  return frame && sendToApplication(application, Reply(std::move(*frame)));
}

// Reuses the header of that application's last frame with only the command replaced, and builds
// the frame as a response.
std::optional<Bytes> Device::responseFrame(uint8_t application, uint8_t command, std::span<const uint8_t> data) {
  FirmwareMessageHeader header{};
  if (!sinkFor(application, &header)) return std::nullopt;
  header.command = command;
  return answerFrame(header, QOR_FRAME_RESPONSE, data);
}

std::optional<uint8_t> Device::lastApplicationOn(uint8_t controller, uint8_t interfaceNumber) const {
  std::lock_guard lock(mutex_);
  const auto found = lastApplications_.find({controller, interfaceNumber});
  if (found == lastApplications_.end()) return std::nullopt;
  return found->second;
}

uint64_t Device::malformedFrames() const {
  std::lock_guard lock(mutex_);
  return malformed_;
}

}  // namespace qor::emulator
