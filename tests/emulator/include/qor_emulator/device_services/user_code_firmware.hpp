// The firmware of a user-code controller: programs (command 0x20), the debugger (0x21) and message FIFOs (0x22)
// between the host and running programs. Programs are files of the device's file-system controller (in the root that
// the user-code library's files use); their scripts (FileSystemFirmware::setProgram) give their run time and
// output: a program that starts writes its output as one message to the FIFO named "stdout" when there is one.
//
//   0x20 {u32 sub, ...}: 0 start {name}, 1 stop {name}, 2 automatic start {u32 flag, name}, 3 clear it, 4 stop all;
//        answer {u32 sub}
//   0x21 {u32 sub, ...}: 0 start {u16 parameter, u16 0}, 1 stop; answer {u32 sub}
//   0x22 {u32 sub, u32 FIFO id, ...}: 0 create by id {u32 flag}, 1 create by name {u32 flag, u32 size, name}
//        (answer: the new id at +8), 2 delete, 3 write {u32 0, u32 length, data}, 4 read (answer {u32 4, u32 id,
//        u8 flags, 3 x 0, u32 length, data}), 5 notification {u32 0, u32 on}, 6 property {u16 id, u16 0} (answer: the
//        value at +12: 0 messages waiting, 1 the size value, 2 the flag)
// While a FIFO's notification is on, each message for the host goes to the application that switched it on as an
// unrequested read answer. Refused requests get a negative acknowledge with kUserCodeRefusal.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qor_emulator/device.hpp"
#include "qor_emulator/device_services/file_system_firmware.hpp"

namespace qor::emulator {

inline constexpr uint32_t kUserCodeRefusal = 0x000E0001;

class UserCodeFirmware {
 public:
  UserCodeFirmware(Device& device, std::shared_ptr<FileSystemFirmware> files, uint8_t programRoot);

  Reply answer(const ReceivedFrame& frame);

  // ---- the firmware's behaviour ----
  // Stop all answers with a negative acknowledge of this code (0: acknowledged).
  void refuseStopAll(uint32_t code);
  // A message of a program for the host.
  void programWrites(uint32_t fifo, Bytes message, uint8_t flags = 0);

  // ---- what the host did ----
  // Programs started and neither stopped nor past their run time.
  std::vector<std::string> running() const;
  std::optional<std::string> autoStart() const;
  std::optional<uint16_t> debuggerParameter() const;  // while the debugger runs
  std::vector<Bytes> messagesFromHost(uint32_t fifo) const;
  bool hasFifo(uint32_t fifo) const;

 private:
  struct Fifo {
    std::string name;
    uint32_t flag = 0;
    uint32_t sizeValue = 0;
    std::deque<std::pair<Bytes, uint8_t>> toHost;
    std::vector<Bytes> fromHost;
    std::optional<uint8_t> notifiedApplication;
  };
  struct Run {
    std::chrono::steady_clock::time_point until;
  };

  Reply programs(const ReceivedFrame& frame);
  Reply debugger(const ReceivedFrame& frame);
  Reply fifos(const ReceivedFrame& frame);
  // With mutex_ held; the unrequested answer to send once it is released, if any.
  std::optional<std::pair<uint8_t, Bytes>> deliver(uint32_t id, Bytes message, uint8_t flags);
  void send(const std::optional<std::pair<uint8_t, Bytes>>& unrequested);
  void expireRuns();  // with mutex_ held

  Device& device_;
  const std::shared_ptr<FileSystemFirmware> files_;
  const uint8_t programRoot_;
  mutable std::mutex mutex_;  // guards what follows
  std::map<std::string, Run> runs_;
  std::optional<std::string> autoStart_;
  std::optional<uint16_t> debugger_;
  std::map<uint32_t, Fifo> fifos_;
  uint32_t nextFifo_ = 0x100;
  uint32_t stopAllRefusal_ = 0;
};

// The on-device services of one device: commands 0x20 to 0x22 of its file-system interface go to files, those of its
// user-code interface (when it has one) to userCode; the others are refused.
struct DeviceServices {
  std::shared_ptr<FileSystemFirmware> files;
  std::shared_ptr<UserCodeFirmware> userCode;
};
// userCodeInterface 0: none. The reads' pieces follow the device model's maximum parameter length.
DeviceServices attachDeviceServices(Device& device, uint8_t fileSystemInterface, uint8_t userCodeInterface = 0,
                                    uint8_t programRoot = 1);

}  // namespace qor::emulator
