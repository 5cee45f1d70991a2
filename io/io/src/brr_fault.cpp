// BRR line faults: command 0x26, every answer keyed by the sub-function and the channel. These functions leave the
// port's interface type to the firmware. Fault values: the application's 1 to 4 are the firmware's 0 to 3.
#include <optional>
#include <utility>
#include <vector>

#include "channel_commands.hpp"
#include "qor_io_brr_fault.h"
#include "qor_kit/poll.hpp"

namespace qor::io {
namespace {

using namespace io_serial;

// The family every exchange in this file uses: the BRR command with its fixed answer capacity,
// shared with kProperty below.
constexpr ChannelFamily kBrr{kBrrCommand, kBrrAnswerCapacity};

// Get and set both send kChannelKey as control bytes, so each answer is keyed by sub-function and
// channel. Ids above QOR_IO_BRR_FAULT_MOST_PROPERTY_ID are refused before anything is sent.
constexpr ChannelProperty kProperty{.family = kBrr,
                                    .readSub = kBrrPropertyGet,
                                    .readControlBytes = kChannelKey,
                                    .setSub = kBrrPropertySet,
                                    .setControlBytes = kChannelKey,
                                    .mostId = QOR_IO_BRR_FAULT_MOST_PROPERTY_ID,
                                    .unknownIdText = "'propertyId' is unknown"};

// Shifts a zero-based firmware value up by QOR_IO_BRR_FAULT_FIRST, and anything past the range
// becomes 0. With FIRST 1 and LAST 4, firmware 2 gives 3 and firmware 7 gives 0.
uint8_t faultFromFirmware(uint8_t fault) {
  return fault <= QOR_IO_BRR_FAULT_LAST - QOR_IO_BRR_FAULT_FIRST ? static_cast<uint8_t>(fault + QOR_IO_BRR_FAULT_FIRST)
                                                                 : 0;
}

// The checks run in order (pointer, flags that must be 0, reserved, then the three faults) and the
// first failure's code is returned. Nothing is sent until all of them pass.
uint32_t checkFaults(const kit::Call& call, const Qor_Io_BrrFault_Faults_t* faults) {
  if (uint32_t code = call.checkPointer(faults, "faults")) return code;
  if (uint32_t code = call.checkFlags(faults->flags, 0)) return code;
  if (uint32_t code = call.checkReserved(faults->reserved)) return code;
  // The faults are checked in this order, so when several are out of range only the first one's
  // text is reported, always with the "unknown mode" code.
  for (const auto& [fault, text] : {std::pair{faults->pLineFault, "'BrrPLineFault value is unknown"},
                                    std::pair{faults->mLineFault, "'BrrMLineFault value is unknown"},
                                    std::pair{faults->commonFault, "'CommonFault value is unknown"}}) {
    if (fault < QOR_IO_BRR_FAULT_FIRST || fault > QOR_IO_BRR_FAULT_LAST) {
      return call.fail(codeOf(kUnknownMode), "%s", text);
    }
  }
  return 0;
}

// Sends the faults-get head followed by four zero bytes, then requires kFaultsAnswerBytes of
// answer before touching *state. A failed exchange or a short answer leaves *state as it was.
uint32_t readFaults(const kit::Call& call, uint8_t channel, Qor_Io_BrrFault_State_t* state) {
  kit::RecordWriter record = channelRecord(kFaultsGet, channel, kFaultsGetBytes);
  record.zeros(4);
  std::vector<uint8_t> answer;
  if (uint32_t code = exchangeChannel(call, kBrr, kChannelKey, record, answer)) return code;
  const kit::AnswerReader reader(answer);
  if (uint32_t code = call.checkAnswer(reader, kFaultsAnswerBytes)) return code;
  *state = {};
  // Only bit 0 of byte 4 counts as busy; the other bits are ignored.
  state->busy = reader.u8(4) & 1u;
  state->pLineFault = faultFromFirmware(reader.u8(8));
  state->mLineFault = faultFromFirmware(reader.u8(9));
  state->commonFault = faultFromFirmware(reader.u8(10));
  state->faultWord = reader.u32(12);
  return 0;
}

// Asks again after a short pause (not at once) until the firmware has switched: the limit stays as it is.
uint32_t awaitSwitched(const kit::Call& call, uint8_t channel) {
  // pollUntil ends as soon as the lambda returns a value: a read error ends the wait with that
  // code, not busy ends it with 0, and busy (nullopt) asks again.
  const std::optional<uint32_t> done =
      kit::pollUntil(QOR_IO_BRR_FAULT_SWITCH_TIMEOUT_MS, static_cast<uint32_t>(kit::kRepollPause.count()),
                     [&]() -> std::optional<uint32_t> {
                       Qor_Io_BrrFault_State_t state;
                       if (uint32_t code = readFaults(call, channel, &state)) return code;
                       if (state.busy) return std::nullopt;
                       return 0;
                     });
  // An empty result means the timeout passed while the firmware still reported busy.
  return done ? *done : call.fail(codeOf(kTimeout), "timeout for operation (firmware is busy)");
}

}  // namespace
}  // namespace qor::io

