// The XML layer's objects behind its untyped handles, and the forms that only the library's own configuration
// files use. A handle's first word tells a document from a cursor, so that a document may stand wherever a parent
// node is expected and a stray pointer of another kind is refused rather than used.
#pragma once

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string_view>

#include "qor_kit/library.hpp"
#include "qor_lvds_xml.h"

namespace qor::lvds::xml {

// Error module 0x0B: the layer's own codes, "XML - not enough memory" for exhausted memory.
inline constexpr kit::Library kXml{0x0B, 0x01};

enum class Kind : uint32_t { Document = 0x58444F43, Cursor = 0x58435552 };

struct Document {
  const Kind kind = Kind::Document;
  pugi::xml_document document;
};

struct Cursor {
  const Kind kind = Kind::Cursor;
  pugi::xml_node node;
};

// The node that a document or cursor handle stands for; nothing for a null handle or one of neither kind.
std::optional<pugi::xml_node> nodeOf(const void* handle);
// The cursor that *handle points to; null when handle, *handle or the cursor's kind is wrong.
Cursor* cursorAt(void** handle);

// Decimal text to a number of at most max, as every value of the layer is read: after optional white space and '+',
// digits whose value is at most max; what follows the number is ignored. Nothing for anything else.
std::optional<uint64_t> parseUnsigned(std::string_view text, uint64_t max);
std::optional<double> parseFloat64(std::string_view text);

// ---- the forms that the configuration files alone use ----
uint32_t getValues(uint32_t port, void* parent, uint32_t count, const char* const* names, uint32_t* values);
// count elements with the values' decimal texts, appended to parent in order; the caller's cursors stay.
uint32_t addChildren(uint32_t port, void* parent, uint32_t count, const char* const* names, const uint8_t* values);
// An attribute on the cursor's element, with the text or the number's decimal text: 0x20B0006 "could not add
// attribute '%s' to node '%s'".
uint32_t addAttribute(uint32_t port, void* node, const char* name, const char* text);
uint32_t addAttribute(uint32_t port, void* node, const char* name, uint32_t value);
// A u8 of the configuration files: an element value (missing: 0x20B0003 "'%s' was not found"; not converted:
// 0x20B0002 "could not convert value of '%s'") or an attribute value (0x20B0004 "attribute '%s' was not found",
// "could not convert value of attribute '%s'").
uint32_t getU8(uint32_t port, void* parent, const char* name, uint8_t* value);
uint32_t getAttributeU8(uint32_t port, void* node, const char* attribute, uint8_t* value);
// A text of the configuration files, as Qor_Xml_Node_GetValue_Char reads it (cut to size - 1 bytes), except that an
// element without text reads as an empty text: only a missing element is refused (0x20B0003).
uint32_t getText(uint32_t port, void* parent, const char* name, uint32_t size, char* value);
// Whether the cursor's element has the attribute, with text or without.
bool hasAttribute(void* node, const char* attribute);

// A document and a cursor that free themselves.
class OwnedDocument {
 public:
  OwnedDocument() = default;
  OwnedDocument(const OwnedDocument&) = delete;
  OwnedDocument& operator=(const OwnedDocument&) = delete;
  ~OwnedDocument() { Qor_Xml_Document_Close_Lvds(handle); }
  void* handle = nullptr;
};

class OwnedCursor {
 public:
  // A cursor that could not be made stays null: the layer refuses it as it refuses any wrong handle.
  explicit OwnedCursor(uint32_t port) { Qor_Xml_Node_Alloc_Lvds(port, &handle); }
  OwnedCursor(const OwnedCursor&) = delete;
  OwnedCursor& operator=(const OwnedCursor&) = delete;
  ~OwnedCursor() { Qor_Xml_Node_Free_Lvds(handle); }
  void* handle = nullptr;
};

}  // namespace qor::lvds::xml
