// The pattern generators: one request of command 0x26 per function, whose answer is keyed by the sub-function and
// the generator's index.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "lvds_generator_records.hpp"
#include "lvds_library.hpp"
#include "qor_lvds_pattern.h"

namespace {

using namespace qor;
using namespace qor::lvds;
namespace gen = qor::lvds_generator;

// Passed to call.exchange by every request in this file.
constexpr uint8_t kControlBytes = 2;
// Picture formats 1 and 2 are accepted. Pattern1Data_Get reports any other format it receives as
// 0.
constexpr uint8_t kFirstPictureFormat = 1;
constexpr uint8_t kLastPictureFormat = 2;
constexpr uint8_t kUnknownPictureFormat = 0;
// The head of a data record: the pattern head, the picture format, a zero byte and the length.
constexpr uint32_t kDataHead = 8;

// The port's checks, then the flags and reserved bytes of a record that has them.
uint32_t checkSelector(const kit::Call& call, const Qor_Lvds_PattGen_Selector_t* selector) {
  // The pointer is checked first so that flags and reserved are read only from a non-null
  // selector.
  if (uint32_t code = call.checkPointer(selector, "selector")) return code;
  if (uint32_t code = checkFlags(call, selector->flags)) return code;
  return call.checkReserved(selector->reserved);
}

// A format of 0 or 3 fails with kUnknownMode; 1 and 2 return 0.
uint32_t checkPictureFormat(const kit::Call& call, uint8_t format) {
  return format < kFirstPictureFormat || format > kLastPictureFormat
             ? call.fail(kLvds.code(kUnknownMode), "picture format is unknown")
             : 0;
}

// Every request starts with the sub-function, the generator index and two zero bytes. Callers
// append the rest up to size; for example, Init sizes 8 and appends one 32-bit value after the
// 4-byte head.
kit::RecordWriter patternRequest(uint8_t sub, uint8_t generator, size_t size) {
  kit::RecordWriter record(size);
  record.u8(sub).u8(generator).u16(0);
  return record;
}

uint32_t exchange(const kit::Call& call, const kit::RecordWriter& record, std::vector<uint8_t>& answer) {
  return call.exchange(gen::kPatternCommand, kControlBytes, record, answer);
}

// This overload is for requests whose answer carries nothing the caller reads, so it discards the
// answer.
uint32_t exchange(const kit::Call& call, const kit::RecordWriter& record) {
  std::vector<uint8_t> answer;
  return exchange(call, record, answer);
}

// A function whose record is the selector alone.
uint32_t selectorCommand(uint32_t port, const Qor_Lvds_PattGen_Selector_t* selector, uint8_t sub) {
  return onLvds(port, [&](const kit::Call& call) {
    if (uint32_t code = checkSelector(call, selector)) return code;
    // The record is the head alone.
    return exchange(call, patternRequest(sub, selector->generator, sizeof(gen::PatternHead)));
  });
}

}  // namespace

extern "C" {

// Reset, Enable, Disable, Start and Stop differ only in the sub-function they pass.
uint32_t Qor_Lvds_PattGen_Reset(uint32_t port, const Qor_Lvds_PattGen_Selector_t* selector) {
  return selectorCommand(port, selector, gen::kPatternReset);
}

uint32_t Qor_Lvds_PattGen_Enable(uint32_t port, const Qor_Lvds_PattGen_Selector_t* selector) {
  return selectorCommand(port, selector, gen::kPatternEnable);
}

uint32_t Qor_Lvds_PattGen_Disable(uint32_t port, const Qor_Lvds_PattGen_Selector_t* selector) {
  return selectorCommand(port, selector, gen::kPatternDisable);
}

uint32_t Qor_Lvds_PattGen_Start(uint32_t port, const Qor_Lvds_PattGen_Selector_t* selector) {
  return selectorCommand(port, selector, gen::kPatternStart);
}

uint32_t Qor_Lvds_PattGen_Stop(uint32_t port, const Qor_Lvds_PattGen_Selector_t* selector) {
  return selectorCommand(port, selector, gen::kPatternStop);
}

uint32_t Qor_Lvds_PattGen_Init(uint32_t port, const Qor_Lvds_PattGen_Setting_t* patternType) {
  return onLvds(port, [&](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(patternType, "patternType")) return code;
    if (uint32_t code = checkFlags(call, patternType->flags)) return code;
    if (uint32_t code = call.checkReserved(patternType->reserved)) return code;
    // The two refusals carry different codes: a type of 0 is an invalid parameter, and any other
    // value except the one known type is an unknown mode.
    if (patternType->value == 0) return call.fail(kLvds.code(kInvalidParameter), "pattern type is invalid");
    if (patternType->value != QOR_LVDS_PATTGEN_PATTERN_TYPE) {
      return call.fail(kLvds.code(kUnknownMode), "pattern type is unknown");
    }
    // The known type constant is sent rather than the caller's value; the two are equal by this
    // point.
    kit::RecordWriter record = patternRequest(gen::kPatternInit, patternType->generator, 8);
    record.u32(QOR_LVDS_PATTGEN_PATTERN_TYPE);
    return exchange(call, record);
  });
}

