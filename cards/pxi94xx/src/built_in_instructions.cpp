/*
 * Sends the library's own firmware instructions to a card and waits for the answer: EEPROM read,
 * FPGA register read and write, and write-protection handling. Each public function checks its
 * arguments, clears its output, checks the card, fills an Instruction frame and hands it to
 * exchange. exchange writes the frame through Pxi94xx__WriteInstruction and then polls the card's
 * response ring about once a millisecond, taking the first frame that arrives as the answer. A
 * frame already waiting in that ring would be taken as the answer, and discardAnswers drops
 * whatever waits there.
 */
#include "built_in_instructions.hpp"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "card_rings.hpp"
#include "cards.hpp"
#include "qor_protocol.h"

namespace qor::pxi94xx {
namespace {

constexpr uint8_t kCommandFpgaWrite = 10;
constexpr uint8_t kCommandFpgaRead = 11;
constexpr uint8_t kCommandEeprom = 12;
constexpr uint8_t kEepromRead = 0;
// The write-protection sub-function is this base plus the action: action 0 sends 2, action 1 sends
// 3, action 2 sends 4.
constexpr uint8_t kWriteProtectionQuery = 2;
// Registers of FPGA 1 lie above this base, and those of FPGA 0 lie above zero.
constexpr uint32_t kFpga1Base = 0x1000000;
constexpr uint16_t kEepromAddressMax = 255;
constexpr uint16_t kEepromCountMax = 256;
constexpr uint8_t kWriteProtectionActionMax = 2;
constexpr uint8_t kEepromNumberMax = 9;

// The monotonic clock is used so that a change of the wall clock cannot stretch or cut the answer
// time-out.
uint64_t monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

// These copy in host byte order, and memcpy allows the unaligned offsets used in the frames.
void putU16(uint8_t* at, uint16_t value) { std::memcpy(at, &value, sizeof value); }
void putU32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }
// Most significant byte first: the bytes 12 34 56 78 give 0x12345678.
uint32_t bigEndian32(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

// 28 bytes is room for the longest frame built here, the FPGA write; length is the number of bytes
// actually sent. The header fields are placed through the offsets of FirmwareMessageHeader.
struct Instruction {
  uint8_t bytes[28] = {};
  uint16_t length;

  Instruction(uint8_t card, uint8_t command, uint16_t frameLength, uint8_t requestKind = QOR_REQUEST_NO_ACKNOWLEDGE)
      : length(frameLength) {
    bytes[0] = QOR_FRAME_MARKER;
    bytes[1] = requestKind;
    putU16(bytes + offsetof(FirmwareMessageHeader, length), frameLength);
    bytes[offsetof(FirmwareMessageHeader, TAddr)] = 1;
    bytes[offsetof(FirmwareMessageHeader, TPort)] = 1;
    bytes[offsetof(FirmwareMessageHeader, Mod)] = card;
    bytes[offsetof(FirmwareMessageHeader, command)] = command;
  }
};

// Room for the longest frame, taken without exceptions: an allocation failure is the library's "not enough memory".
struct Answer {
  // With nothrow, a failed allocation leaves a null pointer instead of throwing, and exchange
  // checks for it before using the buffer.
  std::unique_ptr<uint8_t[]> bytes{new (std::nothrow) uint8_t[QOR_FRAME_MAX_LENGTH]};
  uint32_t length = 0;
  uint8_t type() const { return bytes[offsetof(FirmwareMessageHeader, type)]; }
};

// Writes the instruction and takes the first frame that arrives within the time-out; checks its command and that
// it is no acknowledge, unless the instruction asked for one and it is positive (code 0).
uint32_t exchange(uint8_t card, const Instruction& instruction, Answer* answer) {
  if (answer->bytes == nullptr) return PXI94XX_ERROR_RING_FULL;
  // A failed write ends the exchange at once with the write's status, and no polling starts.
  if (const uint32_t code = Pxi94xx__WriteInstruction(instruction.bytes, instruction.length)) return code;
  // The time-out is counted from the moment the frame has been written.
  const uint64_t start = monotonicMs();
  for (;;) {
    // Ring errors such as bad indices or a frame longer than QOR_FRAME_MAX_LENGTH end the wait at
    // once instead of being retried.
    if (const uint32_t code =
            readFrame(bar0Of(card), kResponseRing, answer->bytes.get(), QOR_FRAME_MAX_LENGTH, &answer->length)) {
      return code;
    }
    // A length of 0 means no frame waits yet, so the loop sleeps 1 ms and polls again until
    // kAnswerTimeoutMs has passed.
    if (answer->length != 0) break;
    if (monotonicMs() - start > kAnswerTimeoutMs) return PXI94XX_ERROR_NO_ANSWER;
    usleep(1000);
  }
  const uint8_t command = instruction.bytes[offsetof(FirmwareMessageHeader, command)];
  // The answer must echo the command byte of the instruction, otherwise it belongs to some other
  // exchange.
  if (answer->bytes[offsetof(FirmwareMessageHeader, command)] != command) return PXI94XX_ERROR_BAD_ANSWER;
  if (answer->type() == QOR_FRAME_ACKNOWLEDGE) {
    // The code starts at 1, so an acknowledge too short to hold a code counts as negative.
    uint32_t code = 1;
    if (answer->length >= QOR_NACK_CODE_OFFSET + 4) {
      std::memcpy(&code, answer->bytes.get() + QOR_NACK_CODE_OFFSET, sizeof code);
    }
    const bool acknowledgeWanted = instruction.bytes[1] == QOR_REQUEST_ACKNOWLEDGE;
    // An acknowledge is success only when the instruction asked for one and its code is 0, as in
    // FpgaWriteData; for any other instruction it is reported as a firmware error.
    if (!acknowledgeWanted || code != 0) return PXI94XX_ERROR_ACKNOWLEDGE;
  }
  return 0;
}

// The EEPROM answers: a response echoing the sub-function at +12, at least `minimum` bytes long.
uint32_t checkEepromAnswer(const Answer& answer, uint8_t subFunction, uint32_t minimum) {
  // The answer is rejected unless it is a response frame, echoes the sub-function at byte 12 and
  // is at least minimum bytes long.
  if (answer.type() != QOR_FRAME_RESPONSE || answer.bytes[12] != subFunction || answer.length < minimum) {
    return PXI94XX_ERROR_BAD_ANSWER;
  }
  return 0;
}

// reg counts dwords: FPGA 0 with register 3 gives byte address 12, and FPGA 1 with register 3
// gives 0x100000C.
uint32_t fpgaAddress(uint8_t fpga, uint16_t reg) { return uint32_t{reg} * 4 + (fpga == 1 ? kFpga1Base : 0); }

}  // namespace

void discardAnswers(uint8_t card) { discardFrames(bar0Of(card), kResponseRing); }

}  // namespace qor::pxi94xx

