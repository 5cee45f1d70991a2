// The firmware's diagnostic engine of a bus interface (commands 0xA1 to 0xA5 and 0xAA of
// diag_protocol.hpp), as an emulated device runs it: each interface plugged into a bus talks there to a
// control unit (control_unit.hpp), channel n from address kDiagTesterAddresses + n. Interfaces on no bus send nothing.
//
//   sessions    start (0xA1) makes a channel "connecting" for setConnectTime, then "connected" (never with
//               neverConnect); stop (0xA4) makes it "not connected" (with neverDisconnect it leaves the state as it
//               is). With settleAtStateQuery, start leaves the channel "connecting" and stop leaves its state, until
//               the next state query (0xA5) finds it "connected" or "not connected" and answers late. Data of start
//               and stop go to the control unit as requests.
//   requests    segments (0xA2) are put together; the whole request goes over the bus to the control unit.
//   responses   0xA3 hands out the unit's answers in segments of setSegmentBytes with response flag 2 ("final"); while
//               the unit has not answered yet, flag 1 ("waiting") and no data; with nothing expected, no flags and no
//               data. The state answer (0xA5) sets state flag 1 while an answer waits. With flag 4 (notification) on,
//               the segments go out on their own once the answer is there.
//   errors      setLastError: the error byte of every answer, 255 for codes above 254 (read with 0xAA sub 2).
//               nextResponse(shape) may put answers with flag 3 ("request still being sent") and an intermediate
//               answer with flag 0 (given while the unit's answer is still awaited) ahead of a response.
//   faults      nextResponse(shape) as for the transport protocol; stopAnswering(): the engine answers nothing more.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "qor_emulator/device.hpp"
#include "qor_emulator/device_services/control_unit.hpp"
#include "qor_emulator/device_services/response_queue.hpp"
#include "qor_emulator/device_services/unit_routes.hpp"

namespace qor::emulator {

inline constexpr uint16_t kDiagTesterAddresses = 0x0200;

class DiagFirmware : public std::enable_shared_from_this<DiagFirmware> {
 public:
  struct QueuedSegment {
    uint8_t mode;
    uint8_t last;
    uint8_t continuation;
    uint16_t length;
  };

  // Answers the diagnostic commands of the device while the returned firmware lives (the caller keeps it).
  static std::shared_ptr<DiagFirmware> attachTo(Device& device);
  // Puts the device's interface on the bus, its requests going to the control unit at unitAddress.
  void plugInto(uint8_t interfaceNumber, const TransportBus& bus, uint16_t unitAddress = kControlUnitAddress);

  // ---- the firmware's own behaviour ----
  void setSegmentBytes(size_t bytes);  // 4000 unless set
  void setConnectTime(std::chrono::milliseconds time);
  void neverConnect();
  void neverDisconnect();
  void settleAtStateQuery(std::chrono::milliseconds answerDelay);
  void setState(uint8_t channel, uint8_t state);
  void setLastError(uint8_t channel, uint32_t code);
  void nextResponse(ResponseShape shape);
  // A response that waits in the engine on the channel without a request (ready at once).
  void queueResponse(uint8_t channel, Bytes data);
  void stopAnswering();

  // ---- what the host did (the latest kRecentEntries of each, recent_log.hpp) ----
  std::vector<QueuedSegment> segments(uint8_t channel) const;
  std::vector<Bytes> requests(uint8_t channel) const;
  unsigned commands(uint8_t command) const;
  uint8_t flag(uint8_t channel, uint16_t id) const;
  uint32_t property(uint8_t channel, uint16_t id) const;
  unsigned sessionResets(uint8_t channel) const;
  uint8_t state(uint8_t channel) const;

 private:
  struct Channel {
    uint8_t state = 0;
    EngineClock::time_point connectedAt = EngineClock::time_point::max();
    std::optional<uint8_t> settlesTo;  // the state the next state query finds (settleAtStateQuery)
    uint32_t lastError = 0;
    Bytes assembling;
    std::vector<QueuedSegment> segments;
    std::vector<Bytes> requests;
    std::map<uint16_t, uint8_t> flags;
    std::map<uint16_t, uint32_t> properties;
    unsigned sessionResets = 0;
    ResponseQueue responses;
    FirmwareMessageHeader header{};  // of the channel's last command: unsolicited answers go the same way
  };

  // A whole request for the control unit, sent once the engine's lock is released.
  struct Outgoing {
    uint8_t interfaceNumber;
    uint8_t channel;
    Bytes request;
  };

  explicit DiagFirmware(Device& device);
  Reply answer(const ReceivedFrame& frame);
  Reply serve(const ReceivedFrame& frame, std::optional<Outgoing>& outgoing);
  Reply sessionControl(const ReceivedFrame& frame);  // mutex_ held
  Channel& channel(uint8_t number);                  // mutex_ held; the state brought up to date
  void toUnit(uint8_t number, Channel& channel, Bytes request, std::optional<Outgoing>& outgoing);  // mutex_ held
  void heard(uint8_t interfaceNumber, uint8_t number, Bytes response);
  Bytes responseAnswer(uint8_t number, Channel& channel);  // mutex_ held
  uint8_t errorByte(const Channel& channel) const;
  void scheduleDelivery(uint8_t number, Channel& channel);  // mutex_ held
  void deliver(uint8_t number);

  Device& device_;
  UnitRoutes routes_;
  mutable std::mutex mutex_;  // guards what follows
  std::map<uint8_t, Channel> channels_;
  std::map<uint8_t, unsigned> commands_;
  size_t segmentBytes_ = 4000;
  std::chrono::milliseconds connectTime_{0};
  bool neverConnect_ = false;
  bool neverDisconnect_ = false;
  std::optional<std::chrono::milliseconds> settleDelay_;
  ResponseShape nextShape_;
  bool answering_ = true;
  DeliveryClock clock_;  // last: stopped before the rest goes
};

}  // namespace qor::emulator
