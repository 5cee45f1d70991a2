/*
 * Emulates an XCP slave for tests by recording every command packet and answering it with the next
 * scripted answer list if one is queued, or else with the handler registered for the packet's
 * first byte. The constructor installs handlers for kXcpConnect and kXcpGetStatus that build their
 * answers from the settings, and on() can replace them. One mutex guards the handler table, the
 * scripted queue and the command log. A handler is copied out and run after the lock is released.
 */
#include "qor_emulator/xcp/xcp_slave.hpp"

#include <utility>

namespace qor::emulator {

BasicXcpSlave::BasicXcpSlave(XcpSlaveSettings settings) : settings_(settings) {
  // Each handler captures this and returns one answer packet; registering the same code with on()
  // overwrites these defaults.
  handlers_[kXcpConnect] = [this](std::span<const uint8_t>) { return std::vector<Bytes>{connectAnswer()}; };
  handlers_[kXcpGetStatus] = [this](std::span<const uint8_t>) { return std::vector<Bytes>{statusAnswer()}; };
}

void BasicXcpSlave::on(uint8_t commandCode, CommandHandler handler) {
  const std::lock_guard lock(mutex_);
  handlers_[commandCode] = std::move(handler);
}

void BasicXcpSlave::answerNext(std::vector<Bytes> packets) {
  const std::lock_guard lock(mutex_);
  scripted_.push_back(std::move(packets));
}

std::vector<Bytes> BasicXcpSlave::commands() const {
  const std::lock_guard lock(mutex_);
  return commands_;
}

// Scripted answers come before everything else, even an empty packet. Without a script, an empty
// packet gets a syntax error, and a first byte with no handler gets an unknown-command error.
std::vector<Bytes> BasicXcpSlave::command(std::span<const uint8_t> packet) {
  // The copied handler runs without the lock held, so it may itself call on() or answerNext(), and
  // a replacement registered meanwhile does not affect this call.
  CommandHandler handler;
  {
    const std::lock_guard lock(mutex_);
    commands_.emplace_back(packet.begin(), packet.end());
    if (!scripted_.empty()) {
      std::vector<Bytes> packets = std::move(scripted_.front());
      // Taking from the front answers scripts in the order answerNext() queued them.
      scripted_.erase(scripted_.begin());
      return packets;
    }
    if (packet.empty()) return {{kXcpErrorPacket, kXcpErrorSyntax}};
    if (auto found = handlers_.find(packet[0]); found != handlers_.end()) handler = found->second;
  }
  if (!handler) return {{kXcpErrorPacket, kXcpErrorUnknownCommand}};
  return handler(packet);
}

Bytes BasicXcpSlave::connectAnswer() const {
  // maxDto goes out as two bytes in the order bigEndian() selects: 0x0102 gives 01 02 when
  // big-endian and 02 01 otherwise.
  const auto high = static_cast<uint8_t>(settings_.maxDto >> 8);
  const auto low = static_cast<uint8_t>(settings_.maxDto & 0xFF);
  return {kXcpPositiveAnswer,       settings_.resource,       settings_.commModeBasic,   settings_.maxCto,
          bigEndian() ? high : low, bigEndian() ? low : high, settings_.protocolVersion, settings_.transportVersion};
}

Bytes BasicXcpSlave::statusAnswer() const {
  const auto high = static_cast<uint8_t>(settings_.sessionConfigurationId >> 8);
  const auto low = static_cast<uint8_t>(settings_.sessionConfigurationId & 0xFF);
  // The fourth byte is always 0, and the session configuration id follows in the same byte order
  // as maxDto in connectAnswer.
  return {kXcpPositiveAnswer,       settings_.sessionStatus, settings_.protection, 0,
          bigEndian() ? high : low, bigEndian() ? low : high};
}

}  // namespace qor::emulator
