// Analog output curves, recorded as replays of the device's sequence controller through a port of their own. The
// records of all I/O ports sit behind one lock, held by every curve function from its first look at a record to its
// last, so a record is never made twice nor used after it went. A record goes, and its sequence port is closed,
// with the port's last curve, when the I/O port closes (the core's close hook), or when the library unloads; a
// sequence port that the application closes takes the record's curves with it.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include "io_library.hpp"
#include "qor_api.h"
#include "qor_common_controller.h"
#include "qor_io.h"
#include "qor_kit/port_table.hpp"
#include "qor_sequence.h"

namespace qor::io {
namespace {

constexpr uint32_t kOpenWithoutConfiguration = 5;  // no automatic configuration, no dedicated firmware step
constexpr uint32_t kRecordingFlags = 1;
constexpr uint32_t kRecorded = 0xE1;  // the I/O firmware's answer to a command the sequence controller recorded
constexpr uint32_t kDelayScale = 1000;
constexpr uint32_t kLongestDelay = UINT32_MAX / kDelayScale;
constexpr uint32_t kErrorTextRoom = 512;
constexpr char kNotInitialized[] = "curve not initialized";

struct CurveSlot {
  bool inUse = false;
  uint32_t replay = 0;
};

struct CurveRecord {
  uint32_t ioPort = QOR_NO_PORT;
  uint32_t sequencePort = QOR_NO_PORT;
  bool closingSequencePort = false;  // our own close: the sequence port's hook leaves the record alone
  uint32_t inUse = 0;
  std::array<CurveSlot, QOR_IO_CURVES_PER_PORT> slots{};
};

struct CurveTable {
  std::recursive_mutex mutex;  // the close hooks may run on a thread that holds it (its own closes)
  std::array<std::unique_ptr<CurveRecord>, QOR_MAX_PORTS> records{};
  // Distinct addresses: the keys of the two close hooks.
  char ioPortHook = 0;
  char sequencePortHook = 0;
};

// Never destroyed: the library's destructor and late close hooks still find it.
CurveTable& table() {
  static CurveTable* curves = new CurveTable;
  return *curves;
}

// Records the sequence port's last error as the I/O port's curve error.
uint32_t sequenceError(uint32_t ioPort, uint32_t sequencePort) {
  char text[kErrorTextRoom] = {};
  if (sequencePort == QOR_NO_PORT) {
    strncpy(text, Qor_GetLastErrorDescription(), sizeof text - 1);
  } else {
    uint32_t code = 0;
    uint32_t size = sizeof text;
    if (Qor_GetLastErrorByPortHandle(sequencePort, &code, &size, text) != 0) text[0] = '\0';
    text[sizeof text - 1] = '\0';
  }
  return kIo.fail(ioPort, codeOf(kCurveError), "%s", text);
}

uint32_t openSequencePort(const kit::Call& call, uint32_t* sequencePort) {
  Qor_Common_ControllerInfo_t info{};
  if (uint32_t code = Qor_Common_GetControllerInfo(call.port(), &info)) return code;
  const uint32_t count = std::min<uint32_t>(info.interfaceCount, QOR_COMMON_MAX_INTERFACES);
  const Qor_Common_InterfaceEntry_t* sequence = nullptr;
  for (uint32_t i = 0; i < count && sequence == nullptr; ++i) {
    if (info.interfaces[i].interfaceType == QOR_INTERFACE_SEQUENCE) sequence = &info.interfaces[i];
  }
  if (sequence == nullptr) return call.fail(codeOf(kFeatureNotSupported), "no sequence interface found");
  Qor_InterfaceInfo_t descriptor{};
  if (uint32_t code = Qor_GetInterfaceInfo(call.port(), &descriptor)) return code;
  descriptor.interfaceNumber = sequence->interfaceNumber;
  return Qor_OpenInterface2(kOpenWithoutConfiguration, &descriptor, sequencePort);
}

// 0, or the close's failure: the port then stays the record's, for its next curve.
uint32_t closeSequencePort(CurveRecord& record) {
  if (record.sequencePort == QOR_NO_PORT) return 0;
  record.closingSequencePort = true;
  const uint32_t code = Qor_CloseInterface(record.sequencePort);
  record.closingSequencePort = false;
  if (code == 0) record.sequencePort = QOR_NO_PORT;
  return code;
}

// Frees one curve: its replay is deallocated on the sequence port.
uint32_t freeSlot(CurveRecord& record, uint32_t curve) {
  CurveSlot& slot = record.slots[curve];
  if (!slot.inUse) return 0;
  Qor_Sequence_Replay_Recording_Stop(record.sequencePort, slot.replay);  // it may have stopped already
  if (Qor_Sequence_Replay_Deallocate(record.sequencePort, slot.replay) != 0) {
    return sequenceError(record.ioPort, record.sequencePort);
  }
  slot = {};
  --record.inUse;
  return 0;
}

// Without curves the record goes, its sequence port closed.
uint32_t dropIfUnused(CurveTable& curves, uint32_t ioPort) {
  CurveRecord& record = *curves.records[ioPort];
  if (record.inUse != 0) return 0;
  if (uint32_t code = closeSequencePort(record)) return code;
  curves.records[ioPort].reset();
  return 0;
}

// Frees every curve of the record and drops it; failures are recorded and the walk goes on.
void dropRecord(CurveTable& curves, uint32_t ioPort) {
  CurveRecord& record = *curves.records[ioPort];
  for (uint32_t curve = 0; curve < record.slots.size(); ++curve) freeSlot(record, curve);
  closeSequencePort(record);
  curves.records[ioPort].reset();
}

void onIoPortClosed(uint32_t port, void*) {
  CurveTable& curves = table();
  std::lock_guard lock(curves.mutex);
  if (port < QOR_MAX_PORTS && curves.records[port]) dropRecord(curves, port);
}

// The application closed a sequence port of ours: its curves cannot be reached any more, and the handle may come
// back for another port.
void onSequencePortClosed(uint32_t port, void*) {
  CurveTable& curves = table();
  std::lock_guard lock(curves.mutex);
  for (auto& record : curves.records) {
    if (record && record->sequencePort == port && !record->closingSequencePort) record.reset();
  }
}

// The port's record, made with its I/O port's close hook when it has none.
uint32_t recordOf(CurveTable& curves, const kit::Call& call, CurveRecord** record) {
  auto& slot = curves.records[call.port()];
  if (!slot) {
    if (uint32_t code = kit::PortCloseHook::attach(call.port(), &curves.ioPortHook, onIoPortClosed)) return code;
    slot = std::make_unique<CurveRecord>();
    slot->ioPort = call.port();
  }
  *record = slot.get();
  return 0;
}

uint32_t checkValues(const kit::Call& call, uint32_t count, const Qor_Io_Curve_Value_t* values) {
  for (uint32_t i = 0; i < count; ++i) {
    if (values[i].reserved != 0) {
      return call.fail(kit::GeneralError::InvalidParameter, "reserved byte in value #%u must be zero", i);
    }
    if (values[i].flags != 0) return call.fail(kit::GeneralError::UnknownFlag, "unknown value flag");
    if (values[i].delay == 0) {
      return call.fail(kit::GeneralError::InvalidParameter, "delay time of value #%u must not be zero", i);
    }
    if (values[i].delay > kLongestDelay) {
      return call.fail(kit::GeneralError::InvalidParameter, "delay time of value #%u is longer than %u", i,
                       kLongestDelay);
    }
  }
  return 0;
}

// The recording of a slot just allocated: start, one output command and one delay per value, stop.
uint32_t recordCurve(const kit::Call& call, const CurveRecord& curve, uint32_t replay, uint16_t output, uint32_t count,
                     const Qor_Io_Curve_Value_t* values) {
  const uint32_t sequencePort = curve.sequencePort;
  if (Qor_Sequence_Replay_Recording_Start(sequencePort, replay, kRecordingFlags) != 0) {
    return sequenceError(call.port(), sequencePort);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t set = Qor_Io_Outputs_Analog_Set(call.port(), 1, &output, &values[i].value);
    if (set == 0) return call.fail(codeOf(kCurveError), "value #%u was not recorded", i);
    if (set != kRecorded) return set;
    if (Qor_Sequence_Replay_AddDelay2(sequencePort, replay, values[i].delay * kDelayScale) != 0) {
      return sequenceError(call.port(), sequencePort);
    }
  }
  if (Qor_Sequence_Replay_Recording_Stop(sequencePort, replay) != 0) return sequenceError(call.port(), sequencePort);
  return 0;
}

// Start and stop: sequence(sequence port, replay) on a curve in use, under the lock; false is a sequence error.
template <class Sequence>
uint32_t onCurve(const kit::Call& call, uint32_t flags, uint32_t curve, Sequence sequence) {
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, 0, "unknown command flag")) return code;
  CurveTable& curves = table();
  std::lock_guard lock(curves.mutex);
  const CurveRecord* record = curves.records[call.port()].get();
  if (record == nullptr || curve >= record->slots.size() || !record->slots[curve].inUse) {
    return call.fail(codeOf(kCurveError), kNotInitialized);
  }
  if (!sequence(record->sequencePort, record->slots[curve].replay)) {
    return sequenceError(call.port(), record->sequencePort);
  }
  return 0;
}

