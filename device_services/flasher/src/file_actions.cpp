#include "file_actions.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "flasher_library.hpp"
#include "qor_api.h"
#include "qor_flasher.h"
#include "qor_fs.h"
#include "qor_interface_list.h"
#include "qor_kit/open_port.hpp"
#include "qor_kit/poll.hpp"
#include "qor_kit/response_timeout.hpp"

namespace qor::flasher {
namespace {

constexpr uint8_t kRoot = 0;
// The firmware's "no such file": a destination that is not there yet needs no deleting.
constexpr uint32_t kFileNotFound = 0x00040005;
constexpr uint32_t kLastErrorTextSize = 1024;
// Output files: read within this time-out, kept as texts of at most kOutputTextSize - 1 bytes. A longer output is cut,
// not refused; a file beyond kLargestOutputFile is refused by the read, before its data come.
constexpr uint32_t kOutputTimeoutMs = 1000;
constexpr size_t kOutputTextSize = 50000;
constexpr uint32_t kLargestOutputFile = 16u << 20;
// A restarting device: the controller is asked for a text (of this firmware code) until it no longer answers, then
// opened again, up to kReopenAttempts times kReopenPause apart.
constexpr uint32_t kProbeCode = 1;
constexpr uint32_t kProbeTextSize = 256;
// How long one ask waits for its answer. While the device restarts, the daemon holds the ask back and reconnects for
// up to 10 s, and a device back within that time would answer it: an ask unanswered this long means the device went.
constexpr uint32_t kProbeTimeoutMs = 2000;
constexpr int kReopenAttempts = 4;
constexpr std::chrono::seconds kReopenPause{5};

// Codes of class 0: the firmware's own answers.
bool isFirmwareCode(uint32_t code) { return code < 0x01000000; }

uint32_t openFileSystem(const ControllerRun& run, kit::OpenPort& files) {
  return Qor_Interface_GetPortHandleByInterfaceType(run.port(), QOR_INTERFACE_FILE_SYSTEM, files.receive());
}

// The file system's failure becomes the controller port's, with the file-system port's text; that port is closed.
uint32_t passOn(kit::OpenPort& files, const ControllerRun& run, uint32_t code) {
  uint32_t lastCode = 0;
  char text[kLastErrorTextSize] = {};
  uint32_t size = sizeof text;
  const bool read = Qor_GetLastErrorByPortHandle(files.get(), &lastCode, &size, text) == 0;
  files.close();
  if (!read) return code;
  const std::string detail(text, strnlen(text, sizeof text));
  return Qor_ErrorHandler(run.port(), code, "%s", detail.c_str());
}

// The daemon's connection time-out for as long as the guard lives.
class ConnectionTimeout {
 public:
  ConnectionTimeout() = default;
  ConnectionTimeout(const ConnectionTimeout&) = delete;
  ConnectionTimeout& operator=(const ConnectionTimeout&) = delete;
  ~ConnectionTimeout() { restore(); }

  uint32_t set(uint32_t milliseconds) {
    uint32_t previous = 0;
    if (uint32_t code = Qor_SetConnectionTimeout(milliseconds, &previous)) return code;
    saved_ = previous;
    active_ = true;
    return 0;
  }
  uint32_t restore() {
    if (!active_) return 0;
    active_ = false;
    uint32_t previous = 0;
    return Qor_SetConnectionTimeout(saved_, &previous);
  }