uint32_t Qor_Lvds_PattGen_Default_Create(uint32_t port, const Qor_Lvds_PattGen_Setting_t* pictureFormat) {
  return onLvds(port, [&](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(pictureFormat, "pictureFormat")) return code;
    if (uint32_t code = checkFlags(call, pictureFormat->flags)) return code;
    if (uint32_t code = call.checkReserved(pictureFormat->reserved)) return code;
    if (uint32_t code = checkPictureFormat(call, pictureFormat->value)) return code;
    kit::RecordWriter record = patternRequest(gen::kPatternDefaultCreate, pictureFormat->generator, 8);
    // The format byte is followed by three zero bytes, making 8 bytes with the head.
    record.u8(pictureFormat->value).zeros(3);
    return exchange(call, record);
  });
}

uint32_t Qor_Lvds_PattGen_Pattern1Data_Set(uint32_t port, const Qor_Lvds_PattGen_Data_t* record, const uint8_t* data) {
  return onLvds(port, [&](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(record, "record")) return code;
    if (uint32_t code = checkFlags(call, record->flags)) return code;
    if (uint32_t code = checkPictureFormat(call, record->pictureFormat)) return code;
    uint32_t room = 0;
    // The room is the piece length left after the 8-byte data head. A length above it is refused
    // before anything is sent.
    if (uint32_t code = call.pieceLength(kDataHead, &room)) return code;
    if (record->length > room) return call.fail(kLvds.code(kInvalidParameter), "maximum length = %u bytes", room);
    if (record->length != 0) {
      if (uint32_t code = call.checkPointer(data, "data")) return code;
    }
    kit::RecordWriter request = patternRequest(gen::kPatternDataSet, record->generator, kDataHead + record->length);
    // After the head comes the format, a zero byte, the 16-bit length, then exactly length data
    // bytes.
    request.u8(record->pictureFormat).u8(0).u16(record->length).bytes(data, record->length);
    return exchange(call, request);
  });
}

