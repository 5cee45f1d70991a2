// ComManager users: the port's users (from the RBS file or added here), their configuration in the firmware
// (module 4) and their communication modes (command 36).
#include <algorithm>
#include <cstring>
#include <vector>

#include "cyclor_library.hpp"
#include "qor_cyclor_pdu.h"
#include "qor_kit/port_table.hpp"
#include "signals/list_copy.hpp"
#include "signals/user_table.hpp"
#include "signals/xml_section.hpp"

using namespace qor;
using namespace qor::cyclor;

namespace {

// Pins the sizes of the user and mapping structs (264 and 4 bytes), so a layout change in the C
// header fails the build instead of silently changing the data that callers pass.
static_assert(sizeof(Qor_Cyclor_ComManager_User_t) == 264);
static_assert(sizeof(Qor_Cyclor_ComManager_Mapping_t) == 4);

// Bus type that User_Config rejects for any mapping before it reaches translateBusType.
constexpr uint8_t kBusTypeUnknown = 4;
// Sub-command words written as the first u32 of each ComManager command record: one sets a user's
// mode, and two read back the current or the requested mode.
constexpr uint32_t kRequestMode = 0;
constexpr uint32_t kCurrentMode = 2;
constexpr uint32_t kRequestedMode = 3;

// Per-port state whose users are kept in the order they were read from the document or added.
struct UserPort {
  std::vector<Qor_Cyclor_ComManager_User_t> users;
};

// Function-local static, so the table is built on first use by any entry point.
kit::PortTable<UserPort>& table() {
  static kit::PortTable<UserPort> ports;
  return ports;
}

// Returns a copy taken under ifState, so callers iterate without holding the port's state; the
// result stays empty when ifState does not run the lambda.
std::vector<Qor_Cyclor_ComManager_User_t> usersOf(uint32_t port) {
  std::vector<Qor_Cyclor_ComManager_User_t> users;
  table().ifState(port, [&](UserPort& state) { users = state.users; });
  return users;
}

uint32_t unknownMode(const kit::Call& call, uint8_t mode) {
  return call.fail(kCyclor.code(kUnknownMode), "unknown communication mode '0x%02x'", mode);
}

// Appends sub-command, a zero word, the user id, the mode byte and three zero pad bytes, then
// sends it without reading an answer.
uint32_t requestMode(const kit::Call& call, uint32_t userId, uint8_t firmwareMode) {
  kit::RecordWriter record = runTimeRecord();
  record.u32(kRequestMode).u32(0).u32(userId).u8(firmwareMode).zeros(3);
  return runTime(call, restbus::kComManagerCommand, record);
}

uint32_t queryMode(uint32_t port, uint32_t sub, uint32_t userId, uint8_t* mode) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(mode, "mode")) return code;
  *mode = 0;
  kit::RecordWriter record = runTimeRecord();
  record.u32(sub).u32(0).u32(userId);
  std::vector<uint8_t> answer;
  if (uint32_t code = runTime(call, restbus::kComManagerCommand, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  // The answer must hold at least 5 bytes before the byte at offset 4 is read as the mode.
  if (uint32_t code = call.checkAnswer(reader, 5)) return code;
  const uint8_t firmwareMode = reader.u8(4);
  if (firmwareMode > 2) return unknownMode(call, firmwareMode);
  *mode = static_cast<uint8_t>(firmwareMode + 1);
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

// The user's configuration in the firmware: the ComManager reset, then the user with its mappings.
uint32_t configureUser(const kit::Call& call, uint32_t userId, uint32_t count,
                       const Qor_Cyclor_ComManager_Mapping_t* mappings) {
  // Two configById writes with ids 0 and 1: a 4-byte all-ones reset word first, then the user
  // record. The second write is not reached if the reset fails.
  kit::RecordWriter reset(4);
  reset.u32(0xFFFFFFFFu);
  if (uint32_t code = configById(call, Cyclor_Module_ComManager, 0, reset.view())) return code;
  // User record: a zero word, the user id and the mapping count (12 bytes), then 4 bytes per
  // mapping (translated bus, value0, value1, zero pad).
  kit::RecordWriter user(kMaxConfigByIdData);
  user.u32(0).u32(userId).u32(count);
  for (uint32_t i = 0; i < count; ++i) {
    Cyclor_Param_BusType_t bus = 0;
    if (uint32_t code = translateBusType(call, mappings[i].busType, &bus)) return code;
    user.u8(static_cast<uint8_t>(bus)).u8(mappings[i].value0).u8(mappings[i].value1).u8(0);
  }
  // Overflow is only checked after the loop, so a translateBusType failure on an earlier mapping
  // is reported first.
  if (user.overflowed()) return call.fail(kCyclor.code(kInvalidParameter), "too many mappings (%u)", count);
  return configById(call, Cyclor_Module_ComManager, 1, user.view());
}

}  // namespace

namespace qor::cyclor {

void clearUsers(uint32_t port) {
  table().ifState(port, [](UserPort& state) { state.users.clear(); });
}

uint32_t readUsers(const kit::Call& call, Qor_Xml_Document_t document, uint32_t count,
                   std::vector<Qor_Cyclor_ComManager_User_t>& users) {
  // Value-initialized entries keep unread name bytes zero.
  users.assign(count, Qor_Cyclor_ComManager_User_t{});
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t code =
        Qor_Xml_AttributeValue_GetFromNodeByIndex2_Char(document, "User", i, "name", kTextRoom, users[i].name);
    // The id is read only when the name succeeded, and the first failing attribute ends the read
    // with an XML error.
    if (code == 0) code = Qor_Xml_AttributeValue_GetFromNodeByIndex2_U32(document, "User", i, "id", &users[i].userId);
    if (code != 0) return xmlFailure(call, code);
  }
  return 0;
}

}  // namespace qor::cyclor

