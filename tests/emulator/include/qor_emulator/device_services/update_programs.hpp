// The programs that an update package runs on a device, with what they do besides ending with their wait-status word
// after their run time (FileSystemFirmware::setProgram): the files they write, such as their logs, which stand in the
// first root once the program has started, and a restart of the device once they are done (DeviceRestart). The
// restart follows the device's next answer to an error-text query (0xFD) after the stop of the program's operation:
// the host asks that until the device has gone.
//
// It takes the answers of the file system's start and stop sub-functions (FileSystemFirmware::alter) and wraps the
// device's answer to 0xFD.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qor_emulator/device.hpp"
#include "qor_emulator/device_services/device_restart.hpp"
#include "qor_emulator/device_services/file_system_firmware.hpp"

namespace qor::emulator {

struct ProgramEffects {
  std::vector<std::pair<std::string, Bytes>> files;  // path in the first root, content
  std::optional<std::chrono::milliseconds> restart;  // the device restarts after the run, down this long
};

class UpdatePrograms {
 public:
  static std::shared_ptr<UpdatePrograms> attachTo(Device& device, FileSystemFirmware& files,
                                                  std::shared_ptr<DeviceRestart> restart);

  // The program as the execute names it.
  void setEffects(const std::string& program, ProgramEffects effects);
  // The programs started so far, in order (their input: FileSystemFirmware::lastInput).
  std::vector<std::string> started() const;

 private:
  UpdatePrograms(FileSystemFirmware& files, std::shared_ptr<DeviceRestart> restart)
      : files_(files), restart_(std::move(restart)) {}
  Reply starting(const ReceivedFrame& request, Bytes answer);
  Reply stopping(const ReceivedFrame& request, Bytes answer);
  Reply errorText(const ReceivedFrame& request);

  FileSystemFirmware& files_;
  const std::shared_ptr<DeviceRestart> restart_;
  mutable std::mutex mutex_;  // guards what follows
  std::map<std::string, ProgramEffects> effects_;
  std::map<uint32_t, std::string> running_;  // executes by their handle
  std::vector<std::string> started_;
  std::optional<std::chrono::milliseconds> pendingRestart_;
  Handler errorTextAnswer_;  // the device's own
};

}  // namespace qor::emulator
