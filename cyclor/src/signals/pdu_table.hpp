// The port's PDUs, as the RBS file describes them.
#pragma once

#include <cstdint>
#include <vector>

#include "signals/xml_section.hpp"

namespace qor::cyclor {

struct IncludedSignal {
  char name[kTextRoom];
  uint32_t pduSignalId;
  uint32_t bitPosition;
};

struct Pdu {
  char name[kTextRoom];
  char ecuName[kTextRoom];
  uint32_t flags;
  uint32_t controllerId;
  uint32_t comId;
  uint8_t busType;
  std::vector<IncludedSignal> signals;
};

void clearPdus(uint32_t port);

// The first count "Pdu" elements of an RBS file's XML section (countElements counts them) with their included
// signals; 0 or the failure recorded.
uint32_t readPdus(const kit::Call& call, Qor_Xml_Document_t document, uint32_t count, std::vector<Pdu>& pdus);

}  // namespace qor::cyclor
