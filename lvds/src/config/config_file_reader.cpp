// Reading a configuration file into a record, whole, before anything reaches a device. Unless an element may be
// missing, the first problem ends the reading with its code; what may be missing is recorded for the port and read
// as its fallback.
#include <cstring>

#include "config/config_file.hpp"
#include "lvds_library.hpp"
#include "xml/xml_layer.hpp"

namespace qor::lvds::config {

namespace {

using xml::OwnedCursor;
using xml::OwnedDocument;

// The first version whose grabber has a channel configuration instead of one pixel mode.
constexpr double kChannelsVersion = 1.1;
constexpr uint32_t kNameRoom = 255;

enum class Kind { None, Csi2, Dsi };

class Reader {
 public:
  Reader(uint32_t port, Record& record) : port_(port), record_(record) {}

  // The element under parent; *at, when given, is moved to it.
  uint32_t read(void* parent, const Element& element, void** at = nullptr) {
    if (element.type == Type::Group) return readGroup(parent, element, at);
    const char* name = element.name.c_str();
    uint32_t code = 0;
    uint32_t value = 0;
    switch (element.type) {
      case Type::U8: {
        uint8_t byte = 0;
        code = xml::getU8(port_, parent, name, &byte);
        value = byte;
        break;
      }
      case Type::U16: {
        uint16_t word = 0;
        code = Qor_Xml_Node_GetValues(port_, parent, 1, &name, &word);
        value = word;
        break;
      }
      case Type::U32:
        code = xml::getValues(port_, parent, 1, &name, &value);
        break;
      case Type::Text:
        code = xml::getText(port_, parent, name, kNameRoom, record_.serdesName);
        break;
      case Type::Group:
        break;
    }
    if (code == QOR_LVDS_XML_ERR_NODE_NOT_FOUND && element.optional) {
      value = element.fallback;
    } else if (code != 0) {
      return code;
    }
    if (element.type != Type::Text) store(record_, element, value);
    return 0;
  }

  // A 1.10 grabber's channels, each from the attributes of a "Channel" element.
  uint32_t channels(void* grabber) {
    GrabberPart& part = record_.grabber;
    OwnedCursor configuration(port_);
    if (uint32_t code =
            Qor_Xml_Node_GetChildByName_Lvds_Required(port_, grabber, "ChannelConfiguration", &configuration.handle)) {
      return code;
    }
    uint8_t extension = 0;
    // Written only with CSI-2 channels: a missing extension is recorded and read as off.
    xml::getAttributeU8(port_, configuration.handle, "mipiCsi2Vcx", &extension);
    if (extension != 0) part.channelFlags |= kCsi2Vcx;
    OwnedCursor entry(port_);
    if (uint32_t code =
            Qor_Xml_Node_GetChildByName_Lvds_Required(port_, configuration.handle, "Channel", &entry.handle)) {
      return code;
    }
    bool more = true;
    for (Kind first = Kind::None; more;
         more = Qor_Xml_Node_GetNextByName_Lvds(entry.handle, "Channel", &entry.handle)) {
      if (part.channelCount == kMaxChannels) return tooManyChannels();
      Channel& channel = part.channels[part.channelCount];
      Kind kind = Kind::None;
      if (uint32_t code = readChannel(entry.handle, channel, &kind)) return code;
      if (part.channelCount == 0) first = kind;
      if (kind != first) {
        if (kind != Kind::None && first != Kind::None) {
          return fileError("ChannelConfig - CSI2 and DSI are not allowed together.");
        }
        return fileError("Channel Config - No data type is set.");
      }
      part.channelFlags |= kind == Kind::Csi2 ? kCsi2 : kind == Kind::Dsi ? kDsi : 0;
      ++part.channelCount;
    }
    // The extension is a setting of CSI-2 channels: without them nothing applies it and no file carries it, so it is
    // not kept, and a file saved from what was read is the configuration that was read.
    if ((part.channelFlags & kCsi2) == 0) part.channelFlags &= ~kCsi2Vcx;
    return 0;
  }

  uint32_t pixelMode(void* grabber) {
    record_.grabber.channelCount = 1;
    return xml::getU8(port_, grabber, "PixelMode", &record_.grabber.channels[0].pixelMode);
  }

  uint32_t registers(void* root) {
    OwnedCursor section(port_);
    const uint32_t missing = Qor_Xml_Node_Get_ByIndex(port_, root, "SerDesConfiguration", 0, &section.handle);
    // A file without registers: the lookup's failure stays recorded.
    if (missing == QOR_LVDS_XML_ERR_NODE_NOT_FOUND) return 0;
    if (missing != 0) return missing;
    OwnedCursor entry(port_);
    bool more = Qor_Xml_Node_GetChildByName_Lvds(section.handle, "RegisterData", &entry.handle);
    // Registers beyond what a device takes are ignored.
    for (; more && record_.registerCount < kMaxRegisters;
         more = Qor_Xml_Node_GetNextByName_Lvds(entry.handle, "RegisterData", &entry.handle)) {
      Qor_Lvds_DeserializerRegister_t& item = record_.registers[record_.registerCount];
      if (uint32_t code = xml::getAttributeU8(port_, entry.handle, "device", &item.device)) return code;
      uint16_t address = 0;
      if (uint32_t code = Qor_Xml_Node_GetAttributeValue(port_, entry.handle, "address", &address)) return code;
      item.address = address;
      if (uint32_t code = xml::getAttributeU8(port_, entry.handle, "data", &item.data)) return code;
      ++record_.registerCount;
    }
    return 0;
  }