uint32_t dropAll() {
  CurveTable& curves = table();
  std::lock_guard lock(curves.mutex);
  for (uint32_t port = 0; port < QOR_MAX_PORTS; ++port) {
    if (curves.records[port]) dropRecord(curves, port);
  }
  return 0;
}

}  // namespace
}  // namespace qor::io

using qor::io::checkIoInterface;
using qor::io::CurveRecord;
using qor::io::kIo;
using qor::kit::Call;

uint32_t Qor_Io_Outputs_Analog_Curve_Init(uint32_t port, uint32_t flags, uint16_t output, uint32_t count,
                                          const Qor_Io_Curve_Value_t* values, uint32_t* curve) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  if (uint32_t code = call.checkFlags(flags, 0, "unknown command flag")) return code;
  if (uint32_t code = call.checkPointer(curve, "curve")) return code;
  if (count != 0) {
    if (uint32_t code = call.checkPointer(values, "values")) return code;
  }
  if (uint32_t code = qor::io::checkValues(call, count, values)) return code;

  qor::io::CurveTable& curves = qor::io::table();
  std::lock_guard lock(curves.mutex);
  CurveRecord* record = nullptr;
  if (uint32_t code = qor::io::recordOf(curves, call, &record)) return code;
  if (record->sequencePort == QOR_NO_PORT) {
    uint32_t sequencePort = QOR_NO_PORT;
    uint32_t code = qor::io::openSequencePort(call, &sequencePort);
    if (code == 0) {
      record->sequencePort = sequencePort;
      code = qor::kit::PortCloseHook::attach(sequencePort, &curves.sequencePortHook, qor::io::onSequencePortClosed);
    }
    if (code != 0) {
      qor::io::dropIfUnused(curves, port);
      return code;
    }
  }
  uint32_t slot = 0;
  while (slot < record->slots.size() && record->slots[slot].inUse) ++slot;
  if (slot == record->slots.size()) {
    return call.fail(qor::io::codeOf(qor::io::kNotEnoughResources), "no free curve handle available");
  }
  uint32_t replay = 0;
  if (Qor_Sequence_Replay_Allocate(record->sequencePort, &replay) != 0) {
    const uint32_t code = qor::io::sequenceError(port, record->sequencePort);
    qor::io::dropIfUnused(curves, port);
    return code;
  }
  record->slots[slot] = {true, replay};
  ++record->inUse;
  if (uint32_t code = qor::io::recordCurve(call, *record, replay, output, count, values)) {
    qor::io::freeSlot(*record, slot);
    qor::io::dropIfUnused(curves, port);
    return code;
  }
  *curve = slot;
  return 0;
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Outputs_Analog_Curve_Start(uint32_t port, uint32_t flags, uint32_t startValue, uint32_t curve) try {
  return qor::io::onCurve(Call(kIo, port), flags, curve, [&](uint32_t sequencePort, uint32_t replay) {
    return Qor_Sequence_Replay_Property_SetById(sequencePort, replay, QOR_SEQUENCE_PROPERTY_CURVE_START_VALUE,
                                                startValue) == 0 &&
           Qor_Sequence_Replay_Playback_Start(sequencePort, replay, 0) == 0;
  });
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Outputs_Analog_Curve_Stop(uint32_t port, uint32_t flags, uint32_t curve) try {
  return qor::io::onCurve(Call(kIo, port), flags, curve, [](uint32_t sequencePort, uint32_t replay) {
    return Qor_Sequence_Replay_Playback_Stop(sequencePort, replay) == 0;
  });
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Outputs_Analog_Curve_Reset(uint32_t port, uint32_t curve) try {
  const Call call(kIo, port);
  if (uint32_t code = checkIoInterface(call)) return code;
  qor::io::CurveTable& curves = qor::io::table();
  std::lock_guard lock(curves.mutex);
  CurveRecord* record = curves.records[port].get();
  if (record == nullptr || curve >= record->slots.size()) return 0;
  if (uint32_t code = qor::io::freeSlot(*record, curve)) return code;
  return qor::io::dropIfUnused(curves, port);
} catch (...) {
  return kIo.failedCall(port);
}

uint32_t Qor_Io_Outputs_Analog_Curve_InitCurveInfo(void) try { return qor::io::dropAll(); } catch (...) {
  return kIo.failedCall(QOR_NO_PORT);
}

uint32_t Qor_Io_Outputs_Analog_Curve_ResetCurveInfo(void) try { return qor::io::dropAll(); } catch (...) {
  return kIo.failedCall(QOR_NO_PORT);
}

// The library's tables live as long as it is loaded: the curves still allocated when it goes are freed.
__attribute__((destructor)) static void releaseCurvesAtUnload() { Qor_Io_Outputs_Analog_Curve_ResetCurveInfo(); }
