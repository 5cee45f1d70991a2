// AShell messages: an APIX chip's registers through 8-byte SPI frames on the data channel. Addresses of 20 bits go
// in the frame; above them the chip adds a base address that a message sets first, and puts back afterwards when asked
// to, also when the access itself failed. The base is the chip's, shared by everyone who talks to it.
#include <array>
#include <cstring>

#include "lvds_library.hpp"
#include "qor_lvds_apix.h"
#include "qor_lvds_data.h"

namespace {

using namespace qor;
using namespace qor::lvds;

// The mask of flag bits checkFlags accepts in a message; the code uses the short-address,
// long-address and keep-base flags.
constexpr uint32_t kMessageFlags = 7;
// Sizes above this value are refused by checkMessage, and readShort refuses them in an answer.
constexpr uint8_t kLastSize = QOR_LVDS_APIX_ASHELL_MSG_SIZE_32;
// Addresses at or above 2^20 do not fit the frame's 20 address bits and go through withBase.
constexpr uint32_t kShortAddressLimit = 0x100000;
constexpr uint32_t kAddressBits = 0xFFFFF;
// Writes and reads each have their own base register, chosen by baseRegister.
constexpr uint32_t kWriteBaseRegister = 0x22010;
constexpr uint32_t kReadBaseRegister = 0x22014;
// Bits of frame byte 6: bits 0-3 hold address bits 16-19, 0x08 marks a bus error in an answer,
// 0x10 a write, 0x20 the base, and bits 6-7 the size.
constexpr uint8_t kWriteBit = 0x10;
constexpr uint8_t kBaseBit = 0x20;
constexpr uint8_t kBusErrorBit = 0x08;
constexpr uint8_t kSizeShift = 6;
constexpr size_t kFrameBytes = 8;
using Frame = std::array<uint8_t, kFrameBytes>;

// The frame's address bytes 4 to 6, without the write bit.
void putAddress(Frame& frame, const Qor_Lvds_Apix_AShellMsg_t& message) {
  // For address 0x30012345 the frame gets 0x45, 0x23 and a low nibble of 1, plus the base bit; the
  // 0x30000000 part is the base that withBase writes first.
  const bool longAddress = message.address >= kShortAddressLimit;
  frame[4] = static_cast<uint8_t>(message.address);
  frame[5] = static_cast<uint8_t>(message.address >> 8);
  // Byte 6 is assigned here, not or-ed, so the write bit must be set after this call.
  frame[6] = static_cast<uint8_t>(((message.address >> 16) & 0x0F) | (message.size << kSizeShift));
  // A short address still uses the base when the short-address flag is given without the
  // long-address flag.
  const bool shortWithBit =
      (message.flags & QOR_LVDS_ASHELL_SHORT_ADDRESS) && !(message.flags & QOR_LVDS_ASHELL_LONG_ADDRESS);
  if (longAddress || shortWithBit) frame[6] |= kBaseBit;
}

// The frame goes out; with rx, the chip's 8 bytes come back.
uint32_t transfer(const kit::Call& call, const Frame& frame, Frame* rx) {
  Qor_Lvds_Data_Transfer_t request{};
  request.txCount = kFrameBytes;
  // rxCount 0 makes the transfer send only; writes take this path.
  request.rxCount = rx != nullptr ? kFrameBytes : 0;
  std::memcpy(request.txData, frame.data(), kFrameBytes);
  Qor_Lvds_Data_TransferResult_t result{};
  if (uint32_t code = Qor_Lvds_Common_Data_SpiTransfer(call.port(), &request, &result)) return code;
  if (rx == nullptr) return 0;
  // Fewer than 8 bytes back cannot be a frame, so the call fails rather than copying a partial
  // answer.
  if (result.rxCount < kFrameBytes) {
    return call.fail(kLvds.code(kResponseBufferUndersized), "reponse buffer (%u bytes) < response data (%zu bytes)",
                     unsigned{result.rxCount}, kFrameBytes);
  }
  std::memcpy(rx->data(), result.rxData, kFrameBytes);
  return 0;
}

// Checks run in this order: firmware, message pointer, flags, reserved bytes, size, then address;
// an address of 2^20 or more needs the long-address flag.
uint32_t checkMessage(const kit::Call& call, const Qor_Lvds_Apix_AShellMsg_t* message, const void* reserved,
                      size_t reservedBytes) {
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = call.checkPointer(message, "message")) return code;
  if (uint32_t code = checkFlags(call, message->flags, kMessageFlags)) return code;
  if (uint32_t code = call.checkReserved(std::span(static_cast<const uint8_t*>(reserved), reservedBytes))) return code;
  if (message->size > kLastSize) {
    return call.fail(kLvds.code(kInvalidParameter), "message size to large (use 'Qor_Lvds_Apix_AShellMsg_Size_t')");
  }
  if (message->address >= kShortAddressLimit && !(message->flags & QOR_LVDS_ASHELL_LONG_ADDRESS)) {
    return call.fail(kLvds.code(kInvalidParameter), "address to large");
  }
  return 0;
}

