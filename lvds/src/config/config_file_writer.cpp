// Writing a configuration record as a file. The document is built whole before the file is replaced: the first
// failure of the XML layer ends the writing, and no file is written.
#include <algorithm>
#include <cstring>
#include <string>

#include "config/config_file.hpp"
#include "lvds_library.hpp"
#include "xml/xml_layer.hpp"

namespace qor::lvds::config {

namespace {

using xml::OwnedCursor;
using xml::OwnedDocument;

// Adds the record's parts to an XML document under a given parent node. Each method returns the
// XML layer's first nonzero code and stops there, and returns 0 when every node was added. It
// holds a reference to the record, so the record must outlive the writer.
class Writer {
 public:
  Writer(uint32_t port, const Record& record) : port_(port), record_(record) {}

  // The element under parent; *at, when given, is moved to it.
  uint32_t write(void* parent, const Element& element, void** at = nullptr) {
    OwnedCursor own(port_);
    // When the caller passes at, the new node's handle lands in the caller's cursor, so the caller
    // can add more under it (writeFile does this for the grabber element). Otherwise a local
    // cursor takes the handle.
    void** cursor = at != nullptr ? at : &own.handle;
    const char* name = element.name.c_str();
    // Groups and text carry no number, so load is called only for the numeric types. The value is
    // then narrowed to the element's width: 0x1FF written as U8 becomes 0xFF.
    const uint32_t value = element.type == Type::Group || element.type == Type::Text ? 0 : load(record_, element);
    switch (element.type) {
      case Type::U8:
        return Qor_Xml_Node_AddChild_U8(port_, parent, name, static_cast<uint8_t>(value), cursor);
      case Type::U16:
        return Qor_Xml_Node_AddChild_U16(port_, parent, name, static_cast<uint16_t>(value), cursor);
      case Type::U32:
        return Qor_Xml_Node_AddChild_U32(port_, parent, name, value, cursor);
      case Type::Text: {
        // The name field need not end in a zero: what it holds is bounded by its size.
        const std::string text(record_.serdesName, strnlen(record_.serdesName, sizeof record_.serdesName - 1));
        return Qor_Xml_Node_AddChild_Char(port_, parent, name, text.c_str(), cursor);
      }
      case Type::Group:
        break;
    }
    // A group first becomes an empty element. Then each child is written under it in table order,
    // recursing into nested groups; the children use their own local cursors.
    if (uint32_t code = Qor_Xml_Node_AddChild(port_, parent, name, cursor)) return code;
    for (const Element& child : element.elements) {
      if (uint32_t code = write(*cursor, child)) return code;
    }
    return 0;
  }

  // Writes the V1.10 ChannelConfiguration element inside the grabber node, with one Channel entry
  // for each counted channel.
  uint32_t channels(void* grabber) {
    const GrabberPart& part = record_.grabber;
    OwnedCursor configuration(port_);
    if (uint32_t code = Qor_Xml_Node_AddChild(port_, grabber, "ChannelConfiguration", &configuration.handle)) {
      return code;
    }
    // The mipiCsi2Vcx attribute appears only in CSI-2 mode, and it holds the kCsi2Vcx bit itself,
    // so 0 or 1.
    if ((part.channelFlags & kCsi2) != 0) {
      if (uint32_t code = attribute(configuration.handle, "mipiCsi2Vcx", part.channelFlags & kCsi2Vcx)) return code;
    }
    // One cursor serves every Channel entry: each AddChild moves it to the newest entry before
    // that entry's attributes are added.
    OwnedCursor entry(port_);
    // The count is clamped to the array size, so a record that claims 20 channels writes only
    // channels 0 to 15.
    for (uint32_t index = 0; index < std::min(part.channelCount, kMaxChannels); ++index) {
      const Channel& channel = part.channels[index];
      if (uint32_t code = Qor_Xml_Node_AddChild(port_, configuration.handle, "Channel", &entry.handle)) return code;
      // Attributes are written in this order, and an entry whose written flag is false is skipped.
      // So the data type appears as mipiCsiDt, as mipiDsiDt, as both if both mode flags are set,
      // or not at all.
      const struct {
        const char* name;
        bool written;
        uint32_t value;
      } attributes[] = {
          {"id", true, channel.id},
          {"enabled", true, channel.flags & kChannelEnabled},
          {"pixelMode", true, channel.pixelMode},
          {"mipiCsiDt", (part.channelFlags & kCsi2) != 0, channel.dataType},
          {"mipiDsiDt", (part.channelFlags & kDsi) != 0, channel.dataType},
          {"virtualChannelId", true, channel.virtualChannelId},
      };
      for (const auto& [name, written, value] : attributes) {
        if (!written) continue;
        if (uint32_t code = attribute(entry.handle, name, value)) return code;
      }
    }
    return 0;
  }

