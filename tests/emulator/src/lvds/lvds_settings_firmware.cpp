/*
 * Emulates the settings firmware of an LVDS device by taking over three commands on a Device and
 * keeping their state in memory. The constructor saves each command's earlier handler and routes
 * the command to answer. answer first checks for a queued refusal, then dispatches by command to
 * controller, registerVector or property. A sub-function none of these handles falls through to
 * the earlier handler, or, if there was none, to a bare echo of the sub-function. Tests set roles,
 * defaults and refusals and read back properties, registers, routing and display timing through
 * accessors that take the same mutex as answer.
 */
#include "qor_emulator/lvds/lvds_settings_firmware.hpp"

#include <algorithm>
#include <cstring>

namespace qor::emulator {

namespace {

namespace settings = lvds_settings;
namespace generator = lvds_generator;

// Copies the record's object representation, padding included, so a reply's layout is exactly the
// struct's in-memory layout.
template <class Record>
Bytes bytesOf(const Record& record) {
  const auto* raw = reinterpret_cast<const uint8_t*>(&record);
  return Bytes(raw, raw + sizeof record);
}

// The record at the start of the parameters, zero where they end early.
template <class Record>
Record recordOf(std::span<const uint8_t> parameters) {
  Record record{};
  std::memcpy(&record, parameters.data(), std::min(parameters.size(), sizeof record));
  return record;
}

uint8_t subFunctionOf(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  // An empty parameter list yields 0xFF, which is then matched against refusals and sub-function
  // cases like any other value.
  return parameters.empty() ? 0xFF : parameters[0];
}

}  // namespace

LvdsSettingsFirmware::LvdsSettingsFirmware(Device& device) {
  for (uint8_t command : {settings::kControllerCommand, settings::kVideoSettingsCommand, settings::kCaptureCommand}) {
    // The earlier handler is saved before onCommand replaces it, so answer can fall back to it.
    // The lambda captures this, so the firmware must outlive the device's use of these handlers.
    earlier_[command] = device.handlerOf(command);
    device.onCommand(command, [this](const ReceivedFrame& frame) { return answer(frame); });
  }
}

void LvdsSettingsFirmware::setRoles(bool grabber, bool generator) {
  std::lock_guard lock(mutex_);
  grabber_ = grabber;
  generator_ = generator;
}

void LvdsSettingsFirmware::setDefault(PropertyKey key, Bytes value) {
  std::lock_guard lock(mutex_);
  defaults_[key] = std::move(value);
}

void LvdsSettingsFirmware::refuseNext(uint8_t command, uint8_t sub, uint32_t code, int passing) {
  std::lock_guard lock(mutex_);
  refusals_[{command, sub}] = {code, passing};
}

std::map<LvdsSettingsFirmware::PropertyKey, Bytes> LvdsSettingsFirmware::properties() const {
  std::lock_guard lock(mutex_);
  return properties_;
}

std::map<std::pair<uint8_t, uint16_t>, uint8_t> LvdsSettingsFirmware::registers() const {
  std::lock_guard lock(mutex_);
  return registers_;
}

std::optional<lvds_settings::Routing> LvdsSettingsFirmware::routing() const {
  std::lock_guard lock(mutex_);
  return routing_;
}

std::optional<lvds_generator::DisplayTiming> LvdsSettingsFirmware::displayTiming() const {
  std::lock_guard lock(mutex_);
  return timing_;
}

Reply LvdsSettingsFirmware::answer(const ReceivedFrame& frame) {
  {
    std::lock_guard lock(mutex_);
    if (const auto refusal = refusals_.find({frame.command(), subFunctionOf(frame)}); refusal != refusals_.end()) {
      // passing counts matching requests let through before the refusal. With 0 the next one is
      // refused. With 2, the post-decrement goes 2→1 and 1→0, and the third request is refused.
      // The entry is then erased, so later requests pass again.
      if (refusal->second.passing-- == 0) {
        const uint32_t code = refusal->second.code;
        refusals_.erase(refusal);
        return Reply(frame.negativeAcknowledge(code, "refused"));
      }
    }
    // Left empty when the sub-function is not emulated here, which sends the request on to the
    // earlier handler below.
    std::optional<Reply> reply;
    switch (frame.command()) {
      case settings::kControllerCommand:
        reply = controller(frame);
        break;
      case settings::kVideoSettingsCommand:
        reply = registerVector(frame);
        // The video settings command tries the register vector sub-functions first, then the
        // property get and set pair.
        if (!reply) reply = property(frame, settings::kVideoSettingSet, settings::kVideoSettingGet);
        break;
      default:
        // Only the capture command reaches this case, because the constructor registers just these
        // three commands.
        reply = property(frame, settings::kCapturePropertySet, settings::kCapturePropertyGet);
    }
    // The lock's scope ends before the earlier handler is called, so that handler runs without
    // mutex_ held.
    if (reply) return std::move(*reply);
  }
  const Handler& earlier = earlier_.at(frame.command());
  // With no earlier handler, the answer is a response carrying only the sub-function byte.
  return earlier ? earlier(frame) : Reply(frame.response(Bytes{subFunctionOf(frame)}));
}

// Runs with mutex_ held by answer. It returns nullopt for sub-functions it does not emulate.
std::optional<Reply> LvdsSettingsFirmware::controller(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  switch (subFunctionOf(frame)) {
    case generator::kDisplayProperties2:
      timing_ = recordOf<generator::DisplayProperties2>(parameters).timing;
      return Reply(frame.response(Bytes{generator::kDisplayProperties2}));
    case generator::kHardwareInfo2: {
      generator::HardwareInfo2Answer info{};
      info.subFunction = generator::kHardwareInfo2;
      // Before any display properties are set, hardware info reports an all-zero timing.
      info.timing = timing_.value_or(generator::DisplayTiming{});
      return Reply(frame.response(bytesOf(info)));
    }
    case settings::kRoutingSet:
      routing_ = recordOf<settings::RoutingSet>(parameters).routing;
      return Reply(frame.response(Bytes{settings::kRoutingSet}));
    case settings::kRoutingGet: {
      settings::RoutingAnswer routing{};
      routing.subFunction = settings::kRoutingGet;
      if (routing_) {
        routing.routing = *routing_;
      } else {
        // Until a routing is set, every source reads back as 0xFF.
        std::fill(std::begin(routing.routing.sources), std::end(routing.routing.sources), 0xFF);
      }
      return Reply(frame.response(bytesOf(routing)));
    }
    case settings::kPartsQuery: {
      settings::PartsAnswer parts{};
      parts.query = recordOf<settings::PartsQuery>(parameters);
      // The query is echoed back. A part counts as present only if it is the grabber or the
      // generator part and the matching role was set through setRoles.
      parts.present = (parts.query.part == settings::kGrabberPart && grabber_) ||
                      (parts.query.part == settings::kGeneratorPart && generator_);
      return Reply(frame.response(bytesOf(parts)));
    }
    default:
      return std::nullopt;
  }
}

// Runs with mutex_ held. Only the register set and get sub-functions are handled; the rest return
// nullopt.
std::optional<Reply> LvdsSettingsFirmware::registerVector(const ReceivedFrame& frame) {
  const auto parameters = frame.parameters();
  const uint8_t sub = subFunctionOf(frame);
  if (sub != settings::kRegistersSet && sub != settings::kRegistersGet) return std::nullopt;
  settings::RegisterVectorHead head = recordOf<settings::RegisterVectorHead>(parameters);
  // Counts only whole entries after the head. For example, 10 bytes after the head with 4-byte
  // entries gives 2, and the 2 spare bytes are ignored.
  const size_t arrived =
      (parameters.size() - std::min(parameters.size(), sizeof head)) / sizeof(settings::RegisterEntry);
  // A head claiming more entries than arrived is cut down to the entries actually present.
  const size_t count = std::min<size_t>(head.count, arrived);
  Bytes answer;
  for (size_t index = 0; index < count; ++index) {
    auto entry =
        recordOf<settings::RegisterEntry>(parameters.subspan(sizeof head + index * sizeof(settings::RegisterEntry)));
    const auto key = std::make_pair(entry.device, entry.address);
    if (sub == settings::kRegistersSet) {
      registers_[key] = entry.data;
    } else {
      const auto found = registers_.find(key);
      // A register never written reads back as 0.
      entry.data = found != registers_.end() ? found->second : 0;
      const Bytes bytes = bytesOf(entry);
      answer.insert(answer.end(), bytes.begin(), bytes.end());
    }
  }
  // A write goes on to the grabber's firmware, which keeps the vector as written.
  if (sub == settings::kRegistersSet) return std::nullopt;
  // The get answer echoes the head, with count set to the entries answered and flags cleared,
  // followed by each entry with its data filled in.
  head.count = static_cast<uint16_t>(count);
  head.flags = 0;
  Bytes reply = bytesOf(head);
  reply.insert(reply.end(), answer.begin(), answer.end());
  return Reply(frame.response(reply));
}

// Shared by the video settings and capture commands, which pass their own set and get
// sub-functions. Keys include the command, so the two commands never share values.
std::optional<Reply> LvdsSettingsFirmware::property(const ReceivedFrame& frame, uint8_t setSub, uint8_t getSub) {
  const auto parameters = frame.parameters();
  const uint8_t sub = subFunctionOf(frame);
  if (sub != setSub && sub != getSub) return std::nullopt;
  settings::PropertyHead head = recordOf<settings::PropertyHead>(parameters);
  const PropertyKey key{frame.command(), head.channel, head.id};
  if (sub == setSub) {
    const size_t arrived = parameters.size() - std::min(parameters.size(), sizeof head);
    const size_t length = std::min<size_t>(head.length, arrived);
    // The stored value is the shorter of the declared length and the bytes that actually follow
    // the head, so a short frame stores a truncated value.
    properties_[key] = Bytes(parameters.begin() + sizeof head, parameters.begin() + long(sizeof head + length));
    // A set is acknowledged by echoing the head unchanged.
    return Reply(frame.response(bytesOf(head)));
  }
  const auto set = properties_.find(key);
  const auto fallback = defaults_.find(key);
  // A value written by a set wins over a default from setDefault. With neither, the value is empty
  // and the answer carries length 0.
  const Bytes value = set != properties_.end() ? set->second : fallback != defaults_.end() ? fallback->second : Bytes{};
  head.length = static_cast<uint16_t>(value.size());
  Bytes answer = bytesOf(head);
  answer.insert(answer.end(), value.begin(), value.end());
  return Reply(frame.response(answer));
}

}  // namespace qor::emulator
