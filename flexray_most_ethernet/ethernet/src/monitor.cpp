// The Ethernet monitor (command 0x50): its configuration, which also chooses the port's reader and sets up the host's
// ring in the core's monitor instance, start and stop, the firmware's time, user events and properties.
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "ethernet_library.hpp"
#include "monitor_readers.hpp"
#include "monitor_ring.hpp"
#include "qor_ethernet_monitor.h"
#include "qor_kit/monitor_session.hpp"
#include "qor_monitor.h"
#include "qor_shared/firmware_monitor_commands.hpp"

namespace qor::ethernet {
namespace {

// Time answer: u32 flags at offset 4, then two u64 values at offsets 8 and 16.
constexpr size_t kTimeAnswerBytes = 24;
// Property answer: the u32 value is read at offset 8.
constexpr size_t kPropertyAnswerBytes = 12;

namespace monitor = firmware::ethernet_monitor;

// Start and stop send a 4-byte record that holds only the sub-function, and they ignore the
// answer.
uint32_t command(const kit::Call& call, monitor::SubFunction subFunction) {
  if (uint32_t code = checkEthernetInterface(call)) return code;
  kit::RecordWriter record(4);
  record.u32(subFunction);
  std::vector<uint8_t> answer;
  return monitorExchange(call, record, answer);
}

// What the core's monitor instance holds: it feeds the port's ring with every block, and lets it go when the
// instance ends, whoever ends it (Reset, the port's close, a new configuration).
class RingFeed : public kit::MonitorSession {
 public:
  explicit RingFeed(std::shared_ptr<MonitorRing> ring) : ring_(std::move(ring)) {}
  // The unnamed first argument is not used, and every block goes to this feed's own ring.
  void deliver(uint32_t, std::span<const uint8_t> block) override { ring_->deliver(block); }
  // Lets the clean-up tell ringClosed which ring ended. ringClosed only compares the address.
  const MonitorRing* ring() const { return ring_.get(); }

