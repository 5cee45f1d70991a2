// The rest-bus firmware's socket adaptor and Ethernet interface: ids that configuration records take and the run
// time frees, socket connections opened and closed, routing groups switched, and the Ethernet records kept.
#include <cstring>

#include "qor_emulator/cyclor/restbus_firmware.hpp"

namespace qor::emulator {
namespace {

// Configuration records for any other module are ignored.
constexpr uint8_t kSocketAdaptorModule = 11;
// record.id must be below this. The value also splits socketAdaptor's subs into 0..4 (find a free
// id) and 5..9 (remove an id).
constexpr uint32_t kKinds = 5;  // socket connection groups, connections, socket routes, PDU routes, routing groups
// Only this kind creates a socket state entry when configured, and only this kind drops one when
// removed.
constexpr uint32_t kSocketConnections = 1;

// Reads in host byte order. It returns 0 when fewer than 4 bytes remain, so a short record reads
// as id 0 rather than failing.
uint32_t wordAt(std::span<const uint8_t> bytes, size_t at) {
  uint32_t word = 0;
  if (at + 4 <= bytes.size()) memcpy(&word, bytes.data() + at, 4);
  return word;
}

void put32(Bytes& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

}  // namespace

// Gives nullopt for a connection that was never configured or has been removed by sub 6.
std::optional<RestBusFirmware::SocketState> RestBusFirmware::socketState(uint32_t soConId) const {
  std::lock_guard lock(mutex_);
  const auto found = soAd_.states.find(soConId);
  return found == soAd_.states.end() ? std::nullopt : std::optional(found->second);
}

// Gives nullopt until sub 12 or 13 has named the group.
std::optional<bool> RestBusFirmware::routingEnabled(uint32_t routingGroupId) const {
  std::lock_guard lock(mutex_);
  const auto found = soAd_.routing.find(routingGroupId);
  return found == soAd_.routing.end() ? std::nullopt : std::optional(found->second);
}

std::optional<Bytes> RestBusFirmware::socketRemoteAddress(uint32_t soConId) const {
  std::lock_guard lock(mutex_);
  const auto found = soAd_.remoteAddresses.find(soConId);
  return found == soAd_.remoteAddresses.end() ? std::nullopt : std::optional(found->second);
}

bool RestBusFirmware::socketAdaptorRunning() const {
  std::lock_guard lock(mutex_);
  return soAd_.running;
}

// Returns a copy of the records that ethernetInterface stored for sub. The list is empty if none
// were stored.
std::vector<Bytes> RestBusFirmware::ethernetRecords(uint32_t sub) const {
  std::lock_guard lock(mutex_);
  const auto found = ethernet_.find(sub);
  return found == ethernet_.end() ? std::vector<Bytes>() : found->second;
}

// Drops records of another module, of kind 5 or above, or with fewer than 8 data bytes. The id is
// the data word at offset 4. Re-configuring an id replaces its data, but try_emplace keeps an
// existing state, so a connection that is online stays online.
void RestBusFirmware::configureSocketAdaptor(const ConfigRecord& record) {
  if (record.module != kSocketAdaptorModule || record.id >= kKinds || record.data.size() < 8) return;
  const uint32_t id = wordAt(record.data, 4);
  soAd_.configured[record.id][id] = record.data;
  if (record.id == kSocketConnections) soAd_.states.try_emplace(id, SocketState::Offline);
}

// Every answer is the sub word followed by one more word. Sub 5..9 removes the id at offset 8 from
// kind sub - 5. Subs 10, 11 and 17 set the connection online, set it offline, or just query it.
// Subs 12/13 switch a routing group, 14 stores a remote address, and 15/16 start or stop the
// adaptor.
Reply RestBusFirmware::socketAdaptor(const ReceivedFrame& frame) {
  const std::span<const uint8_t> p = frame.parameters();
  const uint32_t sub = wordAt(p, 0);
  uint32_t word = 0;
  std::lock_guard lock(mutex_);
  const auto has = [&](uint32_t kind, uint32_t id) { return soAd_.configured[kind].count(id) != 0; };
  // word counts up from 0 past every configured id of that kind, so the answer names the lowest
  // free id. With ids 0, 1 and 3 taken, the answer is 2.
  if (sub < 5) {
    while (has(sub, word)) ++word;
  } else if (sub < 10) {
    if (soAd_.configured[sub - 5].erase(wordAt(p, 8)) == 0) {
      return Reply(frame.negativeAcknowledge(0x00290001, "no such id"));
    }
    // Removing a connection drops its state but keeps any stored remote address.
    if (sub - 5 == kSocketConnections) soAd_.states.erase(wordAt(p, 8));
  } else if (sub == 10 || sub == 11 || sub == 17) {
    const uint32_t id = wordAt(p, 8);
    if (!has(kSocketConnections, id)) return Reply(frame.negativeAcknowledge(0x00290002, "no such connection"));
    if (sub == 10) soAd_.states[id] = SocketState::Online;
    if (sub == 11) soAd_.states[id] = SocketState::Offline;
    // The answer word is the state's numeric value. Sub 17 reports it without changing it.
    word = static_cast<uint32_t>(soAd_.states[id]);
  } else if (sub == 12 || sub == 13) {
    // Any group id is accepted. The group does not need to be configured.
    soAd_.routing[wordAt(p, 8)] = sub == 12;
  } else if (sub == 14) {
    if (p.size() < 32) return Reply(frame.negativeAcknowledge(0x00290003, "record too short"));
    // Keeps the 18 bytes at 12..29, although the check above asks for 32 bytes.
    soAd_.remoteAddresses[wordAt(p, 8)] = Bytes(p.begin() + 12, p.begin() + 30);
  } else if (sub == 15 || sub == 16) {
    soAd_.running = sub == 15;
  } else {
    return Reply(frame.negativeAcknowledge(0x00290004, "unknown sub-function"));
  }
  Bytes out;
  put32(out, sub);
  put32(out, word);
  return Reply(frame.response(out));
}

// Only subs 0 and 1 are accepted. The size check is needed because wordAt reads a short record as
// sub 0. Each accepted frame appends the bytes after the sub word to the list for its sub.
Reply RestBusFirmware::ethernetInterface(const ReceivedFrame& frame) {
  const std::span<const uint8_t> p = frame.parameters();
  const uint32_t sub = wordAt(p, 0);
  if (p.size() < 4 || sub > 1) return Reply(frame.negativeAcknowledge(0x002C0001, "unknown sub-function"));
  Bytes out;
  put32(out, sub);
  std::lock_guard lock(mutex_);
  ethernet_[sub].emplace_back(p.begin() + 4, p.end());
  return Reply(frame.response(out));
}

}  // namespace qor::emulator
