// Reading one controller's protocol parameters from a FIBEX file with pugixml.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "flexray_parameters.hpp"
#include "qor_flexray_fibex.h"
#include "qor_regular_file.hpp"

namespace qor::flexray::fibex {
namespace {

using Seen = std::array<bool, kConfigParameters.size()>;

// A code from qor_flexray_fibex.h and the text reported to the caller.
struct Failure {
  uint32_t code;
  std::string text;
};

// The element's name without its namespace prefix.
std::string_view localName(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const size_t colon = name.find(':');
  // Only the first colon splits, so fx:CLUSTER gives CLUSTER; a name without a colon is kept
  // whole.
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Any version starting with 3. or 4.; a missing VERSION reads as an empty string and fails.
bool supportedVersion(std::string_view version) { return version.starts_with("3.") || version.starts_with("4."); }

// The first child element of that local name whose NAME is name (any, for a null name).
pugi::xml_node namedChild(const pugi::xml_node& parent, std::string_view element, const char* name) {
  for (const pugi::xml_node& child : parent.children()) {
    // A missing NAME attribute reads as an empty string, so it matches only an empty name.
    if (localName(child) == element && (!name || std::string_view(child.attribute("NAME").value()) == name)) {
      return child;
    }
  }
  return {};
}

// Every parameter child of the element, once each, into data.
bool readParameters(const pugi::xml_node& element, Qor_FlexRay_ConfigData_t& data, Seen& seen, Failure& failure) {
  // Children that name no known parameter are skipped. seen is shared by the cluster and
  // controller calls, so a parameter that stands in both counts as twice.
  for (const pugi::xml_node& child : element.children()) {
    const ConfigParameter* parameter = findConfigParameter(localName(child));
    if (!parameter) continue;
    // The parameter's position in kConfigParameters, which is also its index into seen.
    const size_t index = static_cast<size_t>(parameter - kConfigParameters.data());
    const std::string name(parameter->name);
    if (seen[index]) {
      failure = {QOR_FIBEX_ERR_ELEMENT, "parameter '" + name + "' stands twice"};
      return false;
    }
    seen[index] = true;
    const std::string value = child.child_value();
    // width is in bytes: a width of 2 gives a limit of 65535.
    const uint64_t limit = (uint64_t{1} << (8 * parameter->width)) - 1;
    const unsigned long long number = strtoull(value.c_str(), nullptr, 10);
    // Only digits are accepted, checked on the whole text, so signs, spaces and hex are refused.
    // An overlong number, which strtoull clamps to ULLONG_MAX, exceeds the limit of any field
    // narrower than 8 bytes.
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || number > limit) {
      failure = {QOR_FIBEX_ERR_PARSER, "parameter '" + name + "' value '" + value + "' does not fit"};
      return false;
    }
    storeConfigParameter(data, *parameter, number);
  }
  return true;
}

bool load(Qor_FlexRay_ConfigData_t& data, const char* path, const char* clusterName, const char* controllerName,
          Failure& failure) {
  // A regular file only, opened without waiting and of bounded size: a FIFO or a device never holds the caller.
  const RegularFileText file = readRegularFile(path, QOR_FIBEX_MAX_FILE_SIZE);
  switch (file.outcome) {
    case RegularFileText::Outcome::Read:
      break;
    case RegularFileText::Outcome::CannotOpen:
    case RegularFileText::Outcome::CannotRead:
      failure = {QOR_FIBEX_ERR_FILE, std::string("file '") + path + "' cannot be read"};
      return false;
    case RegularFileText::Outcome::NotRegular:
      failure = {QOR_FIBEX_ERR_FILE, std::string("file '") + path + "' is no regular file"};
      return false;
    case RegularFileText::Outcome::TooLarge:
      failure = {QOR_FIBEX_ERR_FILE, std::string("file '") + path + "' is larger than " +
                                         std::to_string(QOR_FIBEX_MAX_FILE_SIZE) + " bytes"};
      return false;
  }
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(file.text.data(), file.text.size());
  if (!parsed) {
    // The text carries pugixml's own description of the parse error.
    failure = {QOR_FIBEX_ERR_PARSER, std::string("file '") + path + "': " + parsed.description()};
    return false;
  }
  const pugi::xml_node root = document.document_element();
  // A root other than FIBEX is reported as a version failure, and so is a missing VERSION.
  if (localName(root) != "FIBEX" || !supportedVersion(root.attribute("VERSION").value())) {
    failure = {QOR_FIBEX_ERR_VERSION,
               std::string("version '") + root.attribute("VERSION").value() + "' is not supported"};
    return false;
  }
  // A null clusterName takes the first CLUSTER, and the controller is looked up only inside the
  // cluster chosen.
  const pugi::xml_node cluster = namedChild(root, "CLUSTER", clusterName);
  if (!cluster) {
    failure = {QOR_FIBEX_ERR_ELEMENT,
               clusterName ? std::string("cluster '") + clusterName + "' not found" : "no cluster"};
    return false;
  }
  const pugi::xml_node controller = namedChild(cluster, "CONTROLLER", controllerName);
  if (!controller) {
    failure = {QOR_FIBEX_ERR_ELEMENT,
               controllerName ? std::string("controller '") + controllerName + "' not found" : "no controller"};
    return false;
  }
  // Parameters go into a zeroed local record, so data is written only once every step has
  // succeeded.
  Qor_FlexRay_ConfigData_t read{};
  Seen seen{};
  // The cluster is read first, then the controller; the first failure stops reading.
  if (!readParameters(cluster, read, seen, failure) || !readParameters(controller, read, seen, failure)) return false;
  // Each parameter must have been seen in one of the two elements.
  for (size_t i = 0; i < kConfigParameters.size(); ++i) {
    if (!seen[i]) {
      failure = {QOR_FIBEX_ERR_ELEMENT, "parameter '" + std::string(kConfigParameters[i].name) + "' is missing"};
      return false;
    }
  }
  data = read;
  return true;
}

// Copies as much of the text as fits into *textSize bytes, terminator included, and puts the
// copied length plus one back. With *textSize 0 nothing is written. For example, a 100-character
// text into 20 bytes gives 19 characters, a NUL and *textSize 20.
uint32_t report(const Failure& failure, char* text, uint32_t* textSize) {
  if (*textSize > 0) {
    const size_t length = std::min<size_t>(failure.text.size(), *textSize - 1);
    memcpy(text, failure.text.data(), length);
    text[length] = '\0';
    *textSize = static_cast<uint32_t>(length + 1);
  }
  return failure.code;
}

}  // namespace
}  // namespace qor::flexray::fibex

uint32_t LoadFlexRayParameterFromFibex(Qor_FlexRay_ConfigData_t* data, const char* path, const char* clusterName,
                                       const char* controllerName, char* text, uint32_t* textSize) try {
  using namespace qor::flexray::fibex;
  // Without somewhere to put a text, the code is only returned.
  if (!text || !textSize) return QOR_FIBEX_ERR_INVALID_PARAMETER;
  Failure failure;
  if (!data || !path) return report({QOR_FIBEX_ERR_INVALID_PARAMETER, "no record or no path"}, text, textSize);
  if (load(*data, path, clusterName, controllerName, failure)) return 0;
  return report(failure, text, textSize);
} catch (...) {
  return QOR_FIBEX_ERR_PARSER;
}
