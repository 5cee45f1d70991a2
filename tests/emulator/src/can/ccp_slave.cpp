/*
 * Emulates a CCP slave with 64 KiB of memory that is guarded by a mutex. Each 8-byte command
 * message goes through command() to answer(). answer() returns a reply whose first byte is 0xFF,
 * whose second byte is a return code and whose third byte echoes the command counter, or no reply
 * at all. The shared state is the connection flag, two memory transfer addresses, the
 * unlocked-resource mask, a DAQ pointer and the DAQ lists. Lists are built with GET_DAQ_SIZE,
 * SET_DAQ_PTR and WRITE_DAQ, then started with START_STOP. After that, sampleDaq() must be called
 * repeatedly to collect their data messages. Multi-byte fields follow settings_.motorola.
 */
#include "qor_emulator/can/ccp_slave.hpp"

#include <algorithm>
#include <utility>

namespace qor::emulator {
namespace {

constexpr size_t kMemoryBytes = 0x10000;
constexpr uint8_t kCrm = 0xFF;
// Return codes that refuse() places in byte 1 of the reply.
constexpr uint8_t kAccessLocked = 0x35, kUnknownCommand = 0x30, kOutOfRange = 0x32, kKeyRequest = 0x18;
// Resource bits, combined in settings_.protectedResources and unlocked_.
constexpr uint8_t kCalibration = 0x01, kDaq = 0x02, kProgramming = 0x40;
// The key byte expected for each seed byte is that byte XOR this mask; for example, seed 0x12
// needs key 0x48.
constexpr uint8_t kKeyMask = 0x5A;
// Every list gets four ODTs, so list n owns PIDs 4n to 4n+3; for example, list 3 owns PIDs 12 to
// 15.
constexpr size_t kOdtsPerList = 4;

// Gives the resource bit that guards a command code; 0 means the command is never locked.
uint8_t resourceOf(uint8_t code) {
  switch (code) {
    case 0x03:
    case 0x23:
    case 0x10:
    case 0x19:
      return kCalibration;
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x06:
    case 0x08:
      return kDaq;
    case 0x18:
    case 0x22:
      return kProgramming;
    default:
      return 0;
  }
}

}  // namespace

CcpSlave::CcpSlave(CcpSlaveSettings settings) : settings_(std::move(settings)), memory_(kMemoryBytes) {
  // Each byte holds the low 8 bits of its own address, so byte 0x1234 reads back as 0x34.
  for (size_t index = 0; index < memory_.size(); ++index) memory_[index] = static_cast<uint8_t>(index);
}

// While silent, command() returns no reply for any message, and state is left untouched.
void CcpSlave::goSilent(bool silent) {
  const std::lock_guard lock(mutex_);
  silent_ = silent;
}

void CcpSlave::write(uint32_t address, const std::vector<uint8_t>& bytes) {
  const std::lock_guard lock(mutex_);
  std::ranges::copy(bytes, memory_.begin() + address);
}

std::vector<uint8_t> CcpSlave::read(uint32_t address, size_t count) const {
  const std::lock_guard lock(mutex_);
  return {memory_.begin() + address, memory_.begin() + address + count};
}

// Assembles width bytes starting at offset; bytes 0x12 0x34 give 0x1234 when motorola is set and
// 0x3412 otherwise.
uint32_t CcpSlave::valueAt(const Cro& cro, size_t offset, unsigned width) const {
  uint32_t value = 0;
  for (unsigned index = 0; index < width; ++index) {
    const unsigned shift = 8 * (settings_.motorola ? width - 1 - index : index);
    value |= uint32_t{cro[offset + index]} << shift;
  }
  return value;
}

// Always writes four bytes, offset to offset+3, so offset must not exceed 4.
void CcpSlave::putValue(Cro& crm, size_t offset, uint32_t value) const {
  for (unsigned index = 0; index < 4; ++index) {
    const unsigned shift = 8 * (settings_.motorola ? 3 - index : index);
    crm[offset + index] = static_cast<uint8_t>(value >> shift);
  }
}

// Checks the address before subtracting, so address+count cannot wrap; with 0xFFFE, a count of 2
// passes and a count of 3 fails.
bool CcpSlave::inMemory(uint32_t address, size_t count) const {
  return address <= memory_.size() && memory_.size() - address >= count;
}

std::optional<Cro> CcpSlave::command(const Cro& cro) {
  const std::lock_guard lock(mutex_);
  if (silent_) return std::nullopt;
  return answer(cro);
}

std::optional<Cro> CcpSlave::answer(const Cro& cro) {
  const uint8_t code = cro[0];
  // The return code starts at 0 (success); byte 2 echoes the counter from byte 1 of the command.
  Cro crm{kCrm, 0, cro[1], 0, 0, 0, 0, 0};
  const auto refuse = [&](uint8_t returnCode) {
    crm[1] = returnCode;
    return crm;
  };
  // The station address is little-endian whatever the motorola setting.
  const uint16_t station = static_cast<uint16_t>(cro[2] | cro[3] << 8);
  if (code == 0x01 || code == 0x05) {  // CONNECT, TEST
    // A CONNECT or TEST for another station gets no reply; TEST never changes the connection
    // state.
    if (station != settings_.stationAddress) return std::nullopt;
    if (code == 0x01) connected_ = true;
    return crm;
  }
  // Until CONNECT succeeds, every other command is ignored without a reply.
  if (!connected_) return std::nullopt;
  const uint8_t resource = resourceOf(code);
  // A command is refused only when its resource is protected and not yet unlocked.
  if (resource != 0 && (settings_.protectedResources & resource) != 0 && (unlocked_ & resource) == 0) {
    return refuse(kAccessLocked);
  }
  // Held by reference, so commands that advance MTA0 store the new value.
  uint32_t& mta0 = mta_[0];
  switch (code) {
    case 0x02: {  // SET_MTA
      const uint32_t address = valueAt(cro, 4, 4);
      if (cro[2] > 1) return refuse(kOutOfRange);
      mta_[cro[2]] = address;
      return crm;
    }
    case 0x03:
    case 0x18:
    case 0x22:
    case 0x23: {  // DNLOAD, PROGRAM, PROGRAM_6, DNLOAD_6
      const bool six = code == 0x22 || code == 0x23;
      // DNLOAD takes its size from byte 2 and its data from byte 3; the six-byte forms take data
      // from byte 2. The advanced MTA0 is returned, for example 0x100 plus 3 bytes gives 0x103.
      const size_t size = six ? 6 : cro[2];
      if (size > 6 || !inMemory(mta0, size)) return refuse(kOutOfRange);
      std::copy_n(cro.begin() + (six ? 2 : 3), size, memory_.begin() + mta0);
      mta0 += static_cast<uint32_t>(size);
      putValue(crm, 4, mta0);
      return crm;
    }
    case 0x04:
    case 0x0F: {  // UPLOAD, SHORT_UP
      const size_t size = cro[2];
      // UPLOAD reads at MTA0 and advances it; SHORT_UP reads at the address in bytes 4 to 7 and
      // leaves MTA0 alone. Data starts at reply byte 3, which limits it to 5 bytes.
      const uint32_t address = code == 0x04 ? mta0 : valueAt(cro, 4, 4);
      if (size > 5 || !inMemory(address, size)) return refuse(kOutOfRange);
      std::copy_n(memory_.begin() + address, size, crm.begin() + 3);
      if (code == 0x04) mta0 += static_cast<uint32_t>(size);
      return crm;
    }
    case 0x06: {  // START_STOP
      auto found = daqLists_.find(cro[3]);
      if (found == daqLists_.end() || cro[2] > 2) return refuse(kOutOfRange);
      DaqList& list = found->second;
      // Mode 0 stops, 1 starts and 2 only prepares the list. lastOdt is clamped to the list's last
      // ODT, and the prescaler, at least 1, becomes the period in milliseconds.
      list.lastOdt = std::min<uint8_t>(cro[4], static_cast<uint8_t>(list.odts.size() - 1));
      list.prescaler = static_cast<uint16_t>(std::max<uint32_t>(1, valueAt(cro, 6, 2)));
      list.started = cro[2] == 1;
      list.prepared = cro[2] == 2;
      // Restarting the schedule at now keeps sampleDaq from catching up on time that passed while
      // the list was stopped.
      list.nextCycle = std::chrono::steady_clock::now();
      return crm;
    }
    case 0x07:  // DISCONNECT
      if (cro[2] == 1) connected_ = false;
      return crm;
    case 0x08:  // START_STOP_ALL
      for (auto& [number, list] : daqLists_) {
        // Starting all lists starts only prepared ones; stopping stops every list.
        if (cro[2] == 1 && !list.prepared) continue;
        list.started = cro[2] == 1;
        list.nextCycle = std::chrono::steady_clock::now();
      }
      return crm;
    case 0x09:  // GET_ACTIVE_CAL_PAGE
      putValue(crm, 4, activePage_);
      return crm;
    case 0x0C:
      sessionStatus_ = cro[2];
      return crm;
    case 0x0D:
      crm[3] = sessionStatus_;
      return crm;
    case 0x0E: {  // BUILD_CHKSUM: a 16-bit sum
      const uint32_t size = valueAt(cro, 2, 4);
      if (!inMemory(mta0, size)) return refuse(kOutOfRange);
      uint16_t sum = 0;
      // The sum wraps modulo 65536 (bytes FF FF 02 sum to 0x0200) and is sent high byte first,
      // with byte 3 giving its size of 2.
      for (uint32_t index = 0; index < size; ++index) sum = static_cast<uint16_t>(sum + memory_[mta0 + index]);
      crm[3] = 2;
      crm[4] = static_cast<uint8_t>(sum >> 8);
      crm[5] = static_cast<uint8_t>(sum);
      return crm;
    }
    case 0x10: {  // CLEAR_MEMORY
      const uint32_t size = valueAt(cro, 2, 4);
      if (!inMemory(mta0, size)) return refuse(kOutOfRange);
      std::fill_n(memory_.begin() + mta0, size, 0xFF);
      return crm;
    }
    case 0x11:
      // MTA0 becomes the page that GET_ACTIVE_CAL_PAGE reports.
      activePage_ = mta0;
      return crm;
    case 0x12:  // GET_SEED
      // UNLOCK grants the mask remembered here. Byte 3 is 1 while any requested bit is still
      // locked. The seed goes from byte 4, so it must fit in four bytes.
      seedRequested_ = cro[2];
      crm[3] = (settings_.protectedResources & cro[2] & ~unlocked_) != 0 ? 1 : 0;
      std::ranges::copy(settings_.seed, crm.begin() + 4);
      return crm;
    case 0x13: {  // UNLOCK
      for (size_t index = 0; index < settings_.seed.size(); ++index) {
        // Any wrong key byte refuses the command and leaves unlocked_ as it was.
        if (cro[2 + index] != (settings_.seed[index] ^ kKeyMask)) return refuse(kKeyRequest);
      }
      unlocked_ |= seedRequested_;
      crm[3] = unlocked_;
      return crm;
    }
    case 0x14: {  // GET_DAQ_SIZE
      // Creates the list if it is absent, or resets it, which clears every ODT entry and stops it.
      DaqList& list = daqLists_[cro[2]];
      list = DaqList{};
      list.odts.resize(kOdtsPerList);
      list.firstPid = static_cast<uint8_t>(cro[2] * kOdtsPerList);
      crm[3] = static_cast<uint8_t>(kOdtsPerList);
      crm[4] = list.firstPid;
      return crm;
    }
    case 0x15:  // SET_DAQ_PTR
      // The element index covers the seven data bytes that follow the PID in a data message.
      if (!daqLists_.contains(cro[2]) || cro[3] >= kOdtsPerList || cro[4] >= 7) return refuse(kOutOfRange);
      daqPointerList_ = cro[2];
      daqPointerOdt_ = cro[3];
      daqPointerElement_ = cro[4];
      return crm;
    case 0x16: {  // WRITE_DAQ
      const uint32_t address = valueAt(cro, 4, 4);
      // Sizes 1, 2 or 4 must end within those seven bytes; at element 4, size 4 would reach 8 and
      // is refused. The pointer advances by the size, so successive writes fill adjacent bytes.
      if ((cro[2] != 1 && cro[2] != 2 && cro[2] != 4) || daqPointerElement_ + cro[2] > 7 ||
          !inMemory(address, cro[2])) {
        return refuse(kOutOfRange);
      }
      daqLists_[daqPointerList_].odts[daqPointerOdt_][daqPointerElement_] = Element{cro[2], address};
      daqPointerElement_ = static_cast<uint8_t>(daqPointerElement_ + cro[2]);
      return crm;
    }
    case 0x17:  // EXCHANGE_ID
      crm[3] = static_cast<uint8_t>(settings_.slaveId.size());
      crm[5] = kCalibration | kDaq | kProgramming;
      crm[6] = settings_.protectedResources & ~unlocked_;
      // Points MTA0 at the copied slave ID so that a following UPLOAD reads it.
      mta0 = 0xFF00;
      std::ranges::copy(settings_.slaveId, memory_.begin() + mta0);
      return crm;
    case 0x19: {  // MOVE
      const uint32_t size = valueAt(cro, 2, 4);
      if (!inMemory(mta0, size) || !inMemory(mta_[1], size)) return refuse(kOutOfRange);
      std::copy_n(memory_.begin() + mta0, size, memory_.begin() + mta_[1]);
      return crm;
    }
    case 0x1B:  // GET_CCP_VERSION
      crm[3] = 2;
      crm[4] = 1;
      return crm;
    case 0x20:
    case 0x21:  // DIAG_SERVICE, ACTION_SERVICE
      crm[3] = 4;
      // Byte 4 carries the low byte of the two-byte value in command bytes 2 and 3.
      crm[4] = static_cast<uint8_t>(valueAt(cro, 2, 2));
      return crm;
    default:
      return refuse(kUnknownCommand);
  }
}

// For each started list, emits one message per ODT up to lastOdt for every period that has
// elapsed. With a 10 ms prescaler and nextCycle 25 ms ago, three cycles run and nextCycle ends 5
// ms ahead.
std::vector<Cro> CcpSlave::sampleDaq() {
  const std::lock_guard lock(mutex_);
  std::vector<Cro> dtos;
  const auto now = std::chrono::steady_clock::now();
  for (auto& [number, list] : daqLists_) {
    if (!list.started) continue;
    const auto period = std::chrono::milliseconds(list.prescaler);
    while (list.nextCycle <= now) {
      for (uint8_t odt = 0; odt <= list.lastOdt; ++odt) {
        // Byte 0 is the PID; elements land at 1+byte, and uncovered bytes stay 0.
        Cro dto{static_cast<uint8_t>(list.firstPid + odt)};
        for (size_t byte = 0; byte < 7;) {
          const Element& element = list.odts[odt][byte];
          if (element.size == 0) {
            ++byte;
            continue;
          }
          std::copy_n(memory_.begin() + element.address, element.size, dto.begin() + 1 + byte);
          byte += element.size;
        }
        dtos.push_back(dto);
      }
      list.nextCycle += period;
    }
  }
  return dtos;
}

}  // namespace qor::emulator