 private:
  // Shared with the port's table entry, so the ring stays alive until both the instance and the
  // table have let go of it.
  std::shared_ptr<MonitorRing> ring_;
};

// The order matters. First the core's instance is created in callback mode with room for a session
// context, then the feeding session is installed into that context, and only then is the ring
// recorded as the port's reader. If Init fails, nothing is installed and the recorded reader stays
// as it was.
uint32_t setUpRing(const kit::Call& call) {
  void* context = nullptr;
  if (uint32_t code =
          Qor_Monitor_Init(call.port(), QOR_MONITOR_CALLBACK_MODE, Qor_Ethernet_Monitor_Callback,
                           Qor_Ethernet_Monitor_Callback_CleanUp, kit::kMonitorSessionContextBytes, &context)) {
    return code;
  }
  // The ring's size is a fixed constant, the same for every port.
  auto ring = std::make_shared<MonitorRing>(QOR_ETHERNET_MONITOR_RING_BYTES);
  kit::installSession(context, std::make_unique<RingFeed>(ring));
  return useRing(call.port(), std::move(ring));
}

// The host side is prepared before the configuration goes to the firmware. A ring setup replaces
// whatever reader was recorded, while choosing the firmware reader releases any ring the table
// held.
uint32_t configure(const kit::Call& call, uint32_t flags) {
  if (uint32_t code = checkEthernetInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, QOR_ETHERNET_MONITOR_CONFIG_FLAGS)) return code;
  const bool ring = (flags & QOR_ETHERNET_MONITOR_HOST_RING) != 0;
  // A ring left running would take the answers of the firmware reader's reads (the core's filter takes them).
  if (!ring && monitorReaderOf(call.port()) == MonitorReader::Ring) Qor_CloseMonitor(call.port());
  // If the firmware later refuses while the firmware reader was chosen, the port still stays
  // recorded as using the firmware reader.
  if (uint32_t code = ring ? setUpRing(call) : useFirmwareReader(call.port())) return code;
  kit::RecordWriter record(8);
  record.u32(monitor::kConfigure).u32(flags);
  std::vector<uint8_t> answer;
  const uint32_t code = monitorExchange(call, record, answer);
  if (code != 0 && ring) Qor_CloseMonitor(call.port());  // no ring for a monitor the firmware did not take
  return code;
}

uint32_t time(const kit::Call& call, uint32_t* flags, uint64_t* first, uint64_t* second) {
  if (uint32_t code = checkEthernetInterface(call)) return code;
  if (uint32_t code = call.checkPointer(flags, "flags")) return code;
  if (uint32_t code = call.checkPointer(first, "first")) return code;
  if (uint32_t code = call.checkPointer(second, "second")) return code;
  *flags = 0;
  *first = *second = 0;
  // The outputs were zeroed above, so a failed exchange or a short answer leaves them all at 0.
  kit::RecordWriter record(4);
  record.u32(monitor::kTime);
  std::vector<uint8_t> answer;
  if (uint32_t code = monitorExchange(call, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The answer needs 24 bytes, and only bit 0 of its flags reaches the caller.
  if (uint32_t code = call.checkAnswer(reader, kTimeAnswerBytes)) return code;
  *flags = reader.u32(4) & 0x01;
  *first = reader.u64(8);
  *second = reader.u64(16);
  return 0;
}

// data is checked only when length is nonzero. With length 0 the span is empty and the record is
// just its 8-byte head: sub-function, event value, a zero, length and a zero. The largest record
// is 8 + 255 bytes.
uint32_t userEvent(const kit::Call& call, uint8_t eventValue, uint8_t length, const uint8_t* data) {
  if (uint32_t code = checkEthernetInterface(call)) return code;
  if (length != 0) {
    if (uint32_t code = call.checkPointer(data, "data")) return code;
  }
  kit::RecordWriter record(8 + length);
  record.u32(monitor::kUserEvent).u8(eventValue).u8(0).u8(length).u8(0).bytes(std::span(data, length));
  std::vector<uint8_t> answer;
  return monitorExchange(call, record, answer);
}

// Ids 0 through QOR_ETHERNET_MONITOR_MAX_PROPERTY_ID pass, and the callers then send the id as a
// u16.
uint32_t checkPropertyId(const kit::Call& call, uint32_t id) {
  if (id <= QOR_ETHERNET_MONITOR_MAX_PROPERTY_ID) return 0;
  return call.fail(kEthernet.code(kInvalidParameter), "id '%u' is unknown", id);
}

uint32_t setProperty(const kit::Call& call, uint32_t id, uint32_t value) {
  if (uint32_t code = checkEthernetInterface(call)) return code;
  if (uint32_t code = checkPropertyId(call, id)) return code;
  kit::RecordWriter record(12);
  // Set record: sub-function, u16 id, a zero u16 and the u32 value, 12 bytes.
  record.u32(monitor::kPropertySet).u16(static_cast<uint16_t>(id)).u16(0).u32(value);
  std::vector<uint8_t> answer;
  return monitorExchange(call, record, answer);
}

uint32_t getProperty(const kit::Call& call, uint32_t id, uint32_t* value) {
  if (uint32_t code = checkEthernetInterface(call)) return code;
  if (uint32_t code = call.checkPointer(value, "value")) return code;
  // The output pointer is checked before the id, and value is written only once the whole answer
  // has passed its check.
  if (uint32_t code = checkPropertyId(call, id)) return code;
  kit::RecordWriter record(8);
  record.u32(monitor::kPropertyGet).u16(static_cast<uint16_t>(id)).u16(0);
  std::vector<uint8_t> answer;
  if (uint32_t code = monitorExchange(call, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, kPropertyAnswerBytes)) return code;
  *value = reader.u32(8);
  return 0;
}

// Nothing is sent to the firmware. Only the core's monitor instance is closed, and the recorded
// reader is not changed here.
uint32_t reset(const kit::Call& call) {
  if (uint32_t code = checkEthernetInterface(call)) return code;
  return Qor_CloseMonitor(call.port());
}

}  // namespace
}  // namespace qor::ethernet

using namespace qor::ethernet;
using qor::kit::Call;

uint32_t Qor_Ethernet_Monitor_Config(uint32_t port, uint32_t flags) try {
  return configure(Call(kEthernet, port), flags);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_Monitor_Start(uint32_t port) try {
  return command(Call(kEthernet, port), monitor::kStart);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_Monitor_Stop(uint32_t port) try {
  return command(Call(kEthernet, port), monitor::kStop);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_Monitor_Reset(uint32_t port) try { return reset(Call(kEthernet, port)); } catch (...) {
  return kEthernet.failedCall(port);
}

// Which path serves the read, firmware or ring, is decided by the port's recorded reader in
// readMonitorData.
uint32_t Qor_Ethernet_Monitor_GetData(uint32_t port, uint16_t* itemCount, uint32_t* size, uint8_t* buffer) try {
  return readMonitorData(Call(kEthernet, port), itemCount, size, buffer);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_Monitor_GetTime(uint32_t port, uint32_t* flags, uint64_t* first, uint64_t* second) try {
  return time(Call(kEthernet, port), flags, first, second);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_Monitor_WriteUserEvent(uint32_t port, uint8_t eventValue, uint8_t length,
                                             const uint8_t* data) try {
  return userEvent(Call(kEthernet, port), eventValue, length, data);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_Monitor_Property_SetById(uint32_t port, uint32_t id, uint32_t value) try {
  return setProperty(Call(kEthernet, port), id, value);
} catch (...) {
  return kEthernet.failedCall(port);
}

uint32_t Qor_Ethernet_Monitor_Property_GetById(uint32_t port, uint32_t id, uint32_t* value) try {
  return getProperty(Call(kEthernet, port), id, value);
} catch (...) {
  return kEthernet.failedCall(port);
}

// Drops every port's reader and ring entry. Exceptions are swallowed because the function has no
// way to report them.
void Qor_Ethernet_Monitor_DeleteAll(void) try { forgetMonitorReaders(); } catch (...) {
}

// On the core's delivering thread, under its monitor section.
void Qor_Ethernet_Monitor_Callback(uint32_t port, void* context, const uint8_t* data, uint32_t length) try {
  // Hands the block to the session that setUpRing installed in context, and drops any exception so
  // it never reaches the core's thread.
  qor::kit::deliverToSession(port, context, data, length);
} catch (...) {
}

void Qor_Ethernet_Monitor_Callback_CleanUp(uint32_t port, void* context) try {
  // Takes the session out of context, so it is destroyed when this function returns. Only a
  // RingFeed informs the port's table that its ring has ended.
  std::unique_ptr<qor::kit::MonitorSession> session = qor::kit::takeSession(context);
  if (const auto* feed = dynamic_cast<const RingFeed*>(session.get())) ringClosed(port, feed->ring());
} catch (...) {
}
