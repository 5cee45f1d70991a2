/*
 * Starts DAQ on a slave over one command session. The first start connects, waits for the slave to
 * be idle, unlocks DAQ or hands a seed back to the caller, reads the DAQ limits, lays out and
 * allocates the lists, writes every entry, selects the lists, and then starts them with
 * START_STOP_SYNCH. A later start with a configured record only selects the lists again. All state
 * is kept in the caller's DaqRecord: limits, lists, PID lookup, saved property 0 and the
 * configured and running flags. dropLayout resets that state after any failure.
 */
#include "xcp_daq_start.hpp"

#include <chrono>
#include <thread>

#include "common_library.hpp"
#include "qor_common_xcp.h"
#include "xcp_command_session.hpp"
#include "xcp_seed_key.hpp"

namespace qor::common::xcp {
namespace {

// A bit mask over the session status byte of the GET_STATUS answer; any set bit means the slave is
// not idle yet.
constexpr uint8_t kBusySession = 0xCD;  // STORE_CAL_REQ, STORE_DAQ_REQ, CLEAR_DAQ_REQ, DAQ_RUNNING, RESUME
// Bounds the GET_STATUS loop in waitIdle: seven queries in all, with a sleep between each pair.
constexpr unsigned kStatusRetries = 6;
constexpr uint8_t kSmallestMaxCto = 8;
// Property 0 is raised to kProperty0Raised while DAQ is configured, and dropLayout restores its
// old value.
constexpr uint16_t kProperty0 = 0;
constexpr uint16_t kTimeStampProperty = 4;
constexpr uint32_t kProperty0Raised = 255;

// Every refusal caused by the slave's state or abilities carries the kDaqNotInitialized code, with
// the text as the message.
uint32_t notPossible(const kit::Call& call, const char* text) {
  return call.fail(kCommon.code(kDaqNotInitialized), "%s", text);
}

// Writes one property by id; the middle field of the property record is always 0 here.
uint32_t setProperty(const kit::Call& call, uint8_t channel, uint16_t id, uint32_t value) {
  const Qor_Common_Xcp_Property_t property{id, 0, value};
  return Qor_Common_Xcp_Property_SetById(call.port(), channel, &property);
}

// The commands of one start on a session whose time-out is the record's.
class DaqStart {
 public:
  // The record is held by reference, so it must outlive this object; the session is bound to the
  // call and channel.
  DaqStart(const kit::Call& call, uint8_t channel, DaqRecord& record) : session_(call, channel), record_(record) {}

  uint32_t open() {
    // The record's firmware time-out is set only after the session opened, so it applies to every
    // command that follows.
    if (uint32_t code = session_.open()) return code;
    session_.info.firmwareTimeoutUs = record_.firmwareTimeoutUs;
    return 0;
  }

  uint32_t connect() {
    Packet answer;
    // CONNECT with mode 0. The answer holds RESOURCE in byte 1, COMM_MODE_BASIC in byte 2, MAX_CTO
    // in byte 3 and MAX_DTO in bytes 4 and 5.
    if (uint32_t code = session_.command(Packet{kConnect, 0}, answer)) return code;
    if (uint32_t code = session_.expectAnswer(answer, 6)) return code;
    if ((answer[1] & kResourceDaq) == 0) return notPossible(call(), "daq not supported on slave device");
    CommandInfo& info = session_.info;
    info.bigEndian = (answer[2] & 1) != 0;
    const uint8_t granularityCode = (answer[2] >> 1) & 3;
    // Bits 1 and 2 of COMM_MODE_BASIC give the address granularity: code 1 gives 2 bytes, code 2
    // gives 4 bytes, and codes 0 and 3 give 1 byte.
    info.granularity = granularityCode == 1 ? 2 : granularityCode == 2 ? 4 : 1;
    info.maxCto = answer[3];
    if (info.maxCto < kSmallestMaxCto) {
      return call().fail(kit::GeneralError::InvalidResponseParameter, "the slave's MAX_CTO %u is below %u", info.maxCto,
                         kSmallestMaxCto);
    }
    // MAX_DTO is read in the byte order just taken from bit 0, so bigEndian must be set before
    // this read.
    record_.limits.maxDto = info.read16(answer, 4);
    session_.store();
    // The record keeps a copy of the connected slave's command details.
    record_.slave = info;
    return 0;
  }

