// The elements of the device configuration file and the record fields they carry.
#include <cstring>
#include <utility>

#include "config/config_file.hpp"

namespace qor::lvds::config {

namespace {

// A record field's place: its offset and width.
#define QOR_LVDS_FIELD(member) \
  static_cast<uint16_t>(offsetof(Record, member)), static_cast<uint8_t>(sizeof(std::declval<Record&>().member))

// A value element is always looked up as a child of its group and has no children.
Element value(std::string name, Type type, uint16_t offset, uint8_t width, bool optional = false,
              uint32_t fallback = 0) {
  return {std::move(name), type, offset, width, optional, fallback, Lookup::Child, {}};
}

// A group has no offset or width of its own and falls back to 0. Its children carry the record
// fields.
Element group(std::string name, Lookup lookup, std::vector<Element> elements, bool optional = false) {
  return {std::move(name), Type::Group, 0, 0, optional, 0, lookup, std::move(elements)};
}

// Elements prefix + "0" to prefix + "7" for eight bytes from offset.
std::vector<Element> eightBits(const char* prefix, uint16_t offset) {
  // For example, prefix "ColorBit" at offset o gives ColorBit0 at o through ColorBit7 at o+7, each
  // one byte. Red, green and blue reuse these names under different parent groups and offsets.
  std::vector<Element> bits;
  for (uint16_t bit = 0; bit < 8; ++bit) bits.push_back(value(prefix + std::to_string(bit), Type::U8, offset + bit, 1));
  return bits;
}

// The routing bytes 0 to 31 by their element names: bytes 6, 7 and 8 are stored as VideoOut8, VideoOut6 and
// VideoOut7, every other byte n as VideoOut<n>.
std::vector<Element> routingBytes() {
  std::vector<Element> bytes;
  const uint16_t offset = offsetof(Record, generator.routing);
  for (uint16_t byte = 0; byte < kRoutingBits; ++byte) {
    // Traced: byte 5 is VideoOut5, byte 6 is VideoOut8, byte 7 is VideoOut6, byte 8 is VideoOut7,
    // and byte 9 is VideoOut9 again.
    const unsigned output = byte == 6 ? 8 : byte == 7 ? 6 : byte == 8 ? 7 : byte;
    bytes.push_back(value("VideoOut" + std::to_string(output), Type::U8, offset + byte, 1));
  }
  return bytes;
}

}  // namespace

uint32_t load(const Record& record, const Element& element) {
  uint32_t value = 0;
  // The field's width bytes go into the start of a zeroed 32-bit value, so the upper bytes stay
  // zero. On a little-endian host a 2-byte field holding 0x1234 loads as 0x00001234.
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + element.offset, element.width);
  return value;
}

void store(Record& record, const Element& element, uint32_t value) {
  // Only the first width bytes of the value are written. On a little-endian host, storing 300 into
  // a 1-byte field keeps 44.
  std::memcpy(reinterpret_cast<uint8_t*>(&record) + element.offset, &value, element.width);
}

const std::vector<Element>& headElements() {
  // Built once, on the first call. The reader walks these elements in this order and stops at the
  // first one that fails, so the device type is known before readDocument decides which parts
  // follow.
  static const std::vector<Element> head = {
      value("DeviceType", Type::U8, QOR_LVDS_FIELD(deviceType)),
      group("SerDesType", Lookup::Child,
            {value("SerDes_Type", Type::U8, QOR_LVDS_FIELD(serdesType)),
             // The name is the chip's description and configures nothing, but every file carries it: a missing one
             // is refused, while an empty one, as a caller's record may hold, reads back as empty.
             value("SerDesName", Type::Text, QOR_LVDS_FIELD(serdesName))}),
      group("Resolution", Lookup::Child,
            {value("Width", Type::U16, QOR_LVDS_FIELD(width)), value("Height", Type::U16, QOR_LVDS_FIELD(height))}),
      group("SignalPolarities", Lookup::Child,
            {value("HorizontalSyncPolarity", Type::U8, QOR_LVDS_FIELD(horizontalSyncPolarity)),
             value("VerticalSyncPolarity", Type::U8, QOR_LVDS_FIELD(verticalSyncPolarity)),
             value("DataEnablePolarity", Type::U8, QOR_LVDS_FIELD(dataEnablePolarity)),
             value("PixelClockEdge", Type::U8, QOR_LVDS_FIELD(pixelClockEdge))}),
  };
  return head;
}

