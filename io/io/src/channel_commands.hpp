// The commands of the serial channel families (SENT, SPI, UART, the sensor programmer, BRR faults): each family has
// one firmware command whose records begin {u8 sub-function, u8 channel, u8 third byte (a monitor or 0), u8 0}, and
// the answers repeat as many of those bytes as the record's control bytes say.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "io_library.hpp"
#include "io_serial_protocol.hpp"

namespace qor::io {

struct ChannelFamily {
  uint8_t command;
  uint32_t answerRoom;  // the capacity that every answer of the command gets
};

// A record of length bytes whose head is written.
kit::RecordWriter channelRecord(uint8_t sub, uint8_t channel, size_t length, uint8_t third = 0);

uint32_t exchangeChannel(const kit::Call& call, const ChannelFamily& family, uint8_t controlBytes,
                         const kit::RecordWriter& record, std::vector<uint8_t>& answer);
// For a command whose answer data are not read.
uint32_t exchangeChannel(const kit::Call& call, const ChannelFamily& family, uint8_t controlBytes,
                         const kit::RecordWriter& record);
// A record that is only the head: {sub, channel, third, 0}.
uint32_t sendHead(const kit::Call& call, const ChannelFamily& family, uint8_t controlBytes, uint8_t sub,
                  uint8_t channel, uint8_t third = 0);

// Flags given by pointer: it must point to 0.
uint32_t checkFlagsAt(const kit::Call& call, const uint32_t* flags);

// A mode of a caller's record with the most value it may have and the text that refuses a larger one.
struct ModeField {
  uint8_t value;
  uint8_t most;
  const char* unknownText;
};
// The modes in the order given: the first beyond its most gives "unknown mode" with its text.
uint32_t checkModes(const kit::Call& call, std::initializer_list<ModeField> modes);

// Numbered properties of a channel: set sends {head, u16 id, u16 0, u32 value}, read sends {head, u16 id, u16 0} and
// takes the u32 at +8 of the answer. An id beyond mostId is refused with "invalid parameter" and the family's text.
struct ChannelProperty {
  ChannelFamily family;
  uint8_t readSub;
  uint8_t readControlBytes;
  uint8_t setSub;
  uint8_t setControlBytes;
  uint32_t mostId;
  const char* unknownIdText;

  uint32_t set(const kit::Call& call, uint8_t channel, uint8_t third, uint32_t id, uint32_t value) const;
  // *value is written only from a whole answer.
  uint32_t read(const kit::Call& call, uint8_t channel, uint8_t third, uint32_t id, uint32_t* value) const;

 private:
  uint32_t checkId(const kit::Call& call, uint32_t id) const;
};

}  // namespace qor::io
