// Reading the XML section of an RBS file through libqor_xml: a failure of the XML library is recorded for the port
// with the library's own text.
#pragma once

#include <cstdint>
#include <vector>

#include "qor_cyclor_signal.h"
#include "qor_kit/call.hpp"
#include "qor_xml.h"

namespace qor::cyclor {

inline constexpr uint32_t kTextRoom = 256;

inline uint32_t xmlFailure(const kit::Call& call, uint32_t code) {
  return call.fail(code, "%s", Qor_Xml_GetLastErrorDescription());
}

// The number of elements of that name in the document; QOR_XML_ERR_NODE_NOT_FOUND is a failure here too.
uint32_t countElements(const kit::Call& call, Qor_Xml_Document_t document, const char* name, uint32_t* count);

// The "Signal" elements as configuration records, not yet checked (configuring them checks them); the readers of the
// "User" and "Pdu" elements are their tables'. Each reads the document alone: 0, or the failure recorded for the port.
uint32_t readSignalRecords(const kit::Call& call, Qor_Xml_Document_t document,
                           std::vector<Qor_Cyclor_Signal_Config_t>& records);

}  // namespace qor::cyclor
