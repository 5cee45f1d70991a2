// The configuration file reader on any input: every record it reads is one the writer writes and the reader reads
// back to the same record. The first byte picks the schema (bit 0) and the port's model (bit 1: the one whose grabber
// has one pixel mode); the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/config_file.hpp"
#include "qor_lvds_xml.h"

namespace {

using namespace qor::lvds::config;

// A port that no process opened: failures are recorded for the process only.
constexpr uint32_t kPort = 254;

// A private directory for the written files, removed at the end.
struct Scratch {
  Scratch() {
    if (mkdtemp(directory) == nullptr) std::abort();
    file = std::string(directory) + "/written.xml";
  }
  ~Scratch() {
    unlink(file.c_str());
    rmdir(directory);
  }
  char directory[32] = "/tmp/lvds_config_fuzz.XXXXXX";
  std::string file;
};

const std::string& scratchFile() {
  static const Scratch scratch;
  return scratch.file;
}

// What a second reading cannot keep: the version and what it decides come from the file, not from the record.
bool sameConfiguration(Record a, Record b) {
  a.schemaVersion = b.schemaVersion = 0;
  a.flags = b.flags = 0;
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Schema schema = (data[0] & 1) != 0 ? Schema::V100 : Schema::V110;
  const uint32_t model = (data[0] & 2) != 0 ? 55 : 78;
  // Parsed from memory: a file that does not parse is not read again as a file would be.
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  void* document = nullptr;
  if (Qor_Xml_Document_Open_Buffer(kPort, text.data(), static_cast<uint32_t>(text.size()), &document) != 0) return 0;
  Record record;
  const uint32_t read = readDocument(kPort, document, schema, model, record);
  Qor_Xml_Document_Close_Lvds(document);
  if (read != 0) return 0;

  if (writeFile(kPort, record, schema, scratchFile().c_str()) != 0) std::abort();
  Record again;
  if (readFile(kPort, scratchFile().c_str(), schema, model, again) != 0) std::abort();
  if (!sameConfiguration(record, again)) std::abort();
  return 0;
}