uint32_t Qor_Lvds_PattGen_Pattern1Data_Get(uint32_t port, const Qor_Lvds_PattGen_Data_t* request,
                                           Qor_Lvds_PattGen_DataResult_t* result, uint8_t* data) {
  return onLvds(port, [&](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(request, "request")) return code;
    if (uint32_t code = call.checkPointer(result, "result")) return code;
    if (uint32_t code = checkFlags(call, request->flags)) return code;
    // The request's pictureFormat goes through checkReserved, since the device's answer supplies
    // the format.
    if (uint32_t code = call.checkReserved(request->pictureFormat)) return code;
    if (request->length != 0) {
      if (uint32_t code = call.checkPointer(data, "data")) return code;
    }
    std::vector<uint8_t> answer;
    if (uint32_t code = exchange(call, patternRequest(gen::kPatternDataGet, request->generator, 4), answer)) {
      return code;
    }
    const kit::AnswerReader reader(answer);
    // The answer is the 4-byte head, the format at offset 4, the length at offset 6 and the data
    // from offset 8.
    const uint8_t format = reader.u8(4);
    const uint16_t length = reader.u16(6);
    const auto bytes = reader.bytes(kDataHead, length);
    // This check catches an answer shorter than 8 plus its declared length. The next one catches a
    // caller's buffer that is too small, for example a length of 20 against a request length of
    // 16. Both fail with kResponseBufferUndersized before data is written.
    if (!reader.complete()) {
      return call.fail(kLvds.code(kResponseBufferUndersized), "reponse buffer (%zu bytes) < response data (%u bytes)",
                       answer.size(), kDataHead + length);
    }
    if (length > request->length) {
      return call.fail(kLvds.code(kResponseBufferUndersized), "reponse buffer (%u bytes) < response data (%u bytes)",
                       unsigned{request->length}, unsigned{length});
    }
    // Exactly length bytes are copied. A length of 0 writes nothing, so a null data pointer with
    // request length 0 is never touched.
    std::ranges::copy(bytes, data);
    *result = {};
    // The generator index comes from the request, not from the answer.
    result->generator = request->generator;
    const bool known = format >= kFirstPictureFormat && format <= kLastPictureFormat;
    result->pictureFormat = known ? format : kUnknownPictureFormat;
    result->length = length;
    return 0u;
  });
}

uint32_t Qor_Lvds_PattGen_Pattern1Def_Set(uint32_t port, const Qor_Lvds_PattGen_Definition_t* definition) {
  return onLvds(port, [&](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(definition, "definition")) return code;
    if (uint32_t code = checkFlags(call, definition->flags)) return code;
    if (uint32_t code = call.checkReserved(definition->reserved)) return code;
    // The record is the 4-byte head, two 16-bit values, two single bytes and a zero 16-bit field,
    // 12 bytes in all.
    kit::RecordWriter record = patternRequest(gen::kPatternDefinitionSet, definition->generator, 12);
    record.u16(definition->firstValue).u16(definition->secondValue).u8(definition->firstByte);
    record.u8(definition->secondByte).u16(0);
    return exchange(call, record);
  });
}

uint32_t Qor_Lvds_PattGen_Pattern1Def_Get(uint32_t port, const Qor_Lvds_PattGen_Selector_t* selector,
                                          Qor_Lvds_PattGen_Definition_t* definition) {
  return onLvds(port, [&](const kit::Call& call) {
    if (uint32_t code = checkSelector(call, selector)) return code;
    if (uint32_t code = call.checkPointer(definition, "definition")) return code;
    std::vector<uint8_t> answer;
    if (uint32_t code = exchange(call, patternRequest(gen::kPatternDefinitionGet, selector->generator, 4), answer)) {
      return code;
    }
    const kit::AnswerReader reader(answer);
    // The fields are read at offsets 4, 6, 8 and 9, mirroring the set record. *definition is
    // written only if the answer held all of them.
    Qor_Lvds_PattGen_Definition_t read{};
    read.generator = selector->generator;
    read.firstValue = reader.u16(4);
    read.secondValue = reader.u16(6);
    read.firstByte = reader.u8(8);
    read.secondByte = reader.u8(9);
    if (!reader.complete()) return call.shortAnswer(reader);
    *definition = read;
    return 0u;
  });
}

uint32_t Qor_Lvds_PattGen_Timing_Set(uint32_t port, const Qor_Lvds_PattGen_Timing_t* timing) {
  return onLvds(port, [&](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(timing, "timing")) return code;
    // The embedded selector goes through the same flag and reserved checks as a standalone
    // selector.
    if (uint32_t code = checkSelector(call, &timing->selector)) return code;
    kit::RecordWriter record = patternRequest(gen::kPatternTimingSet, timing->selector.generator, 12);
    // The two 32-bit timing values follow the head, 12 bytes in all.
    record.u32(timing->first).u32(timing->second);
    return exchange(call, record);
  });
}

