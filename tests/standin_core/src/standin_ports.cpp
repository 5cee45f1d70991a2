// The stand-in core's port table, failures, callback entries and second ports, and the neighbour libraries' functions
// over its own file store and input states.
#include "standin_ports.hpp"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "qor_api.h"
#include "qor_common_controller.h"
#include "qor_fs_files.h"
#include "qor_fs_protocol.h"
#include "qor_helpers.h"
#include "qor_interface_list.h"
#include "qor_io_channels.h"
#include "qor_io_triggers.h"

namespace qor::test {

namespace standin {
namespace {

constexpr uint32_t kPortNotInitialized = QOR_ERR_API_INVALID_PORT_HANDLE;

// find, open and record take this lock only briefly. It is never held while a port's own mutex is
// taken.
std::mutex tableMutex;  // guards the table and the process's last failure
std::array<std::shared_ptr<PortState>, QOR_MAX_PORTS> table;
// The most recent failure of any port or of the process, as read back by Qor_GetLastErrorCode and
// Qor_GetLastErrorDescription.
uint32_t processCode = 0;
std::string processText;

std::string format(const char* format, va_list arguments) {
  char text[4096] = "";
  // Messages longer than 4095 characters are cut off. A null format gives an empty text.
  if (format != nullptr) vsnprintf(text, sizeof text, format, arguments);
  return text;
}

// Drops the port: its callback entries are released as the core releases them when a port closes.
void closePort(uint32_t port) {
  std::shared_ptr<PortState> state;
  {
    std::lock_guard lock(tableMutex);
    if (port >= QOR_MAX_PORTS || !table[port]) return;
    // Moving the state out of the slot first makes find fail for this handle at once. Callers that
    // already hold the shared pointer keep the state alive.
    state = std::move(table[port]);
  }
  std::vector<CallbackEntry> callbacks;
  {
    std::lock_guard lock(state->mutex);
    callbacks = std::move(state->callbacks);
  }
  // Release functions run with no lock held, so a release that calls back into these functions
  // does not block.
  for (CallbackEntry& entry : callbacks) {
    if (entry.release != nullptr) entry.release(port, entry.userData.get());
  }
  StandinCore::instance().withNeighbours([port](StandinCore::Neighbours& neighbours) {
    neighbours.closed.push_back(port);
    return 0;
  });
}

}  // namespace

std::shared_ptr<PortState> find(uint32_t port) {
  std::lock_guard lock(tableMutex);
  // An out-of-range handle gives null without recording a failure.
  return port < QOR_MAX_PORTS ? table[port] : nullptr;
}

// Port 0 gives application 1; the result is cut to 8 bits.
uint8_t applicationOf(uint32_t port) { return static_cast<uint8_t>(port + 1); }

// The process-wide failure is updated under tableMutex and the port's failure under its own mutex,
// never both at once. A closed port or QOR_NO_PORT updates only the process. A code of 0 is stored
// as well.
uint32_t record(uint32_t port, uint32_t code, const std::string& text) {
  std::shared_ptr<PortState> state;
  {
    std::lock_guard lock(tableMutex);
    processCode = code;
    processText = text;
    if (port < QOR_MAX_PORTS) state = table[port];
  }
  if (state) {
    std::lock_guard lock(state->mutex);
    state->lastCode = code;
    state->lastText = text;
  }
  return code;
}

}  // namespace standin

using namespace standin;

StandinCore& StandinCore::instance() {
  // A function-local static, so the core is built once on first use, even when several threads
  // call this at once.
  static StandinCore core;
  return core;
}

// Takes the lowest free handle, so a closed handle is the first to be reused; QOR_NO_PORT means
// every slot is taken.
uint32_t StandinCore::open(const StandinPort& port) {
  std::lock_guard lock(tableMutex);
  for (uint32_t handle = 0; handle < QOR_MAX_PORTS; ++handle) {
    if (!table[handle]) {
      table[handle] = std::make_shared<PortState>(port);
      return handle;
    }
  }
  return QOR_NO_PORT;
}

void StandinCore::closeAll() {
  for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) closePort(port);
  // The plugged-device list is emptied after the ports are closed, so opening by descriptor finds
  // nothing until devices are plugged in again. The closed-port list is kept.
  withNeighbours([](Neighbours& neighbours) { return (neighbours.devices.clear(), 0); });
}

// The raw pointer stays usable only until the port's channel is reset or configured again, or the
// port is closed; the lock covers only the read.
emulator::FrameRing* StandinCore::dmaRing(uint32_t port) {
  const auto state = find(port);
  if (!state) return nullptr;
  std::lock_guard lock(state->mutex);
  return state->dma.get();
}

void StandinCore::setApixHandler(ApixHandler handler) {
  withNeighbours([&](Neighbours& neighbours) { return (neighbours.apix = std::move(handler), 0); });
}

// Returns a copy of the stored bytes, or nothing when no write stored that path.
std::optional<std::vector<uint8_t>> StandinCore::file(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = neighbours_.files.files.find(path);
  if (found == neighbours_.files.files.end()) return std::nullopt;
  return found->second;
}

