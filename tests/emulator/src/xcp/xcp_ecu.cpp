/*
 * Emulates an XCP slave ECU over a flat memory image: the constructor passes one handler per
 * command code through locking and starts the DAQ clock thread. Handlers share a memory transfer
 * address, mta_, which SET_MTA and the short commands set and which uploads, downloads and
 * checksums advance. Multi-packet downloads keep their progress in block_. Seed-and-key unlocking
 * clears bits of locked_, which gates the calibration, programming and DAQ commands. Multi-byte
 * fields follow bit 0 of commModeBasic, element counts scale by the granularity in its bits 1 and
 * 2, and the test accessors work under ecuMutex_.
 */
#include "qor_emulator/xcp/xcp_ecu.hpp"

#include <algorithm>

namespace qor::emulator {
namespace {

using namespace xcp_protocol;

// A one-packet negative answer carrying the error code.
std::vector<Bytes> error(uint8_t code) { return {{kXcpErrorPacket, code}}; }
std::vector<Bytes> ok() { return {{kXcpPositiveAnswer}}; }

// Bits 1-2 select the address granularity: code 1 gives 2 bytes, 2 gives 4, and 0 or 3 give 1. For
// example 0x04 >> 1 & 3 is 2, so elements are 4 bytes.
uint8_t granularityOf(uint8_t commModeBasic) {
  const uint8_t code = (commModeBasic >> 1) & 3;
  return code == 1 ? 2 : code == 2 ? 4 : 1;
}

}  // namespace

// The only key UNLOCK accepts is each seed byte XORed with 0x5A plus its index, truncated to a
// byte. For example seed {0x00, 0x01} gives {0x5A, 0x5A}.
Bytes xcpKeyFor(std::span<const uint8_t> seed) {
  Bytes key(seed.begin(), seed.end());
  for (size_t index = 0; index < key.size(); ++index) key[index] ^= static_cast<uint8_t>(0x5A + index);
  return key;
}

// locked_ starts as the configured protected resources, so those stay refused until unlocked.
EmulatedEcu::EmulatedEcu(XcpEcuSettings settings)
    : BasicXcpSlave(settings.slave),
      ecu_(std::move(settings)),
      granularity_(granularityOf(ecu_.slave.commModeBasic)),
      image_(ecu_.memorySize, 0),
      locked_(ecu_.protectedResources) {
  registerCommands();
  registerDaqCommands();
  clock_ = std::thread([this] { runDaqClock(); });
}

// The flag is set under ecuMutex_ so the clock's wait predicate can't miss it before the notify.
EmulatedEcu::~EmulatedEcu() {
  {
    const std::lock_guard lock(ecuMutex_);
    clockStopping_ = true;
  }
  clockWake_.notify_all();
  clock_.join();
}

// Empty when any part of the range lies outside the image.
Bytes EmulatedEcu::memory(uint32_t address, uint32_t length) const {
  const std::lock_guard lock(ecuMutex_);
  if (!inImage(address, length)) return {};
  const auto begin = image_.begin() + (address - ecu_.memoryBase);
  return Bytes(begin, begin + length);
}

// A write reaching outside the image is dropped entirely.
void EmulatedEcu::setMemory(uint32_t address, std::span<const uint8_t> bytes) {
  const std::lock_guard lock(ecuMutex_);
  if (inImage(address, static_cast<uint32_t>(bytes.size()))) {
    std::copy(bytes.begin(), bytes.end(), image_.begin() + (address - ecu_.memoryBase));
  }
}

uint8_t EmulatedEcu::protection() const {
  const std::lock_guard lock(ecuMutex_);
  return locked_;
}

bool EmulatedEcu::programming() const {
  const std::lock_guard lock(ecuMutex_);
  return programming_;
}

unsigned EmulatedEcu::prepares() const {
  const std::lock_guard lock(ecuMutex_);
  return prepares_;
}

bool EmulatedEcu::inImage(uint32_t address, uint32_t length) const {
  // The end is computed in 64 bits so address + length can't wrap. For example, with base 0x1000
  // and size 0x100, address 0x10FF passes with length 1 and fails with length 2.
  return address >= ecu_.memoryBase && uint64_t{address} + length <= uint64_t{ecu_.memoryBase} + ecu_.memorySize;
}

// Most significant byte first when bit 0 of commModeBasic is set, least first otherwise. For
// example bytes 12 34 56 78 give 0x12345678 or 0x78563412. The caller must have checked that
// offset + 4 bytes exist.
uint32_t EmulatedEcu::fromSlave32(std::span<const uint8_t> packet, size_t offset) const {
  uint32_t value = 0;
  for (size_t index = 0; index < 4; ++index) {
    const uint32_t byte = packet[offset + index];
    value |= byte << ((ecu_.slave.commModeBasic & 1) != 0 ? 24 - 8 * index : 8 * index);
  }
  return value;
}

// Appends in the same byte order that fromSlave32 reads.
void EmulatedEcu::put32(Bytes& packet, uint32_t value) const {
  for (size_t index = 0; index < 4; ++index) {
    packet.push_back(static_cast<uint8_t>(value >> ((ecu_.slave.commModeBasic & 1) != 0 ? 24 - 8 * index : 8 * index)));
  }
}

// Empty means allowed; callers return the error packet otherwise.
std::vector<Bytes> EmulatedEcu::locked(uint8_t resource) const {
  return (locked_ & resource) != 0 ? error(kErrAccessLocked) : std::vector<Bytes>{};
}

// Each answer packet holds the positive PID, granularity - 1 fill bytes, then at most maxCto -
// granularity data bytes. Without slave block mode (bit 6) everything must fit one packet. For
// example, maxCto 8 with granularity 2 and 3 elements gives 6 bytes, which is one packet of 1 + 1
// + 6 bytes.
std::vector<Bytes> EmulatedEcu::upload(uint32_t elements) {
  const uint32_t bytes = elements * granularity_;
  const uint32_t perPacket = ecu_.slave.maxCto - granularity_;
  const bool slaveBlockMode = (ecu_.slave.commModeBasic & 0x40) != 0;
  if (bytes > perPacket && !slaveBlockMode) return error(kErrOutOfRange);
  if (!inImage(mta_, bytes)) return error(kErrAccessDenied);
  std::vector<Bytes> packets;
  // The packets.empty() test still gives one packet for a zero-length upload.
  for (uint32_t offset = 0; offset < bytes || packets.empty(); offset += perPacket) {
    Bytes packet = {kXcpPositiveAnswer};
    packet.insert(packet.end(), granularity_ - 1u, 0);
    const auto begin = image_.begin() + (mta_ - ecu_.memoryBase + offset);
    packet.insert(packet.end(), begin, begin + std::min(perPacket, bytes - offset));
    packets.push_back(std::move(packet));
  }
  // mta_ moves past the uploaded bytes so a following UPLOAD continues there.
  mta_ += bytes;
  return packets;
}

// Shared by DOWNLOAD/DOWNLOAD_NEXT and PROGRAM/PROGRAM_NEXT. A first packet opens a block; later
// packets must carry nextCode and the exact count of elements still due. The block is answered
// only once its last element is written.
std::vector<Bytes> EmulatedEcu::writeData(std::span<const uint8_t> packet, bool first, uint8_t nextCode, bool blockMode,
                                          uint8_t maxCto, uint8_t maxBs) {
  if (packet.size() < dataOffset()) return error(kXcpErrorSyntax);
  const uint32_t elements = packet[1];
  const std::span<const uint8_t> data = packet.subspan(dataOffset());
  // Data must be whole elements.
  if (data.size() % granularity_ != 0) return error(kXcpErrorSyntax);
  if (first) {
    const uint32_t perPacket = maxCto - static_cast<uint32_t>(dataOffset());
    // Ceiling division of the block's bytes by the data room per packet. For example 10 one-byte
    // elements with perPacket 6 need 2 packets; the max guards against a zero divisor.
    const uint32_t packetsNeeded = (elements * granularity_ + perPacket - 1) / std::max<uint32_t>(perPacket, 1);
    // A block larger than this packet is refused unless block mode is on and it fits in maxBs
    // packets.
    if (elements * granularity_ > data.size() && (!blockMode || packetsNeeded > maxBs)) {
      block_.reset();
      return error(kErrOutOfRange);
    }
    block_ = BlockInProgress{nextCode, elements, 0};
  } else if (!block_ || block_->nextCode != packet[0] || block_->elementsLeft != elements) {
    const uint8_t expected = block_ ? static_cast<uint8_t>(block_->elementsLeft) : 0;
    block_.reset();
    return {{kXcpErrorPacket, kErrSequence, expected}};
  }
  const uint32_t bytes = static_cast<uint32_t>(data.size());
  // Sending more than the elements still due, or writing outside the image, aborts the whole
  // block.
  if (bytes > block_->elementsLeft * granularity_ || !inImage(mta_, bytes)) {
    block_.reset();
    return error(kErrAccessDenied);
  }
  std::copy(data.begin(), data.end(), image_.begin() + (mta_ - ecu_.memoryBase));
  mta_ += bytes;
  block_->elementsLeft -= bytes / granularity_;
  ++block_->packets;
  if (block_->elementsLeft > 0) return {};  // more of the block follows: no answer
  block_.reset();
  return ok();
}

void EmulatedEcu::registerCommands() {
  // Every handler is passed through locking before it is registered.
  const auto guarded = [this](auto body) { return locking(std::move(body)); };
  on(kXcpGetStatus, guarded([this](std::span<const uint8_t>) {
       Bytes answer = statusAnswer();
       // Byte 2 of the status answer is replaced by the current protection bits.
       answer[2] = locked_;
       return std::vector<Bytes>{answer};
     }));
  on(kDisconnect, guarded([](std::span<const uint8_t>) { return ok(); }));
  on(kGetCommModeInfo, guarded([this](std::span<const uint8_t>) {
       return std::vector<Bytes>{{kXcpPositiveAnswer, 0, ecu_.commModeOptional, 0, ecu_.maxBs, ecu_.minSt,
                                  ecu_.queueSize, ecu_.driverVersion}};
     }));
  on(kGetSeed, guarded([this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       // Byte 1 is the mode: 0 starts a seed for the resource in byte 2, 1 continues the same
       // resource's seed, and anything higher is refused.
       if (packet.size() < 3 || packet[1] > 1) return error(kXcpErrorSyntax);
       const uint8_t resource = packet[2];
       if (packet[1] == 0) {
         seedResource_ = resource;
         seedGiven_ = 0;
       } else if (seedResource_ != resource) {
         return error(kErrSequence);
       }
       // An already unlocked resource answers a seed length of 0.
       if ((locked_ & resource) == 0) return {{kXcpPositiveAnswer, 0}};
       // Each answer carries at most maxCto - 2 seed bytes, and byte 1 gives the bytes remaining
       // before this part. For example a 10-byte seed with maxCto 8 answers 10 with 6 bytes, then
       // 4 with 4 bytes.
       const size_t part = std::min<size_t>(ecu_.seed.size() - seedGiven_, ecu_.slave.maxCto - 2u);
       Bytes answer = {kXcpPositiveAnswer, static_cast<uint8_t>(ecu_.seed.size() - seedGiven_)};
       answer.insert(answer.end(), ecu_.seed.begin() + static_cast<long>(seedGiven_),
                     ecu_.seed.begin() + static_cast<long>(seedGiven_ + part));
       seedGiven_ += part;
       // Any new seed part discards a partly received key.
       keyReceived_.clear();
       keyLength_ = 0;
       return {answer};
     }));
  on(kUnlock, guarded([this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       if (packet.size() < 2) return error(kXcpErrorSyntax);
       // UNLOCK is accepted only after the whole seed has been handed out.
       if (!seedResource_ || seedGiven_ < ecu_.seed.size()) return error(kErrSequence);
       // The first key packet fixes the total length, and each packet's byte 1 must equal the
       // bytes still due. For example a 6-byte key sent 4 bytes at a time comes as 6, then 2.
       if (keyReceived_.empty()) keyLength_ = packet[1];
       if (packet[1] != keyLength_ - keyReceived_.size()) return error(kErrSequence);
       const auto part = packet.subspan(2, std::min<size_t>(packet.size() - 2, packet[1]));
       keyReceived_.insert(keyReceived_.end(), part.begin(), part.end());
       // A partial key answers with the unchanged protection.
       if (keyReceived_.size() < keyLength_) return {{kXcpPositiveAnswer, locked_}};
       const bool match = keyReceived_ == xcpKeyFor(ecu_.seed);
       // Matched or not, the key and seed resource are dropped, so another try needs a new
       // GET_SEED.
       keyReceived_.clear();
       const uint8_t resource = *seedResource_;
       seedResource_.reset();
       if (!match) return error(kErrAccessLocked);
       // Only the resource named in GET_SEED is unlocked.
       locked_ = static_cast<uint8_t>(locked_ & ~resource);
       return {{kXcpPositiveAnswer, locked_}};
     }));
  on(kSetMta, guarded([this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       if (packet.size() < 8) return error(kXcpErrorSyntax);
       // Bytes 1-3 are not read; the address is bytes 4-7 in the slave's byte order.
       mta_ = fromSlave32(packet, 4);
       return ok();
     }));
  on(kUpload, guarded([this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       if (packet.size() < 2) return error(kXcpErrorSyntax);
       if (auto refused = locked(kResourceCalPag); !refused.empty()) return refused;
       return upload(packet[1]);
     }));
  on(kShortUpload, guarded([this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       if (packet.size() < 8) return error(kXcpErrorSyntax);
       if (auto refused = locked(kResourceCalPag); !refused.empty()) return refused;
       // SHORT_UPLOAD must fit one answer packet, even in slave block mode.
       if (packet[1] * granularity_ > ecu_.slave.maxCto - granularity_) return error(kErrOutOfRange);
       // mta_ changes only after the size check passes.
       mta_ = fromSlave32(packet, 4);
       return upload(packet[1]);
     }));
  on(kDownload, guarded([this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       if (auto refused = locked(kResourceCalPag); !refused.empty()) return refused;
       // Master block mode comes from bit 0 of commModeOptional.
       return writeData(packet, true, kDownloadNext, (ecu_.commModeOptional & 1) != 0, ecu_.slave.maxCto, ecu_.maxBs);
     }));
  on(kDownloadNext, guarded([this](std::span<const uint8_t> packet) {
       // Block mode is always allowed here; the first packet already checked the block size.
       return writeData(packet, false, kDownloadNext, true, ecu_.slave.maxCto, ecu_.maxBs);
     }));
  on(kShortDownload, guarded([this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       if (auto refused = locked(kResourceCalPag); !refused.empty()) return refused;
       // The data after the 8-byte head must be exactly byte 1 elements.
       if (packet.size() < 8 || packet.size() - 8 != size_t{packet[1]} * granularity_) return error(kXcpErrorSyntax);
       const uint32_t address = fromSlave32(packet, 4);
       if (!inImage(address, packet[1] * granularity_)) return error(kErrAccessDenied);
       std::copy(packet.begin() + 8, packet.end(), image_.begin() + (address - ecu_.memoryBase));
       // mta_ ends just past the written range.
       mta_ = address + packet[1] * granularity_;
       return ok();
     }));
  on(kBuildChecksum, guarded([this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       if (packet.size() < 8) return error(kXcpErrorSyntax);
       const uint32_t size = fromSlave32(packet, 4);
       if (!inImage(mta_, size)) return error(kErrAccessDenied);
       uint32_t sum = 0;
       // The checksum is the plain byte sum modulo 2^32, reported under ecu_.checksumType whatever
       // that type is. For example bytes 0xFF and 0x01 sum to 0x100.
       for (uint32_t index = 0; index < size; ++index) sum += image_[mta_ - ecu_.memoryBase + index];
       mta_ += size;
       Bytes answer = {kXcpPositiveAnswer, ecu_.checksumType, 0, 0};
       put32(answer, sum);
       return {answer};
     }));
  on(kProgramPrepare, guarded([this](std::span<const uint8_t>) {
       // Only counted for tests; no other state changes.
       ++prepares_;
       return ok();
     }));
  on(kProgramStart, guarded([this](std::span<const uint8_t>) -> std::vector<Bytes> {
       if (auto refused = locked(kResourcePgm); !refused.empty()) return refused;
       programming_ = true;
       // Answers the programming comm mode and sizes that PROGRAM and PROGRAM_NEXT then use.
       return {{kXcpPositiveAnswer, 0, ecu_.pgmCommMode, ecu_.maxCtoPgm, ecu_.maxBsPgm, 0, 0}};
     }));
  on(kProgramClear, guarded([this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       if (packet.size() < 8) return error(kXcpErrorSyntax);
       if (!programming_) return error(kErrSequence);
       if (packet[1] != 0) return ok();  // functional clearing: nothing in the image to do
       const uint32_t range = fromSlave32(packet, 4);
       if (!inImage(mta_, range)) return error(kErrAccessDenied);
       // Absolute clearing fills the range from mta_ with 0xFF and leaves mta_ where it is.
       std::fill_n(image_.begin() + (mta_ - ecu_.memoryBase), range, 0xFF);
       return ok();
     }));
  on(kProgram, guarded([this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       if (!programming_) return error(kErrSequence);
       if (packet.size() >= 2 && packet[1] == 0) return ok();  // the end of the programming sequence
       return writeData(packet, true, kProgramNext, (ecu_.pgmCommMode & 1) != 0, ecu_.maxCtoPgm, ecu_.maxBsPgm);
     }));
  on(kProgramNext, guarded([this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       if (!programming_) return error(kErrSequence);
       return writeData(packet, false, kProgramNext, true, ecu_.maxCtoPgm, ecu_.maxBsPgm);
     }));
  on(kProgramReset, guarded([this](std::span<const uint8_t>) -> std::vector<Bytes> {
       if (!programming_) return error(kErrSequence);
       programming_ = false;
       return ok();
     }));
  on(kGetPgmProcessorInfo, guarded([this](std::span<const uint8_t>) {
       return std::vector<Bytes>{{kXcpPositiveAnswer, ecu_.pgmProperties, static_cast<uint8_t>(ecu_.sectors.size())}};
     }));
  on(kGetSectorInfo, guarded([this](std::span<const uint8_t> packet) -> std::vector<Bytes> {
       // Mode 0 answers the sector start, 1 its length and 2 its name length.
       if (packet.size() < 3 || packet[1] > 2) return error(kXcpErrorSyntax);
       if (packet[2] >= ecu_.sectors.size()) return error(kErrOutOfRange);
       const XcpSector& sector = ecu_.sectors[packet[2]];
       if (packet[1] == 2) return {{kXcpPositiveAnswer, sector.nameLength}};
       Bytes answer = {kXcpPositiveAnswer, sector.clearSequence, sector.programSequence, sector.programMethod};
       put32(answer, packet[1] == 0 ? sector.start : sector.length);
       return {answer};
     }));
}

}  // namespace qor::emulator