  // The V1.00 schema has one pixel mode per grabber, and it is taken from channel 0.
  uint32_t pixelMode(void* grabber) {
    OwnedCursor cursor(port_);
    return Qor_Xml_Node_AddChild_U8(port_, grabber, "PixelMode", record_.grabber.channels[0].pixelMode, &cursor.handle);
  }

  uint32_t registers(void* root) {
    OwnedCursor section(port_);
    // The SerDesConfiguration section is added even when the record lists no registers, in which
    // case it stays empty.
    if (uint32_t code = Qor_Xml_Node_AddChild(port_, root, "SerDesConfiguration", &section.handle)) return code;
    OwnedCursor entry(port_);
    for (uint32_t index = 0; index < record_.registerCount; ++index) {
      const Qor_Lvds_DeserializerRegister_t& item = record_.registers[index];
      // Each RegisterData entry gets its device, address and data attributes, in that order.
      if (uint32_t code = Qor_Xml_Node_AddChild(port_, section.handle, "RegisterData", &entry.handle)) return code;
      if (uint32_t code = attribute(entry.handle, "device", item.device)) return code;
      if (uint32_t code = attribute(entry.handle, "address", item.address)) return code;
      if (uint32_t code = attribute(entry.handle, "data", item.data)) return code;
    }
    return 0;
  }

  uint32_t attribute(void* node, const char* name, uint32_t value) {
    return xml::addAttribute(port_, node, name, value);
  }

 private:
  uint32_t port_;
  const Record& record_;
};

}  // namespace

uint32_t writeFile(uint32_t port, const Record& record, Schema schema, const char* path) {
  const kit::Call call(kLvds, port);
  // V1.00 knows only a generator or a grabber, so a device that does both, or neither, is refused
  // before any document is built. Other schemas skip this check.
  if (schema == Schema::V100 && record.deviceType != kGenerator && record.deviceType != kGrabber) {
    return call.fail(kLvds.code(kWrongHostDeviceType), "host device type in configuration file is unknown");
  }
  // A registerCount above the table's size is refused here because registers() loops up to
  // registerCount over the record's fixed array.
  if (record.registerCount > kMaxRegisters) {
    return call.fail(kLvds.code(kInvalidParameter), "SerDesDeviceConfig: maximum number of registers = %u",
                     kMaxRegisters);
  }
  Writer writer(port, record);
  OwnedDocument document;
  OwnedCursor root(port);
  if (uint32_t code = Qor_Xml_Document_Open_Empty(&document.handle)) return code;
  if (uint32_t code = Qor_Xml_Node_AddChild(port, document.handle, "DeviceConfiguration", &root.handle)) return code;
  // The version is a constant text: no locale can turn its point into a comma.
  const char* version = schema == Schema::V110 ? "1.10" : "1.00";
  if (uint32_t code = xml::addAttribute(port, root.handle, "schema_version", version)) return code;
  // The order of the calls below is the order of the file: head elements, generator, grabber with
  // its channel data, registers, video settings, data properties.
  for (const Element& element : headElements()) {
    if (uint32_t code = writer.write(root.handle, element)) return code;
  }
  if (generates(record.deviceType)) {
    if (uint32_t code = writer.write(root.handle, generatorElement())) return code;
  }
  if (grabs(record.deviceType)) {
    OwnedCursor grabber(port);
    // The grabber element's node is kept in grabber, so that the channel configuration (V1.10) or
    // the pixel mode (V1.00) can be added inside it.
    if (uint32_t code = writer.write(root.handle, grabberElement(), &grabber.handle)) return code;
    if (uint32_t code = schema == Schema::V110 ? writer.channels(grabber.handle) : writer.pixelMode(grabber.handle)) {
      return code;
    }
  }
  if (uint32_t code = writer.registers(root.handle)) return code;
  if (uint32_t code = writer.write(root.handle, videoSettingsElement())) return code;
  if (uint32_t code = writer.write(root.handle, dataPropertiesElement(schema))) return code;
  // Only this call touches the path; every earlier return leaves the file as it was.
  return Qor_Xml_Document_Save_Lvds(port, document.handle, path);
}

}  // namespace qor::lvds::config
