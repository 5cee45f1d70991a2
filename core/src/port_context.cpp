/*
 * Defines the port's teardown list, its event setup and the accessors through which each feature
 * reaches its own member of the Qor_PortContext from a port entry. Every accessor goes through
 * whole(), which dereferences portContext(entry), so each is meant for an entry whose context is
 * set.
 */
#include "port_context.hpp"

#include "async/async_callbacks.hpp"
#include "commands/firmware_frames.hpp"
#include "lvds/lvds_frame_data.hpp"
#include "monitors/monitors.hpp"
#include "pcie_dma/pcie_dma.hpp"
#include "ports/port_events.hpp"
#include "ports/port_flags.hpp"
#include "ports/port_table.hpp"
#include "qor_shared/lasting.hpp"

using namespace qor::client;

// Lasting: the unload walks it.
const TeardownList& Qor_PortContext::teardowns() {
  // Built once, on the first call, from these five teardowns in the order listed; later calls
  // return the same list.
  static const qor::Lasting<TeardownList> list(
      std::initializer_list<Teardown>{asyncCommunicationTeardown(), firmwareBufferTeardown(), lvdsFramesTeardown(),
                                      monitorsTeardown(), pcieDmaTeardown()});
  return *list;
}

bool Qor_PortContext::makeEvents() {
  // The && chain stops at the first failure, so createCallbackEvent runs only once the port's
  // events and both receive conditions exist.
  return createEvents(*this) == 0 && receiving.threadCondition.created() && receiving.closeWake.created() &&
         createCallbackEvent(async) == 0;
}

namespace qor::client {
namespace {

Qor_PortContext& whole(Qor_PortInfo_t& entry) { return *portContext(entry); }

}  // namespace

// Defined here, where Qor_PortContext is a complete type, so the delete runs its full destructor.
void PortContextDeleter::operator()(Qor_PortContext* context) const { delete context; }

// PortState is the context's base class, so the reference binds to that part of the whole object.
PortState& portState(Qor_PortInfo_t& entry) { return whole(entry); }
ReceiveRole& receiveRole(Qor_PortInfo_t& entry) { return whole(entry).receiving; }
CommandExchange& commandState(Qor_PortInfo_t& entry) { return whole(entry).commands; }
AsyncCallbacks& asyncState(Qor_PortInfo_t& entry) { return whole(entry).async; }
FirmwareFrames& firmwareBufferState(Qor_PortInfo_t& entry) { return whole(entry).firmwareBuffer; }
PortMonitors& monitorState(Qor_PortInfo_t& entry) { return whole(entry).monitors; }
FpgaExchange& fpgaState(Qor_PortInfo_t& entry) { return whole(entry).fpga; }
LvdsFrames& lvdsState(Qor_PortInfo_t& entry) { return whole(entry).lvds; }
PcieDma& pcieDmaState(Qor_PortInfo_t& entry) { return whole(entry).pcieDma; }

// Each tap slot is picked by its TapSlot value; the enum's order is the order a frame visits the
// taps.
FrameTapSlot& lvdsFrameTapSlot(Qor_PortInfo_t& entry) {
  return whole(entry).frameTaps.slot(Qor_PortContext::kLvdsFramesTap);
}
FrameTapSlot& monitorTapSlot(Qor_PortInfo_t& entry) {
  return whole(entry).frameTaps.slot(Qor_PortContext::kMonitorsTap);
}
bool anyFrameTap(Qor_PortInfo_t& entry) { return whole(entry).frameTaps.any(); }
bool offerToFrameTaps(Qor_PortInfo_t& entry, const protocol::Frame& frame) {
  return whole(entry).frameTaps.offer(entry, frame);
}

}  // namespace qor::client