using namespace qor::pxi94xx;

uint32_t Pxi94xx__EepromReadData(uint8_t card, uint8_t selector, uint16_t address, uint16_t count, uint8_t* buffer) {
  // The address range is 0-255 and the count range is 0-256 bytes.
  if (buffer == nullptr || address > kEepromAddressMax || count > kEepromCountMax) {
    return PXI94XX_ERROR_INVALID_ARGUMENT;
  }
  // The buffer is zeroed before the card check, so every failure after this point leaves count
  // zero bytes.
  std::memset(buffer, 0, count);
  if (const uint32_t code = checkCard(card)) return code;
  // The 24-byte request holds the sub-function at 12, the selector at 16, the u16 address at 18
  // and the u16 count at 20.
  Instruction instruction(card, kCommandEeprom, 24);
  instruction.bytes[12] = kEepromRead;
  instruction.bytes[16] = selector;
  putU16(instruction.bytes + 18, address);
  putU16(instruction.bytes + 20, count);
  Answer answer;
  if (const uint32_t code = exchange(card, instruction, &answer)) return code;
  if (const uint32_t code = checkEepromAnswer(answer, kEepromRead, 24)) return code;
  uint16_t delivered = 0;
  std::memcpy(&delivered, answer.bytes.get() + 20, sizeof delivered);
  // The copy is the smallest of the count the answer reports at +20, the count asked for and the
  // bytes after the 24-byte header. For example, an answer 32 bytes long gives at most 8 bytes.
  // checkEepromAnswer has already made the length at least 24, so the subtraction cannot wrap.
  std::memcpy(buffer, answer.bytes.get() + 24, std::min<uint32_t>({delivered, count, answer.length - 24}));
  return 0;
}

uint32_t Pxi94xx__FpgaReadData(uint8_t card, uint8_t fpga, uint16_t reg, uint32_t* value) {
  if (value == nullptr || fpga > 1) return PXI94XX_ERROR_INVALID_ARGUMENT;
  *value = 0;
  if (const uint32_t code = checkCard(card)) return code;
  Instruction instruction(card, kCommandFpgaRead, 24);
  putU32(instruction.bytes + 12, fpgaAddress(fpga, reg));
  putU32(instruction.bytes + 16, 4);
  instruction.bytes[20] = 32;
  Answer answer;
  if (const uint32_t code = exchange(card, instruction, &answer)) return code;
  if (answer.length < 24) return PXI94XX_ERROR_BAD_ANSWER;
  *value = bigEndian32(answer.bytes.get() + 20);
  return 0;
}

uint32_t Pxi94xx__FpgaWriteData(uint8_t card, uint8_t fpga, uint16_t reg, uint32_t value) {
  if (fpga > 1) return PXI94XX_ERROR_INVALID_ARGUMENT;
  if (const uint32_t code = checkCard(card)) return code;
  // The write asks for an acknowledge, so a positive acknowledge (code 0) counts as success.
  Instruction instruction(card, kCommandFpgaWrite, 28, QOR_REQUEST_ACKNOWLEDGE);
  putU32(instruction.bytes + 12, fpgaAddress(fpga, reg));
  putU32(instruction.bytes + 16, 4);
  instruction.bytes[20] = 32;
  // The byte swap puts the value into the frame most significant byte first on a little-endian
  // host, the same order FpgaReadData decodes.
  putU32(instruction.bytes + 24, __builtin_bswap32(value));
  Answer answer;
  return exchange(card, instruction, &answer);
}

uint32_t Pxi94xx__HandlingWriteProtection(uint8_t card, uint8_t action, uint8_t eeprom, uint8_t* state) {
  if (state == nullptr || action > kWriteProtectionActionMax || eeprom > kEepromNumberMax) {
    return PXI94XX_ERROR_INVALID_ARGUMENT;
  }
  *state = 1;
  if (const uint32_t code = checkCard(card)) return code;
  const uint8_t subFunction = static_cast<uint8_t>(kWriteProtectionQuery + action);
  Instruction instruction(card, kCommandEeprom, 20);
  instruction.bytes[12] = subFunction;
  instruction.bytes[16] = eeprom;
  Answer answer;
  if (const uint32_t code = exchange(card, instruction, &answer)) return code;
  // An answer of at least 18 bytes guarantees that byte 17, the card's state, is present.
  if (const uint32_t code = checkEepromAnswer(answer, subFunction, 18)) return code;
  *state = answer.bytes[17];
  return 0;
}
