// A port assembled from its features: what every port has, one object per feature, what each feature undoes at
// close, and where each taps the firmware frames. This is the one list of the features. They sit below it and reach
// their own state through the accessors declared beside them (monitorState() in monitors/, and so on), defined in
// port_context.cpp; only the port's life (port_lifecycle.cpp) works on the whole.
#pragma once

#include <cstddef>

#include "async/callback_state.hpp"
#include "async/firmware_buffer_state.hpp"
#include "commands/command_state.hpp"
#include "commands/frame_taps.hpp"
#include "commands/receive_role.hpp"
#include "fpga/fpga_exchange.hpp"
#include "lvds/lvds_frame_state.hpp"
#include "monitors/monitor_state.hpp"
#include "pcie_dma/pcie_dma_state.hpp"
#include "ports/port_state.hpp"
#include "ports/port_teardown.hpp"

struct Qor_PortContext : qor::client::PortState {
  // Points every event of the port and of its features into its pair: false when a pair could not be made.
  bool makeEvents();

  // the features
  qor::client::ReceiveRole receiving;  // who receives from the response queue, under the events' mutex
  qor::client::CommandExchange commands;
  qor::client::AsyncCallbacks async;
  qor::client::FirmwareFrames firmwareBuffer;
  qor::client::PortMonitors monitors;
  FpgaExchange fpga;
  qor::client::LvdsFrames lvds;
  qor::client::PcieDma pcieDma;

  // what they undo at close
  static const qor::client::TeardownList& teardowns();

  // their taps on the firmware frames, in the order a frame visits them
  enum TapSlot : size_t {
    kLvdsFramesTap,  // frame chunks of a frame grabber while its filter is installed
    kMonitorsTap,    // frames that a started monitor's bus filter takes
    kTapCount
  };
  qor::client::FrameTaps<kTapCount> frameTaps;
};
