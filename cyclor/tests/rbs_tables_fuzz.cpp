// An RBS file's XML section, in any shape: its signal, user and PDU tables are read without reading outside what the
// XML library hands out, every name is terminated within its field, and every signal the configuration accepts has
// sizes within a value's room and converts a value of exactly those sizes both ways.
// Input: the XML section.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "cyclor_library.hpp"
#include "signals/pdu_table.hpp"
#include "signals/signal_record.hpp"
#include "signals/signal_table.hpp"
#include "signals/user_table.hpp"
#include "signals/xml_section.hpp"

namespace {

using namespace qor::cyclor;

// A port that no process opened: failures are recorded for the process only.
constexpr uint32_t kPort = 254;

void require(bool holds) {
  if (!holds) std::abort();
}

bool terminated(const char* text, size_t room) { return std::memchr(text, '\0', room) != nullptr; }

// Both directions and both modes, on buffers of exactly the sizes the signal declares (heap, so that the sanitizer
// sees a byte beyond them).
void convert(const qor::kit::Call& call, const Signal& signal) {
  require(signal.internalSize <= QOR_CYCLOR_SIGNAL_VALUE_SIZE && signal.physicalSize <= QOR_CYCLOR_SIGNAL_VALUE_SIZE);
  const size_t room = std::max<size_t>({signal.internalSize, signal.physicalSize, 1});
  for (uint8_t mode = 0; mode < 2; ++mode) {
    std::vector<uint8_t> value(room);
    bool within = false;
    uint16_t size = 0;
    convertAfterReading(call, signal, mode, &within, &size, value.data());
    const uint16_t given = mode == 0 ? signal.internalSize : signal.physicalSize;
    std::vector<uint8_t> written(std::max<size_t>(given, 1));
    Qor_Cyclor_Signal_AssemblyBuffer_Fw_t out{};
    if (convertForWriting(call, signal, mode, true, given, written.data(), out) == 0) {
      require(out.length <= sizeof out.value);
    }
  }
}

void readSignals(const qor::kit::Call& call, Qor_Xml_Document_t document) {
  std::vector<Qor_Cyclor_Signal_Config_t> records;
  if (readSignalRecords(call, document, records) != 0) return;
  for (const auto& record : records) require(terminated(record.name, sizeof record.name));
  SignalMap signals;
  if (describeSignals(call, records, signals) != 0) return;
  require(signals.size() == records.size());
  for (const auto& [id, signal] : signals) {
    require(terminated(signal->name, sizeof signal->name));
    convert(call, *signal);
  }
}

void readUserTable(const qor::kit::Call& call, Qor_Xml_Document_t document) {
  uint32_t count = 0;
  if (countElements(call, document, "User", &count) != 0) return;
  std::vector<Qor_Cyclor_ComManager_User_t> users;
  if (readUsers(call, document, count, users) != 0) return;
  require(users.size() == count);
  for (const auto& user : users) require(terminated(user.name, sizeof user.name));
}

void readPduTable(const qor::kit::Call& call, Qor_Xml_Document_t document) {
  uint32_t count = 0;
  if (countElements(call, document, "Pdu", &count) != 0) return;
  std::vector<Pdu> pdus;
  if (readPdus(call, document, count, pdus) != 0) return;
  require(pdus.size() <= count);
  for (const Pdu& pdu : pdus) {
    require(terminated(pdu.name, sizeof pdu.name) && terminated(pdu.ecuName, sizeof pdu.ecuName));
    for (const IncludedSignal& signal : pdu.signals) require(terminated(signal.name, sizeof signal.name));
  }
}

struct Document {
  ~Document() { Qor_Xml_Document_Close(&document); }
  Qor_Xml_Document_t document{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qor::kit::Call call(kCyclor, kPort);
  Document loaded;
  if (Qor_Xml_Document_LoadXml(data, static_cast<uint32_t>(size), &loaded.document) != 0) return 0;
  readSignals(call, loaded.document);
  readUserTable(call, loaded.document);
  readPduTable(call, loaded.document);
  return 0;
}
