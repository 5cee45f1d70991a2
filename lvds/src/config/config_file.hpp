// The device configuration file, of schema 1.10 and of the deprecated schema 1.00: one description of its elements,
// from which the writer writes a record and the reader reads one back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/config_record.hpp"

namespace qor::lvds::config {

enum class Schema { V100, V110 };

// Writes the record as a file of the schema; failures are recorded for the port. Nothing is written for a record
// that the file cannot hold (1.00: a device type other than 0 or 1; any: more than 512 registers).
uint32_t writeFile(uint32_t port, const Record& record, Schema schema, const char* path);

// Reads a file of the schema into the record, which is cleared first and keeps what was read up to a failure.
// hostType: the port's, which decides whether a 1.10 file's grabber channels are configured one by one.
uint32_t readFile(uint32_t port, const char* path, Schema schema, uint32_t hostType, Record& record);
// The same from a document of the XML layer.
uint32_t readDocument(uint32_t port, void* document, Schema schema, uint32_t hostType, Record& record);

// ---- the description the writer and the reader share ----

enum class Type : uint8_t { U8, U16, U32, Text, Group };
// How a group is found: as a child of its parent, or as the first element of its name in the document.
enum class Lookup : uint8_t { Child, Document };

// An element: a value of the record (at offset, width bytes), or a group of elements. An optional element may be
// missing (its value is then fallback); a missing element that is not optional ends the reading.
struct Element {
  std::string name;
  Type type = Type::Group;
  uint16_t offset = 0;
  uint8_t width = 0;
  bool optional = false;
  uint32_t fallback = 0;
  Lookup lookup = Lookup::Child;
  std::vector<Element> elements;
};

// A value element's field of the record, widened to 32 bits, and its store (cut to the field's width).
uint32_t load(const Record& record, const Element& element);
void store(Record& record, const Element& element, uint32_t value);

// The head of the document (device type, SerDes, resolution, polarities), the generator's and the grabber's
// configuration (the grabber's without its channels or pixel mode), the video settings and the data properties.
const std::vector<Element>& headElements();
const Element& generatorElement();
const Element& grabberElement();
const Element& videoSettingsElement();
const Element& dataPropertiesElement(Schema schema);

}  // namespace qor::lvds::config