// A read of a register below the base's reach: the checks are the caller's.
uint32_t readShort(const kit::Call& call, const Qor_Lvds_Apix_AShellMsg_t& message,
                   Qor_Lvds_Apix_AShellMsg_Result_t& result) {
  // Cleared first, so a failed read leaves the result all zero.
  result = {};
  Frame frame{};
  // A read sends the caller's readByte in byte 3, with data bytes 0 to 2 zero.
  frame[3] = message.readByte;
  putAddress(frame, message);
  Frame answer{};
  if (uint32_t code = transfer(call, frame, &answer)) return code;
  // The chip's bus-error bit is returned as its own code, without a message through call.fail.
  if (answer[6] & kBusErrorBit) return kLvds.code(kChipBusError);
  // The size is taken from the answer, not from the request, and must again be a known size.
  const uint8_t size = answer[6] >> kSizeShift;
  if (size > kLastSize) return call.fail(kLvds.code(kInvalidParameter), "response has wrong message size");
  result.flags = message.flags & QOR_LVDS_ASHELL_SHORT_ADDRESS;
  result.size = size;
  result.addressHigh = answer[5];
  result.addressLow = answer[4];
  // Data is right-aligned in bytes 0 to 3: a 32-bit value uses all four, a 16-bit value bytes 2
  // and 3, any other size byte 3 only; bytes below first stay zero from the clearing above.
  const size_t first = size == QOR_LVDS_APIX_ASHELL_MSG_SIZE_32 ? 0 : size == QOR_LVDS_APIX_ASHELL_MSG_SIZE_16 ? 2 : 3;
  std::memcpy(result.data + first, answer.data() + first, 4 - first);
  return 0;
}

uint32_t writeShort(const kit::Call& call, const Qor_Lvds_Apix_AShellMsg_t& message) {
  Frame frame{};
  const size_t first = message.size == QOR_LVDS_APIX_ASHELL_MSG_SIZE_32   ? 0
                       : message.size == QOR_LVDS_APIX_ASHELL_MSG_SIZE_16 ? 2
                                                                          : 3;
  std::memcpy(frame.data() + first, message.data + first, 4 - first);
  putAddress(frame, message);
  // Must follow putAddress, which assigns frame[6].
  frame[6] |= kWriteBit;
  return transfer(call, frame, nullptr);
}

uint32_t baseRegister(bool forWrites) { return forWrites ? kWriteBaseRegister : kReadBaseRegister; }

// The base register keeps base bits 20-27 in data[0] and bits from 28 up in data[1]; its address
// lies below 2^20, so reading it needs no base of its own.
uint32_t readBase(const kit::Call& call, bool forWrites, uint32_t* base) {
  Qor_Lvds_Apix_AShellMsg_t message{};
  message.address = baseRegister(forWrites);
  message.size = QOR_LVDS_APIX_ASHELL_MSG_SIZE_32;
  Qor_Lvds_Apix_AShellMsg_Result_t result{};
  if (uint32_t code = readShort(call, message, result)) return code;
  *base = uint32_t{result.data[1]} << 28 | uint32_t{result.data[0]} << 20;
  return 0;
}

// The inverse of readBase: base 0x30000000 gives data[0] = 0x00 (0x300 cut to a byte) and data[1]
// = 0x03, which readBase turns back into 0x30000000.
uint32_t writeBase(const kit::Call& call, bool forWrites, uint32_t base) {
  Qor_Lvds_Apix_AShellMsg_t message{};
  message.address = baseRegister(forWrites);
  message.size = QOR_LVDS_APIX_ASHELL_MSG_SIZE_32;
  message.data[0] = static_cast<uint8_t>(base >> 20);
  message.data[1] = static_cast<uint8_t>(base >> 28);
  return writeShort(call, message);
}