  // GET_STATUS until the slave is idle; protectedDaq tells whether DAQ is locked.
  uint32_t waitIdle(bool& protectedDaq) {
    Packet answer;
    for (unsigned attempt = 0;; ++attempt) {
      // Byte 1 of the GET_STATUS answer is the session status, and byte 2 is the protection
      // status.
      if (uint32_t code = session_.command(Packet{kGetStatus}, answer)) return code;
      if (uint32_t code = session_.expectAnswer(answer, 3)) return code;
      if ((answer[1] & kBusySession) == 0) break;
      // The check comes after the busy test, so the last attempt fails without sleeping. For
      // example, a slave busy on every try gets attempts 0 to 6 and six sleeps.
      if (attempt == kStatusRetries) return notPossible(call(), "the slave is busy");
      // Waits for the record's time-out at index 6, in milliseconds, between queries.
      std::this_thread::sleep_for(std::chrono::milliseconds(record_.timeoutsMs[6]));
    }
    protectedDaq = (answer[2] & kResourceDaq) != 0;
    return 0;
  }

  uint32_t askSeedInto(Qor_Common_Xcp_Daq_StartResult_t& result) {
    // On entry length is the room in result.seed; askSeed gives back the seed's real length, which
    // is then narrowed into seedLength.
    uint32_t length = sizeof result.seed;
    if (uint32_t code = askSeed(session_, kResourceDaq, length, result.seed)) return code;
    result.seedLength = static_cast<uint8_t>(length);
    return 0;
  }

  uint32_t unlock(const Qor_Common_Xcp_Daq_StartRequest_t& request) {
    Packet answer;
    // Only keyLength bytes of request.key are sent.
    if (uint32_t code = sendKey(session_, std::span(request.key, request.keyLength), answer)) return code;
    if (uint32_t code = session_.expectAnswer(answer, 2)) return code;
    // Byte 1 of the UNLOCK answer is the protection status, so a DAQ bit that is still set means
    // the key was not accepted.
    if ((answer[1] & kResourceDaq) != 0) return notPossible(call(), "key was transmitted but resource is still locked");
    return 0;
  }

  uint32_t readLimits() {
    DaqLimits& limits = record_.limits;
    Packet answer;
    if (uint32_t code = session_.command(Packet{kGetDaqProcessorInfo}, answer)) return code;
    if (uint32_t code = session_.expectAnswer(answer, 8)) return code;
    // GET_DAQ_PROCESSOR_INFO: MAX_DAQ is in bytes 2 and 3, MIN_DAQ in byte 6, and the DAQ key byte
    // in byte 7.
    const uint16_t maxDaq = info().read16(answer, 2);
    limits.minDaq = answer[6];
    // Only the lists above the predefined ones can be configured. For example, MAX_DAQ 10 and
    // MIN_DAQ 2 give 8, and a MAX_DAQ at or below MIN_DAQ gives 0.
    limits.configurableLists = maxDaq > limits.minDaq ? static_cast<uint16_t>(maxDaq - limits.minDaq) : 0;
    // The top two bits of the DAQ key byte give the identification field type, 0 to 3. That type
    // plus one is the number of identifier bytes per DTO.
    limits.identificationType = static_cast<uint8_t>(answer[7] >> 6);
    // This check keeps odtCapacity positive. For example, MAX_DTO 8 with type 3 leaves 4 data
    // bytes, while MAX_DTO 4 with type 3 is refused.
    if (limits.maxDto <= limits.identifierBytes()) {
      return call().fail(kit::GeneralError::InvalidResponseParameter,
                         "the slave's MAX_DTO %u leaves no room after a %zu-byte identifier", limits.maxDto,
                         limits.identifierBytes());
    }
    if (uint32_t code = session_.command(Packet{kGetDaqResolutionInfo}, answer)) return code;
    if (uint32_t code = session_.expectAnswer(answer, 3)) return code;
    // GET_DAQ_RESOLUTION_INFO: byte 1 is the ODT entry granularity for DAQ, and byte 2 is the
    // largest ODT entry size for DAQ.
    const uint8_t granularity = answer[1];
    if (granularity != 1 && granularity != 2 && granularity != 4 && granularity != 8) {
      return call().fail(kit::GeneralError::InvalidResponseParameter, "the slave's ODT entry granularity %u is unknown",
                         granularity);
    }
    limits.granularity = granularity;
    limits.maxEntrySize = answer[2];
    return 0;
  }

