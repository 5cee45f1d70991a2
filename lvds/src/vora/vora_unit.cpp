// The VORA unit's exported functions: its registers, and one motion sequence per port, kept from its first
// configuration until the library is unloaded.
#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "lvds_library.hpp"
#include "qor_lvds_apix.h"
#include "qor_shared/lasting.hpp"
#include "vora/apix_link.hpp"
#include "vora/vora_registers.hpp"
#include "vora/vora_sequence.hpp"

namespace {

using namespace qor;
using namespace qor::lvds;

// A port's unit: the link is declared before the sequence, so it is built first and the sequence's
// registers can be given it; members are destroyed in reverse order, so the sequence, whose
// destructor stops and joins its worker, goes before the link it uses.
struct VoraUnit {
  explicit VoraUnit(uint32_t port) : link(port), sequence(port, link) {}
  CoreApixLink link;
  VoraSequence sequence;
};

// The ports' units. A call holds its unit while it runs, so the table's lock is never held across a sequence's
// calls; the library's unloading clears the table, which stops every sequence and joins its worker.
class VoraUnits {
 public:
  // Null when the port has never been configured; the port indexes the array directly, so every
  // caller checks its range before.
  std::shared_ptr<VoraUnit> find(uint32_t port) {
    std::lock_guard lock(mutex_);
    return units_[port];
  }
  // The unit is made on the port's first configuration and kept afterwards; make_shared may throw
  // bad_alloc, which the configuration call reports as not enough memory.
  std::shared_ptr<VoraUnit> findOrMake(uint32_t port) {
    std::lock_guard lock(mutex_);
    if (!units_[port]) units_[port] = std::make_shared<VoraUnit>(port);
    return units_[port];
  }
  // The table is swapped out under the lock and the sequences are stopped after it is released, so
  // a stop that waits for a worker never blocks find or findOrMake; a unit still held by a running
  // call lives on until that call drops it.
  void clear() {
    std::array<std::shared_ptr<VoraUnit>, QOR_MAX_PORTS> ended;
    {
      std::lock_guard lock(mutex_);
      ended.swap(units_);
    }
    for (auto& unit : ended) {
      if (unit) unit->sequence.stopIfRunning();
    }
  }

 private:
  std::mutex mutex_;
  std::array<std::shared_ptr<VoraUnit>, QOR_MAX_PORTS> units_{};
};

// Lasting: the library's unloading clears it after the exit handlers have run.
VoraUnits& units() {
  static Lasting<VoraUnits> table;
  return *table;
}

// The handle (which indexes the units) and the LVDS interface.
uint32_t checkVoraPort(const kit::Call& call) {
  if (uint32_t code = call.checkPort()) return code;
  return checkLvds(call);
}

// A sector may keep the previous speed with acceleration 0, but a change of speed needs a nonzero
// acceleration; previousSpeed starts at 0. Example: speeds {0, 20, 20} with accelerations {0, 5,
// 0} pass, while a first sector of speed 30 with acceleration 0 is refused at index 0.
uint32_t checkConfig(const kit::Call& call, const Qor_Lvds_Vora_Sequence_Config_t& config) {
  if (config.edgeDetection > 1) return call.fail(kLvds.code(kInvalidParameter), "unknown edge detection value");
  if (uint32_t code = call.checkReserved(config.reserved1)) return code;
  if (uint32_t code = call.checkReserved(config.reserved2)) return code;
  uint8_t previousSpeed = 0;
  for (uint32_t index = 0; index < config.sectorCount; ++index) {
    const Qor_Lvds_Vora_Sector_t& sector = config.sectors[index];
    if (sector.speed != previousSpeed && sector.acceleration == 0) {
      return call.fail(kLvds.code(kInvalidParameter), "invalid acceleration value in sector with index %u", index);
    }
    previousSpeed = sector.speed;
  }
  return 0;
}

}  // namespace

