// The interface configuration file: its "Interface" and "Device" elements, looked up by path and built into a
// loaded document.
#include <cstddef>
#include <cstring>

#include "qor_records/interface_identity.hpp"
#include "xml_error.hpp"
#include "xml_files.hpp"
#include "xml_handles.hpp"
#include "xml_values.hpp"

using namespace qor::xml;

namespace {

// The same element name is written into a new "Device" entry by CreateDevice and into each
// "Interface" element through kRecordFields.
constexpr char kHostInterfaceType[] = "HostInterfaceType";

// Address is kept as four bytes in the record but is read and written as IPv4 text through
// parseAddress and addressText, not as a number.
enum class Width { U8, U16, U32, Address };

// Names one child element of an "Interface" element, where its value lies in Qor_InterfaceData_t
// and how many bytes it takes there.
struct Field {
  const char* name;
  size_t offset;
  Width width;
};

// Every field of the record, so that a lookup by name gives the whole descriptor back.
constexpr Field kRecordFields[] = {
    {QOR_XML_INTERFACE_TYPE, offsetof(Qor_InterfaceData_t, interfaceType), Width::U8},
    {QOR_XML_CONTROLLER_NUMBER, offsetof(Qor_InterfaceData_t, controllerNumber), Width::U8},
    {QOR_XML_INTERFACE_NUMBER, offsetof(Qor_InterfaceData_t, interfaceNumber), Width::U8},
    {QOR_XML_SERIAL, offsetof(Qor_InterfaceData_t, serialNumber), Width::U32},
    {kHostInterfaceType, offsetof(Qor_InterfaceData_t, hostInterfaceType), Width::U32},
    {"CommunicationType", offsetof(Qor_InterfaceData_t, communicationType), Width::U8},
    {"DeviceNumber", offsetof(Qor_InterfaceData_t, deviceNumber), Width::U32},
    {"IpAddress", offsetof(Qor_InterfaceData_t, ipAddress), Width::Address},
    {"TcpPort", offsetof(Qor_InterfaceData_t, tcpPort), Width::U16},
    {"Netmask", offsetof(Qor_InterfaceData_t, netmask), Width::Address},
    {"Gateway", offsetof(Qor_InterfaceData_t, gateway), Width::Address},
    {"AdapterSerial", offsetof(Qor_InterfaceData_t, adapterSerialNumber), Width::U32},
    {"SerialPort", offsetof(Qor_InterfaceData_t, serialPortValue), Width::U8},
    {"Position", offsetof(Qor_InterfaceData_t, position), Width::U8},
};

// Address takes four bytes, as U32 does.
size_t bytesOf(Width width) {
  switch (width) {
    case Width::U8:
      return 1;
    case Width::U16:
      return 2;
    default:
      return 4;
  }
}

// Copies only the field's own bytes into a zeroed uint32_t, so the bytes beyond its width stay
// zero, then renders it as IPv4 text for an Address or as a decimal number otherwise.
std::string fieldText(const Qor_InterfaceData_t& record, const Field& field) {
  uint32_t value = 0;
  memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + field.offset, bytesOf(field.width));
  return field.width == Width::Address ? addressText(value) : std::to_string(value);
}

// Stores the value and returns 0, or returns the code of the first failure with this field of
// record left untouched. An Address child that is missing or holds no parsable address fails;
// other widths go through readChildValue and then a range check.
uint32_t readField(pugi::xml_node element, const Field& field, Qor_InterfaceData_t& record) {
  uint32_t value = 0;
  if (field.width == Width::Address) {
    const pugi::xml_node child = element.child(field.name);
    if (!child) return fail(QOR_XML_ERR_NODE_NOT_FOUND, "'%s' was not found", field.name);
    const std::optional<uint32_t> address = parseAddress(child.text().get());
    if (!address) return fail(QOR_XML_ERR_PARSER, "'%s' holds no IPv4 address: '%s'", field.name, child.text().get());
    value = *address;
  } else {
    if (uint32_t result = readChildValue(element, field.name, value)) return result;
    // The check is skipped for four-byte fields, where a shift by 32 would be undefined. For a U8
    // field, 300 >> 8 is 1, so 300 is refused, while 255 >> 8 is 0 and passes; for U16, 70000 >>
    // 16 is 1 and fails.
    if (bytesOf(field.width) < 4 && value >> (8 * bytesOf(field.width)) != 0) {
      return fail(QOR_XML_ERR_NODE, "'%s' is out of range: %u", field.name, value);
    }
  }
  // Writes back just the field's width, so neighbouring members of the record are not touched.
  memcpy(reinterpret_cast<uint8_t*>(&record) + field.offset, &value, bytesOf(field.width));
  return 0;
}