extern "C" {

uint32_t Qor_Cyclor_ComManager_Config(uint32_t port, Qor_Xml_Document_t document) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  uint32_t count = 0;
  if (uint32_t code = countElements(call, document, "User", &count)) return code;
  // Users are cleared before parsing, so a failed read leaves the port with no users rather than
  // the old list; the catch clause clears for the same reason.
  clearUsers(port);
  std::vector<Qor_Cyclor_ComManager_User_t> users;
  if (uint32_t code = readUsers(call, document, count, users)) return code;
  return table().withState(port, [&](UserPort& state) { state.users = std::move(users); });
} catch (...) {
  clearUsers(port);
  return kCyclor.failedCall(port);
}

void Qor_Cyclor_ComManager_Init(void) {
  for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) clearUsers(port);
}

void Qor_Cyclor_ComManager_ResetUserBuffer(uint32_t port) { clearUsers(port); }

uint32_t Qor_Cyclor_ComManager_User_Config(uint32_t port, uint32_t flags, const char* userName, uint32_t mappingCount,
                                           const Qor_Cyclor_ComManager_Mapping_t* mappings, uint32_t* userId) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, 0)) return code;
  if (uint32_t code = call.checkPointer(userName, "userName")) return code;
  if (uint32_t code = call.checkPointer(userId, "userId")) return code;
  // With a zero count, mappings may be null because no entry is read.
  if (mappingCount != 0) {
    if (uint32_t code = call.checkPointer(mappings, "mappings")) return code;
  }
  for (uint32_t i = 0; i < mappingCount; ++i) {
    if (mappings[i].busType == kBusTypeUnknown) {
      return call.fail(kCyclor.code(kInvalidParameter), "bus type of mapping with index %u is unknown", i);
    }
    if (mappings[i].reserved != 0)
      return call.fail(kCyclor.code(kInvalidParameter), "reserved have to be zero (mapping with index %u)", i);
  }
  std::vector<Qor_Cyclor_ComManager_User_t> users = usersOf(port);
  // Names compare over at most kTextRoom bytes, and the duplicate check runs before the length
  // check.
  const bool taken = std::any_of(users.begin(), users.end(), [&](const Qor_Cyclor_ComManager_User_t& user) {
    return strncmp(user.name, userName, kTextRoom) == 0;
  });
  if (taken) return call.fail(kCyclor.code(kInvalidParameter), "user '%.255s' already existing", userName);
  // The name keeps its terminator within the record.
  if (strnlen(userName, kTextRoom) >= kTextRoom) {
    return call.fail(kCyclor.code(kInvalidParameter), "userName exceeds maximum length (%u bytes)", kTextRoom);
  }
  Qor_Cyclor_ComManager_User_t user{};
  copyName(user.name, sizeof user.name, userName);
  // The new id is the number of users already listed, so a port with three users gives the new one
  // id 3.
  user.userId = static_cast<uint32_t>(users.size());
  if (uint32_t code = configureUser(call, user.userId, mappingCount, mappings)) return code;
  // The user joins the table only after the firmware accepted its configuration, so a
  // configureUser failure leaves the list unchanged.
  if (uint32_t code = table().withState(port, [&](UserPort& state) { state.users.push_back(user); })) return code;
  *userId = user.userId;
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_ComManager_NumberOfUsers_Get(uint32_t port, uint32_t* count) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(count, "count")) return code;
  *count = static_cast<uint32_t>(usersOf(port).size());
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_ComManager_UserList_Get(uint32_t port, uint32_t* count, Qor_Cyclor_ComManager_User_t* list) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  // Follows the copyList rule: *count is room in and total out, and each entry is copied whole.
  return copyList(call, usersOf(port), count, list, "users",
                  [](const Qor_Cyclor_ComManager_User_t& user, Qor_Cyclor_ComManager_User_t& out) { out = user; });
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_ComManager_UserId_Get(uint32_t port, const char* name, uint32_t* userId) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkPointer(name, "name")) return code;
  if (uint32_t code = call.checkPointer(userId, "userId")) return code;
  // Linear search returning the first user whose name matches within kTextRoom bytes.
  for (const Qor_Cyclor_ComManager_User_t& user : usersOf(port)) {
    if (strncmp(user.name, name, kTextRoom) == 0) {
      *userId = user.userId;
      return 0;
    }
  }
  return call.fail(kCyclor.code(kUserNotFound), "user '%.255s' is not configured", name);
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_ComManager_ComMode_Request(uint32_t port, uint32_t flags, uint32_t userId, uint8_t mode) try {
  const kit::Call call(kCyclor, port);
  if (uint32_t code = checkRestBusInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, 0x1)) return code;
  // Only API modes 1..3 are accepted; they map to firmware 0..2, so mode 3 is sent as 2.
  if (mode < 1 || mode > 3) return unknownMode(call, mode);
  const auto firmwareMode = static_cast<uint8_t>(mode - 1);
  // Without flag 0x1, userId is sent as given and is not looked up in the table.
  if ((flags & 0x1) == 0) return requestMode(call, userId, firmwareMode);
  const std::vector<Qor_Cyclor_ComManager_User_t> users = usersOf(port);
  // With flag 0x1, an empty user list is an error instead of a silent success.
  if (users.empty()) return call.fail(kCyclor.code(kUserNotFound), "no users configured");
  for (const Qor_Cyclor_ComManager_User_t& user : users) {
    // Requests go out in list order and stop at the first failure, so earlier users keep their new
    // mode.
    if (uint32_t code = requestMode(call, user.userId, firmwareMode)) return code;
  }
  return 0;
} catch (...) {
  return kCyclor.failedCall(port);
}

uint32_t Qor_Cyclor_ComManager_ComMode_GetCurrent(uint32_t port, uint32_t userId, uint8_t* mode) {
  return queryMode(port, kCurrentMode, userId, mode);
}

uint32_t Qor_Cyclor_ComManager_ComMode_GetRequested(uint32_t port, uint32_t userId, uint8_t* mode) {
  return queryMode(port, kRequestedMode, userId, mode);
}

}  // extern "C"