 private:
  uint32_t readGroup(void* parent, const Element& element, void** at) {
    OwnedCursor own(port_);
    void** cursor = at != nullptr ? at : &own.handle;
    const char* name = element.name.c_str();
    const uint32_t code = element.lookup == Lookup::Child
                              ? Qor_Xml_Node_GetChildByName_Lvds_Required(port_, parent, name, cursor)
                              : Qor_Xml_Node_Get_ByIndex(port_, parent, name, 0, cursor);
    if (code == QOR_LVDS_XML_ERR_NODE_NOT_FOUND && element.optional) {
      fallBack(element);
      return 0;
    }
    if (code != 0) return code;
    for (const Element& child : element.elements) {
      if (uint32_t failure = read(*cursor, child)) return failure;
    }
    return 0;
  }

  void fallBack(const Element& element) {
    for (const Element& child : element.elements) {
      if (child.type == Type::Group) {
        fallBack(child);
      } else if (child.type != Type::Text) {
        store(record_, child, child.fallback);
      }
    }
  }

  // The attributes in the order the writer writes them. A channel carries at most one data type, and one only of
  // the kind of the file's other channels; a channel without one is what a grabber without a MIPI mode writes.
  uint32_t readChannel(void* entry, Channel& channel, Kind* kind) {
    uint8_t enabled = 0;
    if (uint32_t code = xml::getAttributeU8(port_, entry, "id", &channel.id)) return code;
    if (uint32_t code = xml::getAttributeU8(port_, entry, "enabled", &enabled)) return code;
    if (uint32_t code = xml::getAttributeU8(port_, entry, "pixelMode", &channel.pixelMode)) return code;
    channel.flags = enabled != 0 ? kChannelEnabled : 0;
    const bool csi = xml::hasAttribute(entry, "mipiCsiDt");
    const bool dsi = xml::hasAttribute(entry, "mipiDsiDt");
    if (csi && dsi) return fileError("Channel Config - Both data types are set.");
    if (csi || dsi) {
      *kind = csi ? Kind::Csi2 : Kind::Dsi;
      if (uint32_t code = xml::getAttributeU8(port_, entry, csi ? "mipiCsiDt" : "mipiDsiDt", &channel.dataType)) {
        return code;
      }
      // The other kind's absence is recorded and read on.
      uint8_t ignored = 0;
      xml::getAttributeU8(port_, entry, csi ? "mipiDsiDt" : "mipiCsiDt", &ignored);
    }
    return xml::getAttributeU8(port_, entry, "virtualChannelId", &channel.virtualChannelId);
  }

  uint32_t fileError(const char* text) { return kLvds.fail(port_, kLvds.code(kFileError), "%s", text); }

  // Recorded as the configuration's non-fatal failures are, with what was wrong as the description.
  uint32_t tooManyChannels() {
    const uint32_t code = kLvds.fail(port_, kLvds.code(kNotEnoughMemory), "more than %u channels", kMaxChannels);
    currentErrors().record(port_, "Grabber Channel Config", code);
    return code;
  }

  uint32_t port_;
  Record& record_;
};

}  // namespace

uint32_t readFile(uint32_t port, const char* path, Schema schema, uint32_t hostType, Record& record) {
  record = Record{};
  OwnedDocument document;
  if (uint32_t code = Qor_Xml_Document_Open(port, path, &document.handle)) return code;
  return readDocument(port, document.handle, schema, hostType, record);
}

uint32_t readDocument(uint32_t port, void* document, Schema schema, uint32_t hostType, Record& record) {
  record = Record{};
  Reader reader(port, record);
  OwnedCursor root(port);
  if (uint32_t code = Qor_Xml_Node_Get_ByIndex(port, document, "DeviceConfiguration", 0, &root.handle)) {
    return code;
  }
  // 1.00 files are read as they were written, whatever version they name.
  bool channels = false;
  if (schema == Schema::V110) {
    if (uint32_t code =
            Qor_Xml_Node_GetAttributeValue_Float64(port, root.handle, "schema_version", &record.schemaVersion)) {
      return code;
    }
    channels = record.schemaVersion >= kChannelsVersion;
    if (channels && !modelOfType(hostType).grabsAndGenerates()) record.flags |= kPerChannel;
  }
  for (const Element& element : headElements()) {
    if (uint32_t code = reader.read(root.handle, element)) return code;
  }
  const uint32_t lastType = schema == Schema::V110 ? kNeither : kGrabber;
  if (record.deviceType > lastType) {
    return kLvds.fail(port, kLvds.code(kWrongHostDeviceType), "host device type is unknown");
  }
  if (generates(record.deviceType)) {
    if (uint32_t code = reader.read(root.handle, generatorElement())) return code;
  }
  if (grabs(record.deviceType)) {
    OwnedCursor grabber(port);
    if (uint32_t code = reader.read(root.handle, grabberElement(), &grabber.handle)) return code;
    if (uint32_t code = channels ? reader.channels(grabber.handle) : reader.pixelMode(grabber.handle)) return code;
  }
  if (uint32_t code = reader.registers(root.handle)) return code;
  if (uint32_t code = reader.read(root.handle, videoSettingsElement())) return code;
  return reader.read(root.handle, dataPropertiesElement(schema));
}

}  // namespace qor::lvds::config
