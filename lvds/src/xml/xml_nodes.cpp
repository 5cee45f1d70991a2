// The XML layer's cursors: made and freed, moved to new elements, to parents and to the elements that lookups find.
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "qor_types.h"
#include "xml/xml_layer.hpp"

namespace qor::lvds::xml {

// The kind is copied out with memcpy before the handle is treated as either struct, so the first
// four bytes of any handle are examined without reading it as the wrong type; a document gives its
// document node, which is why a document can stand as a parent. The result is an xml_node copy, a
// handle into the tree.
std::optional<pugi::xml_node> nodeOf(const void* handle) {
  if (handle == nullptr) return std::nullopt;
  Kind kind;
  std::memcpy(&kind, handle, sizeof kind);
  if (kind == Kind::Document) return static_cast<const Document*>(handle)->document;
  if (kind == Kind::Cursor) return static_cast<const Cursor*>(handle)->node;
  return std::nullopt;
}

// The null check covers both the pointer to the handle and the handle itself; a document handle
// gives null, so it cannot be moved as a cursor.
Cursor* cursorAt(void** handle) {
  if (handle == nullptr || *handle == nullptr) return nullptr;
  Kind kind;
  std::memcpy(&kind, *handle, sizeof kind);
  return kind == Kind::Cursor ? static_cast<Cursor*>(*handle) : nullptr;
}

namespace {

uint32_t invalidCursor(uint32_t port) { return kXml.fail(port, QOR_LVDS_XML_ERR_NODE, "invalid node pointer"); }

struct DecimalText {
  // to_chars writes into the first 23 bytes and the last stays for the terminator; a 64-bit value
  // has at most 20 digits, so it always fits. Example: 255 gives "255" followed by '\0'.
  explicit DecimalText(uint64_t value) { *std::to_chars(digits, digits + sizeof digits - 1, value).ptr = '\0'; }
  char digits[24] = {};
};

// Appends the element (with a text child when value is given) and moves the cursor to it.
uint32_t appendChild(uint32_t port, void* parent, const char* name, const char* value, void** node) {
  Cursor* cursor = cursorAt(node);
  if (cursor == nullptr) return invalidCursor(port);
  // Taken before the cursor moves: parent and node may be one cursor.
  auto at = nodeOf(parent);
  // Cleared before any failure can return, so a failed call leaves the cursor empty rather than on
  // its previous element.
  cursor->node = {};
  if (name == nullptr) return kXml.fail(port, QOR_LVDS_XML_ERR_NODE, "invalid node name");
  // A null parent or a handle of neither kind gives an empty node, which fails as could not
  // append.
  pugi::xml_node element = at ? at->append_child(name) : pugi::xml_node();
  if (!element) return kXml.fail(port, QOR_LVDS_XML_ERR_NODE, "could not append node '%s'", name);
  // A text child is made only for a non-null value: AddChild passes null and gets a bare element,
  // while AddChild_Char passes "" for a null value.
  if (value != nullptr && !element.append_child(pugi::node_pcdata).set_value(value)) {
    return kXml.fail(port, QOR_LVDS_XML_ERR_NODE, "could not set value for node '%s'", name);
  }
  cursor->node = element;
  return 0;
}

// The first element named name, in the document's order, that is the position-th element of that name among its
// siblings: what "//name[position]" selects, found by one walk without recursion instead of a query built from
// the caller's text.
pugi::xml_node findNth(const pugi::xml_node& root, const char* name, uint64_t position) {
  struct Level {
    pugi::xml_node next;  // the next child to visit
    uint64_t named;       // the children of this name met so far
  };
  // An explicit stack of child lists, one per parent on the path; the count restarts at 0 on each
  // level, so position counts siblings of one parent. Example: for <a/><b><a/><a/></b> and
  // position 2, the top-level a counts 1, b is entered, its first a counts 1 and its second counts
  // 2 and is returned.
  std::vector<Level> levels{{root.first_child(), 0}};
  while (!levels.empty()) {
    const pugi::xml_node current = levels.back().next;
    if (!current) {
      levels.pop_back();
      continue;
    }
    // The next sibling is stored before descending, so when the child level pops the walk resumes
    // there, in document order.
    levels.back().next = current.next_sibling();
    // Text, comments and other non-element nodes are neither matched nor entered.
    if (current.type() != pugi::node_element) continue;
    if (std::strcmp(current.name(), name) == 0 && ++levels.back().named == position) return current;
    // An element that is not the match is entered, so matches nested below it are still found
    // before its later siblings.
    levels.push_back({current.first_child(), 0});
  }
  return {};
}

pugi::xml_node childElement(void* parent, const char* name) {
  const auto at = nodeOf(parent);
  return at && name != nullptr ? at->child(name) : pugi::xml_node();
}

}  // namespace

// One stack cursor, never seen by the caller, is reused: each element is appended to parent in
// turn, not to the previous one. count 0 appends nothing; on a failure the elements already
// appended stay.
uint32_t addChildren(uint32_t port, void* parent, uint32_t count, const char* const* names, const uint8_t* values) {
  Cursor cursor;
  void* handle = &cursor;
  for (uint32_t index = 0; index < count; ++index) {
    if (uint32_t code = appendChild(port, parent, names[index], DecimalText(values[index]).digits, &handle))
      return code;
  }
  return 0;
}

uint32_t addAttribute(uint32_t port, void* node, const char* name, uint32_t value) {
  return addAttribute(port, node, name, DecimalText(value).digits);
}

// A null or wrong handle gives an empty attribute and fails with an empty node name in the text.
uint32_t addAttribute(uint32_t port, void* node, const char* name, const char* text) {
  auto element = nodeOf(node);
  pugi::xml_attribute attribute = element ? element->append_attribute(name) : pugi::xml_attribute();
  if (!attribute || !attribute.set_value(text)) {
    return kXml.fail(port, QOR_LVDS_XML_ERR_NODE, "could not add attribute '%s' to node '%s'", name,
                     element ? element->name() : "");
  }
  return 0;
}

// An attribute with an empty text still counts as present.
bool hasAttribute(void* node, const char* attribute) {
  const auto element = nodeOf(node);
  return element && element->attribute(attribute);
}

}  // namespace qor::lvds::xml

