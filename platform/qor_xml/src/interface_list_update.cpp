// The interface list of the interface configuration file brought up to date from the interfaces connected now: one
// layout for the core library's Qor_Interface_UpdateAllInterfaces and the configuration tool.
#include <span>
#include <utility>
#include <vector>

#include "qor_records/interface_identity.hpp"
#include "qor_xml.h"
#include "xml_error.hpp"
#include "xml_handles.hpp"
#include "xml_values.hpp"

namespace {

using qor::xml::fail;

// An "Interface" element of the file with the values that identify it.
struct Element {
  Qor_Xml_Node_t node;
  uint32_t interfaceType, controller, interfaceNumber, serial;
};

class OpenDocument {
 public:
  ~OpenDocument() { Qor_Xml_Document_Free(&document); }
  Qor_Xml_Document_t document{};
};

// The calls below have recorded their failure's text already.
uint32_t xmlFailure(uint32_t code) { return code; }

uint32_t notFound(const char* what) { return fail(QOR_XML_ERR_NODE_NOT_FOUND, "'%s' was not found", what); }

bool sameInterface(const Element& element, const Qor_InterfaceData_t& record) {
  return element.interfaceType == record.interfaceType && element.controller == record.controllerNumber &&
         element.interfaceNumber == record.interfaceNumber && element.serial == record.serialNumber;
}

std::pair<uint32_t, uint32_t> position(uint32_t controller, uint32_t interfaceNumber) {
  return {controller, interfaceNumber};
}

// The elements follow "Configuration"; one before it is one the walk cannot reach.
uint32_t readElements(Qor_Xml_Node_t interfaces, Qor_Xml_Node_t configuration, std::vector<Element>& elements) {
  const char* const names[] = {QOR_XML_INTERFACE_TYPE, QOR_XML_CONTROLLER_NUMBER, QOR_XML_INTERFACE_NUMBER,
                               QOR_XML_SERIAL, QOR_XML_AVAILABLE};
  Qor_Xml_Node_t node = Qor_Xml_Node_Alloc();
  for (Qor_Xml_Node_t at = configuration; Qor_Xml_Node_GetNextByName(at, QOR_XML_INTERFACE, &node); at = node) {
    uint32_t values[std::size(names)] = {};
    if (uint32_t result = Qor_Xml_NodeValues_GetFromNode_U32(node, std::size(names), names, values)) {
      return xmlFailure(result);
    }
    elements.push_back(Element{node, values[0], values[1], values[2], values[3]});
  }
  if (elements.size() != Qor_Xml_Node_GetNumberOfChildNodes(interfaces, QOR_XML_INTERFACE)) {
    return notFound(QOR_XML_INTERFACE);
  }
  return 0;
}

uint32_t markAvailability(std::vector<Element>& elements, std::span<const Qor_InterfaceData_t> connected,
                          std::vector<bool>& listed) {
  for (const Element& element : elements) {
    bool available = false;
    for (size_t i = 0; i < connected.size(); ++i) {
      if (sameInterface(element, connected[i])) listed[i] = available = true;
    }
    Qor_Xml_Node_t value = Qor_Xml_Node_Alloc();
    if (!Qor_Xml_Node_GetChildByName(element.node, QOR_XML_AVAILABLE, &value)) return notFound(QOR_XML_AVAILABLE);
    if (uint32_t result = Qor_Xml_NodeValue_Set_U32(value, available ? 1 : 0)) return xmlFailure(result);
  }
  return 0;
}

Element elementOf(Qor_Xml_Node_t node, const Qor_InterfaceData_t& record) {
  return Element{node, record.interfaceType, record.controllerNumber, record.interfaceNumber, record.serialNumber};
}

// Within its device's elements, ordered by controller and interface number: an element at the same numbers (of
// another type) is replaced, else the new one goes before the first with higher numbers or after the device's last.
// A device without elements gets its entry and an element at the end.
uint32_t addInterface(Qor_Xml_Node_t interfaces, Qor_Xml_Node_t configuration, std::vector<Element>& elements,
                      const Qor_InterfaceData_t& record) {
  const auto wanted = position(record.controllerNumber, record.interfaceNumber);
  bool deviceSeen = false;
  size_t at = 0;
  for (; at < elements.size(); ++at) {
    const Element& element = elements[at];
    if (element.serial != record.serialNumber) {
      if (deviceSeen) break;
      continue;
    }
    deviceSeen = true;
    const auto held = position(element.controller, element.interfaceNumber);
    if (held == wanted) {
      if (uint32_t result = Qor_Xml_Node_RemoveChildren(element.node)) return xmlFailure(result);
      if (uint32_t result = Qor_Xml_NodeAttributes_Clear(element.node)) return xmlFailure(result);
      if (uint32_t result = Qor_Xml_InterfaceConfig_CreateInterface(element.node, record)) {
        return xmlFailure(result);
      }
      elements[at] = elementOf(element.node, record);
      return 0;
    }
    if (wanted < held) break;
  }
  Qor_Xml_Node_t node = Qor_Xml_Node_Alloc();
  if (at < elements.size()) {
    if (uint32_t result = Qor_Xml_Node_InsertChildBefore(elements[at].node, QOR_XML_INTERFACE, &node)) {
      return xmlFailure(result);
    }
  } else {
    Qor_Xml_Node_t device = Qor_Xml_Node_Alloc();
    if (!deviceSeen) {
      if (uint32_t result = Qor_Xml_InterfaceConfig_CreateDevice(configuration, &device, record)) {
        return xmlFailure(result);
      }
    }
    if (uint32_t result = Qor_Xml_Node_AppendChild(interfaces, QOR_XML_INTERFACE, &node)) {
      return xmlFailure(result);
    }
  }
  if (uint32_t result = Qor_Xml_InterfaceConfig_CreateInterface(node, record)) return xmlFailure(result);
  elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(at), elementOf(node, record));
  return 0;
}