uint32_t Qor_Lvds_PattGen_Property_SetById(uint32_t port, const Qor_Lvds_PattGen_Property_t* property) {
  return onLvds(port, [&](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(property, "property")) return code;
    if (uint32_t code = checkFlags(call, property->flags)) return code;
    if (uint32_t code = call.checkReserved(property->reserved)) return code;
    // Ids above the last known one are refused before sending; the getter applies the same limit.
    if (property->id > QOR_LVDS_PATTGEN_PROPERTY_LAST) {
      return call.fail(kLvds.code(kInvalidParameter), "property id is unknown");
    }
    kit::RecordWriter record = patternRequest(gen::kPatternPropertySet, property->generator, 12);
    // The id, a zero 16-bit field and the 32-bit value follow the head.
    record.u16(property->id).u16(0).u32(property->value);
    return exchange(call, record);
  });
}

uint32_t Qor_Lvds_PattGen_Property_GetById(uint32_t port, const Qor_Lvds_PattGen_Property_t* request,
                                           Qor_Lvds_PattGen_Property_t* result) {
  return onLvds(port, [&](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(request, "request")) return code;
    if (uint32_t code = call.checkPointer(result, "result")) return code;
    if (uint32_t code = checkFlags(call, request->flags)) return code;
    if (uint32_t code = call.checkReserved(request->reserved)) return code;
    if (request->id > QOR_LVDS_PATTGEN_PROPERTY_LAST) {
      return call.fail(kLvds.code(kInvalidParameter), "property id is unknown");
    }
    kit::RecordWriter record = patternRequest(gen::kPatternPropertyGet, request->generator, 8);
    record.u16(request->id).u16(0);
    std::vector<uint8_t> answer;
    if (uint32_t code = exchange(call, record, answer)) return code;
    const kit::AnswerReader reader(answer);
    const uint16_t id = reader.u16(4);
    const uint32_t value = reader.u32(8);
    if (!reader.complete()) return call.shortAnswer(reader);
    *result = {};
    result->generator = request->generator;
    // An id the library does not know is reported as the UNKNOWN constant rather than passed
    // through. The value is still returned.
    result->id = id > QOR_LVDS_PATTGEN_PROPERTY_LAST ? uint16_t{QOR_LVDS_PATTGEN_PROPERTY_UNKNOWN} : id;
    result->value = value;
    return 0u;
  });
}

uint32_t Qor_Lvds_PattGen_Pattern1_VideoTimings_Set(uint32_t port, const Qor_Lvds_PattGen_VideoTimings_t* timings) {
  return onLvds(port, [&](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(timings, "timings")) return code;
    // The reserved byte and both bytes of reserved2 (low byte, then high) are checked together as
    // one three-byte array.
    if (uint32_t code = call.checkReserved(
            std::array{timings->reserved, uint8_t(timings->reserved2), uint8_t(timings->reserved2 >> 8)})) {
      return code;
    }
    // The record is sized as the 4-byte head plus 12 bytes, and each entry of values is written as
    // one 16-bit field.
    kit::RecordWriter record = patternRequest(gen::kPatternVideoTimingsSet, timings->generator, 16);
    for (uint16_t value : timings->values) record.u16(value);
    return exchange(call, record);
  });
}

uint32_t Qor_Lvds_PattGen_Pattern1_VideoTimings_Get(uint32_t port, const uint8_t selector[4], uint16_t values[6]) {
  return onLvds(port, [&](const kit::Call& call) {
    if (uint32_t code = call.checkPointer(selector, "selector")) return code;
    if (uint32_t code = call.checkPointer(values, "values")) return code;
    // selector[0] is the generator index; bytes 1 to 3 must pass the reserved check.
    if (uint32_t code = call.checkReserved(std::span(selector + 1, 3))) return code;
    std::vector<uint8_t> answer;
    if (uint32_t code = exchange(call, patternRequest(gen::kPatternVideoTimingsGet, selector[0], 4), answer)) {
      return code;
    }
    const kit::AnswerReader reader(answer);
    const auto bytes = reader.bytes(4, 6 * sizeof(uint16_t));
    if (!reader.complete()) return call.shortAnswer(reader);
    // The 12 bytes after the head are copied as they stand into values, with no per-field reads as
    // elsewhere.
    std::memcpy(values, bytes.data(), bytes.size());
    return 0u;
  });
}

}  // extern "C"
