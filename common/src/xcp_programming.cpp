// Flash programming: processor and sector information, clearing, checksums, and PROGRAM with its session.
#include "qor_common_xcp_commands.h"
#include "xcp_block_transfer.hpp"
#include "xcp_command_session.hpp"

namespace qor::common::xcp {
namespace {

// Passed to sendData as the pair of command codes for this transfer, so the shared block-transfer
// code sends PROGRAM packets rather than another command's.
constexpr BlockCodes kProgramCodes{0xD0, 0xCA};
// The lowest MAX_CTO_PGM that program accepts from the slave's PROGRAM_START answer. A smaller
// value ends the call before SET_MTA or any data is sent.
constexpr uint8_t kSmallestMaxCto = 8;
// Mask handed to checkFlags for the functional clear's flag byte. Bits outside it refuse the call
// before a session is opened.
constexpr uint8_t kFunctionalFlags = 0x07;
// kLastChecksumType and kUserChecksumType bound the checksum types passed through unchanged: 1
// through kLastChecksumType, plus kUserChecksumType. buildChecksum reports any other type byte as
// 0.
constexpr uint8_t kLastChecksumType = 9;
constexpr uint8_t kUserChecksumType = 0xFF;

// The pointer is checked before the session opens, so a null info sends nothing. A nonzero code
// from any step is returned as it came.
uint32_t getPgmProcessorInfo(const kit::Call& call, uint8_t channel, Qor_Common_Xcp_PgmProcessorInfo_t* info) {
  if (uint32_t code = call.checkPointer(info, "info")) return code;
  CommandSession session(call, channel);
  if (uint32_t code = session.open()) return code;
  Packet answer;
  if (uint32_t code = session.command(Packet{kGetPgmProcessorInfo}, answer)) return code;
  // info is overwritten only after the answer passed expectAnswer for three bytes, so a failed
  // call leaves the caller's record as it was. The zeroing before the two fields leaves every
  // other field at zero.
  if (uint32_t code = session.expectAnswer(answer, 3)) return code;
  *info = Qor_Common_Xcp_PgmProcessorInfo_t{};
  info->properties = answer[1];
  info->maxSector = answer[2];
  return 0;
}

// Issues three GET_SECTOR_INFO queries for the same sector on one session, with modes 0, 1 and 2
// in that order, reusing one answer packet. It fills a local record and copies it to info only
// after all three succeed. A failure in the second or third query therefore leaves info untouched.
// reserved1 must be zero.
uint32_t getSectorInfo(const kit::Call& call, uint8_t channel, const Qor_Common_Xcp_SectorRequest_t* request,
                       Qor_Common_Xcp_SectorInfo_t* info) {
  if (uint32_t code = call.checkPointer(request, "request")) return code;
  if (uint32_t code = call.checkPointer(info, "info")) return code;
  if (uint32_t code = call.checkReserved(request->reserved1, "reserved bytes have to be zero")) return code;
  CommandSession session(call, channel);
  if (uint32_t code = session.open()) return code;
  Qor_Common_Xcp_SectorInfo_t result{};
  Packet answer;
  // Mode 0: sequence numbers, method and start; mode 1: length; mode 2: the name's length.
  if (uint32_t code = session.command(Packet{kGetSectorInfo, 0, request->sector}, answer)) return code;
  if (uint32_t code = session.expectAnswer(answer, 8)) return code;
  result.clearSequence = answer[1];
  result.programSequence = answer[2];
  result.programMethod = answer[3];
  // The four-byte start address is read through session.info, so its byte order follows the
  // session rather than a fixed order.
  result.startAddress = session.info.read32(answer, 4);
  if (uint32_t code = session.command(Packet{kGetSectorInfo, 1, request->sector}, answer)) return code;
  if (uint32_t code = session.expectAnswer(answer, 8)) return code;
  result.length = session.info.read32(answer, 4);
  if (uint32_t code = session.command(Packet{kGetSectorInfo, 2, request->sector}, answer)) return code;
  // The mode 2 answer needs only two bytes, because just byte 1 (the name's length) is read.
  if (uint32_t code = session.expectAnswer(answer, 2)) return code;
  result.nameLength = answer[1];
  *info = result;
  return 0;
}

// Modes above QOR_COMMON_XCP_CLEAR_FUNCTIONAL are refused as unknown. functionalFlags is checked
// only for the functional mode and is ignored otherwise.
uint32_t programClear(const kit::Call& call, uint8_t channel, const Qor_Common_Xcp_ClearRange_t* range) {
  if (uint32_t code = call.checkPointer(range, "range")) return code;
  if (uint32_t code = call.checkReserved(range->reserved1, "reserved bytes have to be zero")) return code;
  if (range->mode > QOR_COMMON_XCP_CLEAR_FUNCTIONAL) return call.fail(kit::GeneralError::UnknownMode);
  const bool functional = range->mode == QOR_COMMON_XCP_CLEAR_FUNCTIONAL;
  if (functional) {
    if (uint32_t code = call.checkFlags(range->functionalFlags, kFunctionalFlags)) return code;
  }
  CommandSession session(call, channel);
  if (uint32_t code = session.open()) return code;
  // In functional mode the flags take the place of the range's low byte. For example,
  // functionalRange 0x00001234 with flags 0x05 sends 0x00001205. In absolute mode absoluteRange is
  // sent as it is.
  const uint32_t clearRange =
      functional ? (range->functionalRange & ~uint32_t{0xFF}) | range->functionalFlags : range->absoluteRange;
  // The command byte, the mode and two zero bytes come first, then the four range bytes appended
  // in the session's byte order. Only the command's status is returned.
  Packet packet = {kProgramClear, range->mode, 0, 0};
  session.info.append32(packet, clearRange);
  return session.command(packet);
}

// Sends blockSize after three zero bytes. It needs an eight-byte answer, with the type in byte 1
// and the checksum in bytes 4 to 7. checksum is written only after every step succeeded.
uint32_t buildChecksum(const kit::Call& call, uint8_t channel, const Qor_Common_Xcp_ChecksumRequest_t* request,
                       Qor_Common_Xcp_Checksum_t* checksum) {
  if (uint32_t code = call.checkPointer(request, "request")) return code;
  if (uint32_t code = call.checkPointer(checksum, "checksum")) return code;
  if (uint32_t code = call.checkReserved(request->reserved4, "reserved bytes have to be zero")) return code;
  CommandSession session(call, channel);
  if (uint32_t code = session.open()) return code;
  Packet packet = {kBuildChecksum, 0, 0, 0};
  session.info.append32(packet, request->blockSize);
  Packet answer;
  if (uint32_t code = session.command(packet, answer)) return code;
  if (uint32_t code = session.expectAnswer(answer, 8)) return code;
  const uint8_t type = answer[1];
  *checksum = Qor_Common_Xcp_Checksum_t{};
  // Example: type 3 and type 0xFF are kept, while type 0 or 0x0A is reported as 0.
  checksum->type = (type >= 1 && type <= kLastChecksumType) || type == kUserChecksumType ? type : 0;
  checksum->checksum = session.info.read32(answer, 4);
  return 0;
}

// Takes no input to check. It opens the session and returns the status of the single command.
uint32_t programReset(const kit::Call& call, uint8_t channel) {
  CommandSession session(call, channel);
  if (uint32_t code = session.open()) return code;
  return session.command(Packet{kProgramReset});
}

// The steps run in this order: checks, session open, transfer length check, PROGRAM_START and its
// answer, SET_MTA, prepare, then sendData. Any nonzero code stops the sequence there. flags must
// be zero, because the mask passed to checkFlags is 0. data may be null only when the length is 0.
// A zero length still runs PROGRAM_START and every later step.
uint32_t program(const kit::Call& call, uint8_t channel, const Qor_Common_Xcp_ProgramBlock_t* block,
                 const uint8_t* data) {
  if (uint32_t code = call.checkPointer(block, "block")) return code;
  if (uint32_t code = call.checkFlags(block->flags, 0)) return code;
  if (uint32_t code = call.checkReserved(block->block.reserved5, "reserved bytes have to be zero")) return code;
  const uint32_t length = block->block.length;
  if (length != 0) {
    if (uint32_t code = call.checkPointer(data, "data")) return code;
  }
  CommandSession session(call, channel);
  if (uint32_t code = session.open()) return code;
  if (uint32_t code = session.checkTransferLength(length)) return code;
  Packet answer;
  if (uint32_t code = session.command(Packet{kProgramStart}, answer)) return code;
  if (uint32_t code = session.expectAnswer(answer, 5)) return code;
  // Byte 2 carries the mode bits, byte 3 MAX_CTO_PGM and byte 4 MAX_BS_PGM. All three go to
  // sendData after the two checks below.
  const bool masterBlockMode = (answer[2] & QOR_COMMON_XCP_MASTER_BLOCK_MODE) != 0;
  const uint8_t maxCtoPgm = answer[3];
  const uint8_t maxBsPgm = answer[4];
  if (maxCtoPgm < kSmallestMaxCto) {
    return call.fail(kit::GeneralError::InvalidResponseParameter, "the slave's MAX_CTO_PGM %u is below %u", maxCtoPgm,
                     kSmallestMaxCto);
  }
  // A master block mode offer needs a nonzero MAX_BS_PGM. Without master block mode a zero value
  // is accepted and passed on.
  if (masterBlockMode && maxBsPgm == 0) {
    return call.fail(kit::GeneralError::InvalidResponseParameter, "the slave offers master block mode with MAX_BS 0");
  }
  // SET_MTA is sent only after the start answer passed its checks, so a rejected answer leaves the
  // slave's MTA unchanged.
  if (uint32_t code = session.setMta(block->block.address, block->block.extension)) return code;
  if (uint32_t code = session.prepare(length)) return code;
  // With length 0 the span is empty, so a null data pointer is never read.
  return sendData(session, kProgramCodes, maxCtoPgm, masterBlockMode, maxBsPgm, std::span(data, length));
}

}  // namespace
}  // namespace qor::common::xcp

