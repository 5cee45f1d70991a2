// The port's ComManager users.
#pragma once

#include <cstdint>
#include <vector>

#include "qor_cyclor_pdu.h"
#include "signals/xml_section.hpp"

namespace qor::cyclor {

void clearUsers(uint32_t port);

// The first count "User" elements of an RBS file's XML section (countElements counts them); 0 or the failure recorded.
uint32_t readUsers(const kit::Call& call, Qor_Xml_Document_t document, uint32_t count,
                   std::vector<Qor_Cyclor_ComManager_User_t>& users);

}  // namespace qor::cyclor