// The code is armed for one file operation only: the next write or delete returns it, takes it
// back to 0 and changes no file.
void StandinCore::failFileOperations(uint32_t code) {
  withNeighbours([code](Neighbours& neighbours) { return (neighbours.files.failure = code); });
}

std::vector<StandinCore::TriggerRoute> StandinCore::triggerRoutes() const {
  std::lock_guard lock(mutex_);
  return neighbours_.routes;
}

void StandinCore::setDigitalInput(uint8_t input, bool state) {
  withNeighbours([=](Neighbours& neighbours) { return (neighbours.inputs[input] = state); });
}

std::vector<uint32_t> StandinCore::closedPorts() const {
  std::lock_guard lock(mutex_);
  return neighbours_.closed;
}

}  // namespace qor::test

using namespace qor::test;
using namespace qor::test::standin;

extern "C" {

// Formats the message printf-style into at most 4095 characters and records it for the port and
// the process.
uint32_t Qor_ErrorHandler(uint32_t port, uint32_t code, const char* formatText, ...) {
  va_list arguments;
  va_start(arguments, formatText);
  const std::string text = format(formatText, arguments);
  va_end(arguments);
  return record(port, code, text);
}

// This is the process-wide last code, not the code of any one port.
uint32_t Qor_GetLastErrorCode(void) {
  std::lock_guard lock(tableMutex);
  return processCode;
}

const char* Qor_GetLastErrorDescription(void) {
  // The text is kept per thread, so the returned pointer stays valid until the same thread calls
  // again. For example, code 0x2A with text "x" gives "0x0000002A - x".
  static thread_local std::string description;
  std::lock_guard lock(tableMutex);
  char head[64];
  snprintf(head, sizeof head, "0x%08X", processCode);
  description = processCode == 0 ? "No Error." : std::string(head) + " - " + processText;
  return description.c_str();
}

uint32_t Qor_CheckPortHandle(uint32_t port) {
  if (find(port)) return 0;
  return record(port, kPortNotInitialized, "port not initialized");
}

// These queries give 0, or QOR_INTERFACE_HOST_NONE for the host, on an unknown port and record
// nothing.
uint32_t Qor_GetInterfaceType(uint32_t port) {
  const auto state = find(port);
  return state ? state->plugged.interfaceType : 0;
}

uint32_t Qor_GetHostInterfaceType(uint32_t port) {
  const auto state = find(port);
  return state ? state->plugged.hostType : 0;
}

uint32_t Qor_GetInterfaceHost(uint32_t port) {
  const auto state = find(port);
  return state ? state->plugged.interfaceHost : uint32_t{QOR_INTERFACE_HOST_NONE};
}

uint32_t Qor_GetParamSize(uint32_t port, uint32_t* size) {
  const auto state = find(port);
  if (!state) return Qor_CheckPortHandle(port);
  if (size != nullptr) *size = state->plugged.parameterLength;
  return 0;
}

// Any open port reports 3 and an unknown one reports 0, with no failure recorded.
uint32_t Qor_GetLockStatus(uint32_t port) { return find(port) ? 3 : 0; }

uint32_t Qor_SetResponseTimeout(uint32_t port, uint32_t milliseconds) {
  const auto state = find(port);
  if (!state) return Qor_CheckPortHandle(port);
  std::lock_guard lock(state->mutex);
  // The value starts from the plugged device's responseTimeoutMs and is replaced here with no
  // range check.
  state->responseTimeoutMs = milliseconds;
  return 0;
}

// An unknown port gives 0 rather than a failure code.
uint32_t Qor_GetResponseTimeout(uint32_t port) {
  const auto state = find(port);
  if (!state) return 0;
  std::lock_guard lock(state->mutex);
  return state->responseTimeoutMs;
}

uint32_t Qor_CloseInterface(uint32_t port) {
  if (!find(port)) return Qor_CheckPortHandle(port);
  // If another thread closes the port between the check and this call, closePort finds an empty
  // slot and does nothing.
  closePort(port);
  return 0;
}

uint32_t Qor_Interface_GetPortHandleByInterfaceType(uint32_t port, uint8_t interfaceType, uint32_t* newPort) {
  const auto state = find(port);
  if (!state) return Qor_CheckPortHandle(port);
  // The second port copies the device's identity but has no grabber, generator or FPGA model, so
  // FPGA calls on it fail with invalid device type.
  StandinPort second = state->plugged;
  second.interfaceType = interfaceType;
  second.grabber = second.generator = false;
  second.fpga = nullptr;
  const uint32_t handle = StandinCore::instance().open(second);
  if (handle == QOR_NO_PORT) return record(port, QOR_ERR_API_TOO_MANY_DEVICES, "no port free");
  if (newPort != nullptr) *newPort = handle;
  return 0;
}

uint32_t Qor_AsyncCommunication_AddCallback(uint32_t port, uint8_t command, uint8_t type, const uint8_t* control,
                                            uint8_t count, Qor_AsyncCommunication_Callback_t,
                                            Qor_AsyncCommunication_Release_t release, uint32_t userDataLength,
                                            void** userData) {
  const auto state = find(port);
  if (!state) return Qor_CheckPortHandle(port);
  // Callbacks are keyed by command, type and the control bytes. The callback function itself is
  // not stored, only its release function.
  const Bytes key(control, control + count);
  std::lock_guard lock(state->mutex);
  for (const CallbackEntry& entry : state->callbacks) {
    // A duplicate key is refused without recording a failure.
    if (entry.command == command && entry.type == type && entry.control == key) return QOR_ERR_API_CALLBACK_EXISTS;
  }
  // The user-data buffer is one byte longer than requested, so a length of 0 still yields a valid
  // pointer. The entry owns it until the callback is removed or the port closes.
  CallbackEntry entry{command, type, key, release, std::make_unique<uint8_t[]>(userDataLength + 1)};
  if (userData != nullptr) *userData = entry.userData.get();
  state->callbacks.push_back(std::move(entry));
  return 0;
}

uint32_t Qor_AsyncCommunication_RemoveCallback(uint32_t port, uint8_t command, uint8_t type, const uint8_t* control,
                                               uint8_t count) {
  const auto state = find(port);
  if (!state) return Qor_CheckPortHandle(port);
  const Bytes key(control, control + count);
  std::optional<CallbackEntry> removed;
  {
    std::lock_guard lock(state->mutex);
    for (auto entry = state->callbacks.begin(); entry != state->callbacks.end(); ++entry) {
      if (entry->command == command && entry->type == type && entry->control == key) {
        removed = std::move(*entry);
        state->callbacks.erase(entry);
        break;
      }
    }
  }
  // A missing callback returns its code without recording it. A found one is released after the
  // lock is dropped.
  if (!removed) return QOR_ERR_API_CALLBACK_NOT_FOUND;
  if (removed->release != nullptr) removed->release(port, removed->userData.get());
  return 0;
}

uint32_t Qor_Common_GetInterfaceInfo(uint32_t port, Qor_Common_InterfaceInfo_t* info) {
  const auto state = find(port);
  if (!state) return Qor_CheckPortHandle(port);
  if (info == nullptr) return record(port, QOR_ERR_API_INVALID_PARAMETER, "'info' is NULL");
  *info = Qor_Common_InterfaceInfo_t{};
  info->interfaceType = state->plugged.interfaceType;
  info->indexValid = 1;
  info->index = state->plugged.interfaceIndex;
  return 0;
}

uint32_t Qor_FS_InternalCmds_WriteData(uint32_t port, uint32_t, uint8_t, const char* path, uint32_t, uint32_t length,
                                       const void* data) {
  if (uint32_t code = Qor_CheckPortHandle(port)) return code;
  const auto* bytes = static_cast<const uint8_t*>(data);
  const uint32_t failure = StandinCore::instance().withNeighbours([&](StandinCore::Neighbours& neighbours) {
    // An armed failure is consumed here and nothing is written. Otherwise the path's bytes are
    // replaced whole.
    if (neighbours.files.failure != 0) return std::exchange(neighbours.files.failure, 0u);
    neighbours.files.files[path] = Bytes(bytes, bytes + length);
    return 0u;
  });
  return failure != 0 ? record(port, failure, "file not written") : 0;
}

uint32_t Qor_FS_FileOperation_DeleteFile(uint32_t port, const char* path, uint32_t) {
  if (uint32_t code = Qor_CheckPortHandle(port)) return code;
  const uint32_t failure = StandinCore::instance().withNeighbours([&](StandinCore::Neighbours& neighbours) {
    if (neighbours.files.failure != 0) return std::exchange(neighbours.files.failure, 0u);
    // Deleting a path that was never written reports QOR_ERR_API_FILE_NOT_FOUND.
    return neighbours.files.files.erase(path) == 1 ? 0u : QOR_ERR_API_FILE_NOT_FOUND;
  });
  return failure != 0 ? record(port, failure, "file not deleted") : 0;
}

uint32_t Qor_Io_Trigger_Source_Set(uint32_t port, uint32_t outputType, uint8_t output, uint32_t sourceType,
                                   uint8_t source) {
  if (uint32_t code = Qor_CheckPortHandle(port)) return code;
  return StandinCore::instance().withNeighbours([&](StandinCore::Neighbours& neighbours) {
    // Each call appends a route, so setting the same output twice leaves both entries in order in
    // triggerRoutes.
    neighbours.routes.push_back({outputType, output, sourceType, source});
    return 0u;
  });
}

uint32_t Qor_Io_Inputs_Digital_GetState(uint32_t port, uint16_t count, const uint8_t* inputs, uint8_t* states) {
  if (uint32_t code = Qor_CheckPortHandle(port)) return code;
  return StandinCore::instance().withNeighbours([&](StandinCore::Neighbours& neighbours) {
    // A count of 0 writes no states. Each listed input is read under the neighbours' lock as 1
    // when set and 0 otherwise.
    for (uint16_t i = 0; i < count; ++i) states[i] = neighbours.inputs[inputs[i]] ? 1 : 0;
    return 0u;
  });
}

}  // extern "C"