// Fills record from the fields of kRecordFields in table order, stopping at the first that fails
// and returning its code.
uint32_t readRecord(pugi::xml_node element, Qor_InterfaceData_t& record) {
  // Zeroed first so that no value from an earlier use of record survives; on failure the fields
  // before the failing one stay filled.
  record = Qor_InterfaceData_t{};
  for (const Field& field : kRecordFields) {
    if (uint32_t result = readField(element, field, record)) return result;
  }
  return 0;
}

uint32_t noMemory() { return fail(QOR_XML_ERR_NOT_ENOUGH_MEMORY, "not enough memory"); }

// Lookups read without the lock: files are replaced whole.
uint32_t loadInterfaces(const char* path, pugi::xml_document& document, pugi::xml_node& interfaces) {
  // loadDocument takes a std::string, so a null path is refused here before it would be converted.
  if (path == nullptr) return fail(QOR_XML_ERR_FILE, "no path given");
  if (uint32_t result = loadDocument(path, document)) return result;
  // Only a top-level element of that name counts; a file whose root element is named otherwise is
  // refused.
  interfaces = document.child(QOR_XML_INTERFACES);
  if (!interfaces) return fail(QOR_XML_ERR_NODE_NOT_FOUND, "'%s' was not found in '%s'", QOR_XML_INTERFACES, path);
  return 0;
}

uint32_t findById(pugi::xml_node interfaces, const char* identifier, pugi::xml_node& element) {
  if (identifier == nullptr) return fail(QOR_XML_ERR_NODE, "no identifier given");
  // With several "Interface" elements holding the same id, the first in document order is taken.
  element = interfaces.find_child_by_attribute(QOR_XML_INTERFACE, QOR_XML_ID, identifier);
  return element ? 0 : fail(QOR_XML_ERR_NODE_NOT_FOUND, "interface '%s' was not found", identifier);
}

// Unnamed interfaces share the empty name: it names none of them.
pugi::xml_node namedInterface(pugi::xml_node interfaces, const char* name) {
  if (name[0] == '\0') return pugi::xml_node();
  for (pugi::xml_node element : interfaces.children(QOR_XML_INTERFACE)) {
    // The first element in document order with the name is returned, even if a later one has the
    // same name.
    if (strcmp(element.child(QOR_XML_NAME).text().get(), name) == 0) return element;
  }
  return pugi::xml_node();
}

uint32_t findByName(pugi::xml_node interfaces, const char* name, pugi::xml_node& element) {
  if (name == nullptr) return fail(QOR_XML_ERR_NODE, "no name given");
  element = namedInterface(interfaces, name);
  return element ? 0 : fail(QOR_XML_ERR_NODE_NOT_FOUND, "no interface is named '%s'", name);
}

// A name must read back as it was written: no control characters, and not white space alone (which the parser
// drops).
bool storableName(const char* name) {
  bool printing = false;
  for (const char* c = name; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    // Bytes from 0x80 up pass, so UTF-8 names beyond ASCII are kept; tab, newline and DEL are
    // refused.
    if (byte < 0x20 || byte == 0x7F) return false;
    printing = printing || byte != ' ';
  }
  // Examples: "  " has no printing byte and starts with a space, so it is refused; "" is accepted,
  // which lets a name be cleared; " a" is accepted.
  return printing || name[0] == '\0';
}

}  // namespace

