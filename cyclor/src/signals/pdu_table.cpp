/*
 * Loads each port's PDU descriptions, with their included signals, from an XML document and
 * answers queries on them. Pdu_Config counts the Pdu elements, clears the port, parses them into a
 * local vector through readPdus, readPdu and readSignals, and moves that vector into the port
 * table. Lookups build a key from name, ECU name and controller id (optionally also bus type) and
 * run withPdu over a snapshot under the table's state. List queries share copyList's
 * room-in/total-out rule. PduGroupControl uses no table state: it checks the entries and sends
 * them as one run-time command.
 */
#include "signals/pdu_table.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cyclor_library.hpp"
#include "qor_cyclor_pdu.h"
#include "qor_kit/port_table.hpp"
#include "signals/list_copy.hpp"
#include "signals/xml_section.hpp"

using namespace qor;
using namespace qor::cyclor;

namespace {

// Fixes the sizes of the public info, signal-info and group-control structs so that a header
// change breaks the build.
static_assert(sizeof(Qor_Cyclor_Pdu_Info_t) == 544);
static_assert(sizeof(Qor_Cyclor_Pdu_SignalInfo_t) == 288);
static_assert(sizeof(Qor_Cyclor_Pdu_GroupControl_t) == 8);

// Equals the number of entries in busTypeOf's table, so it never collides with a known type's
// index.
constexpr uint8_t kUnknownBus = 4;
// Sub-command word that opens the group-control record.
constexpr uint32_t kGroupControl = 1;

struct PduPort {
  std::vector<Pdu> pdus;
};

kit::PortTable<PduPort>& table() {
  static kit::PortTable<PduPort> ports;
  return ports;
}

// Bus names compare on their first characters, so "CANFD" is CAN and "LINX" LIN.
uint8_t busTypeOf(const char* text) {
  struct Bus {
    const char* name;
    size_t compared;
  };
  // The returned type is the entry's index: CAN 0, LIN 1, FLEXRAY 2, ETHERNET 3. "ETH" gives 4,
  // because all 8 characters of ETHERNET are compared.
  constexpr Bus kBuses[] = {{"CAN", 3}, {"LIN", 3}, {"FLEXRAY", 7}, {"ETHERNET", 8}};
  for (uint8_t type = 0; type < std::size(kBuses); ++type) {
    if (strncmp(text, kBuses[type].name, kBuses[type].compared) == 0) return type;
  }
  return kUnknownBus;
}

uint32_t readSignals(const kit::Call& call, Qor_Xml_Node_t element, std::vector<IncludedSignal>& signals) {
  Qor_Xml_Node_t list = Qor_Xml_Node_Alloc();
  // A PDU without an IncludedSignals child has no signals and still succeeds.
  if (!Qor_Xml_Node_GetChildByName(element, "IncludedSignals", &list)) return 0;
  Qor_Xml_Node_t node = Qor_Xml_Node_Alloc();
  // An IncludedSignals element that holds no IncludedSignal is a configuration error.
  if (!Qor_Xml_Node_GetChildByName(list, "IncludedSignal", &node)) {
    return call.fail(kCyclor.code(kConfigurationError), "could not read signal data from file");
  }
  // The first node is read before GetNextByName is tried, so the loop runs once per IncludedSignal
  // child in document order.
  for (bool more = true; more; more = Qor_Xml_Node_GetNextByName(node, "IncludedSignal", &node)) {
    IncludedSignal signal{};
    if (uint32_t code = Qor_Xml_AttributeValue_GetFromNode_Char(node, "name", kTextRoom, signal.name)) {
      return xmlFailure(call, code);
    }
    if (uint32_t code = Qor_Xml_AttributeValue_GetFromNode_U32(node, "pduSignalId", &signal.pduSignalId)) {
      return xmlFailure(call, code);
    }
    if (uint32_t code = Qor_Xml_AttributeValue_GetFromNode_U32(node, "bitPosition", &signal.bitPosition)) {
      return xmlFailure(call, code);
    }
    signals.push_back(signal);
  }
  return 0;
}

uint32_t readPdu(const kit::Call& call, Qor_Xml_Node_t node, Pdu& pdu) {
  char busType[kTextRoom] = "";
  // Room for "Tx" plus its terminator; only an exact "Tx" sets the transmitted flag.
  char direction[4] = "";
  uint32_t code = Qor_Xml_AttributeValue_GetFromNode_Char(node, "name", kTextRoom, pdu.name);
  if (code == 0) code = Qor_Xml_AttributeValue_GetFromNode_Char(node, "ecuName", kTextRoom, pdu.ecuName);
  if (code == 0) code = Qor_Xml_AttributeValue_GetFromNode_U32(node, "controllerId", &pdu.controllerId);
  if (code == 0) code = Qor_Xml_AttributeValue_GetFromNode_U32(node, "comId", &pdu.comId);
  if (code == 0) code = Qor_Xml_AttributeValue_GetFromNode_Char(node, "busType", kTextRoom, busType);
  if (code == 0) code = Qor_Xml_AttributeValue_GetFromNode_Char(node, "direction", sizeof direction, direction);
  // The first failing attribute stops the chain, and its code is turned into one XML failure.
  if (code != 0) return xmlFailure(call, code);
  pdu.busType = busTypeOf(busType);
  // For example, busType "CANFD" with direction "Rx" gives bus 0 and only the BUS_KNOWN flag,
  // while an unmatched bus name leaves that flag clear.
  pdu.flags = (strcmp(direction, "Tx") == 0 ? QOR_CYCLOR_PDU_TRANSMITTED : 0) |
              (pdu.busType != kUnknownBus ? QOR_CYCLOR_PDU_BUS_KNOWN : 0);
  return readSignals(call, node, pdu.signals);
}

// Zeroes the output first, then copies the full name arrays; signals are reported separately.
void fillPdu(const Pdu& pdu, Qor_Cyclor_Pdu_Info_t& info) {
  info = Qor_Cyclor_Pdu_Info_t{};
  memcpy(info.name, pdu.name, sizeof info.name);
  memcpy(info.ecuName, pdu.ecuName, sizeof info.ecuName);
  info.controllerId = pdu.controllerId;
  info.comId = pdu.comId;
  info.flags = pdu.flags;
  info.busType = pdu.busType;
}

void fillSignal(const IncludedSignal& signal, Qor_Cyclor_Pdu_SignalInfo_t& info) {
  info = Qor_Cyclor_Pdu_SignalInfo_t{};
  memcpy(info.name, signal.name, sizeof info.name);
  info.pduSignalId = signal.pduSignalId;
  info.bitPosition = signal.bitPosition;
}

// The first PDU of the key's controller, name and ECU name (and bus type, when the key's flags say so).
uint32_t withPdu(const kit::Call& call, const Qor_Cyclor_Pdu_Info_t& key, const auto& use) {
  // found and code are set inside the lambda, so a port whose state ifState does not visit reports
  // "not found".
  bool found = false;
  uint32_t code = 0;
  table().ifState(call.port(), [&](PduPort& state) {
    for (const Pdu& pdu : state.pdus) {
      if (pdu.controllerId != key.controllerId || strncmp(pdu.name, key.name, kTextRoom) != 0 ||
          strncmp(pdu.ecuName, key.ecuName, kTextRoom) != 0) {
        continue;
      }
      // Bus type narrows the match only when the key sets BUS_KNOWN; keys built by keyOf leave
      // flags zero, so the name-based lookups ignore bus type.
      if ((key.flags & QOR_CYCLOR_PDU_BUS_KNOWN) != 0 && pdu.busType != key.busType) continue;
      found = true;
      code = use(pdu);
      return;
    }
  });
  if (!found) return call.fail(kCyclor.code(kPduNotFound), "pdu '%.255s' was not found", key.name);
  return code;
}

uint32_t keyOf(const kit::Call& call, const char* name, const char* ecuName, uint32_t controllerId,
               Qor_Cyclor_Pdu_Info_t& key) {
  if (uint32_t code = call.checkPointer(name, "name")) return code;
  if (uint32_t code = call.checkPointer(ecuName, "ecuName")) return code;
  // Zeroed key with busType set to unknown and no flags, so only controller id and the two names
  // select the PDU.
  key = Qor_Cyclor_Pdu_Info_t{};
  copyName(key.name, sizeof key.name, name);
  copyName(key.ecuName, sizeof key.ecuName, ecuName);
  key.controllerId = controllerId;
  key.busType = kUnknownBus;
  return 0;
}

uint32_t includedCount(const kit::Call& call, const Qor_Cyclor_Pdu_Info_t& key, uint32_t* count) {
  // The count pointer is checked before the lookup, so a bad pointer is reported even for a
  // missing PDU.
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  return withPdu(call, key, [&](const Pdu& pdu) {
    *count = static_cast<uint32_t>(pdu.signals.size());
    return 0u;
  });
}

uint32_t includedSignals(const kit::Call& call, const Qor_Cyclor_Pdu_Info_t& key, uint32_t* count,
                         Qor_Cyclor_Pdu_SignalInfo_t* list) {
  // copyList runs inside withPdu and writes the found PDU's signals straight into the caller's
  // list; its code becomes the result.
  return withPdu(call, key,
                 [&](const Pdu& pdu) { return copyList(call, pdu.signals, count, list, "signals", fillSignal); });
}

}  // namespace

