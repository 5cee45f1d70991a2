// Reading the XML section of an RBS file through libqor_xml: a failure of the XML library is recorded for the port
// with the library's own text.
#pragma once

#include <cstdint>

#include "qor_kit/call.hpp"
#include "qor_xml.h"

namespace qor::cyclor {

inline constexpr uint32_t kTextRoom = 256;

inline uint32_t xmlFailure(const kit::Call& call, uint32_t code) {
  return call.fail(code, "%s", Qor_Xml_GetLastErrorDescription());
}

// The number of elements of that name in the document; QOR_XML_ERR_NODE_NOT_FOUND is a failure here too.
uint32_t countElements(const kit::Call& call, Qor_Xml_Document_t document, const char* name, uint32_t* count);

}  // namespace qor::cyclor
