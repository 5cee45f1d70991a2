// Elements found anywhere in a document by name and index, their attributes and their children's numeric values:
// what readers of sections of a larger file (the rest-bus configuration) walk.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "xml_error.hpp"
#include "xml_handles.hpp"
#include "xml_values.hpp"

using namespace qor::xml;

namespace {

// A null name and an empty name are both refused.
bool validName(const char* name) { return name != nullptr && name[0] != '\0'; }

uint32_t noName() { return fail(QOR_XML_ERR_NODE, "no document, element or name given"); }

// Walks the document's elements in document order; visit returns true to stop.
template <class Visit>
void eachElement(pugi::xml_node top, const char* name, Visit&& visit) {
  // A depth-first walk in document order without recursion: go down to the first child when there
  // is one, else climb to the nearest ancestor that has a next sibling. top itself is never
  // visited. For <a><b/><c/></a> below the document, the walk sees a, b, c.
  for (pugi::xml_node node = top.first_child(); node;) {
    if (node.type() == pugi::node_element && strcmp(node.name(), name) == 0 && visit(node)) return;
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling() && node != top) node = node.parent();
    // Back at top (or at a null node): every descendant has been seen.
    if (!node || node == top) return;
    node = node.next_sibling();
  }
}

// found must come in empty: when there are fewer than index + 1 matches it stays empty and the
// result is NOT_FOUND.
uint32_t elementAt(const Qor_Xml_Document_t& document, const char* name, uint32_t index, pugi::xml_node& found) {
  if (document.data == nullptr || !validName(name)) return noName();
  uint32_t seen = 0;
  eachElement(toNode(document.node), name, [&](pugi::xml_node node) {
    // Compares before incrementing, so index 0 takes the first match.
    if (seen++ != index) return false;
    found = node;
    return true;
  });
  return found ? 0 : fail(QOR_XML_ERR_NODE_NOT_FOUND, "'%s' number %u was not found", name, index);
}

uint32_t attributeOf(Qor_Xml_Node_t handle, const char* attribute, pugi::xml_attribute& found) {
  const pugi::xml_node node = toNode(handle);
  if (!node || !validName(attribute)) return noName();
  found = node.attribute(attribute);
  return found ? 0 : fail(QOR_XML_ERR_NODE_NOT_FOUND, "'%s' has no attribute '%s'", node.name(), attribute);
}

// strtod skips leading whitespace; trailing spaces, tabs and line ends are allowed too. "1.5 \n"
// gives 1.5, while "1.5x", "" and an out-of-range value give none. errno is cleared first because
// strtod sets it only on failure.
std::optional<double> parseFloat64(const char* text) {
  errno = 0;
  char* end = nullptr;
  const double value = strtod(text, &end);
  if (end == text || errno == ERANGE) return std::nullopt;
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
  if (*end != '\0') return std::nullopt;
  return value;
}

}  // namespace

extern "C" {

uint32_t Qor_Xml_GetNumberOfNodes2(Qor_Xml_Document_t document, const char* name, uint32_t* count) {
  // A miss returns NOT_FOUND with *count set to 0.
  if (count == nullptr || document.data == nullptr || !validName(name)) return noName();
  *count = 0;
  eachElement(toNode(document.node), name, [&](pugi::xml_node) {
    ++*count;
    return false;
  });
  return *count != 0 ? 0 : fail(QOR_XML_ERR_NODE_NOT_FOUND, "'%s' was not found", name);
}

uint32_t Qor_Xml_Node_GetByIndex2(Qor_Xml_Document_t document, const char* name, uint32_t index, Qor_Xml_Node_t* node) {
  if (node == nullptr) return noName();
  pugi::xml_node found;
  const uint32_t result = elementAt(document, name, index, found);
  *node = toHandle(found);
  return result;
}

// Handles own nothing, so there is nothing to release.
void Qor_Xml_Node_Free(Qor_Xml_Node_t) {}

uint32_t Qor_Xml_NodeValues_GetFromNode_Float64(Qor_Xml_Node_t node, uint32_t n, const char* const* names,
                                                double* results) {
  if (!toNode(node)) return noName();
  // n of 0 accepts null arrays and succeeds.
  if (n != 0 && (names == nullptr || results == nullptr)) return fail(QOR_XML_ERR_NODE, "no names or results given");
  // Stops at the first failing name; the results already written for earlier names stay.
  for (uint32_t i = 0; i < n; ++i) {
    if (names[i] == nullptr) return fail(QOR_XML_ERR_NODE, "name %u is missing", i);
    const pugi::xml_node child = toNode(node).child(names[i]);
    if (!child) return fail(QOR_XML_ERR_NODE_NOT_FOUND, "'%s' was not found", names[i]);
    const std::optional<double> value = parseFloat64(child.text().get());
    if (!value) return fail(QOR_XML_ERR_PARSER, "'%s' holds no number: '%s'", names[i], child.text().get());
    results[i] = *value;
  }
  return 0;
}

uint32_t Qor_Xml_AttributeValue_GetFromNode_U32(Qor_Xml_Node_t node, const char* attribute, uint32_t* value) {
  if (value == nullptr) return noName();
  pugi::xml_attribute found;
  if (uint32_t result = attributeOf(node, attribute, found)) return result;
  const std::optional<uint32_t> parsed = parseU32(found.value());
  if (!parsed) return fail(QOR_XML_ERR_PARSER, "attribute '%s' holds no u32 value: '%s'", attribute, found.value());
  *value = *parsed;
  return 0;
}

uint32_t Qor_Xml_AttributeValue_GetFromNode_Char(Qor_Xml_Node_t node, const char* attribute, uint32_t room,
                                                 char* value) {
  // Refused before any write. Past this check, value is emptied first, so a failed lookup leaves
  // "".
  if (value == nullptr || room == 0)
    return fail(QOR_XML_ERR_NODE, "no room for the value of '%s'", attribute ? attribute : "");
  value[0] = '\0';
  pugi::xml_attribute found;
  if (uint32_t result = attributeOf(node, attribute, found)) return result;
  // At most room - 1 characters: room 4 and "abcdef" give "abc".
  const size_t length = strnlen(found.value(), room - 1);
  memcpy(value, found.value(), length);
  value[length] = '\0';
  return 0;
}

// Finds the indexed element, then reads its attribute exactly as the single-node call does.
uint32_t Qor_Xml_AttributeValue_GetFromNodeByIndex2_U32(Qor_Xml_Document_t document, const char* name, uint32_t index,
                                                        const char* attribute, uint32_t* value) {
  pugi::xml_node found;
  if (uint32_t result = elementAt(document, name, index, found)) return result;
  return Qor_Xml_AttributeValue_GetFromNode_U32(toHandle(found), attribute, value);
}

uint32_t Qor_Xml_AttributeValue_GetFromNodeByIndex2_Char(Qor_Xml_Document_t document, const char* name, uint32_t index,
                                                         const char* attribute, uint32_t room, char* value) {
  pugi::xml_node found;
  if (uint32_t result = elementAt(document, name, index, found)) return result;
  return Qor_Xml_AttributeValue_GetFromNode_Char(toHandle(found), attribute, room, value);
}

}  // extern "C"
