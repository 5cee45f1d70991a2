// Loading an RBS file: its command section replayed into the interface, its XML section into the port's tables.
#include <cstring>
#include <string>
#include <vector>

#include "cyclor_library.hpp"
#include "qor_api.h"
#include "qor_protocol.h"
#include "signals/rbs_file.hpp"
#include "signals/signal_table.hpp"
#include "signals/xml_section.hpp"

using namespace qor;
using namespace qor::cyclor;

namespace qor::cyclor {

// Zeroes *count first, so a failing call leaves it 0. Any nonzero XML code, a missing node
// included, becomes the recorded failure.
uint32_t countElements(const kit::Call& call, Qor_Xml_Document_t document, const char* name, uint32_t* count) {
  *count = 0;
  const uint32_t code = Qor_Xml_GetNumberOfNodes2(document, name, count);
  return code == 0 ? 0 : xmlFailure(call, code);
}

}  // namespace qor::cyclor

namespace {

constexpr uint32_t kComInit = 0;

// Closes the loaded XML document on every exit from Qor_Cyclor_Signal_Config, including the throws
// caught there.
struct Document {
  ~Document() { Qor_Xml_Document_Close(&document); }
  Qor_Xml_Document_t document{};
};

// Turns a file refusal into the call's failure code and its recorded text.
uint32_t refused(const kit::Call& call, const RbsRefusal& refusal) {
  // A file that cannot be opened belongs to no port.
  if (refusal.error == kFileNotFound)
    return kCyclor.fail(QOR_NO_PORT, kCyclor.code(refusal.error), "%s", refusal.text.c_str());
  return call.fail(kCyclor.code(refusal.error), "%s", refusal.text.c_str());
}

// One "Signal" element into a configuration record.
uint32_t readSignal(const kit::Call& call, Qor_Xml_Node_t node, Qor_Cyclor_Signal_Config_t& record) {
  // The seven required u32 child values, read in one call; their order fixes the indexes values[0]
  // to values[6] used below.
  static const char* const kU32Names[] = {"TransmissionMode", "InternalBitSize",  "InternalType",
                                          "InternalMinValue", "InternalMaxValue", "InternalDefaultValue",
                                          "PhysicalType"};
  static const char* const kFloat64Names[] = {"Offset", "Factor", "PhysicalMinValue", "PhysicalMaxValue"};
  static const char* const kLengthType[] = {"InternalSignalLengthType"};
  uint32_t id = 0;
  uint32_t values[std::size(kU32Names)] = {};
  double scaling[std::size(kFloat64Names)] = {};
  uint32_t code = Qor_Xml_AttributeValue_GetFromNode_U32(node, "id", &id);
  if (code == 0) code = Qor_Xml_AttributeValue_GetFromNode_Char(node, "name", sizeof record.name, record.name);
  if (code == 0) code = Qor_Xml_NodeValues_GetFromNode_U32(node, std::size(kU32Names), kU32Names, values);
  if (code == 0) code = Qor_Xml_NodeValues_GetFromNode_Float64(node, std::size(kFloat64Names), kFloat64Names, scaling);
  if (code != 0) return xmlFailure(call, code);
  // Signal ids are 16 bits wide: a larger one would silently name another signal.
  if (id > 0xFFFF)
    return call.fail(kCyclor.code(kInvalidParameter), "signal id %u of signal '%s' exceeds 65535", id, record.name);
  uint32_t lengthType = 0;
  // The length type is optional: when it cannot be read, it is taken as 0 rather than failing the
  // signal.
  if (Qor_Xml_NodeValues_GetFromNode_U32(node, 1, kLengthType, &lengthType) != 0) lengthType = 0;
  // The id was checked against 65535 above, so this cast keeps it whole.
  record.signalId = static_cast<uint16_t>(id);
  record.transmissionMode = static_cast<uint8_t>(values[0]);
  record.internalBitSize = values[1];
  record.internalType = static_cast<uint8_t>(values[2]);
  record.internalMinValue = values[3];
  record.internalMaxValue = values[4];
  record.internalDefaultValue = values[5];
  record.physicalType = static_cast<uint8_t>(values[6]);
  record.offset = scaling[0];
  record.factor = scaling[1];
  record.physicalMinValue = scaling[2];
  record.physicalMaxValue = scaling[3];
  record.signalLengthType = static_cast<uint8_t>(lengthType);
  // Values too large for their fields are refused by the table's checks, not cut to something valid.
  if (values[0] > 0xFF || values[2] > 0xFF || values[6] > 0xFF || lengthType > 0xFF) {
    return call.fail(kCyclor.code(kInvalidParameter), "value of signal '%s' is out of range", record.name);
  }
  return 0;
}

// Reads every Signal element and hands them to the exported configuration with flags 0 and their
// count; that call clears the old table first.
uint32_t loadSignals(const kit::Call& call, Qor_Xml_Document_t document) {
  std::vector<Qor_Cyclor_Signal_Config_t> records;
  if (uint32_t code = readSignalRecords(call, document, records)) return code;
  return Qor_Cyclor_Signal_Config2(call.port(), 0, static_cast<uint32_t>(records.size()), records.data());
}

}  // namespace

