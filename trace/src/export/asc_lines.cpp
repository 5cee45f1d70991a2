/*
 * Turns one trace record into one ASC text line. appendAscLine picks a writer by bus type and
 * writes the time text first: LIN writes its own, and only for records whose reserved1 byte is 0;
 * Ethernet writes only for itemType 1. Each writer reads fixed record fields through offsetof,
 * fieldAt and bytesAt and appends them through AscLine. The file's base decides hex or decimal for
 * "based" numbers, while CAN and Ethernet data bytes are hex in every file.
 */
#include "asc_lines.hpp"

#include <algorithm>
#include <array>

namespace qor::trace {
namespace {

// Tests bit number of value; for example bit(0x14, 2) is true and bit(0x14, 1) is false.
bool bit(uint32_t value, unsigned number) { return (value >> number & 1u) != 0; }

// ---- CAN: hex, whatever the file's base; channels in decimal, as every ASC reader takes them.

uint8_t errorCaptureCode(std::span<const uint8_t> data, bool received) {
  // Error code bytes 8 and above, or empty data, give 0xC0, and a received frame adds 0x20. For
  // example, code 1 received gives 0x80 + 0x20 = 0xA0, which is printed as 10100000.
  static constexpr std::array<uint8_t, 8> kByErrorCode{0xC0, 0x80, 0x40, 0xC0, 0x00, 0x00, 0xC0, 0x00};
  const uint8_t code = data.empty() || data[0] >= kByErrorCode.size() ? 0xC0 : kByErrorCode[data[0]];
  return static_cast<uint8_t>(code + (received ? 0x20 : 0));
}

// Flag bit 4 makes a trigger-event line and bit 2 an error frame; otherwise a CANFD line follows.
// Bit 1 selects Tx over Rx, bit 0 marks an extended identifier, and bits 3, 5 and 6 adjust the
// identifier and frame flags.
void appendCan(AscLine& line, const TraceEntry& entry) {
  const auto record = entry.record();
  const uint8_t flags = record[offsetof(Qor_Trace_Entry_Can_t, flags)];
  const auto data = bytesAt(record, offsets::kCanData, record[offsetof(Qor_Trace_Entry_Can_t, dataLength)]);
  // Data byte 0 means a rising edge and 1 a falling edge; any other first byte, or no data at all,
  // writes a user event followed by each byte in hex.
  if (bit(flags, 4)) {
    line << "log trigger event";
    if (!data.empty() && data[0] == 0) {
      line << " (rising edge on trigger input)";
    } else if (!data.empty() && data[0] == 1) {
      line << " (falling edge on trigger input)";
    } else {
      line << " (user event)";
      for (uint8_t byte : data) (line << " ").hex(byte);
    }
    line << "\n";
    return;
  }
  if (bit(flags, 2)) {
    const uint8_t ecc = errorCaptureCode(data, !bit(flags, 1));
    line.decimal(entry.channelId()) << " ErrorFrame ECC: ";
    // Prints the 8 bits of the code with the most significant bit first.
    for (int index = 7; index >= 0; --index) line << (bit(ecc, static_cast<unsigned>(index)) ? "1" : "0");
    line << "\n";
    return;
  }
  uint32_t identifier = fieldAt<uint32_t>(record, offsetof(Qor_Trace_Entry_Can_t, identifier));
  // Bit 0 clears identifier bit 31 and appends an "x": 0x80000123 is written as "123x".
  if (bit(flags, 0)) identifier &= ~(1u << 31);
  if (bit(flags, 3)) identifier &= ~(1u << 30);
  line << "CANFD ";
  line.decimal(entry.channelId()) << (bit(flags, 1) ? " Tx" : " Rx") << " ";
  line.hex(identifier) << (bit(flags, 0) ? "x" : "") << "  " << (bit(flags, 5) ? " 1" : " 0")
                       << (bit(flags, 6) ? " 1" : " 0") << " ";
  line.hex(record[offsetof(Qor_Trace_Entry_Can_t, dlc)]) << " ";
  // The data length is decimal, right-aligned and blank-filled to 2: 8 becomes " 8" and 64 becomes
  // "64". Each data byte then follows behind a space.
  line.number(data.size(), {Radix::Decimal, 2, true});
  line.hexBytes(data, " ");
  // With flag bits 3 and 5 set, frameFlags is 0x1000 + 0x2000 = 0x3000, which is written "3000".
  const unsigned frameFlags =
      (bit(flags, 3) ? 0x1000u : 0) + (bit(flags, 5) ? 0x2000u : 0) + (bit(flags, 6) ? 0x4000u : 0);
  line << " 0 0 ";
  line.hex(frameFlags) << " 0 0 0 0 0\n";
}

// ---- Ethernet

void appendEthernet(AscLine& line, const TraceEntry& entry) {
  const auto record = entry.record();
  const auto frame = bytesAt(record, offsets::kEthernetFrame,
                             fieldAt<uint16_t>(record, offsetof(Qor_Trace_Entry_Ethernet_t, frameLength)));
  line << "ETH ";
  // The direction comes from bit 0 of record byte 40. The frame length is left-aligned to width 3
  // in decimal files and 2 in hex files, so 60 bytes become "60 :" or "3c:", followed by the frame
  // as unbroken hex.
  line.based(entry.channelId()) << " " << (bit(fieldAt<uint8_t>(record, 40), 0) ? "Tx " : "Rx ");
  line.based(frame.size(), line.decimalFile() ? 3 : 2) << ":";
  line.hexBytes(frame, "");
  line << "\n";
}

// ---- FlexRay: channels in decimal, the other numbers in the file's base.

const char* channelCode(uint8_t channel) {
  // Channels 0, 1 and 2 map to "1 ", "2 " and "3 "; any other value maps to "0 ". Each text
  // includes its trailing space.
  switch (channel) {
    case 0:
      return "1 ";
    case 1:
      return "2 ";
    case 2:
      return "3 ";
    default:
      return "0 ";
  }
}

// Bits 2 and 1 select the base value, bit 3 adds 4 and bit 4 adds 8. For example, indicator 0x1A
// (bits 1, 3 and 4) gives 0x80012 + 4 + 8 = 0x8001E.
uint32_t frameState(uint8_t indicator) {
  uint32_t state =
      bit(indicator, 2) ? (bit(indicator, 1) ? 0x80011u : 0x80001u) : (bit(indicator, 1) ? 0x80012u : 0x80002u);
  if (bit(indicator, 3)) state += 4;
  if (bit(indicator, 4)) state += 8;
  return state;
}

// This is called only for types 7 and 9, so the second value of each pair is the type 9 value:
// type 9 on channel 1 gives 8.
unsigned errorValue(uint16_t type, uint8_t channel) {
  switch (channel) {
    case 0:
      return type == 7 ? 1 : 2;
    case 1:
      return type == 7 ? 4 : 8;
    case 2:
      return type == 7 ? 5 : 10;
    default:
      return 0;
  }
}

void appendFlexRayFrame(AscLine& line, const TraceEntry& entry, uint16_t type) {
  const auto record = entry.record();
  const uint8_t indicator = fieldAt<uint8_t>(record, offsetof(Qor_Trace_Entry_FlexRay_t, indicator));
  // The payload length is counted in 2-byte words, so 4 words give 8 bytes.
  const auto payload = bytesAt(record, offsets::kFlexRayPayload,
                               2u * fieldAt<uint8_t>(record, offsetof(Qor_Trace_Entry_FlexRay_t, payloadWords)));
  line << channelCode(fieldAt<uint8_t>(record, offsetof(Qor_Trace_Entry_FlexRay_t, channel)));
  line.based(fieldAt<uint16_t>(record, offsetof(Qor_Trace_Entry_FlexRay_t, slot))) << " ";
  line.based(fieldAt<uint8_t>(record, offsetof(Qor_Trace_Entry_FlexRay_t, cycle))) << " ";
  line << (type == 1 ? "Rx " : "Tx ") << "0 ";
  line.based(frameState(indicator)) << " 5 ";
  // The fixed 40 follows the file's base: it is written "28" in hex files and "40" in decimal
  // files.
  line.based(40) << " ";
  line.based(fieldAt<uint16_t>(record, offsetof(Qor_Trace_Entry_FlexRay_t, headerCrc))) << " FlexRay_Frame_[x|x|x] ";
  line.based(payload.size()) << " ";
  // With indicator bit 2 set, a "0" replaces the length and payload. Otherwise each byte is
  // zero-filled to width 2 but never cut, so 255 in a decimal file stays "255".
  if (bit(indicator, 2)) {
    line << "0";
  } else {
    line.based(payload.size());
    for (uint8_t byte : payload) (line << " ").basedFilled(byte, 2);
  }
}

void appendFlexRay(AscLine& line, const TraceEntry& entry) {
  static constexpr std::array<uint8_t, 8> kSymbolA{2, 2, 2, 1, 1, 2, 2, 2};
  static constexpr std::array<uint8_t, 8> kSymbolB{6, 0, 4, 2, 3, 1, 32, 19};
  const auto record = entry.record();
  const uint16_t type = fieldAt<uint16_t>(record, offsetof(Qor_Trace_Entry_FlexRay_t, entryType));
  const uint8_t byte40 = fieldAt<uint8_t>(record, 40);
  const uint8_t byte43 = fieldAt<uint8_t>(record, 43);
  line << "Fr ";
  const auto head = [&](const char* kind) -> AscLine& {
    // Writes the kind text, then "1 0 ", then the decimal channel and a space; each kind string
    // carries its own trailing blanks.
    return (line << kind << "1 0 ").decimal(entry.channelId()) << " ";
  };
  switch (type) {
    case 1:
    case 2:
      head("RMSG  ");
      appendFlexRayFrame(line, entry, type);
      break;
    case 3:
      head("SCE  ") << "0 ";
      line.based(byte40) << " Rx 5 0 0 0 0 0 NM_Vector: 0";
      break;
    case 4:
      head("SE  ") << "0 0 5 ";
      // Both tables are indexed by byte 40, and an index of 8 or more gives 2 and 0. For example,
      // byte 40 = 3 gives 1 and 2.
      line.based(byte40 < kSymbolA.size() ? kSymbolA[byte40] : 2) << " ";
      line.based(byte40 < kSymbolB.size() ? kSymbolB[byte40] : 0) << " 0 0 0 0";
      break;
    case 5:
      head("SCE  ") << "0 ";
      break;
    case 6:
      head("SCE  ") << channelCode(byte40);
      break;
    case 7:
    case 8:
    case 9:
    case 10:
      // Types 8 and 10 carry no error value of their own.
      head("EE  ") << channelCode(byte43) << "5 4 ";
      line.based(type == 7 || type == 9 ? errorValue(type, byte43) : 0) << " 0 0";
      break;
    default:
      head("EE  ") << "0 5 6 0 0 0";
      break;  // status, and types this writer does not know
  }
  line << "\n";
}

// ---- LIN

struct LinEvent {
  // Bits 0 to 7 select, in this order, the direction, data count, data bytes, checksum, header
  // times, SOF, bit rate and break fields.
  uint8_t f1;
  // Bits index kF2, where bit 1 writes "EOB =" followed by one "0.0" per data byte.
  uint8_t f2;
  // Bits 0 to 2 index kF3.
  uint8_t f3;
};

// Status bits are tested in priority order: bits 3 and 6 together, then bit 0 or bit 2 (bit 0
// picks the parity text), then bit 1, then bit 4, then bit 5; none of these means a plain frame.
// The identifier keeps only its low 6 bits, so 0xC5 becomes 0x05.
LinEvent appendLinEvent(AscLine& line, uint16_t status, uint8_t identifierByte) {
  const uint8_t identifier = identifierByte & 0x3F;
  if (bit(status, 3) && bit(status, 6)) {
    (line << " ").based(identifier) << " TransmErr  ";
    return {0xF0, 0x61, 0x01};
  }
  if (bit(status, 0) || bit(status, 2)) {
    line << " RcvError: " << (bit(status, 0) ? " invalid identifier parity  " : " inconsistent sync field  ")
         << " StateReason =  0  ShortError = 0  DlcTimeout = 0  HasDataBytes = 0  ";
    return {0xE0, 0xF0, 0x01};
  }
  if (bit(status, 1)) {
    (line << " ").based(identifier) << " CSErr  ";
    return {0xFF, 0xFF, 0x01};
  }
  if (bit(status, 4)) {
    (line << " ").based(identifier) << " EvTrigFrmInfo  "
                                    << (identifierByte != 0 ? " falling edge at trigger input"
                                                            : " rising edge at trigger input");
    return {0, 0, 0};
  }
  if (bit(status, 5)) {
    line << " WakeupFrame  ";
    return {0x61, 0, 0x06};
  }
  (line << " ").based(identifier);
  return {0xFF, 0xFF, 0x01};
}

void appendLinBitRate(AscLine& line, uint32_t bitTime) {
  // Divides the bit time by 8 and takes 1e9 over the result. For example, 833333 >> 3 = 104166
  // gives 9600, written as "BR = 9600  " because it is left-aligned to width 5. A quotient of 0
  // gives 0.
  const uint32_t nanoseconds = bitTime >> 3;
  // Whole bits per second from integers: a floating-point quotient falls one short at bit times such as 10 us.
  const uint64_t bitRate = nanoseconds == 0 ? 0 : uint64_t{1000000000} / nanoseconds;
  (line << "BR = ").number(bitRate, {Radix::Decimal, 5}) << " ";
}

void appendLin(AscLine& line, const TraceEntry& entry, const AscLineTimes& times) {
  const auto record = entry.record();
  const uint16_t status = fieldAt<uint16_t>(record, offsetof(Qor_Trace_Entry_Lin_t, status));
  // The count is capped at 9, and its last byte is the checksum. A count of 3 gives 2 data bytes
  // with the checksum in bytes[2]; a count of 0 gives no data and a checksum of 0.
  const uint8_t count = std::min<uint8_t>(record[offsetof(Qor_Trace_Entry_Lin_t, byteCount)], 9);
  const auto bytes = record.subspan(offsetof(Qor_Trace_Entry_Lin_t, bytes), count);
  const auto dataBytes = bytes.first(count > 0 ? count - 1u : 0u);
  // Bytes are right-aligned and zero-filled: 7 is written "007" in decimal files and "07" in hex
  // files.
  const NumberFormat byteFormat{line.fileRadix(), line.decimalFile() ? 3 : 2, true, true};

  line << times.time << " ";
  // Channel 1 is written "Li"; any other channel is written "L" followed by the number in the
  // file's base, for example "L2".
  if (entry.channelId() == 1) {
    line << "Li";
  } else {
    (line << "L").based(entry.channelId());
  }
  const LinEvent event = appendLinEvent(line, status, record[offsetof(Qor_Trace_Entry_Lin_t, identifier)]);
  if (bit(event.f1, 0)) line << (bit(status, 6) ? " Tx" : " Rx");
  if (bit(event.f1, 1)) (line << " ").based(dataBytes.size()) << " ";
  if (bit(event.f1, 2)) {
    for (uint8_t byte : dataBytes) line.number(byte, byteFormat) << " ";
  }
  if (bit(event.f1, 3)) (line << "checksum = ").number(count > 0 ? bytes.back() : 0, byteFormat) << " ";
  if (bit(event.f1, 4)) line << "header time = 0, full time = 0 ";
  if (bit(event.f1, 5)) line << "SOF = " << secondsText6(times.sinceStart) << " ";
  if (bit(event.f1, 6)) appendLinBitRate(line, fieldAt<uint32_t>(record, offsetof(Qor_Trace_Entry_Lin_t, bitTime)));
  if (bit(event.f1, 7)) line << "break = 0 0";
  // The null entry at index 1 selects the per-byte EOB text in the loop below.
  static constexpr std::array<const char*, 8> kF2{" EOH = 0.0", nullptr,    " sim = 0", " EOF = 0.0",
                                                  " RBR = 0",   " HBR = 0", " HSO = 0", " RSO = 0"};
  for (unsigned index = 0; index < kF2.size(); ++index) {
    if (!bit(event.f2, index)) continue;
    if (kF2[index] != nullptr) {
      line << kF2[index];
    } else {
      line << " EOB =";
      for (size_t byte = 0; byte < dataBytes.size(); ++byte) line << " 0.0";
    }
  }
  static constexpr std::array<const char*, 3> kF3{" CSM = unknown", " 0", " LengthCode = 0"};
  for (unsigned index = 0; index < kF3.size(); ++index) {
    if (bit(event.f3, index)) line << kF3[index];
  }
  line << "\n";
}

}  // namespace

// Buses with no case, LIN records with a nonzero reserved1 byte and Ethernet records whose
// itemType is not 1 leave line unchanged.
void appendAscLine(AscLine& line, const TraceEntry& entry, const AscLineTimes& times) {
  const auto record = entry.record();
  switch (entry.busType()) {
    case QOR_TRACE_BUS_CAN:
      line << times.time << " ";
      appendCan(line, entry);
      break;
    case QOR_TRACE_BUS_LIN:
      if (record[offsetof(Qor_Trace_Entry_Lin_t, reserved1)] == 0) appendLin(line, entry, times);
      break;
    case QOR_TRACE_BUS_FLEXRAY:
      line << times.time << " ";
      appendFlexRay(line, entry);
      break;
    case QOR_TRACE_BUS_ETHERNET:
      if (fieldAt<uint16_t>(record, offsetof(Qor_Trace_Entry_Ethernet_t, itemType)) == 1) {
        line << times.time << " ";
        appendEthernet(line, entry);
      }
      break;
    default:
      break;
  }
}

}  // namespace qor::trace
