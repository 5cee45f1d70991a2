// The XML layer's values: element and attribute texts converted to numbers, in any locale alike.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "xml/xml_layer.hpp"

namespace qor::lvds::xml {

namespace {

// What the text's number begins with: white space and a '+' skipped, as a stream extraction skips them.
std::string_view numberPart(std::string_view text) {
  // An all-white-space text becomes empty, which has no digits and is refused; only one '+' is
  // dropped and '-' is kept, so "++5" and "-5" fail.
  const size_t start = text.find_first_not_of(" \t\n\v\f\r");
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return text;
}

const char* nameOf(void* node) {
  const auto at = nodeOf(node);
  return at ? at->name() : "";
}

// The text of the parent's child element name: nothing when it is missing or empty.
std::optional<std::string_view> childValue(void* parent, const char* name) {
  // child_value gives "" both for a missing child and for one without text, so both come out as
  // nothing.
  const auto at = nodeOf(parent);
  if (!at || name == nullptr) return std::nullopt;
  const char* value = at->child_value(name);
  if (*value == '\0') return std::nullopt;
  return value;
}

std::optional<std::string_view> attributeValue(void* node, const char* attribute) {
  const auto at = nodeOf(node);
  if (!at || attribute == nullptr) return std::nullopt;
  const char* value = at->attribute(attribute).value();
  if (*value == '\0') return std::nullopt;
  return value;
}

template <class T>
uint32_t readValues(uint32_t port, void* parent, uint32_t count, const char* const* names, T* values) {
  // With count 0 the call succeeds even for null lists.
  if (count == 0) return 0;
  if (names == nullptr || values == nullptr) return kXml.fail(port, QOR_LVDS_XML_ERR_NODE, "invalid value list");
  // Values are written in order and the first failure returns, so the values before it are already
  // set; a null name is looked up as "".
  for (uint32_t index = 0; index < count; ++index) {
    const char* name = names[index] != nullptr ? names[index] : "";
    const auto text = childValue(parent, name);
    if (!text) {
      return kXml.fail(port, QOR_LVDS_XML_ERR_NODE_NOT_FOUND, "could not find node '%s' within parent node '%s'", name,
                       nameOf(parent));
    }
    // The bound is the target type's largest value: for uint16_t, "65535" is accepted and "65536"
    // refused, so the cast below never truncates.
    const auto value = parseUnsigned(*text, std::numeric_limits<T>::max());
    if (!value) return kXml.fail(port, QOR_LVDS_XML_ERR_PARSER, "could not convert value of '%s'", name);
    values[index] = static_cast<T>(*value);
  }
  return 0;
}

// An attribute's text, or its failure: missing or empty, or not converted.
template <class T, class Parse>
uint32_t getAttribute(uint32_t port, void* node, const char* attribute, T* value, Parse parse) {
  // Checked in order: a missing or empty attribute, then a text that does not convert (reported
  // with the same not-found code), then the output pointer.
  const char* name = attribute != nullptr ? attribute : "";
  const auto text = attributeValue(node, attribute);
  if (!text) return kXml.fail(port, QOR_LVDS_XML_ERR_ATTRIBUTE_NOT_FOUND, "attribute '%s' was not found", name);
  const std::optional<T> parsed = parse(*text);
  if (!parsed) {
    return kXml.fail(port, QOR_LVDS_XML_ERR_ATTRIBUTE_NOT_FOUND, "could not convert value of attribute '%s'", name);
  }
  if (value == nullptr) return kXml.fail(port, QOR_LVDS_XML_ERR_NODE, "invalid value pointer");
  *value = *parsed;
  return 0;
}

template <class T>
std::optional<T> parseAs(std::string_view text) {
  const auto value = parseUnsigned(text, std::numeric_limits<T>::max());
  if (!value) return std::nullopt;
  return static_cast<T>(*value);
}

}  // namespace

// Base 10 only and what follows the digits is ignored: "12abc" gives 12 and "0x10" gives 0. A
// number beyond 64 bits gives result_out_of_range and is refused like one beyond max.
std::optional<uint64_t> parseUnsigned(std::string_view text, uint64_t max) {
  text = numberPart(text);
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (error != std::errc() || end == text.data() || value > max) return std::nullopt;
  return value;
}

// from_chars ignores the locale, so "1.5" converts everywhere; an infinite or NaN result is
// refused, and a text out of double's range fails as out of range.
std::optional<double> parseFloat64(std::string_view text) {
  text = numberPart(text);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() || !std::isfinite(value)) return std::nullopt;
  return value;
}