// Runs the access with the base set for a long address; with QOR_LVDS_ASHELL_KEEP_BASE the base that was there is
// written back whatever the access gave, and the first failure is returned.
template <class Access>
uint32_t withBase(const kit::Call& call, const Qor_Lvds_Apix_AShellMsg_t& message, bool forWrites, Access access) {
  // Short addresses never touch the base register.
  if (message.address < kShortAddressLimit) return access();
  const bool keep = message.flags & QOR_LVDS_ASHELL_KEEP_BASE;
  uint32_t saved = 0;
  if (keep) {
    // A failed read of the old base stops the call before anything is written.
    if (uint32_t code = readBase(call, forWrites, &saved)) return code;
  }
  // The base is the address with its low 20 bits cleared: 0x30012345 writes 0x30000000.
  if (uint32_t code = writeBase(call, forWrites, message.address & ~kAddressBits)) return code;
  const uint32_t result = access();
  if (!keep) return result;
  // The old base is written back even when the access failed; the access's code wins over the
  // restore's.
  const uint32_t restored = writeBase(call, forWrites, saved);
  return result != 0 ? result : restored;
}

uint32_t checkBaseFlags(const kit::Call& call, uint8_t flags, std::span<const uint8_t> reserved) {
  // Mask 1: the only flag selects the write base register over the read base register.
  if (uint32_t code = checkFlags(call, flags, 1)) return code;
  return call.checkReserved(reserved);
}

}  // namespace

extern "C" {

uint32_t Qor_Lvds_Apix_AShellMsg_Write(uint32_t port, const Qor_Lvds_Apix_AShellMsg_t* message) try {
  const kit::Call call(kLvds, port);
  // The reserved pointer is formed only for a non-null message, since checkMessage checks the
  // pointer after receiving it; a write's two reserved bytes begin at readByte, which writes do
  // not use.
  if (uint32_t code = checkMessage(call, message, message ? &message->readByte : nullptr, 2)) return code;
  return withBase(call, *message, true, [&] { return writeShort(call, *message); });
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Apix_AShellMsg_Read(uint32_t port, const Qor_Lvds_Apix_AShellMsg_t* message,
                                      Qor_Lvds_Apix_AShellMsg_Result_t* result) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkMessage(call, message, message ? &message->reserved : nullptr, 1)) return code;
  if (uint32_t code = call.checkPointer(result, "result")) return code;
  *result = {};
  return withBase(call, *message, false, [&] { return readShort(call, *message, *result); });
} catch (...) {
  return kLvds.failedCall(port);
}

// selector[0] picks the register (1 the write base, 0 the read base) and its other three bytes are
// reserved; out[1] is always written as 0.
uint32_t Qor_Lvds_Apix_AShellMsg_GetBaseAddress(uint32_t port, const uint8_t selector[4], uint32_t out[2]) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = call.checkPointer(selector, "selector")) return code;
  if (uint32_t code = call.checkPointer(out, "out")) return code;
  if (uint32_t code = checkBaseFlags(call, selector[0], std::span(selector + 1, 3))) return code;
  uint32_t base = 0;
  if (uint32_t code = readBase(call, selector[0] == 1, &base)) return code;
  out[0] = base;
  out[1] = 0;
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Apix_AShellMsg_SetBaseAddress(uint32_t port,
                                                const Qor_Lvds_Apix_AShellMsg_BaseAddress_t* record) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkLvdsFirmware(call)) return code;
  if (uint32_t code = call.checkPointer(record, "record")) return code;
  if (uint32_t code = checkBaseFlags(call, record->flags, record->reserved)) return code;
  // Only bits 20 and up can be a base; readBase could never give back low bits.
  if (record->baseAddress & kAddressBits) {
    return call.fail(kLvds.code(kInvalidParameter), "BaseAddress wrong, last 20 bits has to be zero");
  }
  // Flags 1 selects the write base register, 0 the read base register.
  return writeBase(call, record->flags == 1, record->baseAddress);
} catch (...) {
  return kLvds.failedCall(port);
}

}  // extern "C"