using qor::common::kCommon;
namespace xcp = qor::common::xcp;

// Each exported function builds a Call from kCommon and the port and forwards it to its worker. It
// turns any exception escaping the worker into kCommon.failedCall(port), so no exception crosses
// the C interface.
uint32_t Qor_Common_Xcp_Cmd_GetPgmProcessorInfo(uint32_t port, uint8_t channel,
                                                Qor_Common_Xcp_PgmProcessorInfo_t* info) try {
  return xcp::getPgmProcessorInfo(qor::kit::Call(kCommon, port), channel, info);
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_Xcp_Cmd_GetSectorInfo(uint32_t port, uint8_t channel, const Qor_Common_Xcp_SectorRequest_t* request,
                                          Qor_Common_Xcp_SectorInfo_t* info) try {
  return xcp::getSectorInfo(qor::kit::Call(kCommon, port), channel, request, info);
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_Xcp_Cmd_ProgramClear(uint32_t port, uint8_t channel, const Qor_Common_Xcp_ClearRange_t* range) try {
  return xcp::programClear(qor::kit::Call(kCommon, port), channel, range);
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_Xcp_Cmd_BuildChecksum(uint32_t port, uint8_t channel,
                                          const Qor_Common_Xcp_ChecksumRequest_t* request,
                                          Qor_Common_Xcp_Checksum_t* checksum) try {
  return xcp::buildChecksum(qor::kit::Call(kCommon, port), channel, request, checksum);
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_Xcp_Cmd_ProgramReset(uint32_t port, uint8_t channel) try {
  return xcp::programReset(qor::kit::Call(kCommon, port), channel);
} catch (...) {
  return kCommon.failedCall(port);
}

uint32_t Qor_Common_Xcp_Cmd_Program(uint32_t port, uint8_t channel, const Qor_Common_Xcp_ProgramBlock_t* block,
                                    const uint8_t* data) try {
  return xcp::program(qor::kit::Call(kCommon, port), channel, block, data);
} catch (...) {
  return kCommon.failedCall(port);
}