using namespace qor::lvds::xml;

extern "C" {

// The new cursor stands on an empty node until a move; an allocation failure reaches failedCall.
uint32_t Qor_Xml_Node_Alloc_Lvds(uint32_t port, void** node) try {
  if (node == nullptr) return invalidCursor(port);
  *node = new Cursor;
  return 0;
} catch (...) {
  return kXml.failedCall(port);
}

// cursorAt is given the address of the local copy; only a cursor is deleted, so null and document
// handles are ignored.
void Qor_Xml_Node_Free_Lvds(void* node) {
  if (cursorAt(&node) != nullptr) delete static_cast<Cursor*>(node);
}

uint32_t Qor_Xml_Node_AddChild(uint32_t port, void* parent, const char* name, void** node) try {
  return appendChild(port, parent, name, nullptr, node);
} catch (...) {
  return kXml.failedCall(port);
}

uint32_t Qor_Xml_Node_AddChild_Char(uint32_t port, void* parent, const char* name, const char* value, void** node) try {
  return appendChild(port, parent, name, value != nullptr ? value : "", node);
} catch (...) {
  return kXml.failedCall(port);
}

uint32_t Qor_Xml_Node_AddChild_U8(uint32_t port, void* parent, const char* name, uint8_t value, void** node) try {
  return appendChild(port, parent, name, DecimalText(value).digits, node);
} catch (...) {
  return kXml.failedCall(port);
}

uint32_t Qor_Xml_Node_AddChild_U16(uint32_t port, void* parent, const char* name, uint16_t value, void** node) try {
  return appendChild(port, parent, name, DecimalText(value).digits, node);
} catch (...) {
  return kXml.failedCall(port);
}

uint32_t Qor_Xml_Node_AddChild_U32(uint32_t port, void* parent, const char* name, uint32_t value, void** node) try {
  return appendChild(port, parent, name, DecimalText(value).digits, node);
} catch (...) {
  return kXml.failedCall(port);
}

// The cursor is always moved, to an empty node on failure; the document node has no parent, while
// a top-level element's parent is the document node, so that lookup succeeds.
uint32_t Qor_Xml_Node_GetParent(uint32_t port, void* node, void** parent) try {
  Cursor* cursor = cursorAt(parent);
  if (cursor == nullptr) return invalidCursor(port);
  const auto at = nodeOf(node);
  const pugi::xml_node found = at ? at->parent() : pugi::xml_node();
  cursor->node = found;
  if (!found)
    return kXml.fail(port, QOR_LVDS_XML_ERR_NODE_NOT_FOUND, "no parent node found for '%s'", at ? at->name() : "");
  return 0;
} catch (...) {
  return kXml.failedCall(port);
}

uint32_t Qor_Xml_Node_Get_ByIndex(uint32_t port, void* node, const char* name, uint32_t index, void** result) try {
  Cursor* cursor = cursorAt(result);
  if (cursor == nullptr) return invalidCursor(port);
  const auto at = nodeOf(node);
  // node only chooses the document: the search starts at its root, so index 0 finds the first such
  // element anywhere in the document, not only below node.
  cursor->node = {};
  if (!at) return kXml.fail(port, QOR_LVDS_XML_ERR_FILE, "invalid document pointer");
  if (name == nullptr) return kXml.fail(port, QOR_LVDS_XML_ERR_NODE, "invalid node name");
  // The position is counted in 64 bits: the last index does not wrap to the first element.
  cursor->node = *at ? findNth(at->root(), name, uint64_t{index} + 1) : pugi::xml_node();
  if (!cursor->node) return kXml.fail(port, QOR_LVDS_XML_ERR_NODE_NOT_FOUND, "'%s' #%u was not found", name, index);
  return 0;
} catch (...) {
  return kXml.failedCall(port);
}

// Only a direct child of parent is looked at; a miss reports no error and leaves the cursor empty.
bool Qor_Xml_Node_GetChildByName_Lvds(void* parent, const char* name, void** node) {
  Cursor* cursor = cursorAt(node);
  if (cursor == nullptr) return false;
  cursor->node = childElement(parent, name);
  return static_cast<bool>(cursor->node);
}

uint32_t Qor_Xml_Node_GetChildByName_Lvds_Required(uint32_t port, void* parent, const char* name, void** node) try {
  Cursor* cursor = cursorAt(node);
  if (cursor == nullptr) return invalidCursor(port);
  const auto at = nodeOf(parent);
  // Before the move: the parent's name, also when parent and node are one cursor.
  const std::string parentName = at ? at->name() : "";
  cursor->node = childElement(parent, name);
  if (!cursor->node) {
    return kXml.fail(port, QOR_LVDS_XML_ERR_NODE_NOT_FOUND, "could not find node '%s' within parent node '%s'",
                     name != nullptr ? name : "", parentName.c_str());
  }
  return 0;
} catch (...) {
  return kXml.failedCall(port);
}

// The sibling is taken before the cursor is written, so node and next may be one cursor that steps
// along siblings of one name.
bool Qor_Xml_Node_GetNextByName_Lvds(void* node, const char* name, void** next) {
  Cursor* cursor = cursorAt(next);
  if (cursor == nullptr) return false;
  const auto at = nodeOf(node);
  cursor->node = at && name != nullptr ? at->next_sibling(name) : pugi::xml_node();
  return static_cast<bool>(cursor->node);
}

}  // extern "C"
