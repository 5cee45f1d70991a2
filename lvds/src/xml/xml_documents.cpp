// The XML layer's documents: loaded from a buffer or a file, saved whole, closed.
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "qor_file_replacement.hpp"
#include "qor_regular_file.hpp"
#include "qor_types.h"
#include "xml/xml_layer.hpp"

namespace {

using namespace qor;
using namespace qor::lvds::xml;

// A file is read again after a failed load, as a writer may be replacing it this moment.
constexpr int kLoadAttempts = 5;
constexpr auto kLoadPause = std::chrono::milliseconds(1);
// Far beyond any configuration file; a larger file is refused, not parsed.
constexpr size_t kMaxFileSize = 16u * 1024 * 1024;

// Collects the saved text, so that the file is written only once the whole document is.
class TextWriter : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
  std::string text;
};

// One load of the file: an empty description when the document holds it.
std::string loadOnce(const char* path, pugi::xml_document& document) {
  const RegularFileText file = readRegularFile(path, kMaxFileSize);
  switch (file.outcome) {
    case RegularFileText::Outcome::Read:
      break;
    case RegularFileText::Outcome::CannotOpen:
    case RegularFileText::Outcome::CannotRead:
      return std::strerror(file.error);
    case RegularFileText::Outcome::NotRegular:
      return "no regular file";
    case RegularFileText::Outcome::TooLarge:
      return "larger than " + std::to_string(kMaxFileSize) + " bytes";
  }
  const pugi::xml_parse_result parsed =
      document.load_buffer(file.text.data(), file.text.size(), pugi::parse_default, pugi::encoding_auto);
  if (parsed) return {};
  return std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset);
}

uint32_t checkOutput(uint32_t port, void** document) {
  return document == nullptr ? kXml.fail(port, QOR_LVDS_XML_ERR_FILE, "invalid document pointer") : 0;
}

}  // namespace

extern "C" {

uint32_t Qor_Xml_Document_Open_Empty(void** document) try {
  if (uint32_t code = checkOutput(QOR_NO_PORT, document)) return code;
  *document = new Document;
  return 0;
} catch (...) {
  return kXml.failedCall(QOR_NO_PORT);
}

uint32_t Qor_Xml_Document_Open_Buffer(uint32_t port, char* data, uint32_t length, void** document) try {
  if (uint32_t code = checkOutput(port, document)) return code;
  *document = nullptr;
  if (data == nullptr && length != 0) return kXml.fail(port, QOR_LVDS_XML_ERR_FILE, "invalid data pointer");
  auto opened = std::make_unique<Document>();
  const pugi::xml_parse_result parsed =
      opened->document.load_buffer_inplace(data, length, pugi::parse_default, pugi::encoding_auto);
  if (!parsed) return kXml.fail(port, QOR_LVDS_XML_ERR_FILE, "could not load xml data - %s", parsed.description());
  *document = opened.release();
  return 0;
} catch (...) {
  return kXml.failedCall(port);
}

uint32_t Qor_Xml_Document_Open(uint32_t port, const char* path, void** document) try {
  if (uint32_t code = checkOutput(port, document)) return code;
  *document = nullptr;
  if (path == nullptr) return kXml.fail(port, QOR_LVDS_XML_ERR_FILE, "invalid file name");
  auto opened = std::make_unique<Document>();
  std::string failure;
  for (int attempt = 0; attempt < kLoadAttempts; ++attempt) {
    failure = loadOnce(path, opened->document);
    if (failure.empty()) {
      *document = opened.release();
      return 0;
    }
    std::this_thread::sleep_for(kLoadPause);
  }
  return kXml.fail(port, QOR_LVDS_XML_ERR_FILE, "could not load '%s' - %s", path, failure.c_str());
} catch (...) {
  return kXml.failedCall(port);
}

uint32_t Qor_Xml_Document_Save_Lvds(uint32_t port, void* document, const char* path) try {
  const auto root = nodeOf(document);
  if (!root || root->type() != pugi::node_document) {
    return kXml.fail(port, QOR_LVDS_XML_ERR_FILE, "invalid document pointer");
  }
  if (path == nullptr) return kXml.fail(port, QOR_LVDS_XML_ERR_FILE, "invalid file name");
  TextWriter writer;
  static_cast<Document*>(document)->document.save(writer, "\t", pugi::format_indent, pugi::encoding_auto);
  // A file that the layer could not load again is not written.
  if (writer.text.size() > kMaxFileSize || replaceFile(path, writer.text) != 0) {
    return kXml.fail(port, QOR_LVDS_XML_ERR_FILE, "could not safe file '%s'", path);
  }
  return 0;
} catch (...) {
  return kXml.failedCall(port);
}

void Qor_Xml_Document_Close_Lvds(void* document) {
  const auto root = nodeOf(document);
  if (root && root->type() == pugi::node_document) delete static_cast<Document*>(document);
}

}  // extern "C"
