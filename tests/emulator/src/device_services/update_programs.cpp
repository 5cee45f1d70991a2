/*
 * Emulates update programs on top of the file system firmware by altering its start and stop
 * answers and taking over the error text command. A successful start of an executable file records
 * the program under its answer handle and writes the files set for it by setEffects. Stopping that
 * handle arms a restart delay if one is set. The next error text answer then goes through
 * restart_->behind with that delay. One mutex guards the effects, the started and running programs
 * and the pending restart.
 */
#include "qor_emulator/device_services/update_programs.hpp"

#include <algorithm>

#include "file_operation_records.hpp"
#include "qor_shared/byte_reader.hpp"
#include "qor_shared/firmware_records.hpp"

namespace qor::emulator {

using namespace file_operation;

std::shared_ptr<UpdatePrograms> UpdatePrograms::attachTo(Device& device, FileSystemFirmware& files,
                                                         std::shared_ptr<DeviceRestart> restart) {
  std::shared_ptr<UpdatePrograms> programs(new UpdatePrograms(files, std::move(restart)));
  // The handler in place before is kept, so errorText can still give its answer.
  programs->errorTextAnswer_ = device.handlerOf(firmware::kErrorTextCommand);
  device.onCommand(firmware::kErrorTextCommand,
                   [programs](const ReceivedFrame& request) { return programs->errorText(request); });
  files.alter(kStart, [programs](const ReceivedFrame& request, Bytes answer) {
    return programs->starting(request, std::move(answer));
  });
  files.alter(kStop, [programs](const ReceivedFrame& request, Bytes answer) {
    return programs->stopping(request, std::move(answer));
  });
  return programs;
}

void UpdatePrograms::setEffects(const std::string& program, ProgramEffects effects) {
  std::lock_guard lock(mutex_);
  effects_[program] = std::move(effects);
}

std::vector<std::string> UpdatePrograms::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

Reply UpdatePrograms::starting(const ReceivedFrame& request, Bytes answer) {
  const auto parameters = request.parameters();
  const std::optional<StartHead> head = readAt<StartHead>(parameters, 0);
  const std::optional<StartAnswer> started = readAt<StartAnswer>(answer, 0);
  // Only kExecuteFile starts whose request and answer both hold a full record count as programs.
  if (head && started && head->type == kExecuteFile) {
    const auto name = parameters.subspan(sizeof(StartHead));
    // The name is the bytes after StartHead up to the first zero, or to the end if there is none.
    const std::string program(name.begin(), std::find(name.begin(), name.end(), uint8_t{0}));
    std::vector<std::pair<std::string, Bytes>> files;
    {
      std::lock_guard lock(mutex_);
      started_.push_back(program);
      // A handle that is used again replaces the program recorded for it.
      running_[started->handle] = program;
      if (const auto found = effects_.find(program); found != effects_.end()) files = found->second.files;
    }
    // Files are copied under the lock and written after it is released.
    for (auto& [path, content] : files) files_.putFile(0, path, std::move(content));
  }
  // The answer goes back unchanged; only the emulator's state is affected.
  return Reply(request.response(answer));
}

Reply UpdatePrograms::stopping(const ReceivedFrame& request, Bytes answer) {
  // An unreadable record, an unknown handle or a program with no restart leaves any pending
  // restart as it is; a later restart replaces an earlier one.
  if (const std::optional<StopRecord> stop = readAt<StopRecord>(request.parameters(), 0)) {
    std::lock_guard lock(mutex_);
    if (const auto found = running_.find(stop->handle); found != running_.end()) {
      if (const auto effects = effects_.find(found->second); effects != effects_.end() && effects->second.restart) {
        pendingRestart_ = effects->second.restart;
      }
      running_.erase(found);
    }
  }
  return Reply(request.response(answer));
}

Reply UpdatePrograms::errorText(const ReceivedFrame& request) {
  std::optional<std::chrono::milliseconds> restart;
  {
    std::lock_guard lock(mutex_);
    // Swapping with an empty optional takes the pending restart and clears it, so only one error
    // text answer is delayed.
    restart.swap(pendingRestart_);
  }
  // Without an earlier handler the answer is an empty Reply.
  Reply reply = errorTextAnswer_ ? errorTextAnswer_(request) : Reply();
  return restart ? restart_->behind(std::move(reply), *restart) : reply;
}

}  // namespace qor::emulator