 private:
  uint32_t saved_ = 0;
  bool active_ = false;
};

// The device file's text: leading newlines skipped, up to its first NUL, cut to what the text may hold.
uint32_t readOutput(uint32_t files, const std::string& name, std::string& text) {
  uint32_t fileSize = 0;
  if (uint32_t code = Qor_FS_Internal_FileOperation_GetFileSizeFromDevice(files, kRoot, kOutputTimeoutMs, name.c_str(),
                                                                          &fileSize)) {
    return code;
  }
  text.clear();
  if (fileSize == 0) return 0;
  // Room for the whole file up to the bound: a larger one is refused by the read, before its data come.
  std::vector<char> data(std::min(fileSize, kLargestOutputFile));
  uint32_t size = static_cast<uint32_t>(data.size());
  if (uint32_t code =
          Qor_FS_Internal_FileOperation_ReadData(files, kRoot, name.c_str(), kOutputTimeoutMs, &size, data.data())) {
    return code;
  }
  const std::string_view whole(data.data(), strnlen(data.data(), std::min<size_t>(size, data.size())));
  const std::string_view shown = whole.substr(std::min(whole.find_first_not_of("\r\n"), whole.size()));
  text.assign(shown.substr(0, kOutputTextSize - 1));
  return 0;
}

// True once the controller stopped answering, false when it still did after timeoutMs.
bool awaitDeviceGone(uint32_t port, uint32_t timeoutMs) {
  kit::ResponseTimeoutOverride probeTimeout(port);
  probeTimeout.set(kProbeTimeoutMs);  // without it an ask waits longer, and a gone device is still told
  const auto gone = kit::pollUntil(timeoutMs, 1, [port]() -> std::optional<uint32_t> {
    char text[kProbeTextSize];
    uint32_t size = sizeof text;
    const uint32_t code = Qor_GetErrorDescription2(port, kProbeCode, &size, text);
    return code != 0 ? std::optional<uint32_t>(code) : std::nullopt;
  });
  return gone.has_value();
}

// The program restarts the device: wait until it has gone, give it its time, and open the controller again.
uint32_t followRestart(const UpdateAction& action, ControllerRun& run, kit::OpenPort& files, bool ran) {
  if (ran && !awaitDeviceGone(run.port(), action.timeoutMs)) {
    files.close();
    return fail(kUpdateActionExecute, "%s: timeout", action.program.c_str());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(action.execute.reInitDelayMs));
  ConnectionTimeout connection;
  if (uint32_t code = connection.set(action.timeoutMs)) return code;
  uint32_t opened = QOR_NO_PORT;
  uint32_t code = 0;
  for (int attempt = 1; attempt <= kReopenAttempts; ++attempt) {
    const Qor_InterfaceInfo_t descriptor = run.descriptor();
    code = Qor_OpenInterface2(kOpenKeepingBootLoader, &descriptor, &opened);
    if (code == 0 || attempt == kReopenAttempts) break;
    std::this_thread::sleep_for(kReopenPause);
  }
  if (code != 0) return code;
  // The new port is the run's whatever the old ones' closes say.
  const uint32_t filesClosed = files.close();
  const uint32_t replaced = run.replacePort(opened);
  const uint32_t restored = connection.restore();
  for (uint32_t result : {filesClosed, replaced, restored}) {
    if (result != 0) return result;
  }
  return 0;
}

// The message of a program that ended with a status other than 0, with the output texts the options select.
std::string exitMessage(const UpdateAction& action, uint32_t status, const std::string& output,
                        const std::string& errors) {
  const ExecuteOptions& options = action.execute;
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", status);
  std::string message = action.program + ": exit status is not zero: 0x" + hex;
  const bool warn = options.warnOnErrors;
  if ((warn ? options.stdoutInWarningMessage : options.stdoutInErrorMessage) && !output.empty()) {
    message += "\n" + output;
  }
  if ((warn ? options.stderrInWarningMessage : options.stderrInErrorMessage) && !errors.empty()) {
    message += "\n" + errors;
  }
  return message;
}

}  // namespace

uint32_t writeFile(const UpdateAction& action, ControllerRun& run) {
  kit::OpenPort files;
  if (uint32_t code = openFileSystem(run, files)) return code;
  const char* destination = action.destination.c_str();
  const uint32_t deleted = Qor_FS_InternalCmds_File_Delete(files.get(), 0, kRoot, destination, action.timeoutMs);
  if (deleted != 0 && deleted != kFileNotFound) return passOn(files, run, deleted);
  const std::vector<uint8_t>& data = action.item->data;
  if (uint32_t code = Qor_FS_InternalCmds_WriteData(files.get(), 0, kRoot, destination, action.timeoutMs,
                                                    static_cast<uint32_t>(data.size()), data.data())) {
    return passOn(files, run, code);
  }
  return files.close();
}

uint32_t executeFile(const UpdateAction& action, ControllerRun& run) {
  const ExecuteOptions& options = action.execute;
  kit::OpenPort files;
  if (uint32_t code = openFileSystem(run, files)) return code;
  uint32_t status = 0;
  const uint32_t ran = Qor_FS_FileOperation_ExecuteFile(files.get(), action.program.c_str(), action.timeoutMs,
                                                        static_cast<uint32_t>(action.arguments.size()),
                                                        action.arguments.data(), &status);
  // A program that restarts the device may take the road away under the run; a refusal of the firmware itself says
  // that the device is there and did not run it.
  if (options.noReturn && (ran == 0 || !isFirmwareCode(ran))) return followRestart(action, run, files, ran == 0);
  if (ran != 0) return passOn(files, run, ran);
  std::string output, errors;
  if (!options.stdoutFile.empty()) {
    if (uint32_t code = readOutput(files.get(), options.stdoutFile, output)) return code;
  }
  if (!options.stderrFile.empty()) {
    if (uint32_t code = readOutput(files.get(), options.stderrFile, errors)) return code;
  }
  const uint32_t closed = files.close();
  if (status == 0 || options.ignoreErrors) return closed;
  const std::string message = exitMessage(action, status, output, errors);
  if (!options.warnOnErrors) return fail(kUpdateActionExecute, "%s", message.c_str());
  Qor_Flasher_WarningHandler(kFlasher.code(kUpdateActionExecute), "%s", message.c_str());
  return closed;
}

}  // namespace qor::flasher