extern "C" {

// Loads the file, finds the "Interface" whose id attribute equals identifier, and reads the n
// children named in names into results, returning readChildValues's code.
uint32_t Qor_Xml_InterfaceConfig_InterfaceData_Get(const char* path, const char* identifier, uint32_t n,
                                                   const char* const* names, uint32_t* results) {
  return guarded([&] {
    pugi::xml_document document;
    pugi::xml_node interfaces, element;
    if (uint32_t result = loadInterfaces(path, document, interfaces)) return result;
    if (uint32_t result = findById(interfaces, identifier, element)) return result;
    return readChildValues(element, n, names, results);
  });
}

uint32_t Qor_Xml_NodeValues_GetByAttribute_U32(const char* path, const char* element, const char* attribute,
                                               const char* value, uint32_t n, const char* const* names,
                                               uint32_t* results) {
  return guarded([&] {
    if (path == nullptr) return fail(QOR_XML_ERR_FILE, "no path given");
    if (element == nullptr || attribute == nullptr || value == nullptr) {
      return fail(QOR_XML_ERR_NODE, "no element, attribute or value given");
    }
    pugi::xml_document document;
    if (uint32_t result = loadDocument(path, document)) return result;
    // find_node walks the whole document depth first, so the first matching element at any depth
    // is taken, not only a child of the root.
    const pugi::xml_node match = document.find_node([&](pugi::xml_node node) {
      // A missing attribute reads as an empty value, so without the last test an empty value would
      // match every element of that name that lacks the attribute.
      return strcmp(node.name(), element) == 0 && strcmp(node.attribute(attribute).value(), value) == 0 &&
             node.attribute(attribute);
    });
    if (!match) return fail(QOR_XML_ERR_NODE_NOT_FOUND, "no '%s' with %s '%s' was found", element, attribute, value);
    return readChildValues(match, n, names, results);
  });
}

uint32_t Qor_Xml_InterfaceConfig_InterfaceInfo_GetByName(const char* path, const char* name, Qor_InterfaceInfo_t* info,
                                                         uint32_t* serial) {
  return guarded([&] {
    if (info == nullptr || serial == nullptr) return fail(QOR_XML_ERR_NODE, "no descriptor or serial given");
    pugi::xml_document document;
    pugi::xml_node interfaces, element;
    if (uint32_t result = loadInterfaces(path, document, interfaces)) return result;
    if (uint32_t result = findByName(interfaces, name, element)) return result;
    // The outputs are written only after every field of the record has been read, so a failure
    // leaves info and serial as they were.
    Qor_InterfaceData_t record{};
    if (uint32_t result = readRecord(element, record)) return result;
    *info = qor::interfaceDescriptor(record);
    *serial = record.serialNumber;
    return uint32_t{0};
  });
}

uint32_t Qor_Xml_InterfaceConfig_InterfaceName_Get(const char* path, const char* identifier, uint32_t room,
                                                   char* name) {
  return guarded([&] {
    pugi::xml_document document;
    pugi::xml_node interfaces, element;
    if (uint32_t result = loadInterfaces(path, document, interfaces)) return result;
    if (uint32_t result = findById(interfaces, identifier, element)) return result;
    // An interface without a Name child gives an empty string to copyOut.
    return copyOut(element.child(QOR_XML_NAME).text().get(), room, name);
  });
}

uint32_t Qor_Xml_InterfaceConfig_InterfaceName_Set(const char* path, const char* identifier, const char* name) {
  return guarded([&] {
    if (path == nullptr) return fail(QOR_XML_ERR_FILE, "no path given");
    if (name == nullptr) return fail(QOR_XML_ERR_NODE, "no name given");
    // The name is checked before changeFile, so a refused name never takes the lock or loads the
    // file.
    if (!storableName(name)) return fail(QOR_XML_ERR_NODE, "name '%s' holds control characters or only spaces", name);
    // The check for a name in use and the change are one step under the lock.
    return changeFile(path, [&](pugi::xml_document& document) {
      const pugi::xml_node interfaces = document.child(QOR_XML_INTERFACES);
      if (!interfaces) return fail(QOR_XML_ERR_NODE_NOT_FOUND, "'%s' was not found in '%s'", QOR_XML_INTERFACES, path);
      pugi::xml_node element;
      if (uint32_t result = findById(interfaces, identifier, element)) return result;
      // An interface keeping its own name is no clash, so setting the current name again succeeds;
      // an empty name matches no holder, so any number of interfaces may be left unnamed.
      const pugi::xml_node holder = namedInterface(interfaces, name);
      if (holder && holder != element) {
        return fail(QOR_XML_ERR_NODE, "name '%s' is already assigned to '%s'", name,
                    holder.attribute(QOR_XML_ID).value());
      }
      // A failed setChildText is reported as lack of memory.
      return setChildText(element, QOR_XML_NAME, name) ? 0 : noMemory();
    });
  });
}

uint32_t Qor_Xml_InterfaceConfig_ConfigurationName_Get(const char* path, uint32_t room, char* name) {
  return guarded([&] {
    pugi::xml_document document;
    pugi::xml_node interfaces;
    if (uint32_t result = loadInterfaces(path, document, interfaces)) return result;
    // The Configuration element is looked up as a child of the root element; a missing Name inside
    // it gives an empty string.
    const pugi::xml_node configuration = interfaces.child(QOR_XML_CONFIGURATION);
    if (!configuration) return fail(QOR_XML_ERR_NODE_NOT_FOUND, "'%s' was not found", QOR_XML_CONFIGURATION);
    return copyOut(configuration.child(QOR_XML_NAME).text().get(), room, name);
  });
}

uint32_t Qor_Xml_InterfaceConfig_SerialNumber_Get(const char* path, const char* name, uint32_t* serial) {
  return guarded([&] {
    if (serial == nullptr) return fail(QOR_XML_ERR_NODE, "no serial given");
    pugi::xml_document document;
    pugi::xml_node interfaces, element;
    if (uint32_t result = loadInterfaces(path, document, interfaces)) return result;
    if (uint32_t result = findByName(interfaces, name, element)) return result;
    // Only the serial child is read, unlike InterfaceInfo_GetByName, which needs every field of
    // the record to be readable.
    return readChildValue(element, QOR_XML_SERIAL, *serial);
  });
}

uint32_t Qor_Xml_InterfaceConfig_CreateDevice(Qor_Xml_Node_t parent, Qor_Xml_Node_t* device,
                                              Qor_InterfaceData_t record) {
  return guarded([&] {
    pugi::xml_node node = toNode(parent);
    if (node.type() != pugi::node_element) return fail(QOR_XML_ERR_NODE, "no element given");
    // Device entries are keyed by the decimal serial number: serial 1234 gives the id "1234".
    const std::string id = std::to_string(record.serialNumber);
    // A device listed already keeps its entry and the settings in it.
    pugi::xml_node entry = node.find_child_by_attribute(QOR_XML_DEVICE, QOR_XML_ID, id.c_str());
    // A new entry gets the id, the record's HostInterfaceType and the
    // QOR_XML_USE_DEDICATED_FIRMWARE child set to 0; an existing entry's HostInterfaceType is not
    // updated.
    if (!entry) {
      entry = node.append_child(QOR_XML_DEVICE);
      if (!entry || !entry.append_attribute(QOR_XML_ID).set_value(id.c_str()) ||
          !setChildText(entry, kHostInterfaceType, std::to_string(record.hostInterfaceType).c_str()) ||
          !setChildText(entry, QOR_XML_USE_DEDICATED_FIRMWARE, "0")) {
        return noMemory();
      }
    }
    // device may be null when the caller needs no handle.
    if (device != nullptr) *device = toHandle(entry);
    return uint32_t{0};
  });
}

uint32_t Qor_Xml_InterfaceConfig_CreateInterface(Qor_Xml_Node_t element, Qor_InterfaceData_t record) {
  return guarded([&] {
    pugi::xml_node node = toNode(element);
    if (node.type() != pugi::node_element) return fail(QOR_XML_ERR_NODE, "no element given");
    // A record whose type has no identifier fails here, before the element is touched.
    const std::optional<std::string> id = qor::interfaceIdentifier(record);
    if (!id) return fail(QOR_XML_ERR_NODE, "interface type %u has no identifier", record.interfaceType);
    // An existing id attribute is overwritten rather than a second one being added.
    pugi::xml_attribute attribute = node.attribute(QOR_XML_ID);
    if (!attribute) attribute = node.append_attribute(QOR_XML_ID);
    if (!attribute || !attribute.set_value(id->c_str())) return noMemory();
    // A name and settings that the element has already stay.
    if (!node.child(QOR_XML_NAME) && !node.append_child(QOR_XML_NAME)) return noMemory();
    // Each table field is written from record, addresses as dotted text and the rest in decimal,
    // the same layout that readRecord reads back.
    for (const Field& field : kRecordFields) {
      if (!setChildText(node, field.name, fieldText(record, field).c_str())) return noMemory();
    }
    // Available is set to 1 on every call, while an existing
    // QOR_XML_ENABLE_AUTOMATIC_CONFIGURATION child keeps its value; only a missing one gets 0.
    if (!setChildText(node, QOR_XML_AVAILABLE, "1")) return noMemory();
    if (!node.child(QOR_XML_ENABLE_AUTOMATIC_CONFIGURATION) &&
        !setChildText(node, QOR_XML_ENABLE_AUTOMATIC_CONFIGURATION, "0")) {
      return noMemory();
    }
    return uint32_t{0};
  });
}

}  // extern "C"