  uint32_t allocate() {
    // The XCP allocation order is FREE_DAQ, then ALLOC_DAQ, then ALLOC_ODT for every list, and
    // only then ALLOC_ODT_ENTRY; the loops below keep that order and do not interleave the steps.
    if (uint32_t code = session_.command(Packet{kFreeDaq})) return code;
    Packet packet = {kAllocDaq, 0};
    // The list count is narrowed to 16 bits here, and ODT and entry counts to 8 bits below; layOut
    // keeps these counts within the slave's limits.
    info().append16(packet, static_cast<uint16_t>(record_.lists.size()));
    if (uint32_t code = session_.command(packet)) return code;
    for (const DaqList& list : record_.lists) {
      packet = {kAllocOdt, 0};
      info().append16(packet, list.number);
      packet.push_back(static_cast<uint8_t>(list.odts.size()));
      if (uint32_t code = session_.command(packet)) return code;
    }
    for (const DaqList& list : record_.lists) {
      for (size_t odt = 0; odt < list.odts.size(); ++odt) {
        packet = {kAllocOdtEntry, 0};
        info().append16(packet, list.number);
        packet.push_back(static_cast<uint8_t>(odt));
        packet.push_back(static_cast<uint8_t>(list.odts[odt].entries.size()));
        if (uint32_t code = session_.command(packet)) return code;
      }
    }
    return 0;
  }

  uint32_t prepareLists() {
    for (const DaqList& list : record_.lists) {
      Packet packet = {kSetDaqListMode, 0x01};
      info().append16(packet, list.number);
      info().append16(packet, list.eventChannel);
      // Each list gets prescaler 1 and priority 0 in SET_DAQ_LIST_MODE.
      packet.insert(packet.end(), {1, 0});  // prescaler, priority
      if (uint32_t code = session_.command(packet)) return code;
      for (size_t odt = 0; odt < list.odts.size(); ++odt) {
        // SET_DAQ_PTR points at entry 0 of the ODT. Each WRITE_DAQ then fills the entry the
        // pointer stands on, and the slave moves the pointer on to the next one.
        packet = {kSetDaqPtr, 0};
        info().append16(packet, list.number);
        packet.insert(packet.end(), {static_cast<uint8_t>(odt), 0});
        if (uint32_t code = session_.command(packet)) return code;
        for (const DaqEntry& entry : list.odts[odt].entries) {
          // WRITE_DAQ carries the bit offset, size, address extension and 32-bit address, in that
          // order.
          packet = {kWriteDaq, entry.bitOffset, entry.size, entry.addressExtension};
          info().append32(packet, entry.address);
          if (uint32_t code = session_.command(packet)) return code;
        }
      }
    }
    return 0;
  }

  // Selects each list and remembers its first PID; identifiers that are no DAQ packets or that two ODTs share are
  // refused, since their values would be lost or misread.
  uint32_t selectLists() {
    for (DaqList& list : record_.lists) {
      // START_STOP_DAQ_LIST with mode 2 only selects the list. Its answer gives the first PID of
      // the list, which the lookup is built from.
      Packet packet = {kStartStopDaqList, 2};
      info().append16(packet, list.number);
      Packet answer;
      if (uint32_t code = session_.command(packet, answer)) return code;
      if (uint32_t code = session_.expectAnswer(answer, 2)) return code;
      list.firstPid = answer[1];
    }
    // The lookup is rebuilt from scratch, because a restart can return new first PIDs.
    record_.lookup.clear();
    for (size_t index = 0; index < record_.lists.size(); ++index) {
      const DaqList& list = record_.lists[index];
      for (size_t odt = 0; odt < list.odts.size(); ++odt) {
        const auto identifier = identifierOf(record_.limits, info(), list, static_cast<uint8_t>(odt));
        // With absolute ODT numbers, ODT n of a list has PID firstPid + n. For example, first PID
        // 0xFA with three ODTs reaches 0xFC and is refused.
        if (record_.limits.identificationType == 0 && list.firstPid + odt > kLastDaqPid) {
          return notPossible(call(), "the slave's packet identifiers of a daq list reach past 0xFB");
        }
        const OdtRef ref{static_cast<uint16_t>(index), static_cast<uint8_t>(odt)};
        // The identifier key must be unique, so that a received DTO maps to exactly one list and
        // ODT.
        if (!record_.lookup.emplace(identifierKey(identifier), ref).second) {
          return notPossible(call(), "two odts of the slave share a packet identifier");
        }
      }
    }
    return 0;
  }

  uint32_t raiseProperty0() {
    const Qor_Common_Xcp_PropertyRequest_t request{kProperty0, 0};
    Qor_Common_Xcp_Property_t property{};
    if (uint32_t code = Qor_Common_Xcp_Property_GetById(call().port(), session_.channel(), &request, &property)) {
      return code;
    }
    // A value already at or above the raised value is left alone. Nothing is saved then, so
    // dropLayout does not touch it.
    if (property.value >= kProperty0Raised) return 0;
    if (uint32_t code = setProperty(call(), session_.channel(), kProperty0, kProperty0Raised)) return code;
    // The old value is saved only after the set succeeded, so a restore happens only for a value
    // this code changed.
    record_.savedProperty0 = property.value;
    return 0;
  }