const Element& generatorElement() {
  // Lookup::Document finds the group as the first element of its name anywhere in the document,
  // not only under the root. BlankWidthInfo and the routing group are found the same way.
  static const Element generator =
      group("GeneratorConfiguration", Lookup::Document,
            {value("PixelClockFrequency", Type::U32, QOR_LVDS_FIELD(generator.pixelClockFrequency)),
             value("LockOutputEnable", Type::U8, QOR_LVDS_FIELD(generator.lockOutputEnable)),
             value("LockPolarity", Type::U8, QOR_LVDS_FIELD(generator.lockPolarity)),
             group("BlankWidthInfo", Lookup::Document,
                   {value("HorizontalFrontPorch", Type::U16, QOR_LVDS_FIELD(generator.horizontalFrontPorch)),
                    value("HorizontalBackPorch", Type::U16, QOR_LVDS_FIELD(generator.horizontalBackPorch)),
                    value("HorizontalSyncWidth", Type::U16, QOR_LVDS_FIELD(generator.horizontalSyncWidth)),
                    value("VerticalFrontPorch", Type::U16, QOR_LVDS_FIELD(generator.verticalFrontPorch)),
                    value("VerticalBackPorch", Type::U16, QOR_LVDS_FIELD(generator.verticalBackPorch)),
                    value("VerticalSyncWidth", Type::U16, QOR_LVDS_FIELD(generator.verticalSyncWidth))}),
             group("FpgaVideoOutRouting", Lookup::Document, routingBytes())});
  return generator;
}

const Element& grabberElement() {
  // The lambda runs once, during the static's initialisation. This lets the routing list be
  // assembled in steps before the group is made from it.
  static const Element grabber = [] {
    std::vector<Element> routing = {
        group("VideoSignalsRed", Lookup::Child, eightBits("ColorBit", offsetof(Record, grabber.red))),
        group("VideoSignalsGreen", Lookup::Child, eightBits("ColorBit", offsetof(Record, grabber.green))),
        group("VideoSignalsBlue", Lookup::Child, eightBits("ColorBit", offsetof(Record, grabber.blue))),
        value("HorizontalSyncSignal", Type::U8, QOR_LVDS_FIELD(grabber.horizontalSyncSignal)),
        value("VerticalSyncSignal", Type::U8, QOR_LVDS_FIELD(grabber.verticalSyncSignal)),
        value("DataEnableSignal", Type::U8, QOR_LVDS_FIELD(grabber.dataEnableSignal)),
    };
    // Five control bytes, named C3 through C7, come from control+0 through control+4.
    for (uint16_t signal = 0; signal < 5; ++signal) {
      routing.push_back(
          value("C" + std::to_string(3 + signal), Type::U8, offsetof(Record, grabber.control) + signal, 1));
    }
    // Carries neither channels nor pixel mode. readDocument reads those afterwards under the
    // cursor this group's lookup leaves behind.
    return group("GrabberConfiguration", Lookup::Document,
                 {group("CaptureArea", Lookup::Child,
                        {value("VStartPosition", Type::U16, QOR_LVDS_FIELD(grabber.verticalStart)),
                         value("HStartPosition", Type::U16, QOR_LVDS_FIELD(grabber.horizontalStart)),
                         value("VEndPosition", Type::U16, QOR_LVDS_FIELD(grabber.verticalEnd)),
                         value("HEndPosition", Type::U16, QOR_LVDS_FIELD(grabber.horizontalEnd))}),
                  group("VideoBackPorches", Lookup::Child,
                        {value("HorizontalBackPorch", Type::U16, QOR_LVDS_FIELD(grabber.horizontalBackPorch)),
                         value("VerticalBackPorch", Type::U16, QOR_LVDS_FIELD(grabber.verticalBackPorch))}),
                  group("FpgaVideoInRouting", Lookup::Child, std::move(routing))});
  }();
  return grabber;
}