// The host that the file describes, in "Configuration"'s "Host"; no host name leaves it as it is.
uint32_t setHost(Qor_Xml_Node_t configuration, const char* hostName) {
  if (hostName == nullptr || hostName[0] == '\0') return 0;
  if (qor::xml::setChildText(qor::xml::toNode(configuration), QOR_XML_HOST, hostName)) return 0;
  return fail(QOR_XML_ERR_NOT_ENOUGH_MEMORY, "not enough memory");
}

// Marks each "Interface" of the file available when connected lists it (same type, controller, interface and
// serial number) and unavailable otherwise, and adds the connected interfaces that the file lacks in the order of
// their device's elements. Interfaces of a type without identifier are not added. The file is unchanged on failure.
uint32_t updateList(const char* path, const char* hostName, std::span<const Qor_InterfaceData_t> connected,
                    bool createMissing) {
  OpenDocument file;
  uint32_t result = Qor_Xml_Document_LoadFile(path, &file.document);
  if (result == QOR_XML_ERR_FILE && createMissing)
    result = Qor_Xml_InterfaceConfig_CreateConfigFile(path, &file.document);
  if (result != 0) return xmlFailure(result);

  Qor_Xml_Node_t interfaces = Qor_Xml_Node_Alloc();
  Qor_Xml_Node_t configuration = Qor_Xml_Node_Alloc();
  if (!Qor_Xml_Node_GetChildByName(file.document.node, QOR_XML_INTERFACES, &interfaces)) {
    return notFound(QOR_XML_INTERFACES);
  }
  if (!Qor_Xml_Node_GetChildByName(interfaces, QOR_XML_CONFIGURATION, &configuration)) {
    return notFound(QOR_XML_CONFIGURATION);
  }
  if ((result = setHost(configuration, hostName))) return xmlFailure(result);
  std::vector<Element> elements;
  if ((result = readElements(interfaces, configuration, elements))) return result;
  std::vector<bool> listed(connected.size());
  if ((result = markAvailability(elements, connected, listed))) return result;
  for (size_t i = 0; i < connected.size(); ++i) {
    if (listed[i] || !qor::interfaceIdentifier(connected[i])) continue;
    if ((result = addInterface(interfaces, configuration, elements, connected[i]))) return result;
  }
  if ((result = Qor_Xml_Document_Save(file.document, path))) return xmlFailure(result);
  return 0;
}

uint32_t checkList(uint32_t count, const Qor_InterfaceData_t* list) {
  return count != 0 && list == nullptr ? fail(QOR_XML_ERR_NODE, "no list of %u interfaces given", count) : 0;
}

}  // namespace

extern "C" {

uint32_t Qor_Xml_InterfaceConfig_CreateConfigFile2(const char* path, const char* hostName, uint32_t count,
                                                   const Qor_InterfaceData_t* list) {
  return qor::xml::guarded([&] {
    if (uint32_t result = checkList(count, list)) return result;
    return updateList(path, hostName, std::span(list, count), true);
  });
}

uint32_t Qor_Xml_InterfaceConfig_UpdateConfigFile(const char* path, const char* hostName, uint32_t count,
                                                  const Qor_InterfaceData_t* list) {
  return qor::xml::guarded([&] {
    if (uint32_t result = checkList(count, list)) return result;
    return updateList(path, hostName, std::span(list, count), false);
  });
}

}  // extern "C"