uint32_t getValues(uint32_t port, void* parent, uint32_t count, const char* const* names, uint32_t* values) {
  return readValues<uint32_t>(port, parent, count, names, values);
}

uint32_t getU8(uint32_t port, void* parent, const char* name, uint8_t* value) {
  const auto text = childValue(parent, name);
  if (!text) return kXml.fail(port, QOR_LVDS_XML_ERR_NODE_NOT_FOUND, "'%s' was not found", name);
  const auto parsed = parseAs<uint8_t>(*text);
  if (!parsed) return kXml.fail(port, QOR_LVDS_XML_ERR_PARSER, "could not convert value of '%s'", name);
  *value = *parsed;
  return 0;
}

uint32_t getAttributeU8(uint32_t port, void* node, const char* attribute, uint8_t* value) {
  return getAttribute(port, node, attribute, value, parseAs<uint8_t>);
}

// Only an existing element without text reads as "" here; every other case, a missing element or a
// null or zero-size buffer, goes to the public call and fails there.
uint32_t getText(uint32_t port, void* parent, const char* name, uint32_t size, char* value) {
  const auto at = nodeOf(parent);
  const bool empty = at && name != nullptr && at->child(name) && *at->child_value(name) == '\0';
  if (empty && value != nullptr && size != 0) {
    value[0] = '\0';
    return 0;
  }
  return Qor_Xml_Node_GetValue_Char(port, parent, name, size, value);
}

}  // namespace qor::lvds::xml

using namespace qor::lvds::xml;

extern "C" {

uint32_t Qor_Xml_Node_GetValue_Char(uint32_t port, void* parent, const char* name, uint32_t size, char* value) try {
  if (value == nullptr || size == 0) return kXml.fail(port, QOR_LVDS_XML_ERR_NODE, "invalid value buffer");
  const auto text = childValue(parent, name);
  if (!text) {
    return kXml.fail(port, QOR_LVDS_XML_ERR_NODE_NOT_FOUND, "could not find node '%s' within parent node '%s'",
                     name != nullptr ? name : "", nameOf(parent));
  }
  // Cut to leave room for the terminator: "abcdef" into a buffer of size 4 gives "abc".
  const size_t length = std::min<size_t>(text->size(), size - 1);
  std::memcpy(value, text->data(), length);
  value[length] = '\0';
  return 0;
} catch (...) {
  return kXml.failedCall(port);
}

uint32_t Qor_Xml_Node_GetValues(uint32_t port, void* parent, uint32_t count, const char* const* names,
                                uint16_t* values) try {
  return readValues<uint16_t>(port, parent, count, names, values);
} catch (...) {
  return kXml.failedCall(port);
}

// The attribute must hold a decimal no larger than 65535; a text that does not convert reports the
// attribute-not-found code.
uint32_t Qor_Xml_Node_GetAttributeValue(uint32_t port, void* node, const char* attribute, uint16_t* value) try {
  return getAttribute(port, node, attribute, value, parseAs<uint16_t>);
} catch (...) {
  return kXml.failedCall(port);
}

uint32_t Qor_Xml_Node_GetAttributeValue_Float64(uint32_t port, void* node, const char* attribute, double* value) try {
  return getAttribute(port, node, attribute, value, parseFloat64);
} catch (...) {
  return kXml.failedCall(port);
}

}  // extern "C"