namespace qor::cyclor {

// Fills records with one entry per Signal element. A document without any gives an empty vector
// and 0, while other counting errors fail. The first element that cannot be read stops the loop
// and returns its code, leaving the later records zeroed.
uint32_t readSignalRecords(const kit::Call& call, Qor_Xml_Document_t document,
                           std::vector<Qor_Cyclor_Signal_Config_t>& records) {
  uint32_t count = 0;
  const uint32_t counted = Qor_Xml_GetNumberOfNodes2(document, "Signal", &count);
  if (counted == QOR_XML_ERR_NODE_NOT_FOUND) {
    count = 0;
  } else if (counted != 0) {
    return xmlFailure(call, counted);
  }
  records.assign(count, Qor_Cyclor_Signal_Config_t{});
  // By index: signals need not be siblings, and every record counted is read.
  for (uint32_t i = 0; i < count; ++i) {
    Qor_Xml_Node_t node = Qor_Xml_Node_Alloc();
    if (uint32_t code = Qor_Xml_Node_GetByIndex2(document, "Signal", i, &node)) return xmlFailure(call, code);
    if (uint32_t code = readSignal(call, node, records[i])) return code;
  }
  return 0;
}

}  // namespace qor::cyclor

extern "C" {

// Replays the file's command section into the interface, then sends a COM run-time record holding
// kComInit. Each frame may be at most the parameter length plus the frame header, and the answer
// buffer holds parameterLength bytes. A failing command returns its code at once with no refusal
// text, leaving the earlier commands applied.
uint32_t Qor_Cyclor_Config(uint32_t port, uint32_t flags, const char* path) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, 0)) return code;
  if (uint32_t code = call.checkPointer(path, "path")) return code;
  uint32_t parameterLength = 0;
  if (uint32_t code = call.parameterLength(&parameterLength)) return code;
  std::string file;
  if (RbsRefusal refusal = readRbsFile(path, file)) return refused(call, refusal);
  const RbsCommands section = commandsOf(bytesOf(file), parameterLength + QOR_FRAME_HEADER_SIZE);
  std::vector<uint8_t> answer(parameterLength);
  for (const RbsCommand& command : section.commands) {
    // size is passed by pointer, so it is reset to the full buffer before each command.
    uint32_t size = parameterLength;
    if (uint32_t code =
            Qor_CommandWithResponse(port, command.command, command.parameters.data(),
                                    static_cast<uint32_t>(command.parameters.size()), answer.data(), &size)) {
      return code;
    }
  }
  // The records sent before a failing one stay applied.
  if (section.refusal) return refused(call, section.refusal);
  // The init record is sent only after every record has been sent and none was refused.
  kit::RecordWriter init = runTimeRecord();
  init.u32(kComInit);
  return runTime(call, restbus::kComRunTimeCommand, init);
} catch (...) {
  // Any exception ends the call through the library's failed-call path for this port.
  return kCyclor.failedCall(port);
}

// Loads the XML section in three steps: the signal table, then the COM manager, then the PDUs. A
// failure in loadSignals returns directly, with the table already cleared by the configuration
// call; a failure in either later step also clears the signal table.
uint32_t Qor_Cyclor_Signal_Config(uint32_t port, const char* path) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(path, "path")) return code;
  std::string file;
  if (RbsRefusal refusal = readRbsFile(path, file)) return refused(call, refusal);
  std::span<const uint8_t> xml;
  if (RbsRefusal refusal = xmlSectionOf(bytesOf(file), xml)) return refused(call, refusal);
  Document loaded;
  // Parses the section's bytes in memory. The size fits a uint32_t because files are capped at
  // kMaxRbsFileSize.
  if (uint32_t code = Qor_Xml_Document_LoadXml(xml.data(), static_cast<uint32_t>(xml.size()), &loaded.document)) {
    return xmlFailure(call, code);
  }
  if (uint32_t code = loadSignals(call, loaded.document)) return code;
  uint32_t code = Qor_Cyclor_ComManager_Config(port, loaded.document);
  if (code == 0) code = Qor_Cyclor_Pdu_Config(port, loaded.document);
  // The failing loader has recorded its text and cleared its own table; no half of the section stays.
  if (code != 0) clearSignals(port);
  return code;
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // extern "C"