namespace qor::cyclor {

void clearPdus(uint32_t port) {
  table().ifState(port, [](PduPort& state) { state.pdus.clear(); });
}

uint32_t readPdus(const kit::Call& call, Qor_Xml_Document_t document, uint32_t count, std::vector<Pdu>& pdus) {
  pdus.clear();
  // A count of zero returns without looking up the first Pdu node.
  if (count == 0) return 0;
  pdus.reserve(count);
  Qor_Xml_Node_t node = Qor_Xml_Node_Alloc();
  if (uint32_t code = Qor_Xml_Node_GetByIndex2(document, "Pdu", 0, &node)) return xmlFailure(call, code);
  // Reads at most count nodes and stops early when GetNextByName finds no further Pdu.
  for (bool more = true; more && pdus.size() < count; more = Qor_Xml_Node_GetNextByName(node, "Pdu", &node)) {
    Pdu pdu{};
    if (uint32_t code = readPdu(call, node, pdu)) return code;
    pdus.push_back(std::move(pdu));
  }
  return 0;
}

}  // namespace qor::cyclor

extern "C" {

uint32_t Qor_Cyclor_Pdu_Config(uint32_t port, Qor_Xml_Document_t document) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  uint32_t count = 0;
  if (uint32_t code = countElements(call, document, "Pdu", &count)) return code;
  // The port is cleared before parsing, so a failed parse leaves no PDUs; the catch clause also
  // clears.
  clearPdus(port);
  std::vector<Pdu> pdus;
  if (uint32_t code = readPdus(call, document, count, pdus)) return code;
  return table().withState(port, [&](PduPort& state) { state.pdus = std::move(pdus); });
} catch (...) {
  clearPdus(port);
  return kCyclor.failedCall(port);
}