  // The answer is ignored; this is only used as clean-up after a failure.
  void disconnect() { (void)session_.command(Packet{kDisconnect}); }

  const kit::Call& call() const { return session_.call(); }
  const CommandInfo& info() const { return session_.info; }

 private:
  CommandSession session_;
  DaqRecord& record_;
};

// Steps 1 to 7 of the configuration; seedReturned when the slave wants a key first.
uint32_t configure(DaqStart& start, DaqRecord& record, const Qor_Common_Xcp_Daq_StartRequest_t& request,
                   Qor_Common_Xcp_Daq_StartResult_t& result, bool& seedReturned) {
  // Without a given key the full handshake runs. With a key, the connection from the earlier call
  // that returned the seed is reused and only UNLOCK is sent.
  if ((request.flags & QOR_COMMON_XCP_DAQ_KEY_GIVEN) == 0) {
    if (uint32_t code = start.connect()) return code;
    bool protectedDaq = false;
    if (uint32_t code = start.waitIdle(protectedDaq)) return code;
    if (protectedDaq) {
      if (uint32_t code = start.askSeedInto(result)) return code;
      // An empty seed means no key is needed, so the configuration goes on.
      if (result.seedLength > 0) {
        seedReturned = true;
        result.flags |= QOR_COMMON_XCP_DAQ_SEED_RETURNED;
        // This returns an error code together with the seed; startDaq sees seedReturned and keeps
        // the connection and record as they are.
        return notPossible(start.call(), "DAQ is protected by seed & key mechanism");
      }
    }
  } else if (uint32_t code = start.unlock(request)) {
    return code;
  }
  if (uint32_t code = start.readLimits()) return code;
  // The layout has to be done after readLimits, because it depends on the capacity and granularity
  // just read.
  if (uint32_t code = layOut(start.call(), record.signals, record.limits, record.lists)) return code;
  if (uint32_t code = start.allocate()) return code;
  if (uint32_t code = start.prepareLists()) return code;
  if (uint32_t code = start.selectLists()) return code;
  if (uint32_t code = start.raiseProperty0()) return code;
  // This is only set once every step succeeded; from now on a start skips straight to selectLists.
  record.configured = true;
  return 0;
}

}  // namespace

uint32_t synchronise(const kit::Call& call, uint8_t channel, const DaqRecord& record, bool start) {
  CommandSession session(call, channel);
  if (uint32_t code = session.open()) return code;
  session.info.firmwareTimeoutUs = record.firmwareTimeoutUs;
  // Mode 1 starts all selected lists, and mode 0 stops all lists. A fresh session is opened with
  // the record's firmware time-out.
  return session.command(Packet{kStartStopSynch, static_cast<uint8_t>(start ? 1 : 0)});
}

void dropLayout(const kit::Call& call, uint8_t channel, DaqRecord& record) {
  record.lists.clear();
  record.lookup.clear();
  // Property 0 is restored only if raiseProperty0 changed it. A failed restore is ignored, and the
  // saved value is dropped either way.
  if (record.savedProperty0) (void)setProperty(call, channel, kProperty0, *record.savedProperty0);
  record.savedProperty0.reset();
  record.configured = false;
  record.running = false;
}

uint32_t startDaq(const kit::Call& call, uint8_t channel, DaqRecord& record,
                  const Qor_Common_Xcp_Daq_StartRequest_t& request, Qor_Common_Xcp_Daq_StartResult_t& result) {
  // The property value is the masked flag, so it is zero when no time stamps are wanted.
  const uint32_t timeStamps = request.flags & QOR_COMMON_XCP_DAQ_TIME_STAMPS;
  // The time-stamp property is written before any command goes to the slave, on every start,
  // including restarts.
  if (uint32_t code = setProperty(call, channel, kTimeStampProperty, timeStamps)) return code;
  DaqStart start(call, channel, record);
  if (uint32_t code = start.open()) return code;
  bool seedReturned = false;
  // START_STOP_SYNCH starts the selected lists and clears their selection: a restart selects them again.
  uint32_t code = record.configured ? start.selectLists() : configure(start, record, request, result, seedReturned);
  if (seedReturned) return code;  // the connection stays for the key
  if (code == 0) code = synchronise(call, channel, record, true);
  if (code != 0) {
    // The first failure is the one reported; the clean-up is best effort.
    start.disconnect();
    dropLayout(call, channel, record);
    return code;
  }
  // The record is marked running only after START_STOP_SYNCH succeeded.
  record.running = true;
  return 0;
}

}  // namespace qor::common::xcp