extern "C" {

// Register access goes through a fresh link and register set for each call, so it needs no unit
// and works on a port never configured.
uint32_t Qor_Lvds_Vora_Write(uint32_t port, uint32_t address, uint8_t size, uint32_t value) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkVoraPort(call)) return code;
  CoreApixLink link(port);
  return VoraRegisters(port, link).write(address, size, value);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Vora_Read(uint32_t port, uint32_t address, uint8_t size, uint32_t* value) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkVoraPort(call)) return code;
  if (uint32_t code = call.checkPointer(value, "value")) return code;
  CoreApixLink link(port);
  return VoraRegisters(port, link).read(address, size, value);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Vora_Sequence_Config(uint32_t port, const Qor_Lvds_Vora_Sequence_Config_t* config) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkVoraPort(call)) return code;
  if (uint32_t code = call.checkPointer(config, "config")) return code;
  if (uint32_t code = checkConfig(call, *config)) return code;
  // The sectors are converted before the unit is looked up, so a failing lookup or allocation
  // leaves the port's table untouched.
  std::vector<vora_motion::Sector> sectors;
  for (uint32_t index = 0; index < config->sectorCount; ++index) {
    const Qor_Lvds_Vora_Sector_t& sector = config->sectors[index];
    sectors.push_back({sector.speed, sector.acceleration, sector.position});
  }
  std::shared_ptr<VoraUnit> unit;
  try {
    unit = units().findOrMake(port);
  } catch (const std::bad_alloc&) {
    return call.fail(kLvds.code(kNotEnoughMemory), "could not allocate vora sequence info");
  }
  // configure stops a sequence still running on this port before the new record replaces the old
  // one.
  return unit->sequence.configure(config->baseSpeed, config->edgeDetection, config->offset, sectors);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Vora_Sequence_Start(uint32_t port, const Qor_Lvds_Vora_Sequence_Start_t* start) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkVoraPort(call)) return code;
  if (uint32_t code = call.checkPointer(start, "start")) return code;
  if (uint32_t code = call.checkReserved(start->reserved)) return code;
  if (uint32_t code = checkFlags(call, start->flags)) return code;
  if (start->voraType > 1) return call.fail(kLvds.code(kInvalidParameter), "unknown vora type");
  // Start only looks the unit up: a port without a configuration has no unit and is refused as not
  // initialized.
  const std::shared_ptr<VoraUnit> unit = units().find(port);
  if (!unit) return call.fail(kLvds.code(kNotInitialized), "sequence not initialized");
  return unit->sequence.start(start->voraType, start->repeat);
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Vora_Sequence_Stop(uint32_t port) try {
  const kit::Call call(kLvds, port);
  if (uint32_t code = checkVoraPort(call)) return code;
  const std::shared_ptr<VoraUnit> unit = units().find(port);
  // A port without a unit has nothing running, so its stop succeeds with nothing done.
  return unit ? unit->sequence.stop() : 0;
} catch (...) {
  return kLvds.failedCall(port);
}

uint32_t Qor_Lvds_Vora_Sequence_GetState(uint32_t port, Qor_Lvds_Vora_Sequence_GetState_t* state) try {
  const kit::Call call(kLvds, port);
  // Only the port's range is checked here, not the LVDS interface; a port in range without a unit
  // reads as all zero fields.
  if (port >= QOR_MAX_PORTS) return call.checkPort();
  if (uint32_t code = call.checkPointer(state, "state")) return code;
  *state = {};
  if (const std::shared_ptr<VoraUnit> unit = units().find(port)) {
    const VoraStatus status = unit->sequence.status();
    *state = {static_cast<uint8_t>(status.state),
              status.baseSpeed,
              status.offset,
              status.sectorCount,
              status.sectorIndex,
              status.currentSpeed,
              status.direction};
  }
  return 0;
} catch (...) {
  return kLvds.failedCall(port);
}

// Init and teardown both empty the table, stopping every sequence, so each port must be configured
// again before a start.
void Qor_Lvds_Vora_Init(void) { units().clear(); }

void Qor_Lvds_Vora_Teardown(void) { units().clear(); }

}  // extern "C"