using qor::io::kIo;
using qor::kit::Call;

// Each fault is sent zero-based after the head and four zero bytes, then one zero byte. The call
// returns only once the firmware stops reporting busy, so a Get made afterwards sees the switched
// faults.
uint32_t Qor_Io_BrrFault_Faults_Set(uint32_t port, uint8_t channel, const Qor_Io_BrrFault_Faults_t* faults) try {
  const Call call(kIo, port);
  if (uint32_t code = qor::io::checkFaults(call, faults)) return code;
  qor::kit::RecordWriter record =
      qor::io::channelRecord(qor::io_serial::kFaultsSet, channel, qor::io_serial::kFaultsSetBytes);
  record.zeros(4);
  for (uint8_t fault : {faults->pLineFault, faults->mLineFault, faults->commonFault}) {
    // The subtraction cannot wrap because checkFaults refused values below FIRST. With FIRST 1,
    // application fault 4 goes out as 3.
    record.u8(static_cast<uint8_t>(fault - QOR_IO_BRR_FAULT_FIRST));
  }
  record.u8(0);
  // The answer data are not read; only the exchange's code matters here.
  if (uint32_t code = qor::io::exchangeChannel(call, qor::io::kBrr, qor::io_serial::kChannelKey, record)) return code;
  return qor::io::awaitSwitched(call, channel);
} catch (...) {
  return kIo.failedCall(port);
}

// The flags must point to 0, and state is checked before any exchange, so a null state sends
// nothing.
uint32_t Qor_Io_BrrFault_Faults_Get(uint32_t port, uint8_t channel, const uint32_t* flags,
                                    Qor_Io_BrrFault_State_t* state) try {
  const Call call(kIo, port);
  if (uint32_t code = qor::io::checkFlagsAt(call, flags)) return code;
  if (uint32_t code = call.checkPointer(state, "state")) return code;
  return qor::io::readFaults(call, channel, state);
} catch (...) {
  return kIo.failedCall(port);
}

// Third head byte 0; the id range check and the record layout are in ChannelProperty::set.
uint32_t Qor_Io_BrrFault_Property_SetById(uint32_t port, uint8_t channel, uint32_t propertyId, uint32_t value) try {
  return qor::io::kProperty.set(Call(kIo, port), channel, 0, propertyId, value);
} catch (...) {
  return kIo.failedCall(port);
}

// *value is written only after an answer long enough to hold it arrives.
uint32_t Qor_Io_BrrFault_Property_GetById(uint32_t port, uint8_t channel, uint32_t propertyId, uint32_t* value) try {
  return qor::io::kProperty.read(Call(kIo, port), channel, 0, propertyId, value);
} catch (...) {
  return kIo.failedCall(port);
}
