// The data channel's properties of the configuration record and their values.
#include "config/config_data_properties.hpp"

#include "qor_lvds_internal.h"

namespace qor::lvds::config {

namespace {

// The values given to the Choices of UartParity.
constexpr uint8_t kParityChoices[] = {0, 1, 2};

// A one-byte property: only the byte field is set, and the unset value is 0.
DataProperty byte(uint16_t id, DataKind kind, uint8_t Record::*field, const char* name, Choices choices = {}) {
  return {id, 1, kind, field, nullptr, choices, 0, name};
}

// A raw property of a u32 field with its own "not set" value. Its empty name is never shown,
// because encode never refuses or rejects a Raw value.
DataProperty word(uint16_t id, uint16_t length, uint32_t Record::*field, uint32_t unset) {
  return {id, length, DataKind::Raw, nullptr, field, {}, unset, ""};
}

}  // namespace

// The order here is the order of sending. Ids 12, 11 and 10 come after 9, so the I2C slave baud
// rate comes before the UART parity and the UART baud rate.
const DataProperty kDataProperties[14] = {
    byte(0, DataKind::Mode, &Record::dataMode, "DataMode"),
    byte(1, DataKind::Choice, &Record::spiMasterCpha, "SpiMasterCpha", {kTwoChoices}),
    byte(2, DataKind::Choice, &Record::spiMasterCpol, "SpiMasterCpol", {kTwoChoices}),
    byte(3, DataKind::Choice, &Record::spiMasterCsMode, "SpiMasterCsMode", {kTwoChoices}),
    word(4, 1, &Record::spiMasterClockDivider, kUnset32),
    byte(5, DataKind::Choice, &Record::spiSlaveCpha, "SpiSlaveCpha", {kTwoChoices}),
    word(6, 1, &Record::spiSlaveCsIdle, kUnset32),
    byte(7, DataKind::I2cMaster, &Record::i2cMasterBaudRate, "I2cMasterBaudRate"),
    byte(8, DataKind::Choice, &Record::i2cMasterClockStretching, "I2cMasterClockStretching", {kTwoChoices}),
    byte(9, DataKind::Choice, &Record::i2cMasterStopNack, "I2cMasterStopNack", {kTwoChoices}),
    byte(12, DataKind::I2cSlave, &Record::i2cSlaveBaudRate, "I2cSlaveBaudRate"),
    byte(11, DataKind::Choice, &Record::uartParity, "UartParity", {kParityChoices}),
    word(10, 4, &Record::uartBaudRate, 0),
    word(kPassThroughProperty, 1, &Record::passThrough, kUnset32),
};

uint32_t fieldOf(const DataProperty& property, const Record& record) {
  // A byte field is used when one is set; otherwise the u32 field is used.
  return property.small != nullptr ? record.*property.small : record.*property.wide;
}

void setField(const DataProperty& property, Record& record, uint32_t value) {
  if (property.small != nullptr) {
    record.*property.small = static_cast<uint8_t>(value);
  } else {
    record.*property.wide = value;
  }
}

// A Mode over 13 is refused, which is fatal in apply. A Raw field equal to its unset value is
// skipped; for example, a uartBaudRate of 0 is never sent. An I2C baud rate of 0 is skipped, and
// any other value is passed on untranslated, because apply translates it.
Encoded encode(const DataProperty& property, const Record& record) {
  const uint32_t value = fieldOf(property, record);
  switch (property.kind) {
    case DataKind::Mode:
      return value <= kLastDataMode ? Encoded{Encoded::Outcome::Send, value} : Encoded{Encoded::Outcome::Refused};
    case DataKind::Choice:
      return property.choices.encode(value);
    case DataKind::Raw:
      return value == property.unset ? Encoded{Encoded::Outcome::Skip} : Encoded{Encoded::Outcome::Send, value};
    case DataKind::I2cMaster:
    case DataKind::I2cSlave:
      break;
  }
  return value == 0 ? Encoded{Encoded::Outcome::Skip} : Encoded{Encoded::Outcome::Send, value};
}

// The I2C translations' return codes are ignored. A failed translation leaves api at 0, the "not
// set" of those kinds.
uint32_t decode(const DataProperty& property, uint32_t device) {
  uint8_t api = 0;
  switch (property.kind) {
    case DataKind::Mode:
    case DataKind::Raw:
      return device;
    case DataKind::Choice:
      return property.choices.decode(device);
    case DataKind::I2cMaster:
      Qor_Lvds_Internal_Translate_I2cMasterBaudRate_Fw2Api(uint8_t(device), &api);
      break;
    case DataKind::I2cSlave:
      Qor_Lvds_Internal_Translate_I2cSlaveBaudRate_Fw2Api(uint8_t(device), &api);
      break;
  }
  return api;
}

// The value written when a read fails: the unset value for a Raw property, otherwise 0.
uint32_t readFailureValue(const DataProperty& property) { return property.kind == DataKind::Raw ? property.unset : 0; }

}  // namespace qor::lvds::config