const Element& videoSettingsElement() {
  // Every value and the group itself are optional. A missing value reads as 0, and a missing group
  // stores 0 into each of its fields.
  static const Element settings =
      group("VideoSettingsProperties", Lookup::Document,
            {value("EdidLoopThrough", Type::U8, QOR_LVDS_FIELD(edidLoopThrough), true),
             value("BusWidthSelect", Type::U8, QOR_LVDS_FIELD(busWidth), true),
             value("ApixMode", Type::U8, QOR_LVDS_FIELD(apixMode), true),
             value("TransceiverPowerDown", Type::U8, QOR_LVDS_FIELD(transceiverPowerDown), true),
             value("ModeSelect", Type::U8, QOR_LVDS_FIELD(modeSelect), true),
             value("FrequencyMode", Type::U8, QOR_LVDS_FIELD(frequencyMode), true),
             value("LvdsLinkDataMapping", Type::U8, QOR_LVDS_FIELD(lvdsLinkDataMapping), true)},
            true);
  return settings;
}

const Element& dataPropertiesElement(Schema schema) {
  // 1.00 holds the clock divider and the chip-select idle time in a byte, has no pass-through and needs the UART
  // baud rate; 1.10 gives the values that have one their "not set" when they are missing.
  const auto build = [](Schema of) {
    const bool current = of == Schema::V110;
    // The type decides how a value is read from the file; the width stored is always the record
    // field's. In 1.10 a missing divider or idle time reads as kUnset32, in 1.00 as 0.
    const Type wide = current ? Type::U32 : Type::U8;
    std::vector<Element> values = {
        value("DataMode", Type::U8, QOR_LVDS_FIELD(dataMode), true),
        value("SpiMasterCpha", Type::U8, QOR_LVDS_FIELD(spiMasterCpha), true),
        value("SpiMasterCpol", Type::U8, QOR_LVDS_FIELD(spiMasterCpol), true),
        value("SpiMasterCsMode", Type::U8, QOR_LVDS_FIELD(spiMasterCsMode), true),
        value("SpiMasterClockDivider", wide, QOR_LVDS_FIELD(spiMasterClockDivider), true, current ? kUnset32 : 0),
        value("SpiSlaveCpha", Type::U8, QOR_LVDS_FIELD(spiSlaveCpha), true),
        value("SpiSlaveCsIdle", wide, QOR_LVDS_FIELD(spiSlaveCsIdle), true, current ? kUnset32 : 0),
        value("I2cMasterBaudRate", Type::U8, QOR_LVDS_FIELD(i2cMasterBaudRate), true),
        value("I2cMasterClockStretching", Type::U8, QOR_LVDS_FIELD(i2cMasterClockStretching), true),
        value("I2cMasterStopNack", Type::U8, QOR_LVDS_FIELD(i2cMasterStopNack), true),
        value("I2cSlaveBaudRate", Type::U8, QOR_LVDS_FIELD(i2cSlaveBaudRate), true),
        value("UartParity", Type::U8, QOR_LVDS_FIELD(uartParity), true),
        value("UartBaudRate", Type::U32, QOR_LVDS_FIELD(uartBaudRate), current),
    };
    if (current) values.push_back(value("PassThrough", Type::U32, QOR_LVDS_FIELD(passThrough), true, kUnset32));
    // The whole DataProperties group may be missing only in a 1.10 file.
    return group("DataProperties", Lookup::Document, std::move(values), current);
  };
  // Both variants are built on the first call, and each later call returns the one for the schema.
  static const Element current = build(Schema::V110);
  static const Element deprecated = build(Schema::V100);
  return schema == Schema::V110 ? current : deprecated;
}

#undef QOR_LVDS_FIELD

}  // namespace qor::lvds::config