void Qor_Cyclor_Pdu_Init(void) {
  for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) clearPdus(port);
}

void Qor_Cyclor_Pdu_ResetPduBuffer(uint32_t port) { clearPdus(port); }

uint32_t Qor_Cyclor_Pdu_NumberOfPdus_Get(uint32_t port, uint32_t* count) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  *count = 0;
  table().ifState(port, [&](PduPort& state) { *count = static_cast<uint32_t>(state.pdus.size()); });
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Pdu_PduList_Get(uint32_t port, uint32_t* count, Qor_Cyclor_Pdu_Info_t* list) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  std::vector<Pdu> pdus;
  // Copies the PDUs out first, so copyList and fillPdu run outside the table's state.
  table().ifState(port, [&](PduPort& state) { pdus = state.pdus; });
  return copyList(call, pdus, count, list, "pdus", fillPdu);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Pdu_PduInfo_Get(uint32_t port, const char* name, const char* ecuName, uint32_t controllerId,
                                    Qor_Cyclor_Pdu_Info_t* info) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(info, "info")) return code;
  Qor_Cyclor_Pdu_Info_t key;
  if (uint32_t code = keyOf(call, name, ecuName, controllerId, key)) return code;
  return withPdu(call, key, [&](const Pdu& pdu) {
    fillPdu(pdu, *info);
    return 0u;
  });
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Pdu_NumberOfIncludedSignals_Get2(uint32_t port, const Qor_Cyclor_Pdu_Info_t* key,
                                                     uint32_t* count) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(key, "key")) return code;
  // The caller's key is used whole, so its flags and busType can also require a bus type match.
  return includedCount(call, *key, count);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Pdu_NumberOfIncludedSignals_Get(uint32_t port, const char* name, const char* ecuName,
                                                    uint32_t controllerId, uint32_t* count) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  Qor_Cyclor_Pdu_Info_t key;
  if (uint32_t code = keyOf(call, name, ecuName, controllerId, key)) return code;
  return includedCount(call, key, count);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Pdu_IncludedSignals_Get2(uint32_t port, const Qor_Cyclor_Pdu_Info_t* key, uint32_t* count,
                                             Qor_Cyclor_Pdu_SignalInfo_t* list) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(key, "key")) return code;
  return includedSignals(call, *key, count, list);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Pdu_IncludedSignals_Get(uint32_t port, const char* name, const char* ecuName, uint32_t controllerId,
                                            uint32_t* count, Qor_Cyclor_Pdu_SignalInfo_t* list) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  Qor_Cyclor_Pdu_Info_t key;
  if (uint32_t code = keyOf(call, name, ecuName, controllerId, key)) return code;
  return includedSignals(call, key, count, list);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_Pdu_PduGroupControl(uint32_t port, uint32_t count,
                                        const Qor_Cyclor_Pdu_GroupControl_t* entries) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (count != 0) {
    if (uint32_t code = call.checkPointer(entries, "entries")) return code;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Only the low four flag bits are allowed; the reported group number is 1-based.
    if ((entries[i].flags & ~0xFu) != 0)
      return call.fail(kCyclor.code(kUnknownFlag), "unknown flag in group %u", i + 1);
  }
  // 8 + 8 x count bytes must fit one command of the port.
  uint32_t parameterLength = 0;
  if (uint32_t code = call.parameterLength(&parameterLength)) return code;
  // The min keeps the subtraction from wrapping below 8: with a parameter length of 256, at most
  // (256 - 8) / 8 = 31 groups fit, and below 8 bytes every nonzero count is rejected.
  if (count > (parameterLength - std::min(parameterLength, 8u)) / 8) {
    return call.fail(kCyclor.code(kInvalidParameter), "at most %u groups fit one command",
                     (parameterLength - std::min(parameterLength, 8u)) / 8);
  }
  kit::RecordWriter record = runTimeRecord();
  // Record: the sub-command, the count, then a groupId/flags pair of u32 values per entry.
  record.u32(kGroupControl).u32(count);
  for (uint32_t i = 0; i < count; ++i) record.u32(entries[i].groupId).u32(entries[i].flags);
  return runTime(call, restbus::kComRunTimeCommand, record);
} catch (...) {
  return kCyclor.failedCall(port);
}

}  // extern "C"
