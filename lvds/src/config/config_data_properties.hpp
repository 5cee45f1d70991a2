// The data channel's properties in the configuration record: which record field goes to which property, with what
// length, and how a record value becomes the device's value and back.
#pragma once

#include <cstdint>
#include <span>

#include "config/config_record.hpp"

namespace qor::lvds::config {

enum class DataKind : uint8_t {
  Mode,       // 0 to 13, sent always
  Choice,     // 0 not set, else one of the choices
  Raw,        // sent as it is unless it is the field's "not set"
  I2cMaster,  // 0 not set, else the I2C master baud rate translation's
  I2cSlave,
};

struct DataProperty {
  uint16_t id;
  uint16_t length;  // sent
  DataKind kind;
  uint8_t Record::*small;  // the field of a byte
  uint32_t Record::*wide;  // or of a word (Raw)
  Choices choices;         // Choice
  uint32_t unset;          // Raw: the field's "not set"
  const char* name;        // in the text of a refused value
};

// In the order they are sent and read: 0 to 9, 12, 11, 10, 13.
extern const DataProperty kDataProperties[14];
inline constexpr uint16_t kPassThroughProperty = 13;
inline constexpr uint8_t kLastDataMode = 13;

// The device value of a record value, for Mode, Choice and Raw properties.
Encoded encode(const DataProperty& property, const Record& record);

// The record value of what the device reports.
uint32_t decode(const DataProperty& property, uint32_t device);
// The field's value when its read failed: the "not set" of a Raw property, else 0.
uint32_t readFailureValue(const DataProperty& property);

uint32_t fieldOf(const DataProperty& property, const Record& record);
void setField(const DataProperty& property, Record& record, uint32_t value);

}  // namespace qor::lvds::config
